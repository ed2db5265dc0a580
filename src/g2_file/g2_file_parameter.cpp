/*
 * Implements one parameter of a module or patch: its description, its selection and its link to a
 * global knob. InitParam fills in the description, including the button texts cut from a single
 * string. Selecting goes through the patch part, which holds the current parameter, and then
 * notifies the owning G2 file object.
 */
#include "g2_file_parameter.h"

#include "g2_file_performance.h"

#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"

namespace g2 {

namespace {

// Splits text at every ";"; see InitParam.
std::vector<std::string> SplitButtonText(const std::string& text) {
  // An item in quotes may contain ";" and writes a quote as two, and anything between its closing
  // quote and the next ";" is dropped. The text On;"a;b"; gives "On", "a;b" and an empty item; an
  // empty text gives no items.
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
    if (i < text.size() && ++i == text.size()) items.emplace_back();  // a trailing ";"
  }
  return items;
}

}  // namespace

TG2FileParameter::TG2FileParameter(TG2FilePatch* aPatch, TLocationType aLocation, int aModuleIndex,
                                   TG2FileModule* aModule)
    : FPatch(aPatch), FModule(aModule), FLocation(aLocation), FModuleIndex(aModuleIndex) {}

void TG2FileParameter::InitParam(const std::string& aModuleName, uint8_t aParamIndex, TParamType aParamType,
                                 const std::string& aParamName, const std::string& aDefaultParamLabel,
                                 uint8_t aLowValue, uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob,
                                 int aButtonParamIndex, const std::string& aButtonText) {
  FModuleName = aModuleName;
  FParamIndex = aParamIndex;
  FParamType = aParamType;
  FParamName = aParamName;
  FDefaultParamLabel = aDefaultParamLabel;
  // A label can be changed only where the definition supplies a default one.
  FCanChangeLabel = !aDefaultParamLabel.empty();
  FLowValue = aLowValue;
  FHighValue = aHighValue;
  FDefaultValue = aDefaultValue;
  FDefaultKnob = aDefaultKnob;
  FButtonParamIndex = aButtonParamIndex;
  FButtonText = SplitButtonText(aButtonText);
}

std::string TG2FileParameter::GetButtonText(int Index) const {
  return Index >= 0 && Index < ButtonTextCount() ? FButtonText[static_cast<size_t>(Index)] : "";
}

bool TG2FileParameter::Selected() const {
  // Patch-level parameters belong to no patch part, so they do not report themselves as selected.
  if (!FPatch || FLocation == ltPatch) return false;
  return FPatch->GetPatchPart(FLocation)->SelectedParam() == this;
}

void TG2FileParameter::SetSelected(bool aValue) {
  // False is ignored: a selection is replaced by selecting another parameter, not by clearing this
  // one.
  if (!aValue || !FPatch) return;
  if (FLocation != ltPatch) {
    TG2FilePatchPart* part = FPatch->GetPatchPart(FLocation);
    if (part->SelectedParam() != this) part->SetSelectedParam(this);
    if (TG2FileModule* module = part->FindModule(FModuleIndex)) module->SetSelectedParam(this);
  }
  // Reached for patch-level parameters too, and also when the parameter was already selected.
  TG2File* g2 = FPatch->G2();
  if (g2 && g2->OnSelectParam) g2->OnSelectParam(g2, g2->GetID(), this);
}

void TG2FileParameter::AssignGlobalKnob(TG2FilePerformance& aPerf, uint8_t aSlotIndex, int aKnobIndex) {
  TGlobalKnob* knob = aPerf.AssignGlobalKnobInPerf(aKnobIndex, aSlotIndex, FLocation, static_cast<uint8_t>(FModuleIndex),
                                                   static_cast<uint8_t>(FParamIndex));
  // Without a knob from the performance the existing link stays as it was; otherwise parameter and
  // knob are set to point at each other.
  if (!knob) return;
  FGlobalKnob = knob;
  knob->SetParameter(this);
}

void TG2FileParameter::DeassignGlobalKnob(TG2FilePerformance& aPerf, int aKnobIndex) {
  aPerf.DeassignGlobalKnobInPerf(aKnobIndex);
  FGlobalKnob = nullptr;
}

}  // namespace g2
