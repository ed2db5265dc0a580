#include "containers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "file_io.h"
#include "g2_file.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "stream.h"

namespace {

using g2::PATCH_DATA;
using g2::PERF_DATA;

struct TContainerName {
  TContainerKind Kind;
  const char* Name;
};
constexpr std::array<TContainerName, 5> kContainerNames = {{{TContainerKind::PatchFile, "pch2"},
                                                            {TContainerKind::PerformanceFile, "prf2"},
                                                            {TContainerKind::SysEx, "syx"},
                                                            {TContainerKind::Program, "fxp"},
                                                            {TContainerKind::Bank, "fxb"}}};

// Where a program file keeps its program name, zero-filled.
constexpr size_t kProgramNameOffset = 28;
constexpr size_t kProgramNameSize = 28;

bool HasBytesAt(const std::vector<uint8_t>& bytes, size_t offset, const char* text) {
  const size_t size = std::strlen(text);
  return bytes.size() >= offset + size && std::memcmp(bytes.data() + offset, text, size) == 0;
}

// The data kind byte of a patch or performance file (after the header's zero byte and
// the version byte); a patch when the file ends before it, so that loading reports
// the file as too short.
uint8_t FileDataKind(const std::vector<uint8_t>& bytes) {
  const size_t zero = static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
  return zero + 2 < bytes.size() ? bytes[zero + 2] : PATCH_DATA;
}

// The program name of a program file whose header the library has accepted.
std::string ProgramNameOf(const std::vector<uint8_t>& bytes) {
  const auto begin = bytes.begin() + static_cast<long>(kProgramNameOffset);
  return std::string(begin, std::find(begin, begin + static_cast<long>(kProgramNameSize), 0));
}

// A new empty patch or performance, built with g2's definitions when there is one.
std::unique_ptr<g2::TG2FileDataStream> NewData(bool aPerformance, g2::TG2File* g2) {
  if (aPerformance) {
    auto performance = g2::Construct<g2::TG2FilePerformance>();
    if (g2) performance->SetG2(g2);
    return performance;
  }
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(g2);
  return patch;
}

const char* DataKindName(bool aPerformance) { return aPerformance ? "performance" : "patch"; }

}  // namespace

std::optional<TContainerKind> ContainerKindFromName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const TContainerName& entry : kContainerNames)
    if (name == entry.Name) return entry.Kind;
  return std::nullopt;
}

std::optional<TContainerKind> ContainerKindFromPath(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return std::nullopt;
  return ContainerKindFromName(extension.substr(1));
}

TContainerKind ContainerKindFromContent(const std::vector<uint8_t>& bytes) {
  if (HasBytesAt(bytes, 0, "CcnK") && HasBytesAt(bytes, 8, "FPCh")) return TContainerKind::Program;
  if (HasBytesAt(bytes, 0, "CcnK") && HasBytesAt(bytes, 8, "FBCh")) return TContainerKind::Bank;
  if (!bytes.empty() && bytes[0] == 0xF0) return TContainerKind::SysEx;
  return TContainerKind::PatchFile;
}

const char* ContainerName(TContainerKind kind) {
  for (const TContainerName& entry : kContainerNames)
    if (entry.Kind == kind) return entry.Name;
  return "";
}

TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, TContainerKind kind, g2::TG2File* g2) {
  g2::TMemoryStream stream(bytes);
  TLoadedData loaded;
  bool performance = false;
  switch (kind) {
    case TContainerKind::PatchFile:
    case TContainerKind::PerformanceFile:
      performance = FileDataKind(bytes) != PATCH_DATA;
      loaded.Data = NewData(performance, g2);
      loaded.Data->LoadFromFile(stream);
      break;
    case TContainerKind::SysEx: {
      // The carried bytes are loaded as a file into an object of the dump's kind, so that
      // the data kind they hold must agree with it and their CRC is checked.
      g2::TG2FileDataStream dump;
      std::unique_ptr<g2::TMemoryStream> carried = dump.CreateFromMidiStream(stream, nullptr);
      performance = dump.PatchType() == PERF_DATA;
      loaded.Data = NewData(performance, g2);
      loaded.Data->LoadFromFile(*carried);
      loaded.Data->TakeMidiFields(dump);
      // The decoder reads every block to the end; what follows the carried CRC is the
      // padding of the last block, not data left behind.
      return loaded;
    }
    case TContainerKind::Program:
      loaded.Data = NewData(false, g2);
      loaded.Data->LoadFromFXP(stream);
      loaded.ProgramName = ProgramNameOf(bytes);
      break;
    case TContainerKind::Bank:
      performance = true;
      loaded.Data = NewData(true, g2);
      loaded.Data->LoadFromFXB(stream);
      break;
  }
  loaded.UnreadBytes = loaded.Data->UnreadBytes();
  return loaded;
}

TLoadedData LoadContainerFile(const std::string& path, g2::TG2File* g2) {
  const std::vector<uint8_t> bytes = ReadInputFile(path);
  return LoadContainer(bytes, ContainerKindFromPath(path).value_or(ContainerKindFromContent(bytes)), g2);
}

bool ContainerHolds(TContainerKind kind, const g2::TG2FileDataStream& data) {
  switch (kind) {
    case TContainerKind::PatchFile:
    case TContainerKind::Program:
      return data.PatchType() == PATCH_DATA;
    case TContainerKind::PerformanceFile:
    case TContainerKind::Bank:
      return data.PatchType() == PERF_DATA;
    case TContainerKind::SysEx:
      return data.PatchType() == PATCH_DATA || data.PatchType() == PERF_DATA;
  }
  return false;
}

std::vector<uint8_t> SaveContainer(g2::TG2FileDataStream& data, TContainerKind kind, const std::string& programName) {
  if (!ContainerHolds(kind, data))
    throw std::runtime_error(std::string("a ") + DataKindName(data.PatchType() == PERF_DATA) +
                             " cannot be saved as a ." + ContainerName(kind) + " file");
  g2::TMemoryStream out;
  switch (kind) {
    case TContainerKind::PatchFile:
    case TContainerKind::PerformanceFile:
      data.SaveToFile(out);
      break;
    case TContainerKind::SysEx:
      data.SaveMidiToStream(out);
      break;
    case TContainerKind::Program:
      data.SaveAsFXP(out, programName);
      break;
    case TContainerKind::Bank:
      data.SaveAsFXB(out);
      break;
  }
  return out.Bytes();
}
