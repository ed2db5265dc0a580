/*
 * Converts text between one byte per character and UTF-8; bytes that form no valid sequence pass
 * through Utf8ToAnsi unchanged.
 */
#include "ansi_string.h"

#include <cstdint>

namespace g2 {

std::string AnsiToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) AppendAnsiChar(text, static_cast<unsigned char>(c));
  return text;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    bool valid = length > 1 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Plain ASCII also comes this way, as its length is 1. Only the lead byte is taken, and
    // decoding resumes at the next.
    if (!valid) {
      bytes += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    bytes += static_cast<char>(code & 0xFF);
    i += length;
  }
  return bytes;
}

}  // namespace g2
