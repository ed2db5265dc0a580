/*
 * Holds the parameter labels of a patch as a tree: modules own parameter entries, which own
 * fixed-size labels. Reading and writing walk down this tree, with each level handling its own
 * fields and passing the chunk to its children. The lengths and counts in the headers are stored
 * beside the actual lists and can lag behind an edit, so the Write methods bring them into line
 * before a header goes out. Lookups go by module, parameter and label index.
 */
#include "parameter_labels.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_exception.h"

namespace g2 {

struct TParamLabel::TFields {
  static constexpr TRecordLayout<TParamLabel, 1, std::tuple_size_v<decltype(TParamLabel::FName)>> kLayout{
      {{&TParamLabel::FName, 8}}};
  // The layout must cover exactly kRecordBytes, since lengths and label counts are computed from
  // that constant.
  static_assert(kLayout.Bits() == 8 * kRecordBytes);
};

struct TParamLabelParam::TFields {
  static constexpr TRecordLayout<TParamLabelParam, 3> kHeader{
      {{&TParamLabelParam::FIsString, 8}, {&TParamLabelParam::FParamLen, 8}, {&TParamLabelParam::FParamIndex, 8}}};
};

struct TParamLabelModule::TFields {
  static constexpr TRecordLayout<TParamLabelModule, 2> kHeader{
      {{&TParamLabelModule::FModuleIndex, 8}, {&TParamLabelModule::FModuleLen, 8}}};
};

namespace {
constexpr int kLabelLength = TParamLabel::kRecordBytes;
}  // namespace

void TParamLabel::Read(TPatchChunk& aChunk) { TFields::kLayout.Read(aChunk, *this); }

void TParamLabel::Write(TPatchChunk& aChunk) const { TFields::kLayout.Write(aChunk, *this); }

std::string TParamLabel::ParamLabel() const {
  std::string text;
  for (uint8_t b : FName) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

void TParamLabel::SetParamLabel(const std::string& value) {
  // Clearing first leaves zeros behind a shorter text, so nothing of the old label remains. Text
  // past kLabelLength bytes is cut.
  FName.fill(0);
  std::copy_n(value.begin(), std::min<size_t>(value.size(), kLabelLength), FName.begin());
}

// Makes a deep copy with labels of its own. FParamLen is carried over, so a length greater than
// the labels need survives the copy.
std::unique_ptr<TParamLabelParam> TParamLabelParam::CopyCreate() const {
  auto copy = std::make_unique<TParamLabelParam>(FIsString, FParamLen, FParamIndex);
  for (const auto& label : FLabels) {
    auto l = std::make_unique<TParamLabel>();
    *l = *label;
    copy->AddParamLabel(std::move(l));
  }
  return copy;
}

void TParamLabelParam::Init() {
  FLabels.clear();
  FIsString = FParamLen = FParamIndex = 0;
}

void TParamLabelParam::Write(TPatchChunk& aChunk) {
  // The length is kept as read while it still tells the reader how many labels follow
  // (a label entry read with a longer length than its labels need keeps it); a label
  // entry whose labels changed gets 1 + 7 per label. An entry that is not a label entry
  // keeps the length it was read with, and its bytes.
  const int lengthLabels = FParamLen > 1 ? (FParamLen - 1) / kLabelLength : 0;
  // A length of 10 still means (10 - 1) / 7 = 1 label and is kept, but with two labels it becomes
  // 15. The 255-byte limit in TParamLabelModule::Write allows at most 36 labels, whose length of
  // 253 fits the byte.
  if (FIsString == 1 && lengthLabels != Count()) FParamLen = static_cast<uint8_t>(kLabelLength * Count() + 1);
  TFields::kHeader.Write(aChunk, *this);
  for (const auto& label : FLabels) label->Write(aChunk);
}

void TParamLabelParam::Read(TPatchChunk& aChunk) {
  TFields::kHeader.Read(aChunk, *this);
  // The division drops a remainder, so lengths 8 to 14 give one label and 15 gives two; 0 and 1
  // give none.
  const int count = FParamLen > 1 ? (FParamLen - 1) / kLabelLength : 0;
  for (int i = 0; i < count; ++i) {
    auto label = std::make_unique<TParamLabel>();
    label->Read(aChunk);
    AddParamLabel(std::move(label));
  }
}

// Counts the bytes that Write puts out, 3 for the header and 7 per label, independent of
// FParamLen.
int TParamLabelParam::Length() const { return TFields::kHeader.Bits() / 8 + kLabelLength * Count(); }

int TParamLabelParam::AddParamLabel(std::unique_ptr<TParamLabel> aValue) {
  FLabels.push_back(std::move(aValue));
  return Count() - 1;
}

std::unique_ptr<TParamLabelModule> TParamLabelModule::CopyCreate() const {
  auto copy = std::make_unique<TParamLabelModule>(FModuleIndex);
  copy->FModuleLen = FModuleLen;
  for (const auto& param : FParams) copy->AddParamLabelParam(param->CopyCreate());
  return copy;
}

void TParamLabelModule::Init() {
  FParams.clear();
  FModuleIndex = FModuleLen = 0;
}

// Entries whose FIsString is not 1 are passed over, even with the same parameter index. The module
// keeps ownership of the result.
TParamLabelParam* TParamLabelModule::FindParamLabelParam(uint8_t aParamIndex) const {
  for (const auto& param : FParams)
    if (param->IsString() == 1 && param->ParamIndex() == aParamIndex) return param.get();
  return nullptr;
}

int TParamLabelModule::GetModuleLabelsLength() const {
  int length = 0;
  for (const auto& param : FParams) length += param->Length();
  return length;
}

// Replaces an existing label or appends a new one. An index past the end is not kept as a
// position: index 5 on an entry with two labels adds label 2.
void TParamLabelModule::AddParamLabel(uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aName) {
  TParamLabelParam* param = FindParamLabelParam(aParamIndex);
  if (!param) {
    // The length of an entry with one label is 1 + 7 = 8. It stays 8 while more labels are added,
    // until Write corrects it.
    AddParamLabelParam(std::make_unique<TParamLabelParam>(1, 8, aParamIndex));
    param = FParams.back().get();
  }
  if (aLabelIndex < param->Count()) {
    param->Items(aLabelIndex).SetParamLabel(aName);
    return;
  }
  auto label = std::make_unique<TParamLabel>();
  label->SetParamLabel(aName);
  param->AddParamLabel(std::move(label));
  // Capped so that the byte does not wrap; Write works out the length again and throws if it is
  // over 255.
  FModuleLen = static_cast<uint8_t>(std::min(GetModuleLabelsLength(), 255));
}

int TParamLabelModule::GetParameterLabelCount(uint8_t aParamIndex) const {
  const TParamLabelParam* param = FindParamLabelParam(aParamIndex);
  return param ? param->Count() : 0;
}

void TParamLabelModule::Read(TPatchChunk& aChunk) {
  TFields::kHeader.Read(aChunk, *this);
  if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({FModuleIndex, FModuleLen}));
  aChunk.Log("    Str Len Par Labels");
  int remaining = FModuleLen;
  while (remaining > 0) {
    auto param = std::make_unique<TParamLabelParam>();
    param->Read(aChunk);
    // Subtracts the bytes the entry really used, not its FParamLen. An entry uses at least its 3
    // header bytes, so the loop ends; a module length of 20 is used up by two entries with one
    // label each.
    remaining -= param->Length();
    if (aChunk.Logging()) {
      std::string line = "    " + TPatchChunk::LogColumns({param->IsString(), param->ParamLen(), param->ParamIndex()});
      for (int i = 0; i < param->Count(); ++i) line += " " + param->Items(i).ParamLabel();
      aChunk.Log(line);
    }
    AddParamLabelParam(std::move(param));
  }
  // The last entry may reach past the length the header gave; labels longer than a
  // header can give could never be written again.
  if (GetModuleLabelsLength() > 255) throw EG2Error("Read error.");
}

void TParamLabelModule::Write(TPatchChunk& aChunk) {
  const int length = GetModuleLabelsLength();
  if (length > 255) throw EG2Error("Parameter labels of module " + std::to_string(FModuleIndex) + " are too long.");
  // The header precedes the entries in the chunk, so the length has to be set first.
  FModuleLen = static_cast<uint8_t>(length);
  TFields::kHeader.Write(aChunk, *this);
  for (const auto& param : FParams) param->Write(aChunk);
}

int TParamLabelModule::AddParamLabelParam(std::unique_ptr<TParamLabelParam> aValue) {
  FParams.push_back(std::move(aValue));
  return Count() - 1;
}

void TParameterLabels::Init() {
  FModules.clear();
  FLocation = 0;
  FModuleCount = 0;
}

// Replaces the contents with deep copies of the modules the callback accepts. The list is cleared
// first, so source must be a different object.
void TParameterLabels::CopySelected(const TParameterLabels& source,
                                    const std::function<bool(uint8_t moduleIndex)>& isCopied) {
  FModules.clear();
  FLocation = source.FLocation;
  const int count = std::min<int>(source.FModuleCount, source.Count());
  for (int i = 0; i < count; ++i)
    if (isCopied(source.Items(i).ModuleIndex())) AddParamLabelModule(source.Items(i).CopyCreate());
  FModuleCount = static_cast<uint8_t>(Count());
}

TParamLabelModule* TParameterLabels::FindParamLabelModule(uint8_t aModuleIndex) const {
  for (const auto& module : FModules)
    if (module->ModuleIndex() == aModuleIndex) return module.get();
  return nullptr;
}

// Falls back to label 0 when the label index is too high, and to an empty string when the module,
// the entry or its labels are absent.
std::string TParameterLabels::FindParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex) const {
  const TParamLabelModule* module = FindParamLabelModule(aModuleIndex);
  const TParamLabelParam* param = module ? module->FindParamLabelParam(aParamIndex) : nullptr;
  if (!param || param->Count() == 0) return "";
  return param->Items(aLabelIndex < param->Count() ? aLabelIndex : 0).ParamLabel();
}

