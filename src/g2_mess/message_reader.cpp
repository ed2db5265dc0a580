/*
 * Hands out a message's bytes in order, stopping at FEnd. Left measures the distance to that end,
 * and the reads test it before touching the stream. The position is the stream's own, so moving
 * the stream moves this reader.
 */
#include "message_reader.h"

#include <algorithm>
#include <vector>

#include "g2_exception.h"
#include "g2_string.h"

namespace g2 {

namespace {
[[noreturn]] void TooShort() { throw EG2Error("Message too short."); }
}  // namespace

// A stream under two bytes gives a negative end, which Left turns into 0.
TMessageReader::TMessageReader(TStream& aStream) : FStream(aStream), FEnd(aStream.Size() - 2) {}

TMessageReader::TMessageReader(TStream& aStream, int64_t aEnd)
    : FStream(aStream), FEnd(std::min(aEnd, aStream.Size())) {}

int64_t TMessageReader::Left() {
  const int64_t left = FEnd - FStream.Position();
  return left > 0 ? left : 0;
}

uint8_t TMessageReader::Byte() {
  uint8_t value = 0;
  if (!TryByte(value)) TooShort();
  return value;
}

bool TMessageReader::TryByte(uint8_t& aValue) { return Left() > 0 && FStream.ReadByte(aValue); }

void TMessageReader::Need(int64_t aCount) {
  if (Left() < aCount) TooShort();
}

void TMessageReader::Skip(int64_t aCount) {
  Need(aCount);
  FStream.Seek(aCount, TSeekOrigin::soCurrent);
}

std::unique_ptr<TMemoryStream> TMessageReader::TakeChunk() {
  constexpr size_t kHeader = 3;
  Need(kHeader);
  std::vector<uint8_t> bytes(kHeader);
  for (uint8_t& b : bytes) b = Byte();
  const size_t size = static_cast<size_t>(bytes[1]) << 8 | bytes[2];
  // Tested before the body is allocated and read. Header bytes 1-2 of 01 00 announce 256 bytes.
  Need(static_cast<int64_t>(size));
  bytes.resize(kHeader + size);
  FStream.Read(bytes.data() + kHeader, size);
  return std::make_unique<TMemoryStream>(std::move(bytes));
}

std::string TMessageReader::Name() {
  return ReadG2StringFrom([this](uint8_t& b) { return TryByte(b); });
}

}  // namespace g2
