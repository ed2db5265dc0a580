#include "bit_stream.h"

#include "g2_exception.h"

namespace g2 {

uint32_t TBitReader::ReadBits(TStream& stream, uint8_t noOffBits) {
  unsigned n = noOffBits;
  const unsigned left = 8 - FReadBitPointer;
  const unsigned available = FBitBuffer & (0xFFu >> FReadBitPointer);
  if (n <= left) {
    FReadBitPointer += static_cast<int>(n);
    return available >> (left - n);
  }
  n -= left;
  uint64_t result = static_cast<uint64_t>(available) << n;
  while (n > 0) {
    if (!stream.ReadByte(FBitBuffer)) throw EG2Error("Read error.");
    if (n < 8) {
      FReadBitPointer = static_cast<int>(n);
      result += FBitBuffer >> (8 - n);
      n = 0;
    } else {
      FReadBitPointer = 8;
      n -= 8;
      result += static_cast<uint64_t>(FBitBuffer) << n;
    }
  }
  return static_cast<uint32_t>(result);
}

void TBitWriter::WriteBits(TStream& stream, uint32_t value, uint8_t noOffBits) {
  unsigned n = noOffBits;
  unsigned r = 8 - FWriteBitPointer;
  uint64_t v = value;
  while (n > r) {
    FBitBuffer = static_cast<uint8_t>(FBitBuffer + (v >> (n - r)));
    if (!stream.WriteByte(FBitBuffer)) throw EG2Error("Write error.");
    v &= (uint64_t{1} << (n - r)) - 1;
    FBitBuffer = 0;
    FWriteBitPointer = 0;
    n -= r;
    r = 8;
  }
  if (n == r) {
    FBitBuffer = static_cast<uint8_t>(FBitBuffer + v);
    if (!stream.WriteByte(FBitBuffer)) throw EG2Error("Write error.");
    FBitBuffer = 0;
    FWriteBitPointer = 0;
  } else {
    FBitBuffer = static_cast<uint8_t>(FBitBuffer + (v << (r - n)));
    FWriteBitPointer += static_cast<int>(n);
  }
}

}  // namespace g2
