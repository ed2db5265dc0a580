#pragma once

// Shared steps of the patch model's chunk readers and writers.

#include <array>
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
[[gnu::always_inline]] inline void WriteField(TPatchChunk& aChunk, uint32_t aValue, uint8_t aBits) {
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

// The layouts below are constant: their readers and writers are inlined where a layout
// is used and their loops unrolled, so that each record's code is straight-line loads,
// shifts and masks rather than a walk over the field list.
#define G2_UNROLL _Pragma("GCC unroll 32")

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
  constexpr int TotalBits() const { return static_cast<int>(Count) * Bits; }
  // Value aIndex (below Count) of the field in aRecord.
  uint8_t& At(TRecord& aRecord, size_t aIndex) const {
    return Member ? aRecord.*Member : (aRecord.*Array)[First + aIndex];
  }
  uint8_t At(const TRecord& aRecord, size_t aIndex) const {
    return Member ? aRecord.*Member : (aRecord.*Array)[First + aIndex];
  }

  uint8_t TRecord::*Member = nullptr;
  TArray TRecord::*Array = nullptr;
  size_t First = 0;  // the first element of Array in the field
  size_t Count = 1;  // the values in the field
  uint8_t Bits;
};

// The fields of a record in the order a chunk holds them, written down once; reading,
// writing and the record's size in bits all come from this one list. NArray is the size
// of the record's array member, where fields name its elements. aFirst skips the fields
// before it (a reader that took them already, to know what to make).
template <class TRecord, size_t N, size_t NArray = 1>
struct TRecordLayout {
  using TField = TRecordField<TRecord, NArray>;
  TField Fields[N];

  // The bits of one record (from field aFirst on).
  [[gnu::always_inline]] constexpr int Bits(size_t aFirst = 0) const {
    int bits = 0;
    G2_UNROLL for (size_t i = aFirst; i < N; ++i) bits += Fields[i].TotalBits();
    return bits;
  }
  // Reads every field into aRecord; raises "Read error." (reading nothing) when the chunk
  // ends early.
  [[gnu::always_inline]] void Read(TPatchChunk& aChunk, TRecord& aRecord, size_t aFirst = 0) const {
    const int bits = Bits(aFirst);
    if (bits > TBitReader::kMaxWideBits) {
      CheckRecordsFit(aChunk, 1, bits);
      G2_UNROLL for (size_t i = aFirst; i < N; ++i)
        G2_UNROLL for (size_t k = 0; k < Fields[i].Count; ++k)
          Fields[i].At(aRecord, k) = static_cast<uint8_t>(aChunk.ReadBits(Fields[i].Bits));
      return;
    }
    // The whole record in one read, then cut into its fields.
    const uint64_t word = aChunk.ReadWideBits(static_cast<uint8_t>(bits));
    int shift = bits;
    G2_UNROLL for (size_t i = aFirst; i < N; ++i)
      G2_UNROLL for (size_t k = 0; k < Fields[i].Count; ++k) {
        shift -= Fields[i].Bits;
        Fields[i].At(aRecord, k) = static_cast<uint8_t>((word >> shift) & ((uint32_t{1} << Fields[i].Bits) - 1));
      }
  }
  // Raises WriteField's error when a value of aRecord is wider than its field.
  [[gnu::always_inline]] void CheckFits(const TRecord& aRecord, size_t aFirst = 0) const {
    G2_UNROLL for (size_t i = aFirst; i < N; ++i)
      G2_UNROLL for (size_t k = 0; k < Fields[i].Count; ++k) {
        const uint8_t value = Fields[i].At(aRecord, k);
        if (Fields[i].Bits < 8 && value >> Fields[i].Bits != 0) RaiseFieldTooWide(value, Fields[i].Bits);
      }
  }
  // Writes every field of aRecord; a value wider than its field raises WriteField's error
  // before anything is written.
  [[gnu::always_inline]] void Write(TPatchChunk& aChunk, const TRecord& aRecord, size_t aFirst = 0) const {
    CheckFits(aRecord, aFirst);
    const int bits = Bits(aFirst);
    if (bits > 64) {
      G2_UNROLL for (size_t i = aFirst; i < N; ++i)
        G2_UNROLL for (size_t k = 0; k < Fields[i].Count; ++k) aChunk.WriteBits(Fields[i].At(aRecord, k), Fields[i].Bits);
      return;
    }
    uint64_t word = 0;
    G2_UNROLL for (size_t i = aFirst; i < N; ++i)
      G2_UNROLL for (size_t k = 0; k < Fields[i].Count; ++k) word = word << Fields[i].Bits | Fields[i].At(aRecord, k);
    aChunk.WriteWideBits(word, static_cast<uint8_t>(bits));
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
  [[gnu::always_inline]] void Read(TPatchChunk& aChunk, TRecord& aRecord, size_t aFirst = 0) const {
    Fixed.Read(aChunk, aRecord, aFirst);
    const uint32_t count = aChunk.ReadBits(CountBits);
    if (count > MaxValues) RaiseReadError();
    TInlineValues<MaxValues>& values = aRecord.*Values;
    values.resize(count);
    for (uint8_t& value : values) value = static_cast<uint8_t>(aChunk.ReadBits(ValueBits));
  }
  // Raises WriteField's error when a field, the count or a value of aRecord is wider
  // than the record holds it.
  [[gnu::always_inline]] void CheckFits(const TRecord& aRecord, size_t aFirst = 0) const {
    Fixed.CheckFits(aRecord, aFirst);
    const TInlineValues<MaxValues>& values = aRecord.*Values;
    if (values.size() >> CountBits != 0) RaiseFieldTooWide(static_cast<uint32_t>(values.size()), CountBits);
    for (uint8_t value : values)
      if (value >> ValueBits != 0) RaiseFieldTooWide(value, ValueBits);
  }
  // Writes the fields, the count and the values; a value wider than its field raises
  // WriteField's error before anything is written.
  [[gnu::always_inline]] void Write(TPatchChunk& aChunk, const TRecord& aRecord, size_t aFirst = 0) const {
    CheckFits(aRecord, aFirst);
    Fixed.Write(aChunk, aRecord, aFirst);
    const TInlineValues<MaxValues>& values = aRecord.*Values;
    aChunk.WriteBits(static_cast<uint32_t>(values.size()), CountBits);
    for (uint8_t value : values) aChunk.WriteBits(value, ValueBits);
  }
};

}  // namespace g2
