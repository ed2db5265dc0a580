#pragma once

#include <cstdint>
#include <memory>

#include "cable_list.h"
#include "g2_consts.h"
#include "g2_object.h"
#include "module_list.h"
#include "module_parameters.h"

namespace g2 {

class TG2FileCable;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatch;

// One module location of a patch (FX or VA): its modules, the selection among them,
// its cables and its parameter values. Owned by its patch.
class TG2FilePatchPart : public TObject {
public:
  // aPatch (not owned, may be null) creates the modules and cables of this location.
  explicit TG2FilePatchPart(TG2FilePatch* aPatch);
  ~TG2FilePatchPart() override;

  // Empties the lists and the selection; the location of the lists becomes 0, so the
  // patch sets it again afterwards.
  void Init();
  // The location of the part and of its lists.
  void SetLocation(TLocationType aValue);

  // A module for this location made by the patch's CreateModule; not added to any list.
  // Raises "Patch not assigned to patchpart" without a patch.
  std::unique_ptr<TG2FileModule> CreateModule(uint8_t aModuleIndex, uint8_t aModuleType);
  // A cable made by the patch's CreateCable; raises as CreateModule.
  virtual std::unique_ptr<TG2FileCable> CreateCable(uint8_t aColor, uint8_t aFromModule, uint8_t aFromConnector,
                                                    uint8_t aLinkType, uint8_t aToModule, uint8_t aToConnector);
  // The first module of the location with that index, or nullptr.
  TG2FileModule* FindModule(int aModuleIndex) const { return FModuleList->FindModule(aModuleIndex); }

  // Adds aModule to the selection unless a module with its index is there; when it then
  // is the only selected module and has parameters, its selected parameter (the first
  // one when none is) gets selected.
  void SelectModule(TG2FileModule* aModule);
  // Takes aModule out of the selection and clears SelectedParam when it is the module's
  // selected parameter.
  void DeselectModule(TG2FileModule* aModule);
  // Called by a module that is being freed: deselects it and drops every reference to
  // it or to its parameters.
  void ForgetModule(TG2FileModule* aModule);
  // Makes aValue (may be null) the selected parameter; both it and the one before are
  // told to redraw (InvalidateControl).
  virtual void SetSelectedParam(TG2FileParameter* aValue);

  TG2FilePatch* Patch() const { return FPatch; }
  TLocationType Location() const { return FLocation; }
  TModuleList& ModuleList() const { return *FModuleList; }
  // The selected modules in the order they were selected; not owning.
  TModuleList& SelectedModuleList() const { return *FSelectedModuleList; }
  TG2FileParameter* SelectedParam() const { return FSelectedParam; }
  TCableList& CableList() const { return *FCableList; }
  TModuleParameters& ParameterList() const { return *FParameterList; }

private:
  TG2FilePatch* FPatch;
  TLocationType FLocation = ltFX;
  std::unique_ptr<TModuleList> FModuleList;
  std::unique_ptr<TModuleList> FSelectedModuleList;
  TG2FileParameter* FSelectedParam = nullptr;  // not owned
  std::unique_ptr<TCableList> FCableList;
  std::unique_ptr<TModuleParameters> FParameterList;
};

}  // namespace g2
