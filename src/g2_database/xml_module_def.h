#pragma once

// Views of ModuleDef.xml: the module types with their connectors, parameters and modes.
// Each view reads its element's children on every call; nothing is copied. A required
// child that is absent (or has no child node to read) raises
// "\"<name>\" missing or empty in \"<element>\".".

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "g2_consts.h"

#include <pugixml.hpp>

#include "xml_element_list.h"
#include "xml_param_def.h"

namespace g2 {

// One "Connector" element: an input or output of a module type.
class TXMLConnectorType {
public:
  explicit TXMLConnectorType(pugi::xml_node aNode) : FNode(aNode) {}

  std::string Name() const;   // required
  // The colour class text as written: "yellow", "yellow_orange", "blue", "blue_red" or
  // "red" in any case. Required.
  std::string Type_() const;
  // The connector type and bandwidth that Type_ names (case ignored); nullopt for
  // another text.
  std::optional<std::pair<TConnectorType, TBandwidthType>> ColorClass() const;

private:
  pugi::xml_node FNode;
};

// Every "Connector" element below a node; the position is the connector index.
class TXMLConnectorListType : public TXMLElementList<TXMLConnectorType> {
public:
  explicit TXMLConnectorListType(pugi::xml_node aNode) : TXMLElementList(aNode, "Connector") {}
  // nullopt outside 0..Count-1.
  std::optional<TXMLConnectorType> Get_Connector(int aIndex) const { return Item(aIndex); }
};

// One "Param" element: a parameter or mode of a module type.
class TXMLParamType {
public:
  explicit TXMLParamType(pugi::xml_node aNode) : FNode(aNode) {}

  pugi::xml_node Node() const { return FNode; }
  // The parameter type: a position in the parameter definition list. Required.
  int Id() const;
  std::string Name() const;  // required
  // This module's default for the parameter; required when read.
  int DefaultValue() const;
  // The default label; "" when absent. Raises "\"ParamLabel\" is empty in \"Param\"." for
  // a present element without text.
  std::string ParamLabel() const;
  int DefaultKnob() const;       // text content of "DefaultKnob"; -1 when absent, 0 when empty
  int ButtonParamIndex() const;  // text content of "ButtonParam"; -1 when absent, 0 when empty

private:
  pugi::xml_node FNode;
};

// Every "Param" element below a node; the position is the parameter (or mode) index.
class TXMLParamListType : public TXMLElementList<TXMLParamType> {
public:
  explicit TXMLParamListType(pugi::xml_node aNode) : TXMLElementList(aNode, "Param") {}
  // nullopt outside 0..Count-1.
  std::optional<TXMLParamType> Get_Param(int aIndex) const { return Item(aIndex); }
};

// One "ModuleDef" element: a module type.
class TXMLModuleDefType {
public:
  explicit TXMLModuleDefType(pugi::xml_node aNode) : FNode(aNode) {}

  pugi::xml_node Node() const { return FNode; }
  // Required, read as first-child value (GetInt for the numbers).
  int ModuleType() const;
  int IsLed() const;
  int Uprate() const;
  std::string Page() const;
  int PageIndex() const;
  std::string ShortName() const;
  std::string LongName() const;  // required when read
  int Height() const;

  // A new list over the container's "Connector" or "Param" elements, owned by the
  // caller; nullopt when the container element is absent (an empty one gives Count 0).
  std::optional<TXMLConnectorListType> Inputs() const;
  std::optional<TXMLConnectorListType> Outputs() const;
  std::optional<TXMLParamListType> Params() const;
  std::optional<TXMLParamListType> Modes() const;

private:
  pugi::xml_node FNode;
};

// Every "ModuleDef" element below a node (the root element of ModuleDef.xml).
class TXMLModuleDefListType : public TXMLElementList<TXMLModuleDefType> {
public:
  // Also notes the first position of every module type 0-255, for FindModuleDef.
  explicit TXMLModuleDefListType(pugi::xml_node aNode);

  // nullopt outside 0..Count-1.
  std::optional<TXMLModuleDefType> Get_ModuleDef(int aIndex) const { return Item(aIndex); }
  // The "version" attribute of the node the list was made on (UTF-8); "" without it.
  std::string FileVersion() const { return Version(); }
  // The first definition, from position 0 upward, whose ModuleType is aModuleType;
  // nullopt when none is.
  std::optional<TXMLModuleDefType> FindModuleDef(int aModuleType) const;

private:
  std::array<int, 256> FTypePosition;  // first position of each type, -1 for none
};

// "Module type <t>: <reason>", the form of every error about one module definition.
std::string ModuleDefError(int aModuleType, const std::string& aReason);

// The parameter definition that aParam of module type aModuleType refers to: the
// element at position aParam.Id() of aParamDefs. Raises "Module type <t>: parameter
// "<name>" refers to parameter definition <id>, which does not exist." outside the list.
TXMLParamDefType ParamDefOf(int aModuleType, const TXMLParamType& aParam, const TXMLParamDefListType& aParamDefs);

// Checks every module definition for what creating a module of its type reads, and
// that every value fits where the model and the chunk writer keep it: the required
// elements of the definition, of its connectors and of its parameters and modes; the
// module type (0-255), IsLed and Uprate (0-1); the connector types; at most 64 inputs
// and outputs (6-bit connector index), 127 parameters (7-bit count) and 15 modes
// (4-bit count); a parameter's DefaultValue (7 bits); the low, high and default values
// of the parameter definitions used (bytes), a mode's default within the 6 bits of a
// mode value; the text of a present "ParamLabel"; parameter ids inside aParamDefs.
// Raises the first fault found, naming the module type ("Module type <t>: ...") or, when
// the type itself is unreadable, the position ("Module definition <i>: ...").
void ValidateModuleDefs(const TXMLModuleDefListType& aModuleDefs, const TXMLParamDefListType& aParamDefs);

}  // namespace g2
