#pragma once

#include <optional>
#include <string>

#include <pugixml.hpp>

#include "xml_element_list.h"

namespace g2 {

// One "ParamDef" element of ParamDef.xml: a parameter type. Every child is optional and
// read by text content on each call; the defaults apply to absent and to empty children.
class TXMLParamDefType {
public:
  explicit TXMLParamDefType(pugi::xml_node aNode) : FNode(aNode) {}

  int Id() const;         // the entry's own number, -1 by default; never used for look-ups
  int ParamType() const;  // -1 by default
  std::string RangeType() const;
  int LowValue() const;      // 0 by default
  int HighValue() const;     // 0 by default
  int DefaultValue() const;  // 0 by default; also the initial value of a mode
  std::string Definitions() const;
  std::string Comments() const;
  // The texts of the value positions, separated by ";"; "" by default.
  std::string ButtonText() const;

  pugi::xml_node Node() const { return FNode; }

private:
  int IntOr(const char* name, int absent) const;
  std::string Text(const char* name) const;

  pugi::xml_node FNode;
};

// Every "ParamDef" element below a node; a parameter type number is a position here.
class TXMLParamDefListType : public TXMLElementList<TXMLParamDefType> {
public:
  explicit TXMLParamDefListType(pugi::xml_node aNode) : TXMLElementList(aNode, "ParamDef") {}

  // The parameter type at position aIndex (0-based, document order); nullopt outside the list.
  std::optional<TXMLParamDefType> Get_ParamDef(int aIndex) const { return Item(aIndex); }
  // The "version" attribute of the node the list was made on (UTF-8); "" without it.
  std::string FileVersion() const { return Version(); }
};

}  // namespace g2
