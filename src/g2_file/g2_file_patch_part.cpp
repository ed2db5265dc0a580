/*
 * Keeps one location's modules, cables and values, and tracks which modules and which parameter
 * are selected. Creation goes through the patch, while selection runs from module to parameter:
 * SelectModule picks a parameter, whose SetSelected makes it the part's selected one. The
 * selection holds plain pointers, so a module has to call ForgetModule before it is gone.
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
      FParameterList(std::make_unique<TModuleParameters>()) {}

TG2FilePatchPart::~TG2FilePatchPart() {
  // The modules deselect themselves when freed, so they go while the selection lives.
  FParameterList.reset();
  FCableList.reset();
  // Implicit destruction would free the selection first, as it is declared after FModuleList.
  // During this reset FModuleList already reads null, so the modules' callbacks can't use it.
  FModuleList.reset();
  FSelectedModuleList.reset();
}

void TG2FilePatchPart::Init() {
  FModuleList->Init();
  FCableList->Init();
  FParameterList->Init();
  // Emptied after the modules, which may still take themselves out of it while being freed.
  FSelectedModuleList->Init();
  FSelectedParam = nullptr;
}

void TG2FilePatchPart::SetLocation(TLocationType aValue) {
  FLocation = aValue;
  FModuleList->SetLocation(aValue);
  FCableList->SetLocation(aValue);
  FParameterList->SetLocation(aValue);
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

void TG2FilePatchPart::SelectModule(TG2FileModule* aModule) {
  if (!aModule) return;
  TModuleList& selection = *FSelectedModuleList;
  if (!selection.FindModule(aModule->ModuleIndex())) selection.AddModuleLink(aModule);
  // Selecting module 3 and then 5 gives a count of 2 and stops here, leaving 3's parameter
  // selected.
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
  // Cleared directly, not through SetSelectedParam, so no redraw is asked of a parameter that may
  // be going away.
  if (FSelectedParam && aModule->GetSelectedParam() == FSelectedParam) FSelectedParam = nullptr;
  TModuleList& selection = *FSelectedModuleList;
  for (int i = 0; i < selection.Count(); ++i)
    if (selection.Items(i) == aModule) return selection.RemoveModule(aModule);
  // Falls back to the index, the key SelectModule uses to tell duplicates.
  selection.RemoveModule(selection.FindModule(aModule->ModuleIndex()));
}

void TG2FilePatchPart::ForgetModule(TG2FileModule* aModule) {
  DeselectModule(aModule);
  // Catches a parameter of the module that is not the module's own selected one. It reads the
  // parameter, which must still be alive here.
  if (FSelectedParam && FSelectedParam->Module() == aModule) FSelectedParam = nullptr;
}

void TG2FilePatchPart::SetSelectedParam(TG2FileParameter* aValue) {
  TG2FileParameter* previous = FSelectedParam;
  // Stored before the redraws, so both controls see the new selection.
  FSelectedParam = aValue;
  if (aValue) aValue->InvalidateControl();
  if (previous) previous->InvalidateControl();
}

}  // namespace g2
