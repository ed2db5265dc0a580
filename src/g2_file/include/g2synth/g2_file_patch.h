#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/controller_list.h>
#include <g2synth/current_note.h>
#include <g2synth/g2_consts.h>
#include <g2synth/g2_file_data_stream.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/knob_list.h>
#include <g2synth/morph_names.h>
#include <g2synth/morph_parameters.h>
#include <g2synth/patch_description.h>
#include <g2synth/patch_notes.h>
#include <g2synth/patch_settings.h>

namespace g2 {

class TCableList;
class TG2File;
class TG2FileCable;
class TG2FileConnector;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatchPart;
class TG2FilePerformance;
class TG2FileSlot;
class TModuleLabels;
class TModuleList;
class TModuleParameters;
class TParameterLabels;

// A G2 patch: the FX and VA locations with their modules, cables, values and labels;
// the patch settings with their variations, morphs and morph assignments; the
// description, knobs, controllers, morph names, current note and notes; and the
// parameter objects of the patch settings. Reads and writes itself as its chunk
// sequence, and holds the model's editing operations.
//
// Construction: a patch is only made through Construct<T>() (the constructors are
// protected), whose AfterConstruction runs the virtual Init, so that a derived patch's
// own Init takes effect (a constructor cannot dispatch to it); CopyModules makes the
// copy of a selection. The factories CreateModule, CreateCable and CreateParameter are
// only called after construction.
//
// Events: without G2 none is raised. CreateModule raises OnCreateModule (at once) and
// SetParamInPatch OnParameterChange; the operations that select modules and parameters
// raise the module's and the parameter's selection events; no other operation here
// raises one (adding, deleting and assigning are reported by the message layer). While
// a message is processed they run once it is complete (TEventScope); each handler runs
// guarded: its exception is logged and goes no further.
class G2SYNTH_EXPORT TG2FilePatch : public TG2FileDataStream {
public:
  // A patch holding copies of the modules of aModuleList (modules of aPatch's parts)
  // with their cables, values and labels, each in the part of its location; everything
  // else is fresh. Init is not called and G2 stays empty.
  static std::unique_ptr<TG2FilePatch> CopyModules(const TG2FilePatch& aPatch, const TModuleList& aModuleList);
  // Runs Init: the new-patch state.
  void AfterConstruction() override { Init(); }
  ~TG2FilePatch() override;

  // The new-patch state: version 23, patch data; the global knobs of the slot reset
  // (when the patch has a performance and a slot); default description; both locations
  // empty; one default note; patch settings, morph assignments, knobs, controllers,
  // morph names and notes of a new patch; no patch-settings parameter objects;
  // EditAllVariations false. SelectedMorphIndex and SelectedLocation stay.
  void Init() override;
  // One more variation in the FX values, the VA values, the patch settings and the morph
  // parameters, in that order.
  void AddVariation();
  // Takes the contents of aLoaded (a patch of this patch's class, read aside, e.g. by a
  // file load or from the G2) as a load does, and leaves this patch's former contents in
  // aLoaded: the patch object stays the same, its former modules, parameters and cables
  // now belong to aLoaded and go with it.
  void SwapContents(TG2FilePatch& aLoaded) { TakeContents(aLoaded); }

  // Reads a whole patch whose first chunk aChunk has read already: every chunk up to and
  // including the notes chunk, or to the end of aChunk's stream, which holds chunk data
  // only (a container hands over its data without the checksum after it). Then
  // FitFactsModules, InitParameters, InitNames and SortLeds. Raises "Error parsing patch
  // data." for a chunk that does not belong to a patch (or a module list, cable list or
  // module label chunk for location 2 or 3), and the chunk and object readers' errors;
  // what was read before an error stays, and the post-reading steps are not done.
  void Read(TPatchChunk& aChunk) override;
  // Hands the chunk aChunk has just read to its object. False, with nothing read, for an
  // id that does not belong to a patch; false also for a module list, cable list or
  // module label chunk whose location is 2 or 3. Raises the object readers' errors.
  bool ReadChunk(TPatchChunk& aChunk);
  // Writes the 18 chunks of a patch with aVariationCount variations, adding variations
  // first while the patch settings hold fewer. Raises "Variation count N out of range."
  // for a count outside 0-16 (the morph chunk numbers variations in 4 bits) before
  // anything changes, and the object writers' errors.
  void Write(TPatchChunk& aChunk, int aVariationCount) override;

