// A definitions folder made of the input, then a patch loaded with what it defines.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sample_files.h"

namespace g2::fuzz {

namespace {

// A folder of this process for the two definition files; removed at exit.
struct TScratchDir {
  TScratchDir() {
    // A memory file system where there is one: every run rewrites both files, which on a
    // disk costs more than the run itself.
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
    std::string pattern = (base / "g2fuzz-defs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw TFuzzFailure("cannot make a scratch folder");
    Path = pattern + "/";
  }
  ~TScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(Path, error);
  }
  std::string Path;
};

const std::string& ScratchDir() {
  static const TScratchDir dir;
  return dir.Path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw TFuzzFailure("cannot write " + path);
}

// The test ParamDef.xml, read once: a file copy per run can fail with EINTR under the
// fuzzer's timer signal, which a stream write retries.
const Bytes& TestParamDefs() {
  static const Bytes bytes = [] {
    std::ifstream in(TestDefsDir() + "ParamDef.xml", std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

// A patch file with modules of every type the sample uses, made once.
const Bytes& SamplePatchFile() {
  static const Bytes file = [] {
    auto g2 = SampleG2();
    return SaveContainer(*MakeSamplePatch(*g2, 5), TContainerKind::PatchFile);
  }();
  return file;
}

}  // namespace

int FuzzDefinitions(const uint8_t* data, size_t size) {
  const Bytes bytes(data, data + size);
  const auto split = std::find(bytes.begin(), bytes.end(), 0);
  const std::string& dir = ScratchDir();
  WriteFile(dir + "ModuleDef.xml", bytes.data(), static_cast<size_t>(split - bytes.begin()));
  if (split == bytes.end()) {
    WriteFile(dir + "ParamDef.xml", TestParamDefs().data(), TestParamDefs().size());
  } else {
    WriteFile(dir + "ParamDef.xml", &*split + 1, static_cast<size_t>(bytes.end() - split - 1));
  }
  TG2File g2;
  try {
    g2.LoadModuleDefs(dir);
  } catch (const EG2Error&) {
    return 0;
  }
  if (!g2.ModuleDefList() || !g2.ParamDefList()) throw TFuzzFailure("loaded definitions are missing");
  // Definitions that loaded build every module a patch names, or refuse it cleanly.
  CheckRoundTrip(SamplePatchFile(), &g2);
  return 0;
}

}  // namespace g2::fuzz
