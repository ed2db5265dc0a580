/*
 * Presents one parameter of a patch as an object that keeps its range, texts and links itself but
 * reads and writes its value, labels and morph ranges in the owning patch, addressed by location,
 * module index and parameter index. InitParam must therefore set the index before such calls mean
 * anything. Reads follow the active variation and edits go to that one or to all, while a mode has
 * a single value. Knobs and controllers point at the parameter and it points back at one of each,
 * so linking has to keep both ends in step, through destruction too.
 */
#include "g2_file_parameter.h"

#include <algorithm>

#include "event_scope.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"

#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "knob_list.h"
#include "controller_list.h"
#include "param_display.h"
#include "patch_settings.h"

namespace g2 {

namespace {

// Splits text at every ";"; see InitParam.
std::vector<std::string> SplitButtonText(const std::string& text) {
  // Items may be quoted so that they can hold a separator: the text "Up;Dn";Off gives the two
  // items Up;Dn and Off. What stands between a closing quote and the next separator is dropped, a
  // missing closing quote ends the item at the end of the text, and an empty text gives an empty
  // list.
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ';') ++i;
    } else {
      while (i < text.size() && text[i] != ';') item += text[i++];
    }
    items.push_back(std::move(item));
    // Steps over the separator. When that reaches the end, the loop would stop one item short, so
    // the empty last item is added here: Off; gives Off and an empty text.
    if (i < text.size() && ++i == text.size()) items.emplace_back();  // a trailing ";"
  }
  return items;
}

// The texts of a parameter that has not been given any.
const std::shared_ptr<const TParamTexts>& NoTexts() {
  static const std::shared_ptr<const TParamTexts> texts = std::make_shared<const TParamTexts>();
  return texts;
}

}  // namespace

std::shared_ptr<const TParamTexts> TParamTexts::Make(const std::string& aModuleName, const std::string& aParamName,
                                                     const std::string& aDefaultParamLabel,
                                                     const std::string& aButtonText) {
  return std::make_shared<const TParamTexts>(
      TParamTexts{aModuleName, aParamName, aDefaultParamLabel, SplitButtonText(aButtonText)});
}

TG2FileParameter::TG2FileParameter(TG2FilePatch* aPatch, TLocationType aLocation, int aModuleIndex,
                                   TG2FileModule* aModule)
    : FPatch(aPatch), FModule(aModule), FLocation(aLocation), FModuleIndex(aModuleIndex), FTexts(NoTexts()) {}

// Leaves no partner with a pointer to a parameter that is gone. FParameter is written directly, so
// the two lists do not change while they are walked.
TG2FileParameter::~TG2FileParameter() {
  // Every partner with a back link is on the lists as well.
  for (TKnob* knob : FPointingKnobs) knob->FParameter = nullptr;
  for (TController* controller : FPointingControllers) controller->FParameter = nullptr;
}

// Moves the link of a knob or controller, aLink, from its old parameter to aValue and keeps the
// lists of both parameters right. An unchanged link returns early, otherwise the partner would
// lose its back link for nothing. The new parameter's back link is not set here: AssignKnob and
// its like do that after SetParameter.
template <class TPartner>
void TG2FileParameter::RepointLink(TG2FileParameter*& aLink, TG2FileParameter* aValue, TPartner* aPartner) {
  if (aLink == aValue) return;
  if (aLink) {
    std::erase(aLink->PointingList(aPartner), aPartner);
    aLink->DropBackLink(aPartner);
  }
  aLink = aValue;
  if (aValue) aValue->PointingList(aPartner).push_back(aPartner);
}

template void TG2FileParameter::RepointLink(TG2FileParameter*&, TG2FileParameter*, TKnob*);
template void TG2FileParameter::RepointLink(TG2FileParameter*&, TG2FileParameter*, TController*);

void TG2FileParameter::DropBackLink(const void* aPartner) {
  if (FKnob == aPartner) FKnob = nullptr;
  if (FGlobalKnob == aPartner) FGlobalKnob = nullptr;
  if (FController == aPartner) FController = nullptr;
}

void TG2FileParameter::InitParam(const std::string& aModuleName, uint8_t aParamIndex, TParamType aParamType,
                                 const std::string& aParamName, const std::string& aDefaultParamLabel,
                                 uint8_t aLowValue, uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob,
                                 int aButtonParamIndex, const std::string& aButtonText) {
  InitParam(aParamIndex, aParamType, TParamTexts::Make(aModuleName, aParamName, aDefaultParamLabel, aButtonText),
            aLowValue, aHighValue, aDefaultValue, aDefaultKnob, aButtonParamIndex);
}

