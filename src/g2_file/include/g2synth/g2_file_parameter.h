#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/pooled.h>

namespace g2 {

class TG2FileModule;
class TG2FilePatch;
class TKnob;
class TG2FilePerformance;
class TController;
class TGlobalKnob;
class TMorphParameter;

// A reference to another parameter or mode of the same module.
struct G2SYNTH_EXPORT TParamRef {
  TParamType ParamType = ptParam;
  uint8_t ParamIndex = 0;
};

// The texts of a parameter or mode that come from its definition, made once per module
// type and shared, never changed, by every parameter object of that type.
struct G2SYNTH_EXPORT TParamTexts {
  // The texts of InitParam; aButtonText is split as InitParam describes.
  static std::shared_ptr<const TParamTexts> Make(const std::string& aModuleName, const std::string& aParamName,
                                                 const std::string& aDefaultParamLabel, const std::string& aButtonText);

  std::string ModuleName;
  std::string ParamName;
  std::string DefaultParamLabel;
  std::vector<std::string> ButtonTexts;
};

// The handle of one parameter or mode of a module, or of one patch-settings value: its
// description from the definitions (range, default, names, default label and knob,
// companion button parameter, button texts). It holds no value; the patch's tables do.
// Owned by its module's (or the patch's) parameter array.
//
// Links: knobs, global knobs and controllers point at the parameter they control, and
// the parameter points back at its knob, global knob and controller. The parameter also
// lists every knob and controller that points at it. A knob or controller that is
// pointed elsewhere or freed leaves that list and drops the back link to it; a
// parameter that is freed clears every link to it. So no link outlives either side,
// whatever the order in which patches and performances are taken apart.
class G2SYNTH_EXPORT TG2FileParameter : public TObject, public TPooled {
public:
  // aPatch and aModule are not owned and may be null (no module for patch settings).
  // aPatch must outlive the parameter.
  TG2FileParameter(TG2FilePatch* aPatch, TLocationType aLocation, int aModuleIndex, TG2FileModule* aModule);
  // Clears the link of every knob, global knob and controller that points at it.
  ~TG2FileParameter() override;

  // Stores the description. CanChangeLabel becomes true exactly when aDefaultParamLabel
  // is not empty; aButtonText is split at every ";" (no trimming; "" gives no texts, a
  // trailing ";" a last empty text; a text starting with a double quote runs to the
  // closing quote, a doubled quote inside standing for one).
  void InitParam(const std::string& aModuleName, uint8_t aParamIndex, TParamType aParamType,
                 const std::string& aParamName, const std::string& aDefaultParamLabel, uint8_t aLowValue,
                 uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob, int aButtonParamIndex,
                 const std::string& aButtonText);
  // The same with texts made before (TParamTexts::Make), shared with other parameters;
  // aTexts must not be null.
  void InitParam(uint8_t aParamIndex, TParamType aParamType, std::shared_ptr<const TParamTexts> aTexts,
                 uint8_t aLowValue, uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob,
                 int aButtonParamIndex);

  // Selecting (aValue true) makes this the selected parameter of its patch part and of
  // its module, then raises the component's OnSelectParam. Without a patch, or for
  // aValue false, nothing happens.
  virtual void SetSelected(bool aValue);
  // True when this is the selected parameter of its location's patch part; false
  // without a patch and for patch settings.
  bool Selected() const;
  // Hook for a user interface: the parameter's shown state changed. Nothing here.
  virtual void InvalidateControl() {}

  // Assigns patch knob aKnobIndex to this parameter (the patch's AssignKnobInPatch) and
  // links knob and parameter both ways. Nothing without a patch or for a negative index;
  // raises "Knob index N out of range." from 120.
  void AssignKnob(int aKnobIndex);
  // The patch knob assigned to this parameter, or none; not owned.
  TKnob* Knob() const { return FKnob; }

  // --- Values, in the patch's tables (0 or nothing without a patch).

  // A mode's value, or the parameter's value in the patch's active variation.
  virtual uint8_t GetParameterValue();
  // Sets a mode's value, or the parameter's value in the active variation (in all
  // variations when the patch edits all variations); the value is passed on unchecked.
  virtual void SetParameterValue(uint8_t aValue);
  // One step up (below HighValue) or down (above LowValue).
  void IncValue();
  void DecValue();

  // --- Morphs.

  // The patch's morph assignment of this parameter for the morph and variation, or none.
  TMorphParameter* GetMorph(int aMorphIndex, int aVariation);
  TMorphParameter* GetSelectedMorph();
  bool HasMorph();
  // The value at the end of the morph range (value + signed range, kept within
  // LowValue..HighValue); 0 without an assignment.
  uint8_t GetMorphValue(int aMorphIndex, int aVariation);
  uint8_t GetSelectedMorphValue();
  // Stores a new range (two's complement) for the selected morph in the active (or every)
  // variation; 0 removes the assignment.
  void SetSelectedMorphValue(uint8_t aValue);
  // Widens or narrows the selected morph's range by one while its end stays in range.
  void IncMorphValue();
  void DecMorphValue();

  // --- Assignments.

  // Unassigns patch knob aKnobIndex (the patch's DeassignKnobInPatch); Knob becomes none.
  void DeassignKnob(int aKnobIndex);
  // Points MIDI controller aMidiCC at this parameter and links both ways.
  void AssignController(uint8_t aMidiCC);
  // Removes the assigned controller from the patch; Controller becomes none.
  void DeassignController();
  // The controller assigned to this parameter, or none; not owned.
  TController* Controller() const { return FController; }

