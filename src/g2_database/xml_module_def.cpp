/*
 * Turns the elements of a module definition tree into typed values and can check a whole list of
 * them in one go. The views hold a node handle and look up their children again on every call, so
 * a missing or unfit value shows only when it is read. ValidateModuleDefs brings such errors
 * forward: it reads definition after definition, lets WithContext put the module type before the
 * message, and follows each parameter and mode through ParamDefOf into the parameter definition
 * list. TXMLModuleDefListType also fills a table from module type to position in its constructor,
 * which FindModuleDef then reads.
 */
#include "xml_module_def.h"

#include <algorithm>
#include <cctype>

#include "g2_exception.h"
#include "ansi_string.h"
#include "xml_text.h"

namespace g2 {

namespace {

// Raises only when the child is missing or has no child node; text that GetInt cannot read as a
// number gives 0 without an error.
int RequiredInt(pugi::xml_node node, const char* name) { return GetInt(RequiredChildValue(node, name)); }

std::string RequiredName(pugi::xml_node node, const char* name) { return Utf8ToAnsi(RequiredChildValue(node, name)); }

int TextIntOr(pugi::xml_node node, const char* name, int absent) {
  const std::optional<std::string> text = ChildTextContent(node, name);
  return text ? GetInt(*text) : absent;
}

template <class TList>
std::optional<TList> ListBelow(pugi::xml_node node, const char* name) {
  // Only a direct child of node can be the container, while the list made from it gathers matching
  // elements at any depth below.
  const pugi::xml_node container = node.child(name);
  if (!container) return std::nullopt;
  return TList(container);
}

// Calls f(param, isMode) for every "Param" of the definition's parameters, then modes.
template <class F>
void ForEachParam(const TXMLModuleDefType& def, F&& f) {
  for (const bool isMode : {false, true}) {
    const std::optional<TXMLParamListType> list = isMode ? def.Modes() : def.Params();
    // The bound on i keeps Get_Param inside the list, so its result can be dereferenced without a
    // test; an absent container simply gives no calls.
    for (int i = 0; list && i < list->Count(); ++i) f(*list->Get_Param(i), isMode);
  }
}

struct TColorClass {
  const char* Text;
  TConnectorType Type;
  TBandwidthType Bandwidth;
};

// The texts must stay in lower case, because ColorClass lowers only the text it read before
// comparing. "blue_red" and "red" are both ctAudio and differ in bandwidth alone.
constexpr std::array<TColorClass, 5> kColorClasses = {{
    {"yellow", ctLogic, btStatic},
    {"yellow_orange", ctLogic, btDynamic},
    {"blue", ctControl, btStatic},
    {"blue_red", ctAudio, btDynamic},
    {"red", ctAudio, btStatic},
}};

// Raises "<what> is <v>, outside <low>-<high>." unless aValue is in the range.
void CheckRange(int aValue, int aLow, int aHigh, const std::string& aWhat) {
  // Both ends are allowed: with 0 and 255, the value 255 passes and 256 raises.
  if (aValue < aLow || aValue > aHigh)
    throw EG2Error(aWhat + " is " + std::to_string(aValue) + ", outside " + std::to_string(aLow) + "-" +
                   std::to_string(aHigh) + ".");
}

// Raises "\"<name>\" holds <n> entries, more than <max>." for a longer list.
template <class TList>
void CheckCount(const std::optional<TList>& aList, int aMax, const char* aName) {
  // An absent list passes, as does one of exactly aMax entries.
  if (aList && aList->Count() > aMax)
    throw EG2Error("\"" + std::string(aName) + "\" holds " + std::to_string(aList->Count()) + " entries, more than " +
                   std::to_string(aMax) + ".");
}

// Runs f; an EG2Error from it is raised again with "<context>: " before its text.
template <class F>
auto WithContext(const std::string& context, F&& f) {
  // Returns whatever f returns, so it can wrap a block that yields a value as well as one that
  // yields nothing. Exceptions of types other than EG2Error pass through without the context.
  try {
    return f();
  } catch (const EG2Error& e) {
    throw EG2Error(context + ": " + e.what());
  }
}

}  // namespace

std::string TXMLConnectorType::Name() const { return RequiredName(FNode, "Name"); }
std::string TXMLConnectorType::Type_() const { return RequiredName(FNode, "Type"); }

std::optional<std::pair<TConnectorType, TBandwidthType>> TXMLConnectorType::ColorClass() const {
  std::string lower = Type_();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can become.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const TColorClass& colorClass : kColorClasses)
    if (lower == colorClass.Text) return std::make_pair(colorClass.Type, colorClass.Bandwidth);
  return std::nullopt;
}

