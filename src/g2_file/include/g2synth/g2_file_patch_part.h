#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/cable_list.h>
#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/module_labels.h>
#include <g2synth/module_list.h>
#include <g2synth/module_parameters.h>
#include <g2synth/parameter_labels.h>

namespace g2 {

class TG2FileCable;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatch;

// One module location of a patch (FX or VA): its modules, the selection among them,
// its cables, parameter values and labels. Owned by its patch.
class G2SYNTH_EXPORT TG2FilePatchPart : public TObject {
public:
  // aPatch (not owned, may be null) creates the modules and cables of this location.
  explicit TG2FilePatchPart(TG2FilePatch* aPatch);
  // A part of aPatch holding copies of the modules of aModuleList, and the cables,
  // values and labels of aSrcePatchPart whose modules are in aModuleList; its location
  // is the source's; nothing is selected.
  TG2FilePatchPart(TG2FilePatch* aPatch, const TG2FilePatchPart& aSrcePatchPart, const TModuleList& aModuleList);
  ~TG2FilePatchPart() override;

  // Empties the lists and the selection; the location of the lists becomes 0, so the
  // patch sets it again afterwards.
  void Init();
  // The location of the part and of its lists.
  void SetLocation(TLocationType aValue);

  // --- Modules and cables.

  // A module for this location made by the patch's CreateModule; not added to any list.
  // Raises "Patch not assigned to patchpart" without a patch.
  std::unique_ptr<TG2FileModule> CreateModule(uint8_t aModuleIndex, uint8_t aModuleType);
  // A cable made by the patch's CreateCable; raises as CreateModule.
  virtual std::unique_ptr<TG2FileCable> CreateCable(uint8_t aColor, uint8_t aFromModule, uint8_t aFromConnector,
                                                    uint8_t aLinkType, uint8_t aToModule, uint8_t aToConnector);
  // Removes the parameter labels, the module label and the values of the module, then
  // frees the module itself; nothing for what does not exist.
  void DeleteModule(int aModuleIndex);
  // Appends aCable; returns it.
  TG2FileCable* AddCable(std::unique_ptr<TG2FileCable> aCable);
  // Takes out and frees that very cable; nothing when the part does not hold it.
  void DeleteCable(TG2FileCable* aCable) { FCableList->DeleteCable(aCable); }
  // The first module of the location with that index, or nullptr.
  TG2FileModule* FindModule(int aModuleIndex) const { return FModuleList->FindModule(aModuleIndex); }
  // The highest module index; 0 without modules.
  int GetMaxModuleIndex() const { return FModuleList->GetMaxModuleIndex(); }
  // The smallest n >= 1 such that no module is named aModuleFileName followed by n
  // (exact comparison).
  int GetUniqueModuleNameSeqNr(const std::string& aModuleFileName) const;

  // --- Values.

  TParamSet* FindParamSet(int aModuleIndex) const { return FParameterList->FindParamSet(aModuleIndex); }
  // The stored value; 0 when it does not exist.
  int FindParamValue(int aModuleIndex, int aVariation, int aParamIndex) const {
    return FParameterList->FindParamValue(aModuleIndex, aVariation, aParamIndex);
  }
  void AddNewVariation() { FParameterList->AddNewVariation(); }
  // The values at list position aFromVariation over those at aToVariation, in every set.
  void CopyVariation(uint8_t aFromVariation, uint8_t aToVariation) {
    FParameterList->CopyVariation(aFromVariation, aToVariation);
  }

  // --- Labels.

