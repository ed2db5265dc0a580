/*
 * Keeps the modules, cables, parameter data and labels of one patch location together, and tracks
 * which modules and which single parameter are selected. Location changes and module deletions are
 * passed on to the separate lists, which are tied together by module index. New modules and cables
 * come from FPatch and carry FLocation, so both have to be set first. FSelectedParam is a raw
 * pointer to a parameter, so it has to be cleared before the module behind it goes away. Moving to
 * a neighbour starts from that parameter's module, not from the list of selected modules.
 */
#include "g2_file_patch_part.h"

#include "g2_exception.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch.h"

namespace g2 {

TG2FilePatchPart::TG2FilePatchPart(TG2FilePatch* aPatch)
    : FPatch(aPatch),
      FModuleList(std::make_unique<TModuleList>(true, this)),
      FSelectedModuleList(std::make_unique<TModuleList>(false, nullptr)),
      FCableList(std::make_unique<TCableList>(this)),
      FParameterList(std::make_unique<TModuleParameters>()),
      FModuleLabels(std::make_unique<TModuleLabels>()),
      FParameterLabels(std::make_unique<TParameterLabels>()) {}

// Copies only what belongs to the modules in aModuleList; the new part starts with an empty
// selection.
TG2FilePatchPart::TG2FilePatchPart(TG2FilePatch* aPatch, const TG2FilePatchPart& aSrcePatchPart,
                                   const TModuleList& aModuleList)
    : FPatch(aPatch),
      FModuleList(TModuleList::CopySelected(true, this, aModuleList)),
      FSelectedModuleList(std::make_unique<TModuleList>(false, nullptr)),
      FCableList(TCableList::CopySelected(this, aModuleList, *aSrcePatchPart.FCableList)),
      FParameterList(TModuleParameters::CopySelected(aModuleList, *aSrcePatchPart.FParameterList)),
      FModuleLabels(std::make_unique<TModuleLabels>()),
      FParameterLabels(std::make_unique<TParameterLabels>()) {
  // Labels are matched by module index, so a label is copied only if its index occurs in
  // aModuleList.
  const auto inList = [&aModuleList](uint8_t aModuleIndex) { return aModuleList.FindModule(aModuleIndex) != nullptr; };
  FModuleLabels->CopySelected(*aSrcePatchPart.FModuleLabels, inList);
  FParameterLabels->CopySelected(*aSrcePatchPart.FParameterLabels, inList);
  SetLocation(aSrcePatchPart.FLocation);
  for (int i = 0; i < FModuleList->Count(); ++i) FModuleList->Items(i)->SetLocation(FLocation);
}

TG2FilePatchPart::~TG2FilePatchPart() {
  // The modules deselect themselves when freed, so they go while the selection lives.
  FParameterLabels.reset();
  FModuleLabels.reset();
  FParameterList.reset();
  FCableList.reset();
  // reset() empties the pointer before it frees the list, so code run by a dying module can still
  // use FSelectedModuleList but no longer FModuleList.
  FModuleList.reset();
  FSelectedModuleList.reset();
}

void TG2FilePatchPart::Init() {
  FModuleList->Init();
  FCableList->Init();
  FParameterList->Init();
  FModuleLabels->Init();
  FParameterLabels->Init();
  FSelectedModuleList->Init();
  // Set directly, not through SetSelectedParam, which would call InvalidateControl on the old
  // parameter.
  FSelectedParam = nullptr;
}

void TG2FilePatchPart::SetLocation(TLocationType aValue) {
  FLocation = aValue;
  FModuleList->SetLocation(aValue);
  FCableList->SetLocation(aValue);
  FParameterList->SetLocation(aValue);
  FModuleLabels->SetLocation(aValue);
  FParameterLabels->SetLocation(aValue);
}

std::unique_ptr<TG2FileModule> TG2FilePatchPart::CreateModule(uint8_t aModuleIndex, uint8_t aModuleType) {
  if (!FPatch) throw EG2Error("Patch not assigned to patchpart");
  return FPatch->CreateModule(FLocation, aModuleIndex, aModuleType);
}

std::unique_ptr<TG2FileCable> TG2FilePatchPart::CreateCable(uint8_t aColor, uint8_t aFromModule,
                                                            uint8_t aFromConnector, uint8_t aLinkType,
                                                            uint8_t aToModule, uint8_t aToConnector) {
  if (!FPatch) throw EG2Error("Patch not assigned to patchpart");
  return FPatch->CreateCable(FLocation, aColor, aFromModule, aFromConnector, aLinkType, aToModule, aToConnector);
}

void TG2FilePatchPart::DeleteModule(int aModuleIndex) {
  // Without this check the cast would wrap: 256 would become 0 and module 0 would be deleted.
  if (aModuleIndex < 0 || aModuleIndex > UINT8_MAX) return;  // no module has such an index
  const auto index = static_cast<uint8_t>(aModuleIndex);
  FParameterLabels->DeleteParamLabel(index);
  FModuleLabels->DeleteModuleLabel(index);
  FParameterList->DeleteModule(index);
  FModuleList->DeleteModule(index);
}

TG2FileCable* TG2FilePatchPart::AddCable(std::unique_ptr<TG2FileCable> aCable) {
  // The list takes over the cable; the caller gets a plain pointer, looked up by the index that
  // AddCable returns.
  return FCableList->Items(FCableList->AddCable(std::move(aCable)));
}

// Finds the lowest free number from 1 up by rescanning the modules for each candidate. With Osc1
// and Osc3 present, Osc gives 2.
int TG2FilePatchPart::GetUniqueModuleNameSeqNr(const std::string& aModuleFileName) const {
  int seqNr = 1;
  for (bool taken = true; taken;) {
    taken = false;
    const std::string name = aModuleFileName + std::to_string(seqNr);
    for (int i = 0; i < FModuleList->Count() && !taken; ++i) taken = FModuleList->Items(i)->ModuleName() == name;
    if (taken) ++seqNr;
  }
  return seqNr;
}

// An empty label counts as none and falls back to the module name; an unknown index without a
// label gives an empty string.
std::string TG2FilePatchPart::GetModuleLabel(uint8_t aModuleIndex) const {
  std::string label = FindModuleLabel(aModuleIndex);
  if (!label.empty()) return label;
  const TG2FileModule* module = FindModule(aModuleIndex);
  return module ? module->ModuleName() : "";
}

void TG2FilePatchPart::SelectModule(TG2FileModule* aModule) {
  if (!aModule) return;
  TModuleList& selection = *FSelectedModuleList;
  if (!selection.FindModule(aModule->ModuleIndex())) selection.AddModuleLink(aModule);
  // A parameter is picked only while exactly one module is selected and it has parameters; its
  // earlier choice is kept, otherwise parameter 0 is taken.
  if (selection.Count() != 1 || selection.Items(0)->ParameterCount() == 0) return;
  TG2FileModule* only = selection.Items(0);
  TG2FileParameter* param = only->GetSelectedParam();
  if (!param) {
    param = only->Param(0);
    only->SetSelectedParam(param);
  }
  param->SetSelected(true);
}

void TG2FilePatchPart::DeselectModule(TG2FileModule* aModule) {
  if (!aModule || !FSelectedModuleList) return;
  if (FSelectedParam && aModule->GetSelectedParam() == FSelectedParam) FSelectedParam = nullptr;
  TModuleList& selection = *FSelectedModuleList;
  // The exact object is looked for first, since another module with the same index may be in the
  // list; the index decides only when the object is not found.
  for (int i = 0; i < selection.Count(); ++i)
    if (selection.Items(i) == aModule) return selection.RemoveModule(aModule);
  selection.RemoveModule(selection.FindModule(aModule->ModuleIndex()));
}

void TG2FilePatchPart::UnselectModules() {
  // Walks all modules instead of the selection, so the loop is not disturbed if SetSelected
  // shrinks the selection.
  for (int i = 0; i < FModuleList->Count(); ++i)
    if (TG2FileModule* module = FModuleList->Items(i); module->Selected()) module->SetSelected(false);
}

TG2FileModule* TG2FilePatchPart::SelectedParamModule() const {
  return FSelectedParam ? FindModule(FSelectedParam->ModuleIndex()) : nullptr;
}

void TG2FilePatchPart::SelectNeighbour(TG2FileModule* (TModuleList::*aNeighbour)(uint8_t) const) {
  if (!FSelectedParam) return;
  // The neighbour is looked up before anything is unselected, because deselecting can clear
  // FSelectedParam. Without a neighbour the current selection stays.
  TG2FileModule* module = (*FModuleList.*aNeighbour)(static_cast<uint8_t>(FSelectedParam->ModuleIndex()));
  if (!module) return;
  UnselectModules();
  module->SetSelected(true);
}

void TG2FilePatchPart::SelectModuleAbove() { SelectNeighbour(&TModuleList::GetModuleAbove); }
void TG2FilePatchPart::SelectModuleUnder() { SelectNeighbour(&TModuleList::GetModuleUnder); }
void TG2FilePatchPart::SelectModuleLeft() { SelectNeighbour(&TModuleList::GetModuleLeft); }
void TG2FilePatchPart::SelectModuleRight() { SelectNeighbour(&TModuleList::GetModuleRight); }

void TG2FilePatchPart::SelectNextModuleParam() {
  if (TG2FileModule* module = SelectedParamModule()) module->SelectNextParam();
}

void TG2FilePatchPart::SelectPrevModuleParam() {
  if (TG2FileModule* module = SelectedParamModule()) module->SelectPrevParam();
}

void TG2FilePatchPart::RebindPatch(TG2FilePatch* aPatch) {
  FPatch = aPatch;
  for (int i = 0; i < FModuleList->Count(); ++i) FModuleList->Items(i)->RebindPatch(aPatch);
}

void TG2FilePatchPart::ForgetModule(TG2FileModule* aModule) {
  DeselectModule(aModule);
  // DeselectModule clears FSelectedParam only if it is the module's own selected parameter; this
  // also catches any other parameter of that module, which would otherwise be left dangling.
  if (FSelectedParam && FSelectedParam->Module() == aModule) FSelectedParam = nullptr;
}

void TG2FilePatchPart::SetSelectedParam(TG2FileParameter* aValue) {
  TG2FileParameter* previous = FSelectedParam;
  // Stored before both controls are invalidated, so they already see the new selection. The
  // previous parameter must still exist here.
  FSelectedParam = aValue;
  if (aValue) aValue->InvalidateControl();
  if (previous) previous->InvalidateControl();
}

}  // namespace g2
