/*
 * Holds parameter names in a tree, from modules to parameter entries to labels of fixed size, and
 * reads and writes it as nested records with length bytes. Adding a label walks down from
 * TParameterLabels and creates the module and the entry that are missing; finding one takes the
 * same path and gives an empty string or a zero count when a level is absent. The length bytes
 * drive reading, where they tell how many entries and labels follow. Writing derives the module
 * lengths and the module count again from the contents.
 */
#include "parameter_labels.h"

#include <algorithm>

#include "g2_exception.h"

namespace g2 {

namespace {
// Must agree with the size of FName: TParamLabel transfers every byte of FName, while the length
// sums below count this many per label.
constexpr int kLabelLength = 7;
}  // namespace

void TParamLabel::Read(TPatchChunk& aChunk) {
  for (uint8_t& b : FName) b = static_cast<uint8_t>(aChunk.ReadBits(8));
}

void TParamLabel::Write(TPatchChunk& aChunk) const {
  for (uint8_t b : FName) aChunk.WriteBits(b, 8);
}

std::string TParamLabel::ParamLabel() const {
  std::string text;
  // A label that fills FName has no zero byte, so the end of the array ends the text too.
  for (uint8_t b : FName) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

void TParamLabel::SetParamLabel(const std::string& value) {
  // Clearing first removes the tail of a longer old name: "Pan" written over "Filter" would
  // otherwise read "Panter". Names over 7 bytes are cut, so "Resonance" becomes "Resonan".
  FName.fill(0);
  std::copy_n(value.begin(), std::min<size_t>(value.size(), kLabelLength), FName.begin());
}

std::unique_ptr<TParamLabelParam> TParamLabelParam::CopyCreate() const {
  // The length is passed on as stored, so a length kept from reading survives the copy.
  auto copy = std::make_unique<TParamLabelParam>(FIsString, FParamLen, FParamIndex);
  for (const auto& label : FLabels) {
    // Each label is duplicated, so that renaming one in the copy leaves the source untouched.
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
  // A length of 17 with two labels stays 17, since (17 - 1) / 7 is 2; a third label makes it 3 * 7
  // + 1 = 22.
  if (FIsString == 1 && lengthLabels != Count()) FParamLen = static_cast<uint8_t>(kLabelLength * Count() + 1);
  aChunk.WriteBits(FIsString, 8);
  aChunk.WriteBits(FParamLen, 8);
  aChunk.WriteBits(FParamIndex, 8);
  for (const auto& label : FLabels) label->Write(aChunk);
}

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

TParamLabelParam* TParamLabelModule::FindParamLabelParam(uint8_t aParamIndex) const {
  // Entries whose first byte is not 1 are passed over, so an entry of another kind with the same
  // parameter index is neither returned nor given labels.
  for (const auto& param : FParams)
    if (param->IsString() == 1 && param->ParamIndex() == aParamIndex) return param.get();
  return nullptr;
}

int TParamLabelModule::GetModuleLabelsLength() const {
  // Summed as an int so that a total above 255 stays visible to Write and does not wrap.
  int length = 0;
  for (const auto& param : FParams) length += param->Length();
  return length;
}

void TParamLabelModule::AddParamLabel(uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aName) {
  TParamLabelParam* param = FindParamLabelParam(aParamIndex);
  if (!param) {
    // 8 is the length of an entry with one label, 1 + 7, which matches the label appended below.
    AddParamLabelParam(std::make_unique<TParamLabelParam>(1, 8, aParamIndex));
    param = FParams.back().get();
  }
  // Renaming leaves every length unchanged, so this path returns without touching FModuleLen.
  if (aLabelIndex < param->Count()) {
    param->Items(aLabelIndex).SetParamLabel(aName);
    return;
  }
  // An index at or past the end appends one label, without filling a gap: index 5 in an entry of
  // two labels ends up at position 2.
  auto label = std::make_unique<TParamLabel>();
  label->SetParamLabel(aName);
  param->AddParamLabel(std::move(label));
  // The cap keeps the byte from wrapping in the meantime; Write works from the full sum and raises
  // an error above 255.
  FModuleLen = static_cast<uint8_t>(std::min(GetModuleLabelsLength(), 255));
}

int TParamLabelModule::GetParameterLabelCount(uint8_t aParamIndex) const {
  const TParamLabelParam* param = FindParamLabelParam(aParamIndex);
  return param ? param->Count() : 0;
}

void TParamLabelModule::Read(TPatchChunk& aChunk) {
  FModuleIndex = static_cast<uint8_t>(aChunk.ReadBits(8));
  FModuleLen = static_cast<uint8_t>(aChunk.ReadBits(8));
  if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({FModuleIndex, FModuleLen}));
  aChunk.Log("    Str Len Par Labels");
  // Counts down the bytes of the module's entries, 3 for each header and 7 for each label. With a
  // module length of 20, an entry of length 15 takes 3 + 14 and leaves 3, enough for one entry
  // without labels.
  int remaining = FModuleLen;
  while (remaining > 0) {
    const uint8_t isString = static_cast<uint8_t>(aChunk.ReadBits(8));
    const uint8_t paramLen = static_cast<uint8_t>(aChunk.ReadBits(8));
    const uint8_t paramIndex = static_cast<uint8_t>(aChunk.ReadBits(8));
    auto param = std::make_unique<TParamLabelParam>(isString, paramLen, paramIndex);
    remaining -= 3;
    std::string line = "    " + TPatchChunk::LogColumns({isString, paramLen, paramIndex});
    if (paramLen > 1) {
      // Integer division yields whole labels only: lengths 15 and 17 both give two. A length of 0
      // or 1 means an entry with no labels.
      for (int i = 0; i < (paramLen - 1) / kLabelLength; ++i) {
        auto label = std::make_unique<TParamLabel>();
        label->Read(aChunk);
        line += " " + label->ParamLabel();
        param->AddParamLabel(std::move(label));
        remaining -= kLabelLength;
      }
    }
    aChunk.Log(line);
    AddParamLabelParam(std::move(param));
  }
}

void TParamLabelModule::Write(TPatchChunk& aChunk) {
  // The total is worked out before the entries are written because it stands in front of them, and
  // it must fit in 8 bits.
  const int length = GetModuleLabelsLength();
  if (length > 255) throw EG2Error("Parameter labels of module " + std::to_string(FModuleIndex) + " are too long.");
  FModuleLen = static_cast<uint8_t>(length);
  aChunk.WriteBits(FModuleIndex, 8);
  aChunk.WriteBits(FModuleLen, 8);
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

void TParameterLabels::CopySelected(const TParameterLabels& source,
                                    const std::function<bool(uint8_t moduleIndex)>& isCopied) {
  FModules.clear();
  FLocation = source.FLocation;
  // Taking the smaller number keeps the index inside the source's list even if its stored count is
  // higher.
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

std::string TParameterLabels::FindParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex) const {
  const TParamLabelModule* module = FindParamLabelModule(aModuleIndex);
  const TParamLabelParam* param = module ? module->FindParamLabelParam(aParamIndex) : nullptr;
  if (!param || param->Count() == 0) return "";
  // An index past the last label falls back to label 0, so an entry with a single label gives that
  // name for every index.
  return param->Items(aLabelIndex < param->Count() ? aLabelIndex : 0).ParamLabel();
}

void TParameterLabels::AddParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex,
                                     const std::string& aName) {
  TParamLabelModule* module = FindParamLabelModule(aModuleIndex);
  if (module) {
    module->AddParamLabel(aParamIndex, aLabelIndex, aName);
  } else {
    // The new module gets its label before it joins the list, so an exception on the way leaves
    // the list without a half-filled module.
    auto added = std::make_unique<TParamLabelModule>(aModuleIndex);
    added->AddParamLabel(aParamIndex, aLabelIndex, aName);
    AddParamLabelModule(std::move(added));
  }
  FModuleCount = static_cast<uint8_t>(Count());
}

void TParameterLabels::AddParamLabels(uint8_t aModuleIndex, uint8_t aParamIndex, const std::string& aNames) {
  uint8_t labelIndex = 0;
  size_t start = 0;
  while (true) {
    // Empty pieces count, which keeps later names at their own index: "A;;C" sets labels 0, 1 and
    // 2, the middle one empty. An empty aNames sets label 0 to an empty name.
    const size_t end = aNames.find(';', start);
    // For the last piece, end is npos and the length is far too large; substr then stops at the
    // end of the string.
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
  // Removes the module's entry with all its parameters and labels, not a single label.
  auto it = std::find_if(FModules.begin(), FModules.end(),
                         [&](const auto& m) { return m->ModuleIndex() == aModuleIndex; });
  if (it != FModules.end()) FModules.erase(it);
  FModuleCount = static_cast<uint8_t>(Count());
}

void TParameterLabels::Read(TPatchChunk& aChunk) {
  const int count = static_cast<int>(aChunk.ReadBits(8));
  aChunk.Log("Param labels, count = " + std::to_string(count));
  aChunk.Log("Mod Len");
  // Modules are appended to those already held; Init empties the list.
  for (int i = 0; i < count; ++i) {
    auto module = std::make_unique<TParamLabelModule>();
    module->Read(aChunk);
    AddParamLabelModule(std::move(module));
  }
  FModuleCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TParameterLabels::Write(TPatchChunk& aChunk) {
  // Checked before the count byte goes out, so a list that is too long writes nothing.
  if (Count() > 255) throw EG2Error("Parameter label count " + std::to_string(Count()) + " out of range.");
  FModuleCount = static_cast<uint8_t>(Count());
  aChunk.WriteBits(FModuleCount, 8);
  for (const auto& module : FModules) module->Write(aChunk);
}

int TParameterLabels::AddParamLabelModule(std::unique_ptr<TParamLabelModule> aValue) {
  FModules.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
