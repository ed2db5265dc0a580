/*
 * Formats numbers and bytes as fixed-width text for the logs.
 */
#include "hex_dump.h"

#include "ansi_string.h"

namespace g2 {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kHexColumnWidth = 49;
}  // namespace

std::string HexText(uint32_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  // Fills from the right, so digits above the width are dropped: 0x123 in two digits gives "23".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
  return text;
}

std::string HexDumpLine(size_t offset, const uint8_t* bytes, size_t count) {
  std::string line = HexText(static_cast<uint32_t>(offset), 6) + " - ";
  const size_t hexStart = line.size();
  for (size_t i = 0; i < count; ++i) {
    line += kHexDigits[bytes[i] >> 4];
    line += kHexDigits[bytes[i] & 0xF];
    line += ' ';
  }
  // Sixteen bytes take 48 characters, so a full line gets one extra blank and shorter ones align
  // with it.
  line.resize(hexStart + kHexColumnWidth, ' ');
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] < 0x20)
      line += '.';
    else
      AppendAnsiChar(line, bytes[i]);
  }
  return line;
}

}  // namespace g2
