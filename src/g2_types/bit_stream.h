#pragma once

#include <cstdint>

#include "stream.h"

namespace g2 {

// Reads fields of 0 to 32 bits, most significant bit first, from a byte stream.
class TBitReader {
public:
  // The next noOffBits bits as a number; reads further bytes of stream as needed.
  // Raises "Read error." when the stream ends inside the field.
  uint32_t ReadBits(TStream& stream, uint8_t noOffBits);
  // Starts on a fresh byte: the next ReadBits reads a new byte first.
  void Reset() {
    FReadBitPointer = 8;
    FBitBuffer = 0;
  }
  int ReadBitPointer() const { return FReadBitPointer; }

private:
  int FReadBitPointer = 8;  // bits of FBitBuffer already consumed; 8: used up
  uint8_t FBitBuffer = 0;
};

// Writes fields of 0 to 32 bits, most significant bit first, into a byte stream.
class TBitWriter {
public:
  // Appends the noOffBits low bits of value, writing each completed byte to stream.
  // value must be below 2^noOffBits. Raises "Write error." when a byte is not taken.
  void WriteBits(TStream& stream, uint32_t value, uint8_t noOffBits);
  // Bits still free in the current byte; 8 when no byte is pending.
  int GetWriteBufferBitsLeft() const { return 8 - FWriteBitPointer; }
  // The pending partial byte (zero-padded); meaningful when GetWriteBufferBitsLeft() < 8.
  uint8_t PendingByte() const { return FBitBuffer; }
  void Reset() {
    FWriteBitPointer = 0;
    FBitBuffer = 0;
  }

private:
  int FWriteBitPointer = 0;  // bits of FBitBuffer already filled
  uint8_t FBitBuffer = 0;
};

}  // namespace g2