int TXMLParamType::Id() const { return RequiredInt(FNode, "Id"); }
std::string TXMLParamType::Name() const { return RequiredName(FNode, "Name"); }
int TXMLParamType::DefaultValue() const { return RequiredInt(FNode, "DefaultValue"); }

std::string TXMLParamType::ParamLabel() const {
  // Absence has to be tested first, since FirstChildValue gives nullopt both for an absent element
  // and for an empty one, and only the empty one is an error here.
  if (!FNode.child("ParamLabel")) return "";
  const std::optional<std::string> value = FirstChildValue(FNode, "ParamLabel");
  if (!value) throw EG2Error("\"ParamLabel\" is empty in \"Param\".");
  return Utf8ToAnsi(*value);
}

int TXMLParamType::DefaultKnob() const { return TextIntOr(FNode, "DefaultKnob", -1); }
int TXMLParamType::ButtonParamIndex() const { return TextIntOr(FNode, "ButtonParam", -1); }

int TXMLModuleDefType::ModuleType() const { return RequiredInt(FNode, "ModuleType"); }
int TXMLModuleDefType::IsLed() const { return RequiredInt(FNode, "IsLed"); }
int TXMLModuleDefType::Uprate() const { return RequiredInt(FNode, "Uprate"); }
std::string TXMLModuleDefType::Page() const { return RequiredName(FNode, "Page"); }
int TXMLModuleDefType::PageIndex() const { return RequiredInt(FNode, "PageIndex"); }
std::string TXMLModuleDefType::ShortName() const { return RequiredName(FNode, "ShortName"); }
std::string TXMLModuleDefType::LongName() const { return RequiredName(FNode, "LongName"); }
int TXMLModuleDefType::Height() const { return RequiredInt(FNode, "Height"); }

std::optional<TXMLConnectorListType> TXMLModuleDefType::Inputs() const {
  return ListBelow<TXMLConnectorListType>(FNode, "Inputs");
}
std::optional<TXMLConnectorListType> TXMLModuleDefType::Outputs() const {
  return ListBelow<TXMLConnectorListType>(FNode, "Outputs");
}
std::optional<TXMLParamListType> TXMLModuleDefType::Params() const {
  return ListBelow<TXMLParamListType>(FNode, "Params");
}
std::optional<TXMLParamListType> TXMLModuleDefType::Modes() const {
  return ListBelow<TXMLParamListType>(FNode, "Modes");
}

TXMLModuleDefListType::TXMLModuleDefListType(pugi::xml_node aNode) : TXMLElementList(aNode, "ModuleDef") {
  FTypePosition.fill(-1);
  // Going from the last position down lets the earliest definition win. If type 5 stands at
  // positions 2 and 7, the entry is first set to 7 and then overwritten with 2. The table is not
  // refreshed if the tree is changed later.
  for (int i = Count() - 1; i >= 0; --i) {
    // Read with FirstChildValue and not ModuleType(), which would raise and make the whole list
    // impossible to construct because of one definition without a type.
    const std::optional<std::string> type = FirstChildValue(Get_ModuleDef(i)->Node(), "ModuleType");
    const int value = type ? GetInt(*type) : -1;
    if (value >= 0 && value < static_cast<int>(FTypePosition.size())) FTypePosition[static_cast<size_t>(value)] = i;
  }
}

std::optional<TXMLModuleDefType> TXMLModuleDefListType::FindModuleDef(int aModuleType) const {
  // Module types are bytes: those come from the table, a definition without a readable
  // type never matches one. Other numbers are looked for from position 0 upward.
  if (aModuleType >= 0 && aModuleType < static_cast<int>(FTypePosition.size())) {
    const int position = FTypePosition[static_cast<size_t>(aModuleType)];
    return position < 0 ? std::nullopt : Get_ModuleDef(position);
  }
  // Here a definition without "ModuleType" raises when the search reaches it, whereas the table
  // lookup above just passes over it.
  for (int i = 0; i < Count(); ++i) {
    TXMLModuleDefType def = *Get_ModuleDef(i);
    if (def.ModuleType() == aModuleType) return def;
  }
  return std::nullopt;
}

std::string ModuleDefError(int aModuleType, const std::string& aReason) {
  return "Module type " + std::to_string(aModuleType) + ": " + aReason;
}

