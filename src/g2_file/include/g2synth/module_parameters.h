#pragma once

// The stored parameter values of one location: per module with parameters a set, and
// per set one record of raw 7-bit values for each variation.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

class TModuleList;
class TModuleParameters;
class TParamSet;

// The values of one module in one variation; owned by its set. The values are kept
// inside the object while there are few of them, so that reading a patch makes no heap
// object per record; the first call of ParamValues moves them into a vector, which
// holds them from then on.
class G2SYNTH_EXPORT TParams {
public:
  // aParamSet (not owned, may be null) gives the parameter count that Read reads.
  explicit TParams(TParamSet* aParamSet) : FParamSet(aParamSet) {}
  // A record for aParamSet with the variation number and values of aParams.
  static std::unique_ptr<TParams> Copy(TParamSet* aParamSet, const TParams& aParams);

  // No values, variation 0.
  void Init();
  // The variation number (8 bits), then as many 7-bit values as the set's ParameterCount.
  void Read(TPatchChunk& aChunk);
  // The variation number and every value; raises "Value <v> does not fit in <n> bits."
  // for a value above 127.
  void Write(TPatchChunk& aChunk) const;
  // Raises "Param value index <i> out of range." beyond the values.
  uint8_t GetParamValue(int aIndex) const;
  void SetParamValue(int aIndex, uint8_t aValue);

  uint8_t Variation() const { return FVariation; }
  void SetVariation(uint8_t value) { FVariation = value; }
  int ValueCount() const { return FInVector ? static_cast<int>(FVector.size()) : FInlineCount; }
  // The values as a vector, for a caller that changes their number; valid as long as
  // the record. Not to be called on one record from two threads at once (the const one
  // also moves the values).
  std::vector<uint8_t>& ParamValues();
  const std::vector<uint8_t>& ParamValues() const;
  // Sets aCount values, each aValue.
  void AssignValues(int aCount, uint8_t aValue);
  // aFrom's values over this record's first ones; the record grows to hold them all.
  void CopyValuesFrom(const TParams& aFrom);

private:
  static constexpr int kInlineValues = 32;
  const uint8_t* Data() const { return FInVector ? FVector.data() : FInline.data(); }
  uint8_t* Data() { return FInVector ? FVector.data() : FInline.data(); }
  // Makes room for aCount values (their contents unspecified).
  void Resize(int aCount);
  // Moves the inline values into FVector.
  void ToVector() const;

  TParamSet* FParamSet;
  uint8_t FVariation = 0;
  mutable bool FInVector = false;
  uint8_t FInlineCount = 0;
  std::array<uint8_t, kInlineValues> FInline{};
  mutable std::vector<uint8_t> FVector;
};

// The values of one module, one TParams per variation in the order read or added; owns them.
class G2SYNTH_EXPORT TParamSet final : public TPooled {
public:
  // aModuleParameters (not owned, may be null) gives the variation count that Read reads.
  explicit TParamSet(TModuleParameters* aModuleParameters) : FModuleParameters(aModuleParameters) {}
  TParamSet(const TParamSet&) = delete;
  TParamSet& operator=(const TParamSet&) = delete;
  // A set for aModuleParameters with module index, parameter count and a copy of every
  // record of aParamSet.
  static std::unique_ptr<TParamSet> Copy(TModuleParameters* aModuleParameters, const TParamSet& aParamSet);

  // No records, module index 0, parameter count 0.
  void Init();
  // Module index (8 bits), parameter count (7), then one record per variation of the
  // owning list. Raises the chunk's "Read error." (checked before the records are made).
  void Read(TPatchChunk& aChunk);
  // Module index, parameter count and the records at positions 0..aVariationCount-1.
  // Raises "Parameter set of module <m> has no variation at position <p>." when it holds
  // fewer, and "Parameter set of module <m> holds <n> values, not <k>." for a record whose
  // value count is not the parameter count (the chunk could not be read back).
  void Write(TPatchChunk& aChunk, uint8_t aVariationCount) const;
  // Appends a record numbered (owning list's VariationCount - 1) with ParameterCount zeros.
  void AddNewVariation();
  // Appends records of ParameterCount zeros, numbered by their position, until the set
  // holds aCount.
  void PadVariations(int aCount);
  // The values of the record at position aFromVariation over those at aToVariation;
  // nothing when either position is missing.
  void CopyVariation(uint8_t aFromVariation, uint8_t aToVariation);
  // The first record with that variation number, or nullptr.
  TParams* FindVariation(int aVariation) const;
  // Takes over the record (its set becomes this one); returns its position.
  int AddVariation(std::unique_ptr<TParams> aValue);
  int Count() const { return static_cast<int>(FItems.size()); }
  // The record at aPosition (0..Count-1); valid until a record is added to the set or
  // the set is cleared or freed.
  TParams* Items(int aPosition) const { return &CheckedItem(FItems, aPosition, "Variation"); }

