#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "stream.h"

namespace g2 {

// The G2's names (patch, performance, slot, synth, module labels): at most 16
// single-byte characters, ended by a zero byte when shorter.
inline constexpr size_t kG2StringMaxLength = 16;

// Reads a G2 string from bytes that nextByte gives (bool nextByte(uint8_t&), false when
// there is none): up to a zero byte (consumed, not part of the name) or 16 characters;
// the name also ends where the bytes end.
template <class TNextByte>
std::string ReadG2StringFrom(TNextByte&& nextByte) {
  std::string name;
  uint8_t b = 0;
  while (name.size() < kG2StringMaxLength && nextByte(b) && b != 0) name += static_cast<char>(b);
  return name;
}

// The bytes of value as a G2 string: its first 16 characters, and a zero byte when it is
// shorter.
std::string G2StringBytes(const std::string& value);

// Reads a G2 string at the stream's position (ReadG2StringFrom).
std::string ReadG2String(TStream& stream);
// Writes value as a G2 string (G2StringBytes). Raises "Write error." when the stream
// does not take the bytes.
void WriteG2String(TStream& stream, const std::string& value);

}  // namespace g2
