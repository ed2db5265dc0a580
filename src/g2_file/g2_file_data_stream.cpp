/*
 * Reads and writes the names of the G2's formats, at most 16 characters with a zero byte ending
 * shorter ones.
 */
#include "g2_file_data_stream.h"

#include <algorithm>

#include "g2_exception.h"

namespace g2 {

namespace {
constexpr size_t kMaxG2StringLength = 16;
}  // namespace

void TG2FileDataStream::Read(TPatchChunk& /*aChunk*/) {}

void TG2FileDataStream::Write(TPatchChunk& /*aChunk*/, int /*aVariationCount*/) {}

// The length is tested before the next byte is read, so after 16 characters the following byte
// stays in the stream.
std::string TG2FileDataStream::ReadG2String(TStream& stream) {
  std::string name;
  uint8_t b;
  while (name.size() < kMaxG2StringLength && stream.ReadByte(b) && b != 0) name += static_cast<char>(b);
  return name;
}

void TG2FileDataStream::WriteG2String(TStream& stream, const std::string& value) {
  const size_t length = std::min(value.size(), kMaxG2StringLength);
  for (size_t i = 0; i < length; ++i)
    if (!stream.WriteByte(static_cast<uint8_t>(value[i]))) throw EG2Error("Write error.");
  if (length < kMaxG2StringLength && !stream.WriteByte(0)) throw EG2Error("Write error.");
}

}  // namespace g2