// The id is used as a position in aParamDefs; the "Id" element of the parameter definition itself
// is not consulted. The result is a view into the document behind aParamDefs, so that document
// must outlive it.
TXMLParamDefType ParamDefOf(int aModuleType, const TXMLParamType& aParam, const TXMLParamDefListType& aParamDefs) {
  const int id = aParam.Id();
  std::optional<TXMLParamDefType> paramDef = aParamDefs.Get_ParamDef(id);
  if (!paramDef)
    throw EG2Error(ModuleDefError(aModuleType, "parameter \"" + aParam.Name() + "\" refers to parameter definition " +
                                                   std::to_string(id) + ", which does not exist."));
  return *paramDef;
}

void ValidateModuleDefs(const TXMLModuleDefListType& aModuleDefs, const TXMLParamDefListType& aParamDefs) {
  // The widths that the module list, cable and parameter chunks give these values.
  constexpr int kMaxConnectors = 64, kMaxParams = 127, kMaxModes = 15, kMaxValue = 127, kMaxModeValue = 63;
  for (int i = 0; i < aModuleDefs.Count(); ++i) {
    const TXMLModuleDefType def = *aModuleDefs.Get_ModuleDef(i);
    // The type is read and checked first because every later message names it. Until it is known,
    // the position in the list has to identify the definition.
    const int type = WithContext("Module definition " + std::to_string(i), [&] {
      const int value = def.ModuleType();
      CheckRange(value, 0, 255, "\"ModuleType\"");
      return value;
    });
    WithContext("Module type " + std::to_string(type), [&] {
      CheckRange(def.IsLed(), 0, 1, "\"IsLed\"");
      CheckRange(def.Uprate(), 0, 1, "\"Uprate\"");
      // The results of these calls are dropped on purpose: each call raises if its element is
      // missing or empty, and that is the whole check.
      def.Page();
      def.PageIndex();
      def.ShortName();
      def.Height();
      // The limits are counts, not highest indices: 64 connectors pass, with indices 0 to 63.
      CheckCount(def.Inputs(), kMaxConnectors, "Inputs");
      CheckCount(def.Outputs(), kMaxConnectors, "Outputs");
      CheckCount(def.Params(), kMaxParams, "Params");
      CheckCount(def.Modes(), kMaxModes, "Modes");
      for (const std::optional<TXMLConnectorListType>& list : {def.Inputs(), def.Outputs()})
        for (int c = 0; list && c < list->Count(); ++c) {
          const TXMLConnectorType connector = *list->Get_Connector(c);
          if (!connector.ColorClass())
            throw EG2Error("connector \"" + connector.Name() + "\": Unknown connector type " + connector.Type_());
        }
      ForEachParam(def, [&](const TXMLParamType& param, bool isMode) {
        param.Id();
        param.Name();
        param.ParamLabel();
        // A parameter without its own default passes, although DefaultValue() would raise if
        // called on it. Modes are skipped because their initial value comes from the parameter
        // definition, which is checked further down.
        if (!isMode && FirstChildValue(param.Node(), "DefaultValue"))
          CheckRange(param.DefaultValue(), 0, kMaxValue, "\"DefaultValue\" of parameter \"" + param.Name() + "\"");
      });
    });
    // This pass stays outside WithContext because ParamDefOf already begins its message with the
    // module type, which would otherwise appear twice. It must follow the first pass, which has
    // shown that every "Id" and "Name" can be read; an error from them here would not name the
    // module type.
    ForEachParam(def, [&](const TXMLParamType& param, bool isMode) {
      // A parameter id outside the list names the module type itself.
      const TXMLParamDefType paramDef = ParamDefOf(type, param, aParamDefs);
      const std::string what = " of the definition of " + std::string(isMode ? "mode" : "parameter") + " \"" +
                               param.Name() + "\"";
      WithContext("Module type " + std::to_string(type), [&] {
        CheckRange(paramDef.LowValue(), 0, 255, "\"LowValue\"" + what);
        CheckRange(paramDef.HighValue(), 0, 255, "\"HighValue\"" + what);
        // The same definition can suit a parameter and fail for a mode: a default of 64 passes for
        // the first and raises for the second, whose limit is 63.
        CheckRange(paramDef.DefaultValue(), 0, isMode ? kMaxModeValue : 255, "\"DefaultValue\"" + what);
      });
    });
  }
}

}  // namespace g2
