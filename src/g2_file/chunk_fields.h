#pragma once

// Shared steps of the patch model's chunk readers and writers.

#include <cstddef>
#include <cstdint>

#include "bit_stream.h"
#include "inline_values.h"
#include "patch_chunk.h"

namespace g2 {

// Raises WriteField's error for aValue in aBits bits.
[[noreturn]] void RaiseFieldTooWide(uint32_t aValue, uint8_t aBits);

// Writes aValue in aBits bits. Raises "Value <v> does not fit in <n> bits." when it is
// wider: the bit writer would otherwise spill it into the fields before it and leave a
// corrupt chunk.
inline void WriteField(TPatchChunk& aChunk, uint32_t aValue, uint8_t aBits) {
  if (aBits < 32 && aValue >> aBits != 0) RaiseFieldTooWide(aValue, aBits);
  aChunk.WriteBits(aValue, aBits);
}

// Raises "Read error.", the text of a chunk that ends early.
[[noreturn]] void RaiseReadError();

// Raises "Read error." (the text of a chunk that ends early) unless aCount records of at
// least aRecordBits bits each fit in the unread bits of the chunk. Readers call it
// before they allocate anything from a count read from the chunk.
void CheckRecordsFit(TPatchChunk& aChunk, int64_t aCount, int64_t aRecordBits);

}  // namespace g2

namespace g2 {

// One field of a record: the member that holds it and its width in bits.
template <class TRecord>
struct TRecordField {
  uint8_t TRecord::*Member;
  uint8_t Bits;
};

// The fields of a record in the order a chunk holds them, written down once; reading,
// writing and the record's size in bits all come from this one list. aFirst skips the
// fields before it (a reader that took them already, to know what to make).
template <class TRecord, size_t N>
struct TRecordLayout {
  TRecordField<TRecord> Fields[N];

  // The bits of one record (from field aFirst on).
  constexpr int Bits(size_t aFirst = 0) const {
    int bits = 0;
    for (size_t i = aFirst; i < N; ++i) bits += Fields[i].Bits;
    return bits;
  }
  // Reads every field into aRecord; raises "Read error." (reading nothing) when the chunk
  // ends early.
  void Read(TPatchChunk& aChunk, TRecord& aRecord, size_t aFirst = 0) const {
    const int bits = Bits(aFirst);
    if (bits > TBitReader::kMaxWideBits) {
      for (size_t i = aFirst; i < N; ++i)
        aRecord.*Fields[i].Member = static_cast<uint8_t>(aChunk.ReadBits(Fields[i].Bits));
      return;
    }
    // The whole record in one read, then cut into its fields.
    const uint64_t word = aChunk.ReadWideBits(static_cast<uint8_t>(bits));
    int shift = bits;
    for (size_t i = aFirst; i < N; ++i) {
      shift -= Fields[i].Bits;
      aRecord.*Fields[i].Member = static_cast<uint8_t>((word >> shift) & ((uint32_t{1} << Fields[i].Bits) - 1));
    }
  }
  // Writes every field of aRecord; a value wider than its field raises WriteField's error
  // before anything is written.
  void Write(TPatchChunk& aChunk, const TRecord& aRecord, size_t aFirst = 0) const {
    const int bits = Bits(aFirst);
    if (bits > 64) {
      for (size_t i = aFirst; i < N; ++i) WriteField(aChunk, aRecord.*Fields[i].Member, Fields[i].Bits);
      return;
    }
    uint64_t word = 0;
    for (size_t i = aFirst; i < N; ++i) {
      const uint8_t value = aRecord.*Fields[i].Member;
      if (Fields[i].Bits < 8 && value >> Fields[i].Bits != 0) RaiseFieldTooWide(value, Fields[i].Bits);
      word = word << Fields[i].Bits | value;
    }
    if (bits > 32) {
      aChunk.WriteBits(static_cast<uint32_t>(word >> 32), static_cast<uint8_t>(bits - 32));
      aChunk.WriteBits(static_cast<uint32_t>(word), 32);
    } else {
      aChunk.WriteBits(static_cast<uint32_t>(word), static_cast<uint8_t>(bits));
    }
  }
};

// A record of fixed fields followed by a count and that many values of one width; the
// values are held in a TInlineValues member of the record.
template <class TRecord, size_t N, size_t MaxValues>
struct TCountedRecordLayout {
  TRecordLayout<TRecord, N> Fixed;
  uint8_t CountBits;
  uint8_t ValueBits;
  TInlineValues<MaxValues> TRecord::*Values;

  // The bits of a record without values (from field aFirst on).
  constexpr int MinBits(size_t aFirst = 0) const { return Fixed.Bits(aFirst) + CountBits; }
  // Reads the fields, the count and the values; raises "Read error." when the chunk ends
  // early or the count is above MaxValues.
  void Read(TPatchChunk& aChunk, TRecord& aRecord, size_t aFirst = 0) const {
    Fixed.Read(aChunk, aRecord, aFirst);
    const uint32_t count = aChunk.ReadBits(CountBits);
    if (count > MaxValues) RaiseReadError();
    TInlineValues<MaxValues>& values = aRecord.*Values;
    values.resize(count);
    for (uint8_t& value : values) value = static_cast<uint8_t>(aChunk.ReadBits(ValueBits));
  }
  // Writes the fields, the count and the values (WriteField: a value wider than its
  // field raises).
  void Write(TPatchChunk& aChunk, const TRecord& aRecord, size_t aFirst = 0) const {
    Fixed.Write(aChunk, aRecord, aFirst);
    const TInlineValues<MaxValues>& values = aRecord.*Values;
    WriteField(aChunk, static_cast<uint32_t>(values.size()), CountBits);
    for (uint8_t value : values) WriteField(aChunk, value, ValueBits);
  }
};

}  // namespace g2
