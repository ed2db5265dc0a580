#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// One line of the hex dump that the log and the chunk log use, for up to 16 bytes at
// offset: "000010 - 00 01 41 42 ...", the hex column padded to 49 characters, then one
// character per byte ("." below 0x20, bytes 0x7F-0xFF as U+007F-U+00FF in UTF-8).
G2SYNTH_EXPORT std::string HexDumpLine(size_t offset, const uint8_t* bytes, size_t count);

// Calls sink(line) for each dump line of size bytes, 16 bytes to a line; nothing for 0.
template <typename Sink>
void HexDump(const uint8_t* data, size_t size, Sink&& sink) {
  for (size_t offset = 0; offset < size; offset += 16)
    sink(HexDumpLine(offset, data + offset, size - offset < 16 ? size - offset : 16));
}

// Two upper-case hexadecimal digits per byte value, digits wide, e.g. HexText(0x21, 2) == "21".
G2SYNTH_EXPORT std::string HexText(uint32_t value, int digits);

}  // namespace g2
