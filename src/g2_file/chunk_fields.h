#pragma once

// Shared steps of the patch model's chunk readers and writers.

#include <array>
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

// One field of a record and its width in bits: a member of its own, one element of an
// array member of NArray bytes, or every element of that array in turn (a repeated
// field, each element aBits wide).
template <class TRecord, size_t NArray = 1>
struct TRecordField {
  using TArray = std::array<uint8_t, NArray>;

  // The member aMember.
  constexpr TRecordField(uint8_t TRecord::*aMember, uint8_t aBits) : Member(aMember), Bits(aBits) {}
  // Element aElement (below NArray) of the array member aArray.
  constexpr TRecordField(TArray TRecord::*aArray, size_t aElement, uint8_t aBits)
      : Array(aArray), First(aElement), Count(1), Bits(aBits) {}
  // Every element of the array member aArray, first to last.
  constexpr TRecordField(TArray TRecord::*aArray, uint8_t aBits) : Array(aArray), Count(NArray), Bits(aBits) {}

  // The bits of the field in a record.
  constexpr int TotalBits() const { return Count * Bits; }
  // Reads the field into aRecord; raises "Read error." when the chunk ends early.
  void Read(TPatchChunk& aChunk, TRecord& aRecord) const {
    if (Member) {
      aRecord.*Member = static_cast<uint8_t>(aChunk.ReadBits(Bits));
      return;
    }
    for (size_t i = First; i < First + Count; ++i) (aRecord.*Array)[i] = static_cast<uint8_t>(aChunk.ReadBits(Bits));
  }
  // Writes the field of aRecord (WriteField: a value wider than the field raises).
  void Write(TPatchChunk& aChunk, const TRecord& aRecord) const {
    if (Member) {
      WriteField(aChunk, aRecord.*Member, Bits);
      return;
    }
    for (size_t i = First; i < First + Count; ++i) WriteField(aChunk, (aRecord.*Array)[i], Bits);
  }

  uint8_t TRecord::*Member = nullptr;
  TArray TRecord::*Array = nullptr;
  size_t First = 0;  // the first element of Array in the field
  size_t Count = 1;  // the values in the field
  uint8_t Bits;
};

// The fields of a record in the order a chunk holds them, written down once; reading,
// writing and the record's size in bits all come from this one list. NArray is the size
// of the record's array member, where fields name its elements.
template <class TRecord, size_t N, size_t NArray = 1>
struct TRecordLayout {
  TRecordField<TRecord, NArray> Fields[N];

  // The bits of one record.
  constexpr int Bits() const {
    int bits = 0;
    for (const TRecordField<TRecord, NArray>& field : Fields) bits += field.TotalBits();
    return bits;
  }
  // Reads every field into aRecord; raises "Read error." when the chunk ends early.
  void Read(TPatchChunk& aChunk, TRecord& aRecord) const {
    for (const TRecordField<TRecord, NArray>& field : Fields) field.Read(aChunk, aRecord);
  }
  // Writes every field of aRecord (WriteField: a value wider than its field raises).
  void Write(TPatchChunk& aChunk, const TRecord& aRecord) const {
    for (const TRecordField<TRecord, NArray>& field : Fields) field.Write(aChunk, aRecord);
  }
};

}  // namespace g2
