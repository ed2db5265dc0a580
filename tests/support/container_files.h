#pragma once

// Sample files in every container, and ways to damage them, for the tests of the
// containers and of the programs that use them.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "crc_g2.h"
#include "g2.h"
#include "sample_files.h"

namespace container_test {

using Bytes = std::vector<uint8_t>;

// The text of the exception that action raises (the library's or another), or
// "(no error)".
inline std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A folder of its own under the system's temporary folder, removed with everything in
// it at the end.
class TTempFolder {
public:
  explicit TTempFolder(const std::string& prefix)
      : FFolder(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FFolder);
  }
  ~TTempFolder() { std::filesystem::remove_all(FFolder); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Folder() const { return FFolder; }
  std::string Path(const std::string& name) const { return (FFolder / name).string(); }
  void Put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Content(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The names of the files and folders in it, sorted.
  std::vector<std::string> Names() const { return NamesIn(FFolder); }
  // The names in folder, sorted.
  static std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  std::filesystem::path FFolder;
};

// The bytes of the sample patch (or performance) in every container that holds it.
struct TSampleFiles {
  TSampleFiles() {
    auto g2 = g2::SampleG2();
    auto patch = g2::MakeSamplePatch(*g2);
    auto performance = g2::MakeSamplePerformance(*g2);
    PatchFile = g2::SaveContainer(*patch, g2::TContainerKind::PatchFile, "");
    PatchDump = g2::SaveContainer(*patch, g2::TContainerKind::SysEx, "");
    Program = g2::SaveContainer(*patch, g2::TContainerKind::Program, "Sample");
    PerformanceFile = g2::SaveContainer(*performance, g2::TContainerKind::PerformanceFile, "");
    PerformanceDump = g2::SaveContainer(*performance, g2::TContainerKind::SysEx, "");
    Bank = g2::SaveContainer(*performance, g2::TContainerKind::Bank, "");
    g2::TMemoryStream bank;
    patch->SaveAsFXB(bank);  // a bank file holding a patch: the library writes what it is given
    PatchInBank = bank.Bytes();
  }
  Bytes PatchFile, PatchDump, Program, PerformanceFile, PerformanceDump, Bank, PatchInBank;
};

// The sample files, made once.
inline const TSampleFiles& Samples() {
  static const TSampleFiles samples;
  return samples;
}

// The first size bytes of bytes.
inline Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

// The file with its CRC computed anew over everything from the version byte on, so
// that a change to the data is not caught by the CRC.
inline Bytes WithNewCrc(Bytes file) {
  const size_t start = static_cast<size_t>(std::find(file.begin(), file.end(), 0) - file.begin()) + 1;
  const uint16_t crc = g2::CrcG2(0, file.data() + start, file.size() - start - 2);
  file[file.size() - 2] = static_cast<uint8_t>(crc >> 8);
  file[file.size() - 1] = static_cast<uint8_t>(crc);
  return file;
}

// The dump with one bit of the CRC it carries flipped, and the checksum of the last
// block made right again, so that only the CRC tells the damage.
inline Bytes WithDamagedCarriedCrc(Bytes dump) {
  const size_t last = static_cast<size_t>(std::find(dump.rbegin(), dump.rend(), 0xF0).base() - dump.begin()) - 1;
  const size_t checksumAt = dump.size() - 2;
  dump[checksumAt - 1] ^= 0x40;  // the highest bit of the last data septet: a bit of the CRC
  int sum = 0;
  for (size_t i = last; i < checksumAt; ++i) sum += dump[i];
  dump[checksumAt] = static_cast<uint8_t>(sum & 0x7F);
  return dump;
}

// file as a Macintosh sends it (MacBinary III): a 128-byte header, then file as the
// data fork, padded with zeros to a multiple of 128 bytes, and no resource fork.
inline Bytes MacBinaryWrapped(const Bytes& file, const std::string& name) {
  Bytes header(128, 0);
  header[1] = static_cast<uint8_t>(name.size());  // 1-63
  std::copy(name.begin(), name.end(), header.begin() + 2);
  const std::string typeAndCreator = "BINA????";
  std::copy(typeAndCreator.begin(), typeAndCreator.end(), header.begin() + 65);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put32(83, static_cast<uint32_t>(file.size()));  // the data fork's length; the resource fork's (87) is 0
  const std::string signature = "mBIN";
  std::copy(signature.begin(), signature.end(), header.begin() + 102);
  header[122] = 130;  // written by version 3 of the format
  header[123] = 129;  // readable by version 2
  const uint16_t crc = g2::CrcG2(0, header.data(), 124);  // CRC-16/XMODEM, as the G2's
  header[124] = static_cast<uint8_t>(crc >> 8);
  header[125] = static_cast<uint8_t>(crc);
  // The header, the file, zeros up to a multiple of 128 bytes.
  Bytes wrapped((header.size() + file.size() + 127) / 128 * 128, 0);
  std::copy(header.begin(), header.end(), wrapped.begin());
  std::copy(file.begin(), file.end(), wrapped.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return wrapped;
}

}  // namespace container_test
