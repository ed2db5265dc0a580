#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

// Reads fields of 0 to 32 bits, most significant bit first, from bytes in memory.
class G2SYNTH_EXPORT TBitReader {
public:
  // Starts reading at the first bit of data[0, size). data is not owned and must stay
  // unchanged while this reader reads it.
  void Attach(const uint8_t* data, size_t size) {
    FData = data;
    FSize = size;
    FBitPosition = 0;
  }
  // The next noOffBits bits as a number. Raises "Read error." when the data ends inside
  // the field (and then reads nothing).
  uint32_t ReadBits(uint8_t noOffBits) { return static_cast<uint32_t>(ReadWideBits(noOffBits)); }
  // The same for a field of 0 to kMaxWideBits bits (several fields read at once).
  static constexpr int kMaxWideBits = 57;
  uint64_t ReadWideBits(uint8_t noOffBits) {
    if (noOffBits == 0) return 0;
    const size_t byte = FBitPosition >> 3;
    if (noOffBits > BitsLeft()) ReadPastEnd();
    uint64_t word;
    if (byte + 8 <= FSize) {
      word = LoadBigEndian(FData + byte);
    } else {
      word = 0;
      for (size_t i = 0; i < 8; ++i) word = word << 8 | (byte + i < FSize ? FData[byte + i] : 0);
    }
    const uint64_t value = (word << (FBitPosition & 7)) >> (64 - noOffBits);
    FBitPosition += noOffBits;
    return value;
  }
  // The next aCount fields of aBits bits each (1 to 8) into aValues[0, aCount). Raises
  // "Read error." before reading anything when the data ends inside them.
  void ReadSmallFields(uint8_t* aValues, size_t aCount, uint8_t aBits) {
    if (static_cast<int64_t>(aCount) * aBits > BitsLeft()) ReadPastEnd();
    // One load serves the fields that fit in its 57 bits after the skipped ones.
    const size_t perLoad = kMaxWideBits / aBits;
    const uint64_t mask = (uint64_t{1} << aBits) - 1;
    size_t position = FBitPosition;
    size_t i = 0;
    while (i < aCount && (position >> 3) + 8 <= FSize) {
      const uint64_t word = LoadBigEndian(FData + (position >> 3)) << (position & 7);
      const size_t n = aCount - i < perLoad ? aCount - i : perLoad;
      for (size_t k = 0; k < n; ++k) aValues[i + k] = static_cast<uint8_t>(word >> (64 - aBits * (k + 1)) & mask);
      i += n;
      position += n * aBits;
    }
    FBitPosition = position;
    for (; i < aCount; ++i) aValues[i] = static_cast<uint8_t>(ReadBits(aBits));
  }
  // Bits not yet read.
  int64_t BitsLeft() const { return static_cast<int64_t>(FSize * 8 - FBitPosition); }

private:
  static uint64_t LoadBigEndian(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);  // one load
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  [[noreturn]] static void ReadPastEnd();

  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  size_t FBitPosition = 0;
};