  // The module label, or empty text.
  std::string FindModuleLabel(uint8_t aModuleIndex) const { return FModuleLabels->FindModuleLabel(aModuleIndex); }
  // The module label when not empty, else the module's name; empty when there is no
  // such module.
  std::string GetModuleLabel(uint8_t aModuleIndex) const;
  // Sets the module label (renaming the first one of the module, or adding one).
  void SetModuleLabel(uint8_t aModuleIndex, const std::string& aValue) { AddNewModuleLabel(aModuleIndex, aValue); }
  void AddNewModuleLabel(uint8_t aModuleIndex, const std::string& aValue) {
    FModuleLabels->AddNewModuleLabel(aModuleIndex, aValue);
  }
  // Label aLabelIndex (label 0 when the parameter has fewer) of the parameter, or empty.
  std::string FindParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex) const {
    return FParameterLabels->FindParamLabel(aModuleIndex, aParamIndex, aLabelIndex);
  }
  std::string GetParameterLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex) const {
    return FindParamLabel(aModuleIndex, aParamIndex, aLabelIndex);
  }
  // Sets label aLabelIndex of the parameter; appends a label when it has fewer.
  void AddParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aValue) {
    FParameterLabels->AddParamLabel(aModuleIndex, aParamIndex, aLabelIndex, aValue);
  }
  void SetParameterLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aValue) {
    AddParamLabel(aModuleIndex, aParamIndex, aLabelIndex, aValue);
  }
  int GetParameterLabelCount(uint8_t aModuleIndex, uint8_t aParamIndex) const {
    return FParameterLabels->GetParameterLabelCount(aModuleIndex, aParamIndex);
  }

  // --- Selection.

  // Adds aModule to the selection unless a module with its index is there; when it then
  // is the only selected module and has parameters, its selected parameter (the first
  // one when none is) gets selected.
  void SelectModule(TG2FileModule* aModule);
  // Takes aModule out of the selection and clears SelectedParam when it is the module's
  // selected parameter.
  void DeselectModule(TG2FileModule* aModule);
  // Deselects every selected module.
  void UnselectModules();
  // With a selected parameter: selects the nearest module with parameters above (under,
  // left of, right of) that parameter's module alone, or that module itself when there
  // is none. Nothing without a selected parameter.
  void SelectModuleAbove();
  void SelectModuleUnder();
  void SelectModuleLeft();
  void SelectModuleRight();
  // With a selected parameter: its module selects its next (previous) parameter.
  void SelectNextModuleParam();
  void SelectPrevModuleParam();
  // Called by a module that is being freed: deselects it and drops the part's references
  // to it and to its parameters (the knobs and controllers are unlinked by the
  // parameters themselves).
  void ForgetModule(TG2FileModule* aModule);
  // Makes aValue (may be null) the selected parameter; both it and the one before are
  // told to redraw (InvalidateControl).
  virtual void SetSelectedParam(TG2FileParameter* aValue);

  TG2FilePatch* Patch() const { return FPatch; }
  // Makes aPatch (not owned) the patch of the part and of every object of its modules
  // that names a patch; used when a patch takes over the contents of another.
  void RebindPatch(TG2FilePatch* aPatch);
  TLocationType Location() const { return FLocation; }
  TModuleList& ModuleList() const { return *FModuleList; }
  // The selected modules in the order they were selected; not owning.
  TModuleList& SelectedModuleList() const { return *FSelectedModuleList; }
  TModuleList& GetSelectedModuleList() const { return *FSelectedModuleList; }
  TG2FileParameter* SelectedParam() const { return FSelectedParam; }
  TCableList& CableList() const { return *FCableList; }
  TModuleParameters& ParameterList() const { return *FParameterList; }
  TModuleLabels& ModuleLabels() const { return *FModuleLabels; }
  TParameterLabels& ParameterLabels() const { return *FParameterLabels; }

private:
  // With a selected parameter, selects alone the module that aNeighbour of the module
  // list answers for the parameter's module (see SelectModuleAbove).
  void SelectNeighbour(TG2FileModule* (TModuleList::*aNeighbour)(uint8_t) const);
  // The module holding the selected parameter, or none.
  TG2FileModule* SelectedParamModule() const;

  TG2FilePatch* FPatch;
  TLocationType FLocation = ltFX;
  std::unique_ptr<TModuleList> FModuleList;
  std::unique_ptr<TModuleList> FSelectedModuleList;
  TG2FileParameter* FSelectedParam = nullptr;  // not owned
  std::unique_ptr<TCableList> FCableList;
  std::unique_ptr<TModuleParameters> FParameterList;
  std::unique_ptr<TModuleLabels> FModuleLabels;
  std::unique_ptr<TParameterLabels> FParameterLabels;
};

}  // namespace g2