void TG2FileParameter::InitParam(uint8_t aParamIndex, TParamType aParamType, std::shared_ptr<const TParamTexts> aTexts,
                                 uint8_t aLowValue, uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob,
                                 int aButtonParamIndex) {
  FTexts = std::move(aTexts);
  FParamIndex = aParamIndex;
  FParamType = aParamType;
  // A default label is the sign that the parameter can be renamed; SelectedButtonText then reads
  // the label from the patch.
  FCanChangeLabel = !FTexts->DefaultParamLabel.empty();
  FLowValue = aLowValue;
  FHighValue = aHighValue;
  FDefaultValue = aDefaultValue;
  FDefaultKnob = aDefaultKnob;
  FButtonParamIndex = aButtonParamIndex;
  // Takes up a knob that the patch has already assigned to this address. The search uses the
  // parameter index, so it has to follow the assignments above.
  FKnob = nullptr;
  if (!FPatch) return;
  if (TKnob* knob = FPatch->GetKnob(FPatch->FindKnob(FLocation, Module8(), Param8()))) {
    knob->SetParameter(this);
    FKnob = knob;
  }
}

std::string TG2FileParameter::GetButtonText(int Index) const {
  return Index >= 0 && Index < ButtonTextCount() ? FTexts->ButtonTexts[static_cast<size_t>(Index)] : "";
}

bool TG2FileParameter::Selected() const {
  if (!FPatch || FLocation == ltPatch) return false;
  return FPatch->GetPatchPart(FLocation)->SelectedParam() == this;
}

// Passing false does nothing: deselecting is not done through the parameter. The part and the
// module each remember the choice, so both are told before the event runs.
void TG2FileParameter::SetSelected(bool aValue) {
  if (!aValue || !FPatch) return;
  if (FLocation != ltPatch) {
    TG2FilePatchPart* part = FPatch->GetPatchPart(FLocation);
    if (part->SelectedParam() != this) part->SetSelectedParam(this);
    if (TG2FileModule* module = part->FindModule(FModuleIndex)) module->SetSelectedParam(this);
  }
  TG2File* g2 = FPatch->G2();
  if (g2 && g2->OnSelectParam)
    TEventScope::Run(g2, [event = &g2->OnSelectParam, g2, id = g2->GetID(), this] {
      if (*event) (*event)(g2, id, this);
    });
}

void TG2FileParameter::AssignGlobalKnob(TG2FilePerformance& aPerf, uint8_t aSlotIndex, int aKnobIndex) {
  TGlobalKnob* knob = aPerf.AssignGlobalKnobInPerf(aKnobIndex, aSlotIndex, FLocation, static_cast<uint8_t>(FModuleIndex),
                                                   static_cast<uint8_t>(FParamIndex));
  if (!knob) return;
  knob->SetParameter(this);
  FGlobalKnob = knob;
}

void TG2FileParameter::DeassignGlobalKnob(TG2FilePerformance& aPerf, int aKnobIndex) {
  aPerf.DeassignGlobalKnobInPerf(aKnobIndex);
  FGlobalKnob = nullptr;
}

// The patch stores the address numbers that are saved with the knob, and the pointers added here
// let knob and parameter find each other without a search.
void TG2FileParameter::AssignKnob(int aKnobIndex) {
  if (!FPatch) return;
  TKnob* knob = FPatch->AssignKnobInPatch(aKnobIndex, FLocation, static_cast<uint8_t>(FModuleIndex),
                                          static_cast<uint8_t>(FParamIndex));
  if (!knob) return;
  knob->SetParameter(this);
  FKnob = knob;
}

