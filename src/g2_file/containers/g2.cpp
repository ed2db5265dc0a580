#include "g2.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "container_format.h"
#include "crc_g2.h"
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

// What a user calls a container of that kind.
const char* ContainerDescription(TContainerKind kind) {
  switch (kind) {
    case TContainerKind::PatchFile: return "a patch file";
    case TContainerKind::PerformanceFile: return "a performance file";
    case TContainerKind::SysEx: return "a SysEx dump";
    case TContainerKind::Program: return "a VST program file";
    case TContainerKind::Bank: return "a VST bank file";
  }
  return "";
}

// Whether bytes start as a container does: a preset's magic words, a dump's first byte,
// a file's "Version=" line with the zero byte that ends its header somewhere after it
// (without one it is text that happens to start so).
bool ShowsContainer(const std::vector<uint8_t>& bytes) {
  return IsPreset(bytes, cf::kProgramMagic) || IsPreset(bytes, cf::kBankMagic) ||
         (!bytes.empty() && bytes[0] == cf::kSysExStart) ||
         (HasBytesAt(bytes, 0, cf::kFileHeaderStart) && std::find(bytes.begin(), bytes.end(), 0) != bytes.end());
}

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The data fork of a file wrapped for a Macintosh (MacBinary), when bytes are one: the
// 128-byte header's fixed fields hold what they must, the name is 1 to 63 bytes long,
// the data fork lies inside the file, and the header's CRC (of its first 124 bytes, the
// same CRC-16 as the G2's) is right, or, in the first version of the format, the bytes
// where later versions keep it and their other fields are zero.
std::optional<std::vector<uint8_t>> MacBinaryDataFork(const std::vector<uint8_t>& bytes) {
  namespace mb = cf::macbinary;
  if (bytes.size() <= mb::kHeaderSize) return std::nullopt;
  const uint8_t* header = bytes.data();
  if (header[mb::kVersionOffset] != 0 || header[mb::kZeroOffset1] != 0 || header[mb::kZeroOffset2] != 0)
    return std::nullopt;
  const uint8_t nameLength = header[mb::kNameLengthOffset];
  if (nameLength < 1 || nameLength > mb::kMaxNameLength) return std::nullopt;
  const uint32_t dataLength = BigEndian32(header + mb::kDataLengthOffset);
  if (dataLength == 0 || dataLength > bytes.size() - mb::kHeaderSize) return std::nullopt;
  const bool crcRight = BigEndian16(header + mb::kCrcOffset) == CrcG2(0, header, mb::kCrcOffset);
  const bool firstVersion = std::all_of(header + mb::kLaterFieldsOffset, header + mb::kHeaderSize,
                                        [](uint8_t b) { return b == 0; });
  if (!crcRight && !firstVersion) return std::nullopt;
  // A secondary header would come before the data fork; no G2 file carries one.
  if (BigEndian16(header + mb::kSecondaryHeaderLengthOffset) != 0) return std::nullopt;
  const auto begin = bytes.begin() + static_cast<long>(mb::kHeaderSize);
  return std::vector<uint8_t>(begin, begin + static_cast<long>(dataLength));
}

// Whether bytes look like text: no zero byte and no control character but the blanks
// of text (tab, line feed, form feed, carriage return).
bool IsText(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) {
    return (b >= 0x20 && b != 0x7F) || b == '\t' || b == '\n' || b == '\f' || b == '\r';
  });
}

// What bytes that no container reads look like, where that is plain: "text", "an ELF
// binary", ...; else "".
std::string WhatItLooksLike(const std::vector<uint8_t>& bytes) {
  // Files that their first bytes tell.
  struct TMagic {
    const char* Start;
    const char* Looks;
  };
  static constexpr TMagic kMagics[] = {
      {"\x7F" "ELF", "an ELF binary"},    {"PK\x03\x04", "a ZIP archive"}, {"\x1F\x8B", "a gzip archive"},
      {"%PDF-", "a PDF document"},        {"\x89PNG\r\n", "a PNG image"},  {"\xFF\xD8\xFF", "a JPEG image"},
      {"RIFF", "a RIFF file (WAV, ...)"}, {"MThd", "a standard MIDI file"},
  };
  for (const TMagic& magic : kMagics)
    if (HasBytesAt(bytes, 0, magic.Start)) return magic.Looks;
  if (MacBinaryDataFork(bytes)) return "a MacBinary wrapper around a file that is not one either";
  if (IsText(bytes)) return "text";
  return "";
}