  // Makes the 31 patch-settings parameter objects anew (through CreateParameter), then
  // InitKnobs.
  void InitParameters();
  // Gives every module with a module label that label as its name.
  void InitNames();
  // Gives every module described by the built-in facts as many parameter objects as
  // its parameter set holds values, and as many mode objects as its record holds modes
  // (TG2FileModule::FitFactsCounts); a module without a set keeps its parameters.
  void FitFactsModules();
  // Links each assigned knob, and each controller, to its parameter object, where that
  // exists (AssignKnob, AssignController).
  void InitKnobs();
  // Hook called after a whole patch was read, for patches that keep LED lists; nothing here.
  virtual void SortLeds() {}

  // A module for location aLocation (ltFX or ltVA) with that index and type, built from
  // G2's FindModuleTemplate (a loaded definition, else the built-in facts), raising
  // "Unknown module type <t>" when neither has the type and G2 has definitions loaded
  // (without them, and without G2, the module is bare); then G2's OnCreateModule. Not added to any list. Raises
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

  // --- Parts and their lists, by location 0 (FX) or 1 (VA).

  // Raises "Patch part index out of range." for another index.
  TG2FilePatchPart* GetPatchPart(int aIndex) const;
  // Raise "Module list index N out of range.", "Cable list index N out of range.",
  // "Parameter list index N out of range.", "ModuleLabels index N out of range." and
  // "ParameterLabels index N out of range." for another index.
  TModuleList& GetModuleList(int aIndex) const;
  TCableList& GetCableList(int aIndex) const;
  TModuleParameters& GetParameterList(int aIndex) const;
  TModuleLabels& GetModuleLabels(int aIndex) const;
  TParameterLabels& GetParameterLabels(int aIndex) const;

  // --- Modules and cables. Locations must be 0 or 1; another raises the part error.

  // The first module with that index, or none.
  TG2FileModule* GetModule(int LocationIndex, int ModuleIndex) const;
  int GetModuleCount(int LocationIndex) const;
  // The highest module index of the location; 0 when it has no module.
  int GetMaxModuleIndex(TLocationType aLocation) const;
  // The module label of that module index; empty when it has none.
  std::string GetModuleName(TLocationType aLocation, uint8_t aModuleIndex) const;
  // Appends aModule to the location's modules and selects it; returns it.
  TG2FileModule* AddModuleToPatch(TLocationType aLocation, std::unique_ptr<TG2FileModule> aModule);
  // Deselects aModule, unassigns the performance's global knobs on it, then deletes it
  // with its labels and values, the controllers and knobs on it and the morph
  // assignments on it in every variation. Knobs and controllers linked to its parameter
  // objects lose those links. Cables stay: deleting them is the caller's business. Nothing for none.
  void DeleteModuleFromPatch(TLocationType aLocation, TG2FileModule* aModule);
  // Appends aCable to the location's cables; returns it.
  TG2FileCable* AddCableToPatch(TLocationType aLocation, std::unique_ptr<TG2FileCable> aCable);
  // Takes aCable out of the location's cables and frees it; nothing when it is not there.
  virtual void DeleteCableFromPatch(TLocationType aLocation, TG2FileCable* aCable);

  // --- Knobs and MIDI controllers.

