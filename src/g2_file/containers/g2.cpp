#include "g2.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "container_format.h"
#include "stream.h"

namespace g2 {

namespace {

namespace cf = container_format;

struct TContainerName {
  TContainerKind Kind;
  const char* Name;
};
constexpr std::array<TContainerName, 5> kContainerNames = {{{TContainerKind::PatchFile, "pch2"},
                                                            {TContainerKind::PerformanceFile, "prf2"},
                                                            {TContainerKind::SysEx, "syx"},
                                                            {TContainerKind::Program, "fxp"},
                                                            {TContainerKind::Bank, "fxb"}}};

bool HasBytesAt(const std::vector<uint8_t>& bytes, size_t offset, const char* text) {
  const size_t size = std::strlen(text);
  return bytes.size() >= offset + size && std::memcmp(bytes.data() + offset, text, size) == 0;
}

bool IsPreset(const std::vector<uint8_t>& bytes, const char* kindMagic) {
  return HasBytesAt(bytes, 0, cf::kPresetMagic) && HasBytesAt(bytes, cf::kKindOffset, kindMagic);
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
  const auto begin = bytes.begin() + static_cast<long>(cf::kProgramNameOffset);
  return std::string(begin, std::find(begin, begin + static_cast<long>(cf::kProgramNameSize), 0));
}

// A new empty patch or performance, built with g2's definitions when there is one.
std::unique_ptr<TG2FileDataStream> NewData(bool aPerformance, TG2File* g2) {
  if (aPerformance) {
    auto performance = Construct<TG2FilePerformance>();
    if (g2) performance->SetG2(g2);
    return performance;
  }
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(g2);
  return patch;
}

const char* DataKindName(bool aPerformance) { return aPerformance ? "performance" : "patch"; }

// The performance's own name, else the program name.
std::string DataName(const TLoadedData& loaded) {
  if (const TG2FilePerformance* performance = loaded.Performance()) return performance->PerformanceName();
  return loaded.ProgramName;
}

}  // namespace

TG2FilePatch* TLoadedData::Patch() const {
  return IsPerformance() ? nullptr : static_cast<TG2FilePatch*>(Data.get());
}

TG2FilePerformance* TLoadedData::Performance() const {
  return IsPerformance() ? static_cast<TG2FilePerformance*>(Data.get()) : nullptr;
}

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
  if (IsPreset(bytes, cf::kProgramMagic)) return TContainerKind::Program;
  if (IsPreset(bytes, cf::kBankMagic)) return TContainerKind::Bank;
  if (!bytes.empty() && bytes[0] == cf::kSysExStart) return TContainerKind::SysEx;
  return FileDataKind(bytes) == PATCH_DATA ? TContainerKind::PatchFile : TContainerKind::PerformanceFile;
}

TContainerKind DetectContainer(const std::vector<uint8_t>& bytes, std::optional<TContainerKind> hint) {
  const bool shows = IsPreset(bytes, cf::kProgramMagic) || IsPreset(bytes, cf::kBankMagic) ||
                     (!bytes.empty() && bytes[0] == cf::kSysExStart) || HasBytesAt(bytes, 0, cf::kFileHeaderStart);
  if (!shows && hint) return *hint;
  return ContainerKindFromContent(bytes);
}

const char* ContainerName(TContainerKind kind) {
  for (const TContainerName& entry : kContainerNames)
    if (entry.Kind == kind) return entry.Name;
  return "";
}

TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, TContainerKind kind, TG2File* g2) {
  TMemoryStream stream(bytes);
  TLoadedData loaded;
  loaded.Container = kind;
  switch (kind) {
    case TContainerKind::PatchFile:
    case TContainerKind::PerformanceFile:
      loaded.Data = NewData(FileDataKind(bytes) != PATCH_DATA, g2);
      loaded.Data->LoadNewFromFile(stream);
      loaded.UnreadBytes = loaded.Data->UnreadBytes();
      break;
    case TContainerKind::SysEx: {
      // The carried bytes are loaded as a file into an object of the dump's kind, so that
      // the data kind they hold must agree with it and their CRC is checked.
      TG2FileDataStream dump;
      std::unique_ptr<TMemoryStream> carried = dump.CreateFromMidiStream(stream, nullptr);
      loaded.Data = NewData(dump.PatchType() == PERF_DATA, g2);
      loaded.Data->LoadNewFromFile(*carried);
      loaded.Data->TakeMidiFields(dump);
      // The decoder reads every block to the end; what follows the carried CRC is the
      // padding of the last block, not data left behind.
      break;
    }
    case TContainerKind::Program:
      loaded.Data = NewData(false, g2);
      loaded.Data->LoadFromFXP(stream);
      loaded.ProgramName = ProgramNameOf(bytes);
      loaded.UnreadBytes = loaded.Data->UnreadBytes();
      break;
    case TContainerKind::Bank:
      loaded.Data = NewData(true, g2);
      loaded.Data->LoadFromFXB(stream);
      loaded.UnreadBytes = loaded.Data->UnreadBytes();
      break;
  }
  loaded.Name = DataName(loaded);
  return loaded;
}

TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, std::optional<TContainerKind> hint, TG2File* g2) {
  return LoadContainer(bytes, DetectContainer(bytes, hint), g2);
}

TLoadedData LoadContainerFile(const std::string& path, TG2File* g2) {
  const std::vector<uint8_t> bytes = ReadInputFile(path);
  TLoadedData loaded = LoadContainer(bytes, ContainerKindFromPath(path), g2);
  if (loaded.Name.empty()) loaded.Name = std::filesystem::path(path).stem().string();
  return loaded;
}

bool ContainerHolds(TContainerKind kind, const TG2FileDataStream& data) {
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

std::vector<uint8_t> SaveContainer(TG2FileDataStream& data, TContainerKind kind, const std::string& programName) {
  if (!ContainerHolds(kind, data))
    throw EG2Error(std::string("a ") + DataKindName(data.PatchType() == PERF_DATA) + " cannot be saved as a ." +
                   ContainerName(kind) + " file");
  TMemoryStream out;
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

void SaveContainerFile(const std::string& path, TG2FileDataStream& data, TContainerKind kind,
                       const std::string& programName) {
  WriteFileAtomically(path, SaveContainer(data, kind, programName));
}

}  // namespace g2