  // --- Labels and button texts.

  int ParamLabelCount() const;
  int GetParameterLabelCount() const { return ParamLabelCount(); }
  std::string GetParamLabel(int aIndex) const;
  void SetParamLabel(int aIndex, const std::string& aValue);
  // Replaces an existing button text; an index outside the texts is ignored.
  void SetButtonText(int Index, const std::string& aValue);
  // Label 0 for a parameter with a changeable label; otherwise the button text of the
  // current value, or the value in decimal without one.
  std::string SelectedButtonText();
  // The companion button parameter of the same module, or none.
  TG2FileParameter* ButtonParam() const;

  // --- Dependencies and display texts.

  void AddDependency(TParamType aParamType, uint8_t aParamIndex);
  int DependencyCount() const { return static_cast<int>(FDependencies.size()); }
  // The current value of dependency aIndex (a mode or parameter of the module); 0 past the end.
  // ("Dependend" is the name the other layers call, kept on purpose.)
  uint8_t GetDependendParamValue(int aIndex);
  void SetInfoFunctionIndex(int aValue) { FInfoFunctionIndex = aValue; }
  // The G2's text of the current value, by InfoFunctionIndex.
  std::string InfoFunction();
  // The G2's text of text function aTextFunction; LineNo picks the line of the
  // multi-line texts 1001 and 1003.
  std::string TextFunction(int aTextFunction, int LineNo, int TotalLines);

  TG2FilePatch* Patch() const { return FPatch; }
  TG2FileModule* Module() const { return FModule; }
  TLocationType Location() const { return FLocation; }
  int ModuleIndex() const { return FModuleIndex; }
  TParamType ParamType() const { return FParamType; }
  int ParamIndex() const { return FParamIndex; }
  uint8_t LowValue() const { return FLowValue; }
  uint8_t HighValue() const { return FHighValue; }
  uint8_t DefaultValue() const { return FDefaultValue; }
  const std::string& ParamName() const { return FTexts->ParamName; }
  const std::string& ModuleName() const { return FTexts->ModuleName; }
  const std::string& DefaultParamLabel() const { return FTexts->DefaultParamLabel; }
  bool CanChangeLabel() const { return FCanChangeLabel; }
  int DefaultKnob() const { return FDefaultKnob; }
  // Assigns global knob aKnobIndex of aPerf to this parameter of slot aSlotIndex and
  // links knob and parameter both ways; a negative index changes nothing. Raises
  // "Knob index N out of range." from the performance.
  void AssignGlobalKnob(TG2FilePerformance& aPerf, uint8_t aSlotIndex, int aKnobIndex);
  // Unassigns the performance's global knob aKnobIndex; GlobalKnob becomes none.
  void DeassignGlobalKnob(TG2FilePerformance& aPerf, int aKnobIndex);
  // The global knob assigned to this parameter, or none; not owned.
  TGlobalKnob* GlobalKnob() const { return FGlobalKnob; }
  int ButtonParamIndex() const { return FButtonParamIndex; }
  int InfoFunctionIndex() const { return FInfoFunctionIndex; }
  int ButtonTextCount() const { return static_cast<int>(FTexts->ButtonTexts.size()); }
  // The button text at Index; "" when Index is outside the texts.
  std::string GetButtonText(int Index) const;
  // Rebinds the parameter to another patch (the loaders move a patch's contents into
  // another patch object); aPatch is not owned and must outlive the parameter.
  void SetPatch(TG2FilePatch* aPatch) { FPatch = aPatch; }

private:
  // The knobs and controllers keep the back links (see the class comment).
  friend class TKnob;
  friend class TController;
  // A back link (FKnob, FGlobalKnob or FController) that points at aPartner is dropped.
  void DropBackLink(const void* aPartner);
  // Points the link aLink of aPartner (a knob or a controller) at aValue: the parameter
  // it pointed at takes aPartner off its list and drops its back link to it; aValue
  // lists aPartner.
  template <class TPartner>
  static void RepointLink(TG2FileParameter*& aLink, TG2FileParameter* aValue, TPartner* aPartner);
  std::vector<TKnob*>& PointingList(TKnob*) { return FPointingKnobs; }
  std::vector<TController*>& PointingList(TController*) { return FPointingControllers; }

  uint8_t Module8() const { return static_cast<uint8_t>(FModuleIndex); }
  uint8_t Param8() const { return static_cast<uint8_t>(FParamIndex); }

  TG2FilePatch* FPatch;
  TG2FileModule* FModule;
  TKnob* FKnob = nullptr;  // not owned
  TLocationType FLocation;
  int FModuleIndex;
  TParamType FParamType = ptParam;
  int FParamIndex = 0;
  uint8_t FLowValue = 0;
  uint8_t FHighValue = 0;
  uint8_t FDefaultValue = 0;
  // Names, default label and button texts; shared until SetButtonText changes one.
  std::shared_ptr<const TParamTexts> FTexts;
  bool FCanChangeLabel = false;
  int FDefaultKnob = -1;
  TGlobalKnob* FGlobalKnob = nullptr;  // not owned
  TController* FController = nullptr;  // not owned
  std::vector<TParamRef> FDependencies;
  int FButtonParamIndex = -1;
  int FInfoFunctionIndex = 0;
  // The knobs (global ones too) and controllers that point here; not owned.
  std::vector<TKnob*> FPointingKnobs;
  std::vector<TController*> FPointingControllers;
};

}  // namespace g2
