/*
 * Stores parameter values in three levels: TModuleParameters owns TParamSet objects, found by
 * module index, and each of those owns TParams objects, which hold the values of one variation.
 * Each child points back to its owner for the sizes its own record lacks: a set asks for the
 * variation count and a TParams for the parameter count. Headers must therefore be read before the
 * children. The same back pointers number new variations, so copies are tied to their new owner
 * and not to the source's.
 */
#include "module_parameters.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_exception.h"
#include "index_check.h"
#include "module_list.h"

namespace g2 {

namespace {
constexpr int kVariationBits = 8;
constexpr int kValueBits = 7;
// The fixed part of a set, its module index and parameter count; TModuleParameters::Read uses it
// to estimate the least size of a chunk.
constexpr int kSetHeaderBits = 8 + 7;
}  // namespace

// TParams

std::unique_ptr<TParams> TParams::Copy(TParamSet* aParamSet, const TParams& aParams) {
  auto params = std::make_unique<TParams>(aParamSet);
  params->FVariation = aParams.FVariation;
  params->FParamValues = aParams.FParamValues;
  return params;
}

void TParams::Init() {
  FVariation = 0;
  FParamValues.clear();
}

void TParams::Read(TPatchChunk& aChunk) {
  FVariation = static_cast<uint8_t>(aChunk.ReadBits(kVariationBits));
  // The record does not carry its value count, so it comes from the owning set, whose header must
  // already have been read. Without a set, only the variation number is read.
  FParamValues.resize(static_cast<size_t>(FParamSet ? FParamSet->ParameterCount() : 0));
  for (uint8_t& value : FParamValues) value = static_cast<uint8_t>(aChunk.ReadBits(kValueBits));
}

void TParams::Write(TPatchChunk& aChunk) const {
  WriteField(aChunk, FVariation, kVariationBits);
  for (uint8_t value : FParamValues) WriteField(aChunk, value, kValueBits);
}

uint8_t TParams::GetParamValue(int aIndex) const { return CheckedItem(FParamValues, aIndex, "Param value"); }

void TParams::SetParamValue(int aIndex, uint8_t aValue) { CheckedItem(FParamValues, aIndex, "Param value") = aValue; }

// TParamSet

std::unique_ptr<TParamSet> TParamSet::Copy(TModuleParameters* aModuleParameters, const TParamSet& aParamSet) {
  auto set = std::make_unique<TParamSet>(aModuleParameters);
  set->FModuleIndex = aParamSet.FModuleIndex;
  set->FParameterCount = aParamSet.FParameterCount;
  // The copies take the new set as owner; a pointer to the source set would dangle once the source
  // is gone.
  for (const std::unique_ptr<TParams>& params : aParamSet.FItems)
    set->AddVariation(TParams::Copy(set.get(), *params));
  return set;
}

void TParamSet::Init() {
  FItems.clear();
  FModuleIndex = 0;
  FParameterCount = 0;
}

void TParamSet::Read(TPatchChunk& aChunk) {
  FModuleIndex = static_cast<uint8_t>(aChunk.ReadBits(8));
  FParameterCount = static_cast<int>(aChunk.ReadBits(7));
  if (aChunk.Logging()) {
    aChunk.Log("Module id = " + std::to_string(FModuleIndex) + ", param cnt = " + std::to_string(FParameterCount));
    aChunk.Log("Var Params");
  }
  // The count stands once in the chunk header, which TModuleParameters::Read stores before it
  // reads any set. A set without an owner reads no variations.
  const int variationCount = FModuleParameters ? FModuleParameters->VariationCount() : 0;
  // Checks the size before memory is reserved and records are read. With 10 parameters, each
  // variation takes 8 + 10 * 7 = 78 bits.
  CheckRecordsFit(aChunk, variationCount, kVariationBits + FParameterCount * kValueBits);
  FItems.reserve(FItems.size() + static_cast<size_t>(variationCount));
  for (int v = 0; v < variationCount; ++v) {
    auto params = std::make_unique<TParams>(this);
    params->Read(aChunk);
    if (aChunk.FLogLines) {
      std::string line = TPatchChunk::LogColumns({params->Variation()}) + " ";
      for (uint8_t value : params->ParamValues()) line += std::to_string(value) + " ";
      aChunk.Log(line);
    }
    AddVariation(std::move(params));
  }
}

void TParamSet::Write(TPatchChunk& aChunk, uint8_t aVariationCount) const {
  WriteField(aChunk, FModuleIndex, 8);
  WriteField(aChunk, static_cast<uint32_t>(FParameterCount), 7);
  const auto module = [this] { return "Parameter set of module " + std::to_string(FModuleIndex); };
  // Variations are taken by position, and each writes the number it stores. Those beyond
  // aVariationCount are left out, while a set with too few raises an error.
  for (int v = 0; v < aVariationCount; ++v) {
    if (v >= Count()) throw EG2Error(module() + " has no variation at position " + std::to_string(v) + ".");
    const TParams& params = *FItems[static_cast<size_t>(v)];
    // A reader takes the number of values from the set header, so one value too many or too few
    // would shift every following field by 7 bits.
    if (params.ValueCount() != FParameterCount)
      throw EG2Error(module() + " holds " + std::to_string(params.ValueCount()) + " values, not " +
                     std::to_string(FParameterCount) + ".");
    params.Write(aChunk);
  }
}

void TParamSet::AddNewVariation() {
  auto params = std::make_unique<TParams>(this);
  // TModuleParameters::AddNewVariation has already raised the count when it calls this, so the new
  // number is the count less one: going from 8 variations to 9, it is 8. Without an owner the
  // number equals the current Count().
  const int variationCount = FModuleParameters ? FModuleParameters->VariationCount() : Count() + 1;
  params->SetVariation(static_cast<uint8_t>(variationCount - 1));
  params->ParamValues().assign(static_cast<size_t>(FParameterCount), 0);
  AddVariation(std::move(params));
}

void TParamSet::PadVariations(int aCount) {
  // Count() grows with each addition, so the number given is also the position: a set of 2 padded
  // to 4 gains variations 2 and 3, with all values zero. A set that is long enough stays
  // unchanged.
  while (Count() < aCount) {
    auto params = std::make_unique<TParams>(this);
    params->SetVariation(static_cast<uint8_t>(Count()));
    params->ParamValues().assign(static_cast<size_t>(FParameterCount), 0);
    AddVariation(std::move(params));
  }
}

void TParamSet::CopyVariation(uint8_t aFromVariation, uint8_t aToVariation) {
  // Both arguments are positions in FItems, unlike FindVariation, which compares stored variation
  // numbers. A position past the end makes the call do nothing.
  if (aFromVariation >= Count() || aToVariation >= Count()) return;
  const std::vector<uint8_t>& from = FItems[aFromVariation]->ParamValues();
  std::vector<uint8_t>& to = FItems[aToVariation]->ParamValues();
  // The target grows when it is too short but never shrinks; values it has beyond the source's
  // length stay as they were.
  if (to.size() < from.size()) to.resize(from.size());
  std::copy(from.begin(), from.end(), to.begin());
}

// Returns a pointer the set still owns, or null when no variation stores that number.
TParams* TParamSet::FindVariation(int aVariation) const {
  for (const std::unique_ptr<TParams>& params : FItems)
    if (params->Variation() == aVariation) return params.get();
  return nullptr;
}

int TParamSet::AddVariation(std::unique_ptr<TParams> aValue) {
  FItems.push_back(std::move(aValue));
  return Count() - 1;
}

// TModuleParameters

std::unique_ptr<TModuleParameters> TModuleParameters::CopySelected(const TModuleList& aModuleList,
                                                                   const TModuleParameters& aModuleParameters) {
  auto list = std::make_unique<TModuleParameters>();
  list->FVariationCount = aModuleParameters.FVariationCount;
  // Sets of modules that aModuleList does not hold are left behind. Each copy gets the new list as
  // owner, since it asks its owner for the variation count.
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
  aChunk.Log("Num sets = " + std::to_string(setCount) + ", var cnt = " + std::to_string(variationCount));
  aChunk.Log("Var Params");
  // The parameter counts are not known yet, so this tests the least size possible: 4 sets of 9
  // variations need at least 4 * (15 + 9 * 8) = 348 bits. Each set checks its own full size later.
  CheckRecordsFit(aChunk, setCount, kSetHeaderBits + variationCount * kVariationBits);
  // Must be set before the loop, because TParamSet::Read asks for VariationCount(). The second
  // copy is kept for writing a chunk that has no sets.
  FVariationCount = FEmptyVariationCount = variationCount;
  for (int i = 0; i < setCount; ++i) {
    auto set = std::make_unique<TParamSet>(this);
    set->Read(aChunk);
    AddParamSet(std::move(set));
  }
}

void TModuleParameters::Write(TPatchChunk& aChunk, uint8_t aVariationCount) {
  WriteField(aChunk, static_cast<uint32_t>(FItems.size()), 8);
  FParamSetCount = static_cast<uint8_t>(FItems.size());
  // With no sets, aVariationCount is ignored and the count from the last read goes out, so an
  // empty chunk keeps its header value.
  WriteField(aChunk, FItems.empty() ? FEmptyVariationCount : aVariationCount, 8);
  for (const std::unique_ptr<TParamSet>& set : FItems) set->Write(aChunk, aVariationCount);
}

void TModuleParameters::PadVariations(int aVariationCount) {
  // The count is only ever raised here; a smaller aVariationCount leaves it alone, and the sets
  // are not cut either.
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
  // Raised before the sets are visited, because each set takes the number of its new variation
  // from it.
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

// A missing set, a missing variation and an index out of range all give 0, so a caller cannot tell
// them from a stored zero.
uint8_t TModuleParameters::FindParamValue(int aModuleIndex, int aVariation, int aParamIndex) const {
  const TParamSet* set = FindParamSet(aModuleIndex);
  const TParams* params = set ? set->FindVariation(aVariation) : nullptr;
  if (!params || aParamIndex < 0 || aParamIndex >= params->ValueCount()) return 0;
  return params->GetParamValue(aParamIndex);
}

// Returns the position of the added set and brings FParamSetCount in line with the list.
int TModuleParameters::AddParamSet(std::unique_ptr<TParamSet> aValue) {
  FItems.push_back(std::move(aValue));
  FParamSetCount = static_cast<uint8_t>(FItems.size());
  return Count() - 1;
}

}  // namespace g2