  // The position of the first assigned knob on the parameter, or -1.
  int FindKnob(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // Knob KnobIndex, or none outside 0-119.
  TKnob* GetKnob(int KnobIndex) const;
  // Assigns knob aKnobIndex to the parameter (IsLed 0) and returns it; a link to the
  // parameter object of another parameter is dropped on both sides. None and no change
  // for a negative index; raises "Knob index N out of range." from 120.
  TKnob* AssignKnobInPatch(int aKnobIndex, TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex);
  // Unassigns knob aKnobIndex (its parameter link stays); nothing for a negative index;
  // raises "Knob index N out of range." from 120.
  void DeassignKnobInPatch(int aKnobIndex);
  // The controller number of the first controller on the parameter, or 0.
  uint8_t FindMidiCC(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // The first controller with that number, or none.
  TController* GetMidiCC(uint8_t aMidiCC) const;
  // Points controller aMidiCC at the parameter, appending it when there is none; returns it.
  TController* AssignMidiCCInPatchX(uint8_t aMidiCC, TLocationType aLocation, uint8_t aModuleIndex,
                                    uint8_t aParamIndex);
  // Removes and frees the first controller with that number; nothing when there is none.
  void DeassignMidiCCInPatchX(uint8_t aMidiCC);

  // --- Values. Locations 0 and 1 hold module values, location 2 the patch settings.

  // The stored value; 0 where there is none.
  uint8_t GetParameterValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                            uint8_t aVariation) const;
  // Stores the value where the module (or setting) and the variation exist; then, with
  // G2, tells the parameter object to redraw (not for a ctVST client) and raises G2's
  // OnParameterChange (Sender the patch, G2's ID, the slot index, variation, location,
  // module, parameter, value) when the patch belongs to a slot; also when nothing was
  // stored.
  virtual void SetParamInPatch(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                               uint8_t aVariation, uint8_t aValue);
  // SetParamInPatch here; the transport also sends the value to the G2.
  virtual void SetParamValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation,
                             uint8_t aValue);
  // Mode aParamIndex of the module; 0 when the module or the mode does not exist.
  uint8_t GetModeValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // Stores the mode value where the module and the mode exist; no event.
  virtual void SetModeValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aValue);
  // Raises "Call of abstract function.".
  virtual void InitModeValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aValue);

  // --- Morphs and variations.

  // Whether the variation holds a morph assignment on the parameter (any morph); false
  // for a variation the patch does not hold.
  bool HasMorph(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation) const;
  // The variation's assignment of that morph on the parameter, or none.
  TMorphParameter* GetMorph(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex,
                            uint8_t aVariation) const;
  // A non-zero aValue becomes the assignment's range (appending the assignment when
  // there is none); 0 removes it. Nothing for a variation the patch does not hold.
  virtual void SetMorphValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex,
                             uint8_t aValue, uint8_t aVariation);
  // The FX and VA values and the patch settings (but the mute switch) of variation
  // aFromVariation over those of aToVariation; morph assignments stay. Nothing when the
  // patch settings do not hold both.
  void CopyVariation(uint8_t aFromVariation, uint8_t aToVariation);

  // --- Labels. Locations other than 0 and 1 give empty text or 0 and change nothing.

  std::string GetParameterLabel(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                uint8_t aLabelIndex) const;
  void SetParameterLabel(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex,
                         const std::string& aValue);
  int GetParameterLabelCount(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // The module label, or the module's name when it has none.
  std::string GetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex) const;
  void SetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex, const std::string& aValue);

  // --- Selection.

  // Deselects every selected module of the location; a location other than 0 and 1
  // raises "Module list index N out of range.".
  void UnselectModules(TLocationType aLocation);
  // Selects the parameter (locations 0 and 1: of the module; 2: the patch-settings
  // parameter object) when it exists.
  void SelectParameter(int LocationIndex, int ModuleIndex, int ParamIndex);
  virtual void SetSelectedMorphIndex(int aValue) { FSelectedMorphIndex = aValue; }
  virtual void SetSelectedLocation(TLocationType aValue) { FSelectedLocation = aValue; }

  // --- Patch-settings parameter objects.

  // The first one with these indices, or none.
  TG2FileParameter* GetParameter(int ModuleIndex, int ParamIndex) const;
  int GetParameterCount() const { return static_cast<int>(FParams.size()); }
  int ParameterCount() const { return GetParameterCount(); }

  // --- Editing that goes to the G2. Here they change nothing and return false;
  // MessAddModule and MessCopyModules first deselect every module of both locations.
  // The transport overrides them to send the editing messages.

  virtual bool MessAddModule(TLocationType aLocation, uint8_t aModuleType, uint8_t aCol, uint8_t aRow);
  virtual bool MessCopyModules(TG2FilePatchPart* aSrcePatch, TLocationType aFromLocation, TLocationType aToLocation);
  virtual bool MessAddConnection(TLocationType aLocation, TG2FileConnector* aFromConnection,
                                 TG2FileConnector* aToConnection);
  virtual bool MessDeleteConnection(TLocationType aLocation, TG2FileCable* aCable);
  virtual bool MessDeleteModule(TLocationType aLocation, uint8_t aModuleIndex);
  virtual bool MessDeleteModules(TLocationType aLocation);
  virtual bool MessMoveModule(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aCol, uint8_t aRow);
  virtual bool MessSetModuleColor(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aColor);
  virtual bool MessSetModuleParamLabels(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                        uint8_t aLabelIndex, const std::string& aName);
  virtual bool MessSetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex, const std::string& aName);

  // --- Properties.

  // The slot's patch name; empty without a slot, where setting it does nothing.
  std::string GetPatchName() const;
  void SetPatchName(const std::string& aValue);
  uint8_t GetActiveVariation() const { return FPatchDescription->ActiveVariation(); }
  uint8_t GetVariation() const { return FPatchDescription->ActiveVariation(); }
  void SetVariation(uint8_t aValue) { FPatchDescription->SetActiveVariation(aValue); }
  int SelectedMorphIndex() const { return FSelectedMorphIndex; }
  TLocationType SelectedLocation() const { return FSelectedLocation; }
  bool EditAllVariations() const { return FEditAllVariations; }
  void SetEditAllVariations(bool aValue) { FEditAllVariations = aValue; }

  TPatchSettings& PatchSettings() const { return *FPatchSettings; }
  TPatchDescription& PatchDescription() const { return *FPatchDescription; }
  TMorphParameters& MorphParameters() const { return *FMorphParameters; }
  TKnobList& KnobList() const { return *FKnobList; }
  TControllerList& ControllerList() const { return *FControllerList; }
  TMorphNames& MorphNames() const { return *FMorphNames; }
  TCurrentNote& CurrentNote() const { return *FCurrentNote; }
  TPatchNotes& PatchNotes() const { return *FPatchNotes; }

  // The component that gives definitions, events and the sender id; not owned, may be null.
  TG2File* G2() const { return FG2; }
  void SetG2(TG2File* value) { FG2 = value; }
  // The performance and the slot the patch belongs to; not owned, null for a patch that
  // stands alone (loaded from a patch file).
  TG2FilePerformance* Performance() const { return FPerformance; }
  void SetPerformance(TG2FilePerformance* value) { FPerformance = value; }
  TG2FileSlot* Slot() const { return FSlot; }
  void SetSlot(TG2FileSlot* value) { FSlot = value; }

