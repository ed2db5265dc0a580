/*
 * Reads the children of a parameter definition through two helpers, IntOr and Text, which replace
 * missing content with a default and so raise no error for it.
 */
#include "xml_param_def.h"

#include "ansi_string.h"
#include "xml_text.h"

namespace g2 {

// Empty text counts as absent, so an empty "Id" gives -1. Text that is present but not a number
// gives GetInt's 0, whatever the default.
int TXMLParamDefType::IntOr(const char* name, int absent) const {
  const std::optional<std::string> text = ChildTextContent(FNode, name);
  return text && !text->empty() ? GetInt(*text) : absent;
}

std::string TXMLParamDefType::Text(const char* name) const {
  return Utf8ToAnsi(ChildTextContent(FNode, name).value_or(""));
}

int TXMLParamDefType::Id() const { return IntOr("Id", -1); }
int TXMLParamDefType::ParamType() const { return IntOr("ParamType", -1); }
std::string TXMLParamDefType::RangeType() const { return Text("RangeType"); }
int TXMLParamDefType::LowValue() const { return IntOr("LowValue", 0); }
int TXMLParamDefType::HighValue() const { return IntOr("HighValue", 0); }
int TXMLParamDefType::DefaultValue() const { return IntOr("DefaultValue", 0); }
std::string TXMLParamDefType::Definitions() const { return Text("Definitions"); }
std::string TXMLParamDefType::Comments() const { return Text("Comments"); }
std::string TXMLParamDefType::ButtonText() const { return Text("ButtonText"); }

}  // namespace g2
