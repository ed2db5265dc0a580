#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "g2_consts.h"
#include "g2_object.h"

namespace g2 {

class TG2FileModule;
class TG2FilePatch;
class TG2FilePerformance;
class TGlobalKnob;

// The handle of one parameter or mode of a module, or of one patch-settings value: its
// description from the definitions (range, default, names, default label and knob,
// companion button parameter, button texts). It holds no value; the patch's tables do.
// Owned by its module's (or the patch's) parameter array.
class TG2FileParameter : public TObject {
public:
  // aPatch and aModule are not owned and may be null (no module for patch settings).
  TG2FileParameter(TG2FilePatch* aPatch, TLocationType aLocation, int aModuleIndex, TG2FileModule* aModule);

  // Stores the description. CanChangeLabel becomes true exactly when aDefaultParamLabel
  // is not empty; aButtonText is split at every ";" (no trimming; "" gives no texts, a
  // trailing ";" a last empty text; a text starting with a double quote runs to the
  // closing quote, a doubled quote inside standing for one).
  void InitParam(const std::string& aModuleName, uint8_t aParamIndex, TParamType aParamType,
                 const std::string& aParamName, const std::string& aDefaultParamLabel, uint8_t aLowValue,
                 uint8_t aHighValue, uint8_t aDefaultValue, int aDefaultKnob, int aButtonParamIndex,
                 const std::string& aButtonText);

  // Selecting (aValue true) makes this the selected parameter of its patch part and of
  // its module, then raises the component's OnSelectParam. Without a patch, or for
  // aValue false, nothing happens.
  virtual void SetSelected(bool aValue);
  // True when this is the selected parameter of its location's patch part; false
  // without a patch and for patch settings.
  bool Selected() const;
  // Hook for a user interface: the parameter's shown state changed. Nothing here.
  virtual void InvalidateControl() {}

  TG2FilePatch* Patch() const { return FPatch; }
  TG2FileModule* Module() const { return FModule; }
  TLocationType Location() const { return FLocation; }
  int ModuleIndex() const { return FModuleIndex; }
  TParamType ParamType() const { return FParamType; }
  int ParamIndex() const { return FParamIndex; }
  uint8_t LowValue() const { return FLowValue; }
  uint8_t HighValue() const { return FHighValue; }
  uint8_t DefaultValue() const { return FDefaultValue; }
  const std::string& ParamName() const { return FParamName; }
  const std::string& ModuleName() const { return FModuleName; }
  const std::string& DefaultParamLabel() const { return FDefaultParamLabel; }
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
  int ButtonTextCount() const { return static_cast<int>(FButtonText.size()); }
  // The button text at Index; "" when Index is outside the texts.
  std::string GetButtonText(int Index) const;

private:
  TG2FilePatch* FPatch;
  TG2FileModule* FModule;
  TLocationType FLocation;
  int FModuleIndex;
  TParamType FParamType = ptParam;
  int FParamIndex = 0;
  uint8_t FLowValue = 0;
  uint8_t FHighValue = 0;
  uint8_t FDefaultValue = 0;
  std::string FParamName;
  std::string FModuleName;
  std::string FDefaultParamLabel;
  bool FCanChangeLabel = false;
  int FDefaultKnob = -1;
  TGlobalKnob* FGlobalKnob = nullptr;
  int FButtonParamIndex = -1;
  std::vector<std::string> FButtonText;
  int FInfoFunctionIndex = 0;
};

}  // namespace g2
