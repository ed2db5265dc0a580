/*
 * Converts names to and from their byte form on a stream; a 3-character name is written as 4
 * bytes, a 16-character one as 16 with no zero byte after it.
 */
#include "g2_string.h"

#include <algorithm>

#include "g2_exception.h"

namespace g2 {

std::string G2StringBytes(const std::string& value) {
  std::string bytes = value.substr(0, kG2StringMaxLength);
  if (bytes.size() < kG2StringMaxLength) bytes += '\0';
  return bytes;
}

std::string ReadG2String(TStream& stream) {
  return ReadG2StringFrom([&stream](uint8_t& b) { return stream.ReadByte(b); });
}

void WriteG2String(TStream& stream, const std::string& value) {
  const std::string bytes = G2StringBytes(value);
  if (stream.Write(bytes.data(), bytes.size()) != bytes.size()) throw EG2Error("Write error.");
}

}  // namespace g2