namespace {

// The display texts' view of a parameter.
class TParameterDisplaySource : public TParamDisplaySource {
public:
  explicit TParameterDisplaySource(TG2FileParameter& aParam) : FParam(aParam) {}
  int DisplayValue() const override { return FParam.GetParameterValue(); }
  int DisplayInfoFunctionIndex() const override { return FParam.InfoFunctionIndex(); }
  bool DisplayHasModule() const override { return FParam.Module() != nullptr; }
  int DisplayDependencyCount() const override { return FParam.DependencyCount(); }
  int DisplayDependencyValue(int index) const override { return FParam.GetDependendParamValue(index); }
  int DisplayModuleParamValue(int paramIndex) const override {
    TG2FileParameter* other = FParam.Module() ? FParam.Module()->GetParameter(paramIndex) : nullptr;
    return other ? other->GetParameterValue() : -1;
  }
  std::string DisplayModuleName() const override { return FParam.ModuleName(); }
  std::string DisplayParamName() const override { return FParam.ParamName(); }
  int DisplaySlotIndex() const override {
    return FParam.Patch() && FParam.Patch()->Slot() ? FParam.Patch()->Slot()->SlotIndex() : 0;
  }

private:
  TG2FileParameter& FParam;
};

// The variations an edit applies to: all of them, or the active one.
template <class TAction>
void ForEditedVariations(const TG2FilePatch& aPatch, TAction aAction) {
  if (aPatch.EditAllVariations()) {
    for (int v = 0; v < NVARIATIONS; ++v) aAction(static_cast<uint8_t>(v));
  } else {
    aAction(aPatch.GetActiveVariation());
  }
}

}  // namespace

uint8_t TG2FileParameter::GetParameterValue() {
  if (!FPatch) return 0;
  if (FParamType == ptMode) return FPatch->GetModeValue(FLocation, Module8(), Param8());
  return FPatch->GetParameterValue(FLocation, Module8(), Param8(), FPatch->GetActiveVariation());
}

void TG2FileParameter::SetParameterValue(uint8_t aValue) {
  if (!FPatch) return;
  if (FParamType == ptMode) {
    FPatch->SetModeValue(FLocation, Module8(), Param8(), aValue);
    return;
  }
  ForEditedVariations(*FPatch, [&](uint8_t v) { FPatch->SetParamValue(FLocation, Module8(), Param8(), v, aValue); });
}

// The new value starts from the active variation. When the patch edits all variations they all
// receive it: with 5 in the active one and 90 in another, both become 6.
void TG2FileParameter::IncValue() {
  const uint8_t value = GetParameterValue();
  if (value < FHighValue) SetParameterValue(static_cast<uint8_t>(value + 1));
}

void TG2FileParameter::DecValue() {
  const uint8_t value = GetParameterValue();
  if (value > FLowValue) SetParameterValue(static_cast<uint8_t>(value - 1));
}

TMorphParameter* TG2FileParameter::GetMorph(int aMorphIndex, int aVariation) {
  if (!FPatch) return nullptr;
  return FPatch->GetMorph(FLocation, Module8(), Param8(), static_cast<uint8_t>(aMorphIndex),
                          static_cast<uint8_t>(aVariation));
}

TMorphParameter* TG2FileParameter::GetSelectedMorph() {
  return FPatch ? GetMorph(FPatch->SelectedMorphIndex(), FPatch->GetActiveVariation()) : nullptr;
}

bool TG2FileParameter::HasMorph() {
  return FPatch && FPatch->HasMorph(FLocation, Module8(), Param8(), FPatch->GetActiveVariation());
}

// The range is a signed distance kept in an unsigned byte. With value 100, a stored 246 means -10
// and gives 90; with value 120, high value 127 and range 20 the sum 140 is held at 127.
uint8_t TG2FileParameter::GetMorphValue(int aMorphIndex, int aVariation) {
  const TMorphParameter* morph = GetMorph(aMorphIndex, aVariation);
  if (!morph) return 0;
  const int end = GetParameterValue() + static_cast<int8_t>(morph->Range());
  // std::clamp needs a low bound that does not exceed the high one, hence the max.
  return static_cast<uint8_t>(std::clamp<int>(end, FLowValue, std::max(FLowValue, FHighValue)));
}

uint8_t TG2FileParameter::GetSelectedMorphValue() {
  return FPatch ? GetMorphValue(FPatch->SelectedMorphIndex(), FPatch->GetActiveVariation()) : 0;
}

// Takes the range, not the end value. A range of 0 removes the assignment, see
// TG2FilePatch::SetMorphValue.
void TG2FileParameter::SetSelectedMorphValue(uint8_t aValue) {
  if (!FPatch) return;
  const auto morph = static_cast<uint8_t>(FPatch->SelectedMorphIndex());
  ForEditedVariations(*FPatch, [&](uint8_t v) { FPatch->SetMorphValue(FLocation, Module8(), Param8(), morph, aValue, v); });
  InvalidateControl();
}

// A missing morph counts as range 0, so the first step up creates one with range 1, and a step
// from -1 to 0 removes it. With value 100 and high value 127, range 27 is the last accepted: 28
// would end at 128.
void TG2FileParameter::IncMorphValue() {
  const TMorphParameter* morph = GetSelectedMorph();
  const int range = (morph ? static_cast<int8_t>(morph->Range()) : 0) + 1;
  if (GetParameterValue() + range <= FHighValue) SetSelectedMorphValue(static_cast<uint8_t>(range));
}