protected:
  // Builds the owned parts; Construct then brings the patch into the new-patch state.
  TG2FilePatch();
  // The copy of CopyModules.
  TG2FilePatch(const TG2FilePatch& aPatch, const TModuleList& aModuleList);
  template <class T, class... Args>
  friend std::unique_ptr<T> Construct(Args&&... args);

  // A new patch of the slot's patch class (CreatePatch) or, outside a slot, a
  // TG2FilePatch; it has this patch's G2 and no slot or performance, so that reading
  // into it touches nothing outside it. A derived patch outside a slot overrides it.
  std::unique_ptr<TG2FileDataStream> CreateLoadTarget() const override;
  // Swaps every part of the patch's contents with aLoaded (a TG2FilePatch) and rebinds
  // both; the global knobs of this patch's slot are reset first, as Init would. Then
  // SortLeds. EditAllVariations becomes false;
  // SelectedMorphIndex, SelectedLocation, G2, the slot and the performance stay.
  void TakeContents(TG2FileDataStream& aLoaded) override;

  // Init's reset of the performance's global knobs on this patch's slot. Called only
  // when the patch has both a performance and a slot; nothing here.
  virtual void ResetGlobalKnobsOfSlot();
  // DeleteModuleFromPatch's unassignment of the performance's global knobs on the
  // module. Called only when the patch has both a performance and a slot; nothing here.
  virtual void DeleteModuleFromPerformance(TLocationType aLocation, uint8_t aModuleIndex);

