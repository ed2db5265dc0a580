/*
 * Stores the parameter values of modules for each variation, in three levels: TModuleParameters
 * has a TParamSet per module, and that has a TParams per variation with the values. The variation
 * count is kept at the top and the parameter count in the set, so the lower levels ask their
 * parent while reading, and the parent's count must be set first. Values are 7 bits wide and
 * variation numbers 8. Before writing, the sets must hold as many variations as are asked for,
 * which PadVariations can bring about.
 */
#include "module_parameters.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_consts.h"
#include "g2_exception.h"
#include "index_check.h"
#include "module_list.h"

namespace g2 {

namespace {
constexpr int kVariationBits = 8;
constexpr int kValueBits = 7;
// Seven bits give a mask of 127, the highest value a parameter can have in a chunk.
constexpr unsigned kValueMask = (1u << kValueBits) - 1;
// The values that fit with the variation number in one read of the bit reader.
constexpr int kOneWordValues = (TBitReader::kMaxWideBits - kVariationBits) / kValueBits;
// A set's header: module index and parameter count.
constexpr int kModuleIndexBits = 8;
constexpr int kParamCountBits = 7;
// A set header is 8 + 7 = 15 bits, so a set has at most 127 parameters.
constexpr int kSetHeaderBits = kModuleIndexBits + kParamCountBits;
// The most bits a chunk body holds (its length field has 16 bits).
constexpr int64_t kMaxChunkBodyBits = 0xFFFF * 8;
}  // namespace

// TParams

std::unique_ptr<TParams> TParams::Copy(TParamSet* aParamSet, const TParams& aParams) {
  auto params = std::make_unique<TParams>(aParamSet);
  params->FVariation = aParams.FVariation;
  params->CopyValuesFrom(aParams);
  return params;
}

void TParams::Init() {
  FVariation = 0;
  Resize(0);
}

// Few values live in the inline array, more go to the vector, and a record that has moved to the
// vector stays there even when it shrinks. New inline places are not zeroed, so callers fill them,
// as AssignValues, CopyValuesFrom and Read do.
void TParams::Resize(int aCount) {
  if (!FInVector && aCount > kInlineValues) ToVector();
  if (FInVector)
    FVector.resize(static_cast<size_t>(aCount));
  else
    FInlineCount = static_cast<uint8_t>(aCount);
}

// Const because it changes only where the values are kept, not what they are. Only the first
// FInlineCount entries mean anything.
void TParams::ToVector() const {
  if (FInVector) return;
  FVector.assign(FInline.begin(), FInline.begin() + FInlineCount);
  FInVector = true;
}

// Asking for the vector moves the record to it for good, since the caller may keep the reference.
std::vector<uint8_t>& TParams::ParamValues() {
  ToVector();
  return FVector;
}

const std::vector<uint8_t>& TParams::ParamValues() const {
  ToVector();
  return FVector;
}

void TParams::AssignValues(int aCount, uint8_t aValue) {
  Resize(aCount);
  std::fill_n(Data(), aCount, aValue);
}

void TParams::CopyValuesFrom(const TParams& aFrom) {
  // Grows but does not shrink: copying 3 values into a record of 5 leaves the last 2 as they were.
  // Data is taken after the resize, which may move the values.
  if (ValueCount() < aFrom.ValueCount()) Resize(aFrom.ValueCount());
  std::copy_n(aFrom.Data(), aFrom.ValueCount(), Data());
}

void TParams::Read(TPatchChunk& aChunk) {
  // The record does not state its own length; it comes from the set, whose header must have been
  // read. Without a set only the variation number is read.
  const int count = FParamSet ? FParamSet->ParameterCount() : 0;
  Resize(count);
  uint8_t* values = Data();
  if (count > kOneWordValues) {
    FVariation = static_cast<uint8_t>(aChunk.ReadBits(kVariationBits));
    aChunk.ReadSmallFields(values, static_cast<size_t>(count), kValueBits);
    return;
  }
  // The usual record, of a few values, in one read.
  const uint64_t word = aChunk.ReadWideBits(static_cast<uint8_t>(kVariationBits + count * kValueBits));
  // count is a 7-bit field of the chunk, never negative.
  // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
  FVariation = static_cast<uint8_t>(word >> (count * kValueBits));
  // The first value sits highest in the word. Variation 1 with values 5 and 9 makes 1 << 14 | 5 <<
  // 7 | 9 = 17033; shifting by 7 and masking gives 5, by 0 gives 9, and shifting by 14 gives the
  // variation.
  for (int i = 0; i < count; ++i) values[i] = static_cast<uint8_t>(word >> ((count - 1 - i) * kValueBits) & kValueMask);
}

void TParams::Write(TPatchChunk& aChunk) const {
  const uint8_t* values = Data();
  const int count = ValueCount();
  // Gathers the bits of the values: a single one above 127 sets the top bit here, so the usual
  // case needs one test.
  uint8_t all = 0;
  for (int i = 0; i < count; ++i) all |= values[i];
  // One check for all values; WriteField names the first that is too wide.
  if (all >> kValueBits != 0)
    for (int i = 0; i < count; ++i) WriteField(aChunk, values[i], kValueBits);
  if (count > kOneWordValues) {
    aChunk.WriteBits(FVariation, kVariationBits);
    aChunk.WriteSmallFields(values, static_cast<size_t>(count), kValueBits);
    return;
  }
  uint64_t word = FVariation;
  // Builds the word in the order Read takes it apart, with the variation number ending up in the
  // highest bits.
  for (int i = 0; i < count; ++i) word = word << kValueBits | values[i];
  aChunk.WriteWideBits(word, static_cast<uint8_t>(kVariationBits + count * kValueBits));
}

uint8_t TParams::GetParamValue(int aIndex) const {
  CheckIndex(aIndex, static_cast<size_t>(ValueCount()), "Param value");
  return Data()[aIndex];
}

void TParams::SetParamValue(int aIndex, uint8_t aValue) {
  CheckIndex(aIndex, static_cast<size_t>(ValueCount()), "Param value");
  Data()[aIndex] = aValue;
}

// TParamSet

std::unique_ptr<TParamSet> TParamSet::Copy(TModuleParameters* aModuleParameters, const TParamSet& aParamSet) {
  auto set = std::make_unique<TParamSet>(aModuleParameters);
  set->FModuleIndex = aParamSet.FModuleIndex;
  set->FParameterCount = aParamSet.FParameterCount;
  for (const TParams& params : aParamSet.FItems) {
    // Made in the new set, so the copy takes its parameter count from there and not from the
    // source.
    TParams& copy = set->NewRecord();
    copy.SetVariation(params.Variation());
    copy.CopyValuesFrom(params);
  }
  return set;
}

void TParamSet::Init() {
  FItems.clear();
  FModuleIndex = 0;
  FParameterCount = 0;
}

// Adding a record can move the others, so a TParams pointer or reference from before must not be
// used after it.
TParams& TParamSet::NewRecord() { return FItems.emplace_back(this); }

void TParamSet::Read(TPatchChunk& aChunk) {
  FModuleIndex = static_cast<uint8_t>(aChunk.ReadBits(kModuleIndexBits));
  FParameterCount = static_cast<int>(aChunk.ReadBits(kParamCountBits));
  if (aChunk.Logging()) {
    aChunk.Log("Module id = " + std::to_string(FModuleIndex) + ", param cnt = " + std::to_string(FParameterCount));
    aChunk.Log("Var Params");
  }
  // The number of records is known only to the parent; a set without one reads its header and no
  // variations.
  const int variationCount = FModuleParameters ? FModuleParameters->VariationCount() : 0;
  // Done before reserving, with the exact size of the records: 10 parameters take 8 + 70 = 78 bits
  // per variation.
  CheckRecordsFit(aChunk, variationCount, kVariationBits + FParameterCount * kValueBits);
  FItems.reserve(FItems.size() + static_cast<size_t>(variationCount));
  for (int v = 0; v < variationCount; ++v) {
    TParams& params = NewRecord();
    params.Read(aChunk);
    if (aChunk.FLogLines) {
      std::string line = TPatchChunk::LogColumns({params.Variation()}) + " ";
      for (int i = 0; i < params.ValueCount(); ++i) line += std::to_string(params.GetParamValue(i)) + " ";
      aChunk.Log(line);
    }
  }
}

void TParamSet::Write(TPatchChunk& aChunk, uint8_t aVariationCount) const {
  WriteField(aChunk, FModuleIndex, kModuleIndexBits);
  WriteField(aChunk, static_cast<uint32_t>(FParameterCount), kParamCountBits);
  const auto module = [this] { return "Parameter set of module " + std::to_string(FModuleIndex); };
  // Takes records by position, not by variation number. Too few of them, or one with the wrong
  // number of values, throws, because the reader relies on the counts in the headers.
  for (int v = 0; v < aVariationCount; ++v) {
    if (v >= Count()) throw EG2Error(module() + " has no variation at position " + std::to_string(v) + ".");
    const TParams& params = FItems[static_cast<size_t>(v)];
    if (params.ValueCount() != FParameterCount)
      throw EG2Error(module() + " holds " + std::to_string(params.ValueCount()) + " values, not " +
                     std::to_string(FParameterCount) + ".");
    params.Write(aChunk);
  }
}

void TParamSet::AddNewVariation() {
  // The parent has already raised its count when it calls this: going from 8 to 9 gives the new
  // record number 8. Without a parent the number is the record's position.
  const int variationCount = FModuleParameters ? FModuleParameters->VariationCount() : Count() + 1;
  TParams& params = NewRecord();
  params.SetVariation(static_cast<uint8_t>(variationCount - 1));
  params.AssignValues(FParameterCount, 0);
}

// Adds zero-filled records numbered by position: 3 records padded to 5 gain variations 3 and 4.
// Enough or more records are left alone.
void TParamSet::PadVariations(int aCount) {
  while (Count() < aCount) {
    const int position = Count();
    TParams& params = NewRecord();
    params.SetVariation(static_cast<uint8_t>(position));
    params.AssignValues(FParameterCount, 0);
  }
}

void TParamSet::CopyVariation(uint8_t aFromVariation, uint8_t aToVariation) {
  // The arguments are positions in the list, unlike in FindVariation, which compares the stored
  // variation number.
  if (aFromVariation >= Count() || aToVariation >= Count()) return;
  FItems[aToVariation].CopyValuesFrom(FItems[aFromVariation]);
}

TParams* TParamSet::FindVariation(int aVariation) const {
  for (TParams& params : FItems)
    if (params.Variation() == aVariation) return &params;
  return nullptr;
}

// The values are copied into a record of this set, and the object passed in is freed on return.
int TParamSet::AddVariation(std::unique_ptr<TParams> aValue) {
  TParams& params = NewRecord();
  params.SetVariation(aValue->Variation());
  params.CopyValuesFrom(*aValue);
  return Count() - 1;
}

// TModuleParameters

std::unique_ptr<TModuleParameters> TModuleParameters::CopySelected(const TModuleList& aModuleList,
                                                                   const TModuleParameters& aModuleParameters) {
  // Keeps the sets whose module is in the given list, so that list must be filled before this
  // call.
  auto list = std::make_unique<TModuleParameters>();
  list->FVariationCount = aModuleParameters.FVariationCount;
  for (const std::unique_ptr<TParamSet>& set : aModuleParameters.FItems)
    if (aModuleList.FindModule(set->ModuleIndex())) list->AddParamSet(TParamSet::Copy(list.get(), *set));
  return list;
}

void TModuleParameters::Init() {
  FItems.clear();
  FParamSetCount = 0;
  FVariationCount = 0;
  FEmptyVariationCount = 0;
}

void TModuleParameters::Read(TPatchChunk& aChunk) {
  const int setCount = static_cast<int>(aChunk.ReadBits(8));
  const auto variationCount = static_cast<uint8_t>(aChunk.ReadBits(8));
  if (aChunk.Logging()) {
    aChunk.Log("Num sets = " + std::to_string(setCount) + ", var cnt = " + std::to_string(variationCount));
    aChunk.Log("Var Params");
  }
  // A lower bound, as the parameter counts are not known yet: with 9 variations a set needs at
  // least 15 + 72 = 87 bits.
  CheckRecordsFit(aChunk, setCount, kSetHeaderBits + variationCount * kVariationBits);
  // Must precede the loop, since the sets ask for FVariationCount while they read.
  FVariationCount = FEmptyVariationCount = variationCount;
  // What the list needs when a file is written with it (its own variations, at least
  // those a file holds): a list that could not be saved again is refused here rather
  // than at its save, and every list a file was written with reads again.
  const int64_t writtenVariations = std::max<int64_t>(variationCount, NVARIATIONS);
  int64_t writtenBits = 2 * 8;
  FItems.reserve(FItems.size() + static_cast<size_t>(setCount));
  for (int i = 0; i < setCount; ++i) {
    auto set = std::make_unique<TParamSet>(this);
    set->Read(aChunk);
    // A set of 10 parameters written with 10 variations adds 15 + 10 * (8 + 70) = 795 bits. The
    // sum is 64 bits wide and tested after every set.
    writtenBits += kSetHeaderBits + writtenVariations * (kVariationBits + set->ParameterCount() * kValueBits);
    if (writtenBits > kMaxChunkBodyBits) throw EG2Error("Read error.");
    AddParamSet(std::move(set));
  }
}

void TModuleParameters::Write(TPatchChunk& aChunk, uint8_t aVariationCount) {
  WriteField(aChunk, static_cast<uint32_t>(FItems.size()), 8);
  FParamSetCount = static_cast<uint8_t>(FItems.size());
  // With no sets there is nothing the count describes, so the one that was read goes back out
  // unchanged.
  WriteField(aChunk, FItems.empty() ? FEmptyVariationCount : aVariationCount, 8);
  for (const std::unique_ptr<TParamSet>& set : FItems) set->Write(aChunk, aVariationCount);
}

void TModuleParameters::PadVariations(int aVariationCount) {
  // The count is only raised; a list with more variations keeps them.
  if (FVariationCount < aVariationCount) FVariationCount = static_cast<uint8_t>(aVariationCount);
  for (const std::unique_ptr<TParamSet>& set : FItems) set->PadVariations(aVariationCount);
}

void TModuleParameters::DeleteModule(uint8_t aModuleIndex) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [aModuleIndex](const std::unique_ptr<TParamSet>& s) { return s->ModuleIndex() == aModuleIndex; });
  if (it != FItems.end()) FItems.erase(it);
  FParamSetCount = static_cast<uint8_t>(FItems.size());
}

