#pragma once

// What the fuzz targets share: the input split into records, the test definitions, a
// device model to fill a host with, and the save-and-load-again check.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "g2.h"

namespace g2 {
class TG2Mess;
}

namespace g2::fuzz {

using Bytes = std::vector<uint8_t>;

// The folder of the project's test definitions, with its trailing separator.
std::string TestDefsDir();

// One record of an input: its flag and its bytes.
struct TRecord {
  bool Raw = false;
  Bytes Data;
};

// The input cut into records, each a two-byte big-endian header (top bit: the raw flag,
// the other 15 bits: the length) and that many bytes (fewer for the last when the
// input ends early). At most aMaxRecords records; the rest is ignored.
std::vector<TRecord> SplitRecords(std::span<const uint8_t> aInput, size_t aMaxRecords = 64);
// The record header for aLength bytes.
Bytes RecordHeader(size_t aLength, bool aRaw = false);

// Commands as a client sends them, one after the other: each starts with its two-byte
// big-endian length field, which counts the whole command; a command that names fewer
// than aMinSize bytes takes aMinSize, the last takes what is left. At most aMaxCommands.
std::vector<Bytes> SplitCommands(std::span<const uint8_t> aInput, size_t aMinSize, size_t aMaxCommands = 64);

// Mends the CRC of a patch or performance file inside bytes (alone or in a preset
// file), so that changed data reaches the chunk readers: the two bytes at the end of the
// file become the CRC of what follows its header. Nothing for bytes without a file.
void MendFileCrc(Bytes& bytes);

// Loads bytes through the one door (with g2's definitions when g2 is given); when they
// load, saves them in the same container, loads that and saves again; the two saves
// must be equal (else TFuzzFailure). EG2Error of the first load is the normal refusal;
// any error after a load succeeded is a failure. True when the bytes loaded.
bool CheckRoundTrip(const Bytes& bytes, TG2File* g2);

// The chunk data of a patch as the G2 sends it in a patch answer.
Bytes PatchAnswerChunks(TG2FilePatch& aPatch);
// The answers of a G2 that holds the sample performance (four patches with modules of
// the test definitions, and global knobs), for a host whose slots have versions
// aVersions: the four patch answers and the global-knob answer (messages without CRC).
std::vector<Bytes> DeviceAnswers(const uint8_t aVersions[4]);

// Hands a message (without CRC) to host as the G2 sends it: embedded in an interrupt
// packet up to 13 bytes, else announced and read from bulk-in, through the checked
// parser. True when parsed and processed.
bool Receive(TG2Mess& host, const Bytes& aMessage);

// A host with the test definitions and a log of at most 200 lines.
std::unique_ptr<TG2Mess> EmptyHost();
// Such a host that holds the device's four patches and global knobs.
std::unique_ptr<TG2Mess> FilledHost();

}  // namespace g2::fuzz
