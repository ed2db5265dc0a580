#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "g2_consts.h"
#include "g2_file_data_stream.h"
#include "morph_parameters.h"
#include "patch_settings.h"

namespace g2 {

class TG2File;
class TG2FileCable;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatchPart;
class TG2FilePerformance;
class TG2FileSlot;

// A G2 patch: the FX and VA locations with their modules, cables and values, and the
// patch settings with their variations, morphs and morph assignments.
class TG2FilePatch : public TG2FileDataStream {
public:
  // Builds the owned parts and brings the patch into the new-patch state (Init). Make a
  // patch with Construct, so that a derived patch's own Init runs as well.
  TG2FilePatch();
  void AfterConstruction() override { Init(); }
  ~TG2FilePatch() override;

  // The new-patch state: version 23, patch data; both locations empty with their
  // locations set; the patch settings' defaults; no morph assignments.
  virtual void Init();
  // One more variation in the FX values, the VA values, the patch settings and the morph
  // parameters, in that order.
  void AddVariation();

  // A module for location aLocation (ltFX or ltVA) with that index and type, built from
  // its definition when G2 has definitions loaded, raising "Unknown module type <t>"
  // when none has the type; then G2's OnCreateModule. Not added to any list. Raises
  // "Patch part index out of range." for another location.
  virtual std::unique_ptr<TG2FileModule> CreateModule(TLocationType aLocation, uint8_t aModuleIndex,
                                                      uint8_t aModuleType);
  // A cable holding the six values; the location is not stored. Not added to any list.
  virtual std::unique_ptr<TG2FileCable> CreateCable(TLocationType aLocation, uint8_t aColor, uint8_t aFromModule,
                                                    uint8_t aFromConnector, uint8_t aLinkType, uint8_t aToModule,
                                                    uint8_t aToConnector);
  // A parameter object of this patch for the patch settings (ltPatch), section
  // aModuleIndex, without a module.
  virtual std::unique_ptr<TG2FileParameter> CreateParameter(uint8_t aModuleIndex);

  // The part of location aIndex (0 FX, 1 VA); raises "Patch part index out of range.".
  TG2FilePatchPart* GetPatchPart(int aIndex) const;
  TPatchSettings& PatchSettings() const { return *FPatchSettings; }
  TMorphParameters& MorphParameters() const { return *FMorphParameters; }
  // The component that gives definitions, events and the sender id; not owned, may be null.
  TG2File* G2() const { return FG2; }
  void SetG2(TG2File* value) { FG2 = value; }
  // The performance and the slot the patch belongs to; not owned, null for a patch that
  // stands alone (loaded from a patch file).
  TG2FilePerformance* Performance() const { return FPerformance; }
  void SetPerformance(TG2FilePerformance* value) { FPerformance = value; }
  TG2FileSlot* Slot() const { return FSlot; }
  void SetSlot(TG2FileSlot* value) { FSlot = value; }

private:
  std::array<std::unique_ptr<TG2FilePatchPart>, 2> FPatchPart;
  std::unique_ptr<TPatchSettings> FPatchSettings;
  std::unique_ptr<TMorphParameters> FMorphParameters;
  TG2File* FG2 = nullptr;
  TG2FilePerformance* FPerformance = nullptr;
  TG2FileSlot* FSlot = nullptr;
};

}  // namespace g2