  uint8_t ModuleIndex() const { return FModuleIndex; }
  void SetModuleIndex(uint8_t value) { FModuleIndex = value; }
  int ParameterCount() const { return FParameterCount; }
  void SetParameterCount(int value) { FParameterCount = value; }

private:
  uint8_t FModuleIndex = 0;
  int FParameterCount = 0;
  // Appends a record of this set and returns it.
  TParams& NewRecord();

  TModuleParameters* FModuleParameters;
  // The records, in one block.
  mutable std::vector<TParams, TPoolAllocator<TParams>> FItems;
};

// The parameter value sets of one location; owns them.
class G2SYNTH_EXPORT TModuleParameters {
public:
  TModuleParameters() = default;
  TModuleParameters(const TModuleParameters&) = delete;
  TModuleParameters& operator=(const TModuleParameters&) = delete;
  // A list with the VariationCount of aModuleParameters and a copy of each of its sets
  // whose module is in aModuleList.
  static std::unique_ptr<TModuleParameters> CopySelected(const TModuleList& aModuleList,
                                                         const TModuleParameters& aModuleParameters);

  // No sets; set count and variation count 0.
  void Init();
  // The parameter chunk after its location: set count (8 bits), variation count (8),
  // then the sets, appended. Raises the chunk's "Read error." (counts are checked
  // against the chunk before anything is made from them); the sets read before stay.
  void Read(TPatchChunk& aChunk);
  // Set count, aVariationCount (when there is no set: the count last read, 0 for a new
  // list) and every set with aVariationCount records; raises the errors of
  // TParamSet::Write.
  void Write(TPatchChunk& aChunk, uint8_t aVariationCount);
  // Makes every set hold at least aVariationCount records, appending records of zeros
  // numbered by their position, and VariationCount at least aVariationCount; the patch
  // calls it before writing, so that a set read with fewer variations than the patch
  // settings can be written.
  void PadVariations(int aVariationCount);
  // Takes out and frees the first set of that module; nothing if none.
  void DeleteModule(uint8_t aModuleIndex);
  // One more variation: VariationCount + 1 and a zero record in every set.
  void AddNewVariation();
  // In every set, the values at list position aFromVariation over those at aToVariation.
  void CopyVariation(uint8_t aFromVariation, uint8_t aToVariation);
  // The first set of that module, or nullptr.
  TParamSet* FindParamSet(int aModuleIndex) const;
  // Value aParamIndex of that module in that variation (by number); 0 when the set, the
  // variation or the value is not there.
  uint8_t FindParamValue(int aModuleIndex, int aVariation, int aParamIndex) const;
  int AddParamSet(std::unique_ptr<TParamSet> aValue);
  int Count() const { return static_cast<int>(FItems.size()); }
  // The set at aPosition (0..Count-1).
  TParamSet* Items(int aPosition) const { return CheckedItem(FItems, aPosition, "Parameter set").get(); }

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  // The set count last read, written or changed.
  uint8_t ParamSetCount() const { return FParamSetCount; }
  // The number of records each set holds.
  uint8_t VariationCount() const { return FVariationCount; }
  void SetVariationCount(uint8_t value) { FVariationCount = value; }

private:
  uint8_t FLocation = 0;
  uint8_t FParamSetCount = 0;
  uint8_t FVariationCount = 0;
  // The variation count last read, which a chunk without sets carries (real files hold
  // 9 there); 0 after Init.
  uint8_t FEmptyVariationCount = 0;
  std::vector<std::unique_ptr<TParamSet>> FItems;
};

}  // namespace g2