private:
  // The part of location 0 or 1, or none for another location.
  TG2FilePatchPart* PartOrNone(int aLocation) const;
  // The parameter object of (location, module, parameter), or none.
  TG2FileParameter* FindParameterObject(int aLocation, int aModuleIndex, int aParamIndex) const;
  // Deselects the modules of the VA and then the FX location; returns false, the answer
  // of MessAddModule and MessCopyModules here.
  bool UnselectBothLocations();
  // The variation aVariation of the patch settings, or none.
  TVariation* VariationOrNone(int aVariation) const;
  // Frees the patch-settings parameter objects (which drop the links to them).
  void ClearParams();
  // Makes this patch the patch of every owned object that names one.
  void RebindOwnedObjects();

  std::unique_ptr<TPatchSettings> FPatchSettings = std::make_unique<TPatchSettings>();
  std::unique_ptr<TPatchDescription> FPatchDescription = std::make_unique<TPatchDescription>();
  std::unique_ptr<TMorphParameters> FMorphParameters = std::make_unique<TMorphParameters>(this);
  std::unique_ptr<TKnobList> FKnobList = std::make_unique<TKnobList>();
  std::unique_ptr<TControllerList> FControllerList = std::make_unique<TControllerList>();
  std::unique_ptr<TMorphNames> FMorphNames = std::make_unique<TMorphNames>(this);
  std::unique_ptr<TCurrentNote> FCurrentNote = std::make_unique<TCurrentNote>();
  std::unique_ptr<TPatchNotes> FPatchNotes = std::make_unique<TPatchNotes>();
  int FSelectedMorphIndex = 0;
  TLocationType FSelectedLocation = ltFX;
  bool FEditAllVariations = false;
  TG2File* FG2 = nullptr;
  TG2FilePerformance* FPerformance = nullptr;
  TG2FileSlot* FSlot = nullptr;
  // Declared after the knob and controller lists, so destroyed before them: a parameter
  // that is freed drops the links of the knobs and controllers to it.
  std::vector<std::unique_ptr<TG2FileParameter>> FParams;
  std::array<std::unique_ptr<TG2FilePatchPart>, 2> FPatchPart;
  // The places of the chunks in the order Write writes them.
  enum : uint8_t {
    kDescriptionChunk,
    kVaModuleChunk,
    kFxModuleChunk,
    kCurrentNoteChunk,
    kVaCableChunk,
    kFxCableChunk,
    kSettingsChunk,
    kVaValueChunk,
    kFxValueChunk,
    kMorphChunk,
    kKnobChunk,
    kControllerChunk,
    kMorphNameChunk,
    kVaParamLabelChunk,
    kFxParamLabelChunk,
    kVaModuleLabelChunk,
    kFxModuleLabelChunk,
    kNotesChunk,
    kChunkCount
  };
  // The padding bits of each chunk as read, by place; none for a new patch. Write puts
  // them back onto a chunk whose body is unchanged.
  std::array<TChunkPadding, kChunkCount> FPadding{};
};

}  // namespace g2
