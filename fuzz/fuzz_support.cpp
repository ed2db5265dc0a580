/*
 * Cuts fuzz inputs into pieces, mends file checksums, checks that loaded data survives saving, and
 * builds the hosts that messages are tried on. A host is filled in steps: a sample performance
 * becomes chunk data, DeviceAnswers puts message headers with the host's slot versions before it,
 * and Receive adds the CRC and packet framing and sends each message through the response reader.
 * The sample data and the test definitions sit in function-local statics, so a process makes them
 * once and later runs reuse them.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>

#include "container_format.h"
#include "crc_g2.h"
#include "fuzz_targets.h"
#include "g2_mess.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_protocol.h"
#include "g2_response_reader.h"
#include "global_knob_list.h"
#include "patch_chunk.h"
#include "sample_files.h"
#include "stream.h"

namespace g2::fuzz {

namespace cf = container_format;

std::string TestDefsDir() { return G2_FUZZ_DEFS_DIR; }

std::vector<TRecord> SplitRecords(std::span<const uint8_t> aInput, size_t aMaxRecords) {
  std::vector<TRecord> records;
  size_t at = 0;
  // A lone byte at the end makes no header and is dropped. The length is cut to what is left: 80
  // 03 AA BB gives one raw record of two bytes, AA BB.
  while (at + 2 <= aInput.size() && records.size() < aMaxRecords) {
    const uint16_t header = static_cast<uint16_t>(aInput[at] << 8 | aInput[at + 1]);
    at += 2;
    const size_t length = std::min<size_t>(header & 0x7FFF, aInput.size() - at);
    records.push_back({(header & 0x8000) != 0, Bytes(aInput.begin() + static_cast<long>(at),
                                                     aInput.begin() + static_cast<long>(at + length))});
    at += length;
  }
  return records;
}

// The inverse of the header read in SplitRecords: 300 bytes with the raw flag give 81 2C. Only 15
// bits of the length fit, so aLength must stay below 32768.
Bytes RecordHeader(size_t aLength, bool aRaw) {
  return {static_cast<uint8_t>((aLength >> 8 & 0x7F) | (aRaw ? 0x80 : 0)), static_cast<uint8_t>(aLength)};
}

std::vector<Bytes> SplitCommands(std::span<const uint8_t> aInput, size_t aMinSize, size_t aMaxCommands) {
  std::vector<Bytes> commands;
  size_t at = 0;
  while (at < aInput.size() && commands.size() < aMaxCommands) {
    // A single last byte holds no length field: it counts as 0, is raised to aMinSize and cut back
    // to 1. aMinSize must be above 0, or a zero length field would keep the loop from advancing.
    size_t length = aInput.size() - at >= 2 ? static_cast<size_t>(aInput[at] << 8 | aInput[at + 1]) : 0;
    length = std::min(std::max(length, aMinSize), aInput.size() - at);
    commands.emplace_back(aInput.begin() + static_cast<long>(at), aInput.begin() + static_cast<long>(at + length));
    at += length;
  }
  return commands;
}

void MendFileCrc(Bytes& bytes) {
  const char* start = cf::kFileHeaderStart;
  const auto found = std::search(bytes.begin(), bytes.end(), start, start + std::strlen(start));
  if (found == bytes.end()) return;
  const size_t fileStart = static_cast<size_t>(found - bytes.begin());
  size_t fileEnd = bytes.size();
  // In a preset file the four bytes before the file give its size.
  if (fileStart >= 4 && std::memcmp(bytes.data(), cf::kPresetMagic, cf::kMagicSize) == 0) {
    const uint32_t size = static_cast<uint32_t>(bytes[fileStart - 4]) << 24 | bytes[fileStart - 3] << 16 |
                          bytes[fileStart - 2] << 8 | bytes[fileStart - 1];
    if (size <= bytes.size() - fileStart) fileEnd = fileStart + size;
  }
  // The header ends at its first zero byte. For a 100-byte file at offset 0 with the zero at 79,
  // the CRC covers 80 to 97 and goes to 98 and 99. Without a zero, dataStart becomes fileEnd + 1
  // and the next test returns.
  const auto zero = std::find(bytes.begin() + static_cast<long>(fileStart), bytes.begin() + static_cast<long>(fileEnd), 0);
  const size_t dataStart = static_cast<size_t>(zero - bytes.begin()) + 1;
  if (dataStart + cf::kFileCrcSize > fileEnd) return;
  const uint16_t crc = CrcG2(0, bytes.data() + dataStart, fileEnd - dataStart - cf::kFileCrcSize);
  bytes[fileEnd - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[fileEnd - 1] = static_cast<uint8_t>(crc);
}

bool CheckRoundTrip(const Bytes& bytes, TG2File* g2) {
  TLoadedData loaded;
  try {
    loaded = LoadContainer(bytes, std::nullopt, g2);
  } catch (const EG2Error&) {
    return false;
  }
  try {
    const Bytes saved = SaveContainer(*loaded.Data, loaded.Container, loaded.ProgramName);
    TLoadedData again = LoadContainer(saved, loaded.Container, g2);
    const Bytes savedAgain = SaveContainer(*again.Data, again.Container, again.ProgramName);
    // Only the two saves are compared, not the input with the first save, so an input that the
    // writer lays out differently still passes. TFuzzFailure is no EG2Error and leaves the handler
    // below untouched.
    if (saved != savedAgain)
      throw TFuzzFailure(std::string("a saved .") + ContainerName(loaded.Container) +
                         " file loads to data that saves differently (" + std::to_string(saved.size()) + " and " +
                         std::to_string(savedAgain.size()) + " bytes)");
  } catch (const EG2Error& e) {
    throw TFuzzFailure(std::string("loaded data cannot be saved and loaded again: ") + e.what());
  }
  return true;
}

Bytes PatchAnswerChunks(TG2FilePatch& aPatch) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPatch.Write(chunk, 10);
  return stream.Bytes();
}

namespace {

// The device's patches and global knobs as chunk data, made once.
struct TDeviceData {
  Bytes Patches[NSLOTS];
  Bytes GlobalKnobs;
};

const TDeviceData& DeviceData() {
  static const TDeviceData data = [] {
    TDeviceData made;
    auto g2 = SampleG2();
    auto performance = MakeSamplePerformance(*g2, 1);  // 1 to 4 modules a location: cheap to load
    for (uint8_t s = 0; s < NSLOTS; ++s) made.Patches[s] = PatchAnswerChunks(*performance->GetSlot(s).Patch());
    TMemoryStream stream;
    TPatchChunk chunk(stream);
    performance->GlobalKnobList().Write(chunk);
    chunk.WriteChunk(C_KNOBS_GLOBAL);
    made.GlobalKnobs = stream.Bytes();
    return made;
  }();
  return data;
}

}  // namespace

std::vector<Bytes> DeviceAnswers(const uint8_t aVersions[4]) {
  const TDeviceData& data = DeviceData();
  std::vector<Bytes> answers;
  // The patch answers come first, in slot order, and the knob answer last; callers pick them by
  // that position. The knob answer has 0 where the others carry a slot version.
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    Bytes answer{0x01, static_cast<uint8_t>(CMD_SLOT + s), aVersions[s]};
    answer.insert(answer.end(), data.Patches[s].begin(), data.Patches[s].end());
    answers.push_back(std::move(answer));
  }
  Bytes knobs{0x01, CMD_SYS, 0x00};
  knobs.insert(knobs.end(), data.GlobalKnobs.begin(), data.GlobalKnobs.end());
  answers.push_back(std::move(knobs));
  return answers;
}

bool Receive(TG2Mess& host, const Bytes& aMessage) {
  Bytes framed = aMessage;
  const uint16_t crc = CrcG2(0, aMessage.data(), aMessage.size());
  framed.push_back(static_cast<uint8_t>(crc >> 8));
  framed.push_back(static_cast<uint8_t>(crc));
  TG2ResponseReader reader(&host);
  TG2ResponseMessage received;
  Bytes packet(TG2ResponseReader::PACKET_SIZE, 0);
  bool taken = false;
  // An embedded message has its size, CRC included, in the upper four bits of the first byte: 13 +
  // 2 = 15 is the most they hold, giving F2. A longer one is announced by 01 and a 16-bit size:
  // 300 bytes make 302, so 01 01 2E.
  if (aMessage.size() <= 13) {
    packet[0] = static_cast<uint8_t>(framed.size() << 4 | 2);
    std::copy(framed.begin(), framed.end(), packet.begin() + 1);
    taken = reader.Take(packet.data(), packet.size(), nullptr, 0, received);
  } else {
    packet[0] = 0x01;
    packet[1] = static_cast<uint8_t>(framed.size() >> 8);
    packet[2] = static_cast<uint8_t>(framed.size());
    taken = reader.Take(packet.data(), packet.size(), framed.data(), framed.size(), received);
  }
  return taken && host.ProcessReceivedMessage(received);
}

namespace {

// The test definitions, read once for the process; every host shares them.
const TG2File& TestDefs() {
  static const std::unique_ptr<TG2File> loaded = [] {
    auto g2 = std::make_unique<TG2File>();
    g2->LoadModuleDefs(TestDefsDir());
    return g2;
  }();
  return *loaded;
}

}  // namespace

std::unique_ptr<TG2Mess> EmptyHost() {
  auto host = std::make_unique<TG2Mess>();
  host->ShareModuleDefs(TestDefs());
  host->SetLogFilePath(TestDefsDir());
  host->SetLogLevel(1);
  host->SetMaxLogLines(200);
  return host;
}

std::unique_ptr<TG2Mess> FilledHost() {
  std::unique_ptr<TG2Mess> host = EmptyHost();
  // The device's own answers are the same every run: they are taken without logging,
  // whose hex dumps of them cost more than taking them; the input is logged as usual.
  host->SetLogLevel(0);
  uint8_t versions[NSLOTS];
  // Read from this very host before the answers are built, so that each answer carries the version
  // its slot holds.
  for (uint8_t s = 0; s < NSLOTS; ++s) versions[s] = host->GetSlot(s).PatchVersion();
  for (const Bytes& answer : DeviceAnswers(versions))
    if (!Receive(*host, answer)) throw TFuzzFailure("the host refuses the device's own answer");
  host->SetLogLevel(1);
  return host;
}

}  // namespace g2::fuzz
