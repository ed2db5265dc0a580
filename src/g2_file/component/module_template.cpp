/*
 * Turns one module definition from the XML views into a self-contained template, so that later use
 * need not read the DOM. FromDefinition copies the plain values, then has ConnectorsOf and
 * ParamsOf build the lists. The parameter texts come last, since they need the finished names.
 * Anything that cannot be converted raises, and no template results.
 */
#include "module_template.h"

#include "g2_file_module.h"
#include "g2_file_parameter.h"

#include "g2_exception.h"
#include "xml_module_def.h"

namespace g2 {

namespace {

// An absent container stays nullopt, while one without connectors gives an empty vector, so the
// template keeps the two apart.
std::optional<std::vector<TModuleTemplate::TConnector>> ConnectorsOf(const std::optional<TXMLConnectorListType>& aDefs) {
  if (!aDefs) return std::nullopt;
  std::vector<TModuleTemplate::TConnector> connectors;
  connectors.reserve(static_cast<size_t>(aDefs->Count()));
  for (int i = 0; i < aDefs->Count(); ++i) {
    // The loop stays inside 0..Count-1, where Get_Connector has a value, so the dereference holds.
    const TXMLConnectorType def = *aDefs->Get_Connector(i);
    TModuleTemplate::TConnector& connector = connectors.emplace_back();
    connector.Name = def.Name();
    const std::optional<std::pair<TConnectorType, TBandwidthType>> colorClass = def.ColorClass();
    if (!colorClass) throw EG2Error("Unknown connector type " + def.Type_());
    connector.Type = colorClass->first;
    connector.BandWidth = colorClass->second;
  }
  return connectors;
}

// Joins two sources: the module's own element gives the name, label, knob and button index, and
// the shared definition it refers to gives the range, default and button text.
std::optional<std::vector<TModuleTemplate::TParam>> ParamsOf(int aModuleType, const std::optional<TXMLParamListType>& aDefs,
                                                             bool aModes, const TXMLParamDefListType& aParamDefs) {
  if (!aDefs) return std::nullopt;
  std::vector<TModuleTemplate::TParam> params;
  params.reserve(static_cast<size_t>(aDefs->Count()));
  for (int i = 0; i < aDefs->Count(); ++i) {
    const TXMLParamType def = *aDefs->Get_Param(i);
    const TXMLParamDefType paramDef = ParamDefOf(aModuleType, def, aParamDefs);
    TModuleTemplate::TParam& param = params.emplace_back();
    param.Name = def.Name();
    param.DefaultLabel = def.ParamLabel();
    param.LowValue = static_cast<uint8_t>(paramDef.LowValue());
    param.HighValue = static_cast<uint8_t>(paramDef.HighValue());
    param.DefaultValue = static_cast<uint8_t>(paramDef.DefaultValue());
    // Modes have no knob or button parameter, so they get -1, the value an absent element gives
    // for a parameter.
    param.DefaultKnob = aModes ? -1 : def.DefaultKnob();
    param.ButtonParamIndex = aModes ? -1 : def.ButtonParamIndex();
    param.ButtonText = paramDef.ButtonText();
  }
  return params;
}

}  // namespace

TModuleTemplate TModuleTemplate::FromDefinition(const TXMLModuleDefType& aModuleDef,
                                                const TXMLParamDefListType& aParamDefs) {
  TModuleTemplate result;
  // The casts keep the low 8 bits, so a type of 300 would become 44. The caller must have checked
  // the ranges.
  result.TypeID = static_cast<uint8_t>(aModuleDef.ModuleType());
  result.Uprate = static_cast<uint8_t>(aModuleDef.Uprate());
  result.IsLed = static_cast<uint8_t>(aModuleDef.IsLed());
  result.HeightUnits = aModuleDef.Height();
  result.ShortName = aModuleDef.ShortName();
  result.Page = aModuleDef.Page();
  result.PageIndex = aModuleDef.PageIndex();
  result.Inputs = ConnectorsOf(aModuleDef.Inputs());
  result.Outputs = ConnectorsOf(aModuleDef.Outputs());
  result.Params = ParamsOf(result.TypeID, aModuleDef.Params(), false, aParamDefs);
  const std::optional<TXMLParamListType> modes = aModuleDef.Modes();
  // Checked before the modes are converted, because a module record has room for kMaxModes only.
  if (modes && modes->Count() > static_cast<int>(TModuleRecord::kMaxModes))
    throw EG2Error("Module type " + std::to_string(result.TypeID) + ": " + std::to_string(modes->Count()) +
                   " modes, more than a module record holds.");
  result.Modes = ParamsOf(result.TypeID, modes, true, aParamDefs);
  // The list holds pointers, so the loop changes the template's own entries and not copies. An
  // absent list is skipped.
  for (auto* list : {&result.Params, &result.Modes})
    if (*list)
      for (TParam& param : **list)
        param.Texts = TParamTexts::Make(result.ShortName, param.Name, param.DefaultLabel, param.ButtonText);
  return result;
}

}  // namespace g2