void TModuleParameters::AddNewVariation() {
  // Raised before the sets are called, because they number the new variation from this count.
  ++FVariationCount;
  for (const std::unique_ptr<TParamSet>& set : FItems) set->AddNewVariation();
}

void TModuleParameters::CopyVariation(uint8_t aFromVariation, uint8_t aToVariation) {
  for (const std::unique_ptr<TParamSet>& set : FItems) set->CopyVariation(aFromVariation, aToVariation);
}

TParamSet* TModuleParameters::FindParamSet(int aModuleIndex) const {
  for (const std::unique_ptr<TParamSet>& set : FItems)
    if (set->ModuleIndex() == aModuleIndex) return set.get();
  return nullptr;
}

// A missing set, variation or parameter gives 0, which the caller cannot tell from a stored 0.
uint8_t TModuleParameters::FindParamValue(int aModuleIndex, int aVariation, int aParamIndex) const {
  const TParamSet* set = FindParamSet(aModuleIndex);
  const TParams* params = set ? set->FindVariation(aVariation) : nullptr;
  if (!params || aParamIndex < 0 || aParamIndex >= params->ValueCount()) return 0;
  return params->GetParamValue(aParamIndex);
}

int TModuleParameters::AddParamSet(std::unique_ptr<TParamSet> aValue) {
  // The list owns the set from here on, and the returned index is valid until a set before it is
  // removed.
  FItems.push_back(std::move(aValue));
  FParamSetCount = static_cast<uint8_t>(FItems.size());
  return Count() - 1;
}

}  // namespace g2