// Writes fields of 0 to 32 bits, most significant bit first, into bytes in memory. Bits
// gather in a word and go to the bytes 32 at a time; every call that shows the bytes
// first moves the whole bytes gathered so far there.
class G2SYNTH_EXPORT TBitWriter {
public:
  // Appends the noOffBits low bits of value (higher bits of value are not written).
  void WriteBits(uint32_t value, uint8_t noOffBits) {
    if (noOffBits == 0) return;
    const uint64_t field = noOffBits == 32 ? value : value & ((uint32_t{1} << noOffBits) - 1);
    // Fewer than 32 bits wait here, so a field of up to 32 more always fits in 64.
    FPending = FPending << noOffBits | field;
    FPendingBits += noOffBits;
    if (FPendingBits >= 32) EmitWord();
  }
  // The same for a field of 0 to 64 bits (several fields written at once).
  void WriteWideBits(uint64_t value, uint8_t noOffBits) {
    if (noOffBits > 32) {
      WriteBits(static_cast<uint32_t>(value >> 32), static_cast<uint8_t>(noOffBits - 32));
      WriteBits(static_cast<uint32_t>(value), 32);
    } else {
      WriteBits(static_cast<uint32_t>(value), noOffBits);
    }
  }
  // Appends the aBits (1 to 8) low bits of each of aValues[0, aCount), as WriteBits
  // would one by one, several to a call.
  void WriteSmallFields(const uint8_t* aValues, size_t aCount, uint8_t aBits) {
    const size_t perWord = 32 / aBits;
    const uint32_t mask = (uint32_t{1} << aBits) - 1;
    size_t i = 0;
    for (; i + perWord <= aCount; i += perWord) {
      uint32_t word = 0;
      for (size_t k = 0; k < perWord; ++k) word = word << aBits | (aValues[i + k] & mask);
      WriteBits(word, static_cast<uint8_t>(perWord * aBits));
    }
    for (; i < aCount; ++i) WriteBits(aValues[i], aBits);
  }
  // Appends whole bytes after the completed bytes, leaving a pending partial byte pending.
  void AppendBytes(const uint8_t* data, size_t size) {
    EmitWholeBytes();
    Reserve(size);
    if (size > 0) std::memcpy(FBytes.data() + FUsed, data, size);
    FUsed += size;
  }
  // Bits still free in the current byte; 8 when no byte is pending.
  int GetWriteBufferBitsLeft() const { return 8 - (FPendingBits & 7); }
  // The pending partial byte (zero-padded); meaningful when GetWriteBufferBitsLeft() < 8.
  uint8_t PendingByte() const {
    const int partial = FPendingBits & 7;
    return static_cast<uint8_t>((FPending & ((uint64_t{1} << partial) - 1)) << (8 - partial));
  }
  // Completes a pending partial byte with zero bits, or with the bits of aFill that fall
  // in its free part.
  void FlushPending(uint8_t aFill = 0) {
    EmitWholeBytes();
    if (FPendingBits > 0) PutByte(PendingByte() | (aFill & ((1u << (8 - FPendingBits)) - 1)));
    FPending = 0;
    FPendingBits = 0;
  }
  // The completed bytes. Moves the whole bytes gathered so far into them (which is why
  // their holder is mutable); not for two threads at once.
  const std::vector<uint8_t>& Bytes() const {
    EmitWholeBytes();
    FBytes.resize(FUsed);
    return FBytes;
  }
  // Forgets the bytes and the pending bits; keeps the memory for the next use.
  void Clear() {
    FBytes.clear();
    FUsed = 0;
    FPending = 0;
    FPendingBits = 0;
  }

private:
  // Moves the oldest 32 pending bits into the bytes.
  void EmitWord() {
    FPendingBits -= 32;
    auto word = static_cast<uint32_t>(FPending >> FPendingBits);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    Reserve(sizeof word);
    std::memcpy(FBytes.data() + FUsed, &word, sizeof word);
    FUsed += sizeof word;
    FPending &= (uint64_t{1} << FPendingBits) - 1;
  }
  // Moves every whole pending byte into the bytes; fewer than 8 bits stay pending.
  void EmitWholeBytes() const {
    while (FPendingBits >= 8) {
      FPendingBits -= 8;
      PutByte(static_cast<uint8_t>(FPending >> FPendingBits));
    }
    FPending &= (uint64_t{1} << FPendingBits) - 1;
  }
  void PutByte(uint8_t aByte) const {
    Reserve(1);
    FBytes[FUsed++] = aByte;
  }
  // Makes FBytes hold at least aCount bytes after the FUsed written ones.
  void Reserve(size_t aCount) const {
    if (FBytes.size() - FUsed < aCount) Grow(aCount);
  }
  [[gnu::noinline]] void Grow(size_t aCount) const {
    size_t size = FBytes.size() < 64 ? 64 : 2 * FBytes.size();
    if (size < FUsed + aCount) size = FUsed + aCount;
    FBytes.resize(size);
  }

  // The written bytes are the first FUsed; the vector is longer while bytes are written
  // (so that a word goes in with one check and one store) and cut to them by Bytes().
  mutable std::vector<uint8_t> FBytes;
  mutable size_t FUsed = 0;
  mutable uint64_t FPending = 0;  // the FPendingBits low bits not yet in the bytes
  mutable int FPendingBits = 0;   // fewer than 32 between calls
};

}  // namespace g2
