#pragma once

#include <string>
#include <string_view>

#include <g2synth/g2synth_export.h>

namespace g2 {

// A single-byte name of the model as UTF-8 text: bytes 0x80-0xFF become U+0080-U+00FF.
G2SYNTH_EXPORT std::string AnsiToUtf8(std::string_view bytes);

// UTF-8 text as single-byte characters: the low byte of each character code. Bytes
// that are not valid UTF-8 are taken as they are.
G2SYNTH_EXPORT std::string Utf8ToAnsi(std::string_view text);

// Appends byte b to text as that character.
inline void AppendAnsiChar(std::string& text, unsigned char b) {
  if (b < 0x80) {
    text += static_cast<char>(b);
  } else {
    text += static_cast<char>(0xC0 | (b >> 6));
    text += static_cast<char>(0x80 | (b & 0x3F));
  }
}

}  // namespace g2
