#pragma once

// Shared steps of the patch model's chunk readers and writers.

#include <cstddef>
#include <cstdint>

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
// writing and the record's size in bits all come from this one list.
template <class TRecord, size_t N>
struct TRecordLayout {
  TRecordField<TRecord> Fields[N];

  // The bits of one record.
  constexpr int Bits() const {
    int bits = 0;
    for (const TRecordField<TRecord>& field : Fields) bits += field.Bits;
    return bits;
  }
  // Reads every field into aRecord; raises "Read error." when the chunk ends early.
  void Read(TPatchChunk& aChunk, TRecord& aRecord) const {
    for (const TRecordField<TRecord>& field : Fields)
      aRecord.*field.Member = static_cast<uint8_t>(aChunk.ReadBits(field.Bits));
  }
  // Writes every field of aRecord (WriteField: a value wider than its field raises).
  void Write(TPatchChunk& aChunk, const TRecord& aRecord) const {
    for (const TRecordField<TRecord>& field : Fields) WriteField(aChunk, aRecord.*field.Member, field.Bits);
  }
};

}  // namespace g2
