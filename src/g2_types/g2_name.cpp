#include "g2_name.h"

#include <cstdint>

namespace g2 {

namespace {

constexpr char kUnshown = '_';

// The base letters of U+00C0-U+017F, one text per code; "" for a character that is no
// letter with an accent (it becomes kUnshown).
constexpr const char* kLatin1[64] = {
    "A", "A", "A", "A", "A",  "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // C0-CF
    "D", "N", "O", "O", "O",  "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0-DF
    "a", "a", "a", "a", "a",  "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0-EF
    "d", "n", "o", "o", "o",  "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",  // F0-FF
};
// U+0100-U+017F (Latin Extended-A): mostly pairs of capital and small letters.
constexpr const char* kExtendedA[128] = {
    "A",  "a",  "A",  "a",  "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",   // 100-10F
    "D",  "d",  "E",  "e",  "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",   // 110-11F
    "G",  "g",  "G",  "g",  "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",   // 120-12F
    "I",  "i",  "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",   // 130-13F
    "l",  "L",  "l",  "N",  "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",   // 140-14F
    "O",  "o",  "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",   // 150-15F
    "S",  "s",  "T",  "t",  "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",   // 160-16F
    "U",  "u",  "U",  "u",  "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",   // 170-17F
};

// The next character of aText from aPosition on (which it advances): its code, or the
// byte itself when no valid UTF-8 sequence starts there.
uint32_t NextCharacter(std::string_view aText, size_t& aPosition) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(aText[i]); };
  const uint8_t first = byte(aPosition);
  int length = 0;
  uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07u;
  }
  if (length == 0 || aPosition + length > aText.size()) {
    ++aPosition;
    return first;
  }
  for (int i = 1; i < length; ++i) {
    const uint8_t next = byte(aPosition + i);
    if ((next & 0xC0u) != 0x80u) {
      ++aPosition;
      return first;
    }
    code = code << 6 | (next & 0x3Fu);
  }
  // Overlong three- and four-byte forms are not valid UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
    ++aPosition;
    return first;
  }
  aPosition += length;
  return code;
}

}  // namespace

std::string G2NameFromText(std::string_view aText) {
  std::string name;
  for (size_t position = 0; position < aText.size();) {
    const uint32_t code = NextCharacter(aText, position);
    const char* base = "";
    if (code >= 0x20 && code <= 0x7E) {
      name += static_cast<char>(code);
      continue;
    }
    if (code >= 0xC0 && code <= 0xFF) base = kLatin1[code - 0xC0];
    if (code >= 0x100 && code <= 0x17F) base = kExtendedA[code - 0x100];
    if (*base == '\0')
      name += kUnshown;
    else
      name += base;
  }
  return name;
}

}  // namespace g2
