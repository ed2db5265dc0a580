/*
 * Builds module templates from the constant fact table and keeps one per type. A search by type
 * finds the fact, its connector kinds and value ranges become named connectors, parameters and
 * modes, and the result is stored at the first request for that type. The naming helpers also
 * serve the code that writes the facts as XML, so an item has the same name in both.
 */
#include "facts_template.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "g2_file_parameter.h"

namespace g2 {

namespace {

constexpr int kModuleTypes = 256;  // a module type is a byte
constexpr uint8_t kMaxParamValue = 127;
constexpr uint8_t kMaxModeValue = 63;

// The kind splits into a signal type and a bandwidth: the two-colour kinds are the dynamic ones,
// and their type is that of the kind they can change from or to, so BlueRed is audio and
// YellowOrange logic. A value outside the enumerators is treated as Red, as in FactKindText.
std::pair<TConnectorType, TBandwidthType> ColorClassOf(TFactKind aKind) {
  switch (aKind) {
    case TFactKind::Red: return {ctAudio, btStatic};
    case TFactKind::Blue: return {ctControl, btStatic};
    case TFactKind::Yellow: return {ctLogic, btStatic};
    case TFactKind::BlueRed: return {ctAudio, btDynamic};
    case TFactKind::YellowOrange: return {ctLogic, btDynamic};
  }
  return {ctAudio, btStatic};
}

std::vector<TModuleTemplate::TConnector> ConnectorsOf(std::span<const TFactKind> aKinds, const char* aWhat) {
  std::vector<TModuleTemplate::TConnector> connectors;
  connectors.reserve(aKinds.size());
  for (const TFactKind kind : aKinds) {
    TModuleTemplate::TConnector& connector = connectors.emplace_back();
    // The new element is already counted, so the index is size minus one: the first input has size
    // 1, index 0 and the name "In 1".
    connector.Name = FactItemName(aWhat, static_cast<int>(connectors.size() - 1));
    std::tie(connector.Type, connector.BandWidth) = ColorClassOf(kind);
  }
  return connectors;
}

std::vector<TModuleTemplate::TParam> ParamsOf(std::span<const TFactValues> aValues, const std::string& aModuleName,
                                              const char* aWhat) {
  std::vector<TModuleTemplate::TParam> params;
  params.reserve(aValues.size());
  for (const TFactValues& values : aValues) {
    TModuleTemplate::TParam& param = params.emplace_back();
    param.Name = FactItemName(aWhat, static_cast<int>(params.size() - 1));
    param.LowValue = values.Min;
    param.HighValue = values.Max;
    param.DefaultValue = values.Default;
    param.Texts = TParamTexts::Make(aModuleName, param.Name, "", "");
  }
  return params;
}

}  // namespace

const TModuleFact* FindModuleFact(int aType) {
  // The binary search relies on the table's rising type order.
  const std::span<const TModuleFact> table = ModuleFactTable();
  const auto found = std::lower_bound(table.begin(), table.end(), aType,
                                      [](const TModuleFact& fact, int type) { return fact.Type < type; });
  // lower_bound gives the first type that is not less than aType, so a gap must be told from a
  // hit. With types 3, 5 and 9, asking for 4 lands on 5 and gives nullptr; asking for 10 gives the
  // end, which is tested before it is read.
  return found != table.end() && found->Type == aType ? &*found : nullptr;
}

std::string FactShortName(const TModuleFact& aFact) {
  return aFact.ShortName ? aFact.ShortName : "Type " + std::to_string(aFact.Type);
}

// The brackets make a std::string first; without them two plain character pointers would be added,
// which does not compile.
std::string FactItemName(const char* aWhat, int aIndex) { return aWhat + (" " + std::to_string(aIndex + 1)); }

const char* FactKindText(TFactKind aKind) {
  switch (aKind) {
    case TFactKind::Red: return "red";
    case TFactKind::Blue: return "blue";
    case TFactKind::Yellow: return "yellow";
    case TFactKind::BlueRed: return "blue_red";
    case TFactKind::YellowOrange: return "yellow_orange";
  }
  return "red";
}

TModuleTemplate MakeModuleFactsTemplate(const TModuleFact& aFact) {
  TModuleTemplate result;
  result.TypeID = aFact.Type;
  result.Uprate = aFact.Uprate;
  result.IsLed = aFact.IsLed;
  result.HeightUnits = aFact.Height;
  result.ShortName = FactShortName(aFact);
  result.Page = "Facts";
  // The index is the distance from the table's start, so aFact must be an element of
  // ModuleFactTable() itself, not a copy.
  result.PageIndex = static_cast<int>(&aFact - ModuleFactTable().data());
  result.FromFacts = true;
  result.Inputs = ConnectorsOf(aFact.Inputs, "In");
  result.Outputs = ConnectorsOf(aFact.Outputs, "Out");
  result.Params = ParamsOf(aFact.Params, result.ShortName, "Param");
  result.Modes = ParamsOf(aFact.Modes, result.ShortName, "Mode");
  return result;
}

const TModuleTemplate* ModuleFactsTemplate(int aType) {
  // Keeps the index inside both arrays, and rejects negatives before the cast to size_t.
  if (aType < 0 || aType >= kModuleTypes) return nullptr;
  // Nothing here is made before a type is first asked for: the flags and pointers
  // start out constant. A template is never freed, so that no module outlives it at
  // the program's end; call_once makes the one made visible to every thread.
  constinit static std::array<std::once_flag, kModuleTypes> made;
  constinit static std::array<const TModuleTemplate*, kModuleTypes> templates{};
  const auto type = static_cast<size_t>(aType);
  std::call_once(made[type], [aType, &slot = templates[type]] {
    // Without a fact the slot stays nullptr and the flag is still spent, so the table is searched
    // once for such a type. If making the template throws, the flag is not spent and the next call
    // tries again.
    if (const TModuleFact* fact = FindModuleFact(aType)) slot = new TModuleTemplate(MakeModuleFactsTemplate(*fact));
  });
  return templates[type];
}

TModuleTemplate::TParam UndescribedParam(const std::string& aModuleName, int aIndex, bool aMode) {
  TModuleTemplate::TParam param;
  param.Name = FactItemName(aMode ? "Mode" : "Param", aIndex);
  param.HighValue = aMode ? kMaxModeValue : kMaxParamValue;
  param.Texts = TParamTexts::Make(aModuleName, param.Name, "", "");
  return param;
}

}  // namespace g2