void TParameterLabels::AddParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex,
                                     const std::string& aName) {
  TParamLabelModule* module = FindParamLabelModule(aModuleIndex);
  if (module) {
    module->AddParamLabel(aParamIndex, aLabelIndex, aName);
  } else {
    auto added = std::make_unique<TParamLabelModule>(aModuleIndex);
    added->AddParamLabel(aParamIndex, aLabelIndex, aName);
    AddParamLabelModule(std::move(added));
  }
  FModuleCount = static_cast<uint8_t>(Count());
}

// Splits at semicolons, so "Low;High" sets labels 0 and 1. Empty parts count: "A;;B" sets three
// labels and an empty string sets one. Existing labels beyond the given names stay.
void TParameterLabels::AddParamLabels(uint8_t aModuleIndex, uint8_t aParamIndex, const std::string& aNames) {
  uint8_t labelIndex = 0;
  size_t start = 0;
  while (true) {
    const size_t end = aNames.find(';', start);
    // For the last part end is npos, and substr cuts the oversized length to the rest of the
    // string.
    AddParamLabel(aModuleIndex, aParamIndex, labelIndex++, aNames.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

int TParameterLabels::GetParameterLabelCount(uint8_t aModuleIndex, uint8_t aParamIndex) const {
  const TParamLabelModule* module = FindParamLabelModule(aModuleIndex);
  return module ? module->GetParameterLabelCount(aParamIndex) : 0;
}

void TParameterLabels::DeleteParamLabel(uint8_t aModuleIndex) {
  auto it = std::find_if(FModules.begin(), FModules.end(),
                         [&](const auto& m) { return m->ModuleIndex() == aModuleIndex; });
  if (it != FModules.end()) FModules.erase(it);
  FModuleCount = static_cast<uint8_t>(Count());
}

struct TParameterLabels::TFields {
  static constexpr TRecordLayout<TParameterLabels, 1> kHeader{{{&TParameterLabels::FModuleCount, 8}}};
};

void TParameterLabels::Read(TPatchChunk& aChunk) {
  TFields::kHeader.Read(aChunk, *this);
  const int count = FModuleCount;
  aChunk.Log("Param labels, count = " + std::to_string(count));
  aChunk.Log("Mod Len");
  for (int i = 0; i < count; ++i) {
    auto module = std::make_unique<TParamLabelModule>();
    module->Read(aChunk);
    AddParamLabelModule(std::move(module));
  }
  // Read appends, so a list that was not empty can pass 255; the stored count is capped instead of
  // wrapping.
  FModuleCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TParameterLabels::Write(TPatchChunk& aChunk) {
  // Tested before the first byte goes out, because the count field has 8 bits.
  if (Count() > 255) throw EG2Error("Parameter label count " + std::to_string(Count()) + " out of range.");
  FModuleCount = static_cast<uint8_t>(Count());
  TFields::kHeader.Write(aChunk, *this);
  for (const auto& module : FModules) module->Write(aChunk);
}

// Leaves FModuleCount alone; the callers here update it after adding.
int TParameterLabels::AddParamLabelModule(std::unique_ptr<TParamLabelModule> aValue) {
  FModules.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