// The error of bytes that no container reads: "not a G2 file", with what they look like.
std::string NotAG2File(const std::vector<uint8_t>& bytes) {
  const std::string looks = WhatItLooksLike(bytes);
  return looks.empty() ? "not a G2 file" : "not a G2 file (" + looks + ")";
}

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
  if (!ShowsContainer(bytes) && hint) return *hint;
  return ContainerKindFromContent(bytes);
}

const char* ContainerName(TContainerKind kind) {
  for (const TContainerName& entry : kContainerNames)
    if (entry.Kind == kind) return entry.Name;
  return "";
}

namespace {

// Loads bytes as a container of that kind, with the library's errors as they come.
TLoadedData LoadContainerAs(const std::vector<uint8_t>& bytes, TContainerKind kind, TG2File* g2) {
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
  // A patch or performance file is named by the data it holds.
  if (kind == TContainerKind::PatchFile || kind == TContainerKind::PerformanceFile)
    loaded.Container = loaded.IsPerformance() ? TContainerKind::PerformanceFile : TContainerKind::PatchFile;
  loaded.Name = DataName(loaded);
  return loaded;
}

// LoadContainerAs, with the errors said as a user understands them: bytes that do not
// start as any container are "not a G2 file", and a container whose data ends before
// its reader is done is "truncated at byte N" (N: the size of what there is).
TLoadedData LoadContainerOrSayWhat(const std::vector<uint8_t>& bytes, TContainerKind kind, TG2File* g2) {
  try {
    return LoadContainerAs(bytes, kind, g2);
  } catch (const EG2EndOfData&) {
    if (!ShowsContainer(bytes)) throw EG2Error(NotAG2File(bytes));
    throw EG2Error("truncated at byte " + std::to_string(bytes.size()));
  } catch (const EG2Error&) {
    if (!ShowsContainer(bytes)) throw EG2Error(NotAG2File(bytes));
    throw;
  }
}

// The text of the warning that the file came in a MacBinary wrapper.
constexpr const char* kMacBinaryWarning = "read from inside a MacBinary wrapper (its 128-byte header was skipped)";

// Loads bytes, or, when they are a MacBinary wrapper around a container, its data fork
// (with a warning), in the container that kindOf names for them.
template <class TKindOf>
TLoadedData LoadUnwrapped(const std::vector<uint8_t>& bytes, TKindOf kindOf, TG2File* g2) {
  if (!ShowsContainer(bytes)) {
    if (const std::optional<std::vector<uint8_t>> fork = MacBinaryDataFork(bytes); fork && ShowsContainer(*fork)) {
      TLoadedData loaded = LoadContainerOrSayWhat(*fork, kindOf(*fork), g2);
      loaded.Warnings.push_back(kMacBinaryWarning);
      return loaded;
    }
  }
  return LoadContainerOrSayWhat(bytes, kindOf(bytes), g2);
}

}  // namespace

TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, TContainerKind kind, TG2File* g2) {
  return LoadUnwrapped(bytes, [kind](const std::vector<uint8_t>&) { return kind; }, g2);
}

TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, std::optional<TContainerKind> hint, TG2File* g2) {
  return LoadUnwrapped(bytes, [hint](const std::vector<uint8_t>& data) { return DetectContainer(data, hint); }, g2);
}

TLoadedData LoadContainerFile(const std::string& path, TG2File* g2) {
  const std::vector<uint8_t> bytes = ReadInputFile(path);
  const std::optional<TContainerKind> byExtension = ContainerKindFromPath(path);
  TLoadedData loaded = LoadContainer(bytes, byExtension, g2);
  if (loaded.Name.empty()) loaded.Name = std::filesystem::path(path).stem().string();
  if (byExtension && *byExtension != loaded.Container)
    loaded.Warnings.push_back(std::string("the extension .") + ContainerName(*byExtension) + " names " +
                              ContainerDescription(*byExtension) + ", but this is " +
                              ContainerDescription(loaded.Container));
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