// Mirrors IncMorphValue downwards: a range of -1 is stored as 255 and read back as -1 through the
// signed cast.
void TG2FileParameter::DecMorphValue() {
  const TMorphParameter* morph = GetSelectedMorph();
  const int range = (morph ? static_cast<int8_t>(morph->Range()) : 0) - 1;
  if (GetParameterValue() + range >= FLowValue) SetSelectedMorphValue(static_cast<uint8_t>(range));
}

void TG2FileParameter::DeassignKnob(int aKnobIndex) {
  if (FPatch) FPatch->DeassignKnobInPatch(aKnobIndex);
  FKnob = nullptr;
}

void TG2FileParameter::AssignController(uint8_t aMidiCC) {
  if (!FPatch) return;
  TController* controller = FPatch->AssignMidiCCInPatchX(aMidiCC, FLocation, Module8(), Param8());
  if (!controller) return;
  controller->SetParameter(this);
  FController = controller;
}

// The order matters: the pointer is copied because SetParameter clears FController, and the patch
// comes last because it deletes the controller, whose number is still needed for the call.
void TG2FileParameter::DeassignController() {
  TController* controller = FController;
  if (!controller) return;
  controller->SetParameter(nullptr);  // drops the back link as well
  FController = nullptr;
  if (FPatch) FPatch->DeassignMidiCCInPatchX(controller->MidiCC());
}

int TG2FileParameter::ParamLabelCount() const {
  return FPatch ? FPatch->GetParameterLabelCount(FLocation, Module8(), Param8()) : 0;
}

std::string TG2FileParameter::GetParamLabel(int aIndex) const {
  return FPatch ? FPatch->GetParameterLabel(FLocation, Module8(), Param8(), static_cast<uint8_t>(aIndex)) : "";
}

void TG2FileParameter::SetParamLabel(int aIndex, const std::string& aValue) {
  if (FPatch) FPatch->SetParameterLabel(FLocation, Module8(), Param8(), static_cast<uint8_t>(aIndex), aValue);
}

void TG2FileParameter::SetButtonText(int Index, const std::string& aValue) {
  if (Index < 0 || Index >= ButtonTextCount()) return;
  // The texts are shared with the other parameters of the type: change a copy.
  auto texts = std::make_shared<TParamTexts>(*FTexts);
  texts->ButtonTexts[static_cast<size_t>(Index)] = aValue;
  FTexts = std::move(texts);
}

// A label that can be changed goes before the button texts. A value without a text is shown as a
// number: for Off;On the value 1 gives On, and without button texts 100 gives 100.
std::string TG2FileParameter::SelectedButtonText() {
  if (FCanChangeLabel) return GetParamLabel(0);
  const uint8_t value = GetParameterValue();
  return value < ButtonTextCount() ? FTexts->ButtonTexts[value] : std::to_string(value);
}

TG2FileParameter* TG2FileParameter::ButtonParam() const {
  if (FButtonParamIndex == -1 || !FPatch || FLocation == ltPatch) return nullptr;
  TG2FileModule* module = FPatch->GetModule(FLocation, FModuleIndex);
  return module ? module->GetParameter(FButtonParamIndex) : nullptr;
}

void TG2FileParameter::AddDependency(TParamType aParamType, uint8_t aParamIndex) {
  FDependencies.push_back(TParamRef{aParamType, aParamIndex});
}

// Modes and parameters are numbered separately, so the type in the reference picks the list to
// search. An index out of range, a missing module or an unknown target gives 0.
uint8_t TG2FileParameter::GetDependendParamValue(int aIndex) {
  if (aIndex < 0 || aIndex >= DependencyCount() || !FModule) return 0;
  const TParamRef& ref = FDependencies[static_cast<size_t>(aIndex)];
  TG2FileParameter* other = ref.ParamType == ptMode ? FModule->GetMode(ref.ParamIndex) : FModule->GetParameter(ref.ParamIndex);
  return other ? other->GetParameterValue() : 0;
}

std::string TG2FileParameter::InfoFunction() { return InfoFunctionText(TParameterDisplaySource(*this)); }

std::string TG2FileParameter::TextFunction(int aTextFunction, int LineNo, int /*TotalLines*/) {
  return TextFunctionText(TParameterDisplaySource(*this), aTextFunction, LineNo);
}

}  // namespace g2
