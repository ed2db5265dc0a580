#pragma once

#include <cstddef>
#include <cstdint>

// The fixed facts of the wrappings a patch or performance is kept in, shared by the code
// that detects, reads and writes them.
namespace g2::container_format {

// --- VST 2 preset files: a big-endian header, then the patch or performance file.

inline constexpr char kPresetMagic[] = "CcnK";   // at offset 0
inline constexpr char kProgramMagic[] = "FPCh";  // at kKindOffset: a program file (a patch)
inline constexpr char kBankMagic[] = "FBCh";     // at kKindOffset: a bank file (a performance)
inline constexpr char kPluginId[] = "QVTX";      // at kPluginIdOffset
inline constexpr size_t kMagicSize = 4;
inline constexpr size_t kKindOffset = 8;
inline constexpr size_t kPluginIdOffset = 16;
inline constexpr uint32_t kPresetVersion = 1;  // the format version, and the plug-in's
inline constexpr uint32_t kProgramCount = 1;
// The program name of a program file: zero-filled, right after the counts.
inline constexpr size_t kProgramNameOffset = 28;
inline constexpr size_t kProgramNameSize = 28;
// A bank file has reserved zero bytes where a program file has its name.
inline constexpr size_t kBankReservedSize = 128;
// The whole header, whose last four bytes give the size of the file that follows.
inline constexpr size_t kProgramHeaderSize = kProgramNameOffset + kProgramNameSize + 4;  // 60
inline constexpr size_t kBankHeaderSize = kProgramNameOffset + kBankReservedSize + 4;    // 160
// The size field at offset 4 counts the header after its first 8 bytes.
inline constexpr size_t kPresetSizeFieldStart = 8;

// --- MIDI system-exclusive dumps: blocks of 7-bit data.

inline constexpr uint8_t kSysExStart = 0xF0;
inline constexpr uint8_t kSysExEnd = 0xF7;
// The first bytes of every block: start, maker, device (any), model.
inline constexpr uint8_t kSysExHead[] = {kSysExStart, 0x33, 0x7F, 0x0A};
inline constexpr uint8_t kSysExPatchType = 0x20;
inline constexpr uint8_t kSysExPerformanceType = 0x28;
inline constexpr size_t kSysExNameSize = 16;

// --- Patch and performance files: a text header ended by a zero byte, the version and
// data kind bytes, the chunk data and a two-byte CRC.

inline constexpr char kFileHeaderStart[] = "Version=";
inline constexpr size_t kFileCrcSize = 2;

// --- MacBinary: how a Macintosh sends a file with its name, type and two forks. A
// fixed 128-byte header (integers big-endian), then the data fork (the G2 file).
namespace macbinary {
inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kVersionOffset = 0;     // the old version number: 0
inline constexpr size_t kNameLengthOffset = 1;  // the file name's length, then the name
inline constexpr uint8_t kMaxNameLength = 63;
inline constexpr size_t kZeroOffset1 = 74;        // must be 0
inline constexpr size_t kZeroOffset2 = 82;        // must be 0
inline constexpr size_t kDataLengthOffset = 83;   // 4 bytes: the data fork's length
inline constexpr size_t kLaterFieldsOffset = 99;  // from here on zero in the first version
inline constexpr size_t kSecondaryHeaderLengthOffset = 120;  // 2 bytes
inline constexpr size_t kCrcOffset = 124;  // 2 bytes: the CRC of the 124 bytes before
}  // namespace macbinary

}  // namespace g2::container_format
