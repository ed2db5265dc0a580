/*
 * Turns the built-in module facts into two XML texts, one of module types and one of parameter
 * ranges, and writes them to a folder. One pass over the fact table fills both documents side by
 * side: a parameter or mode in the module document carries an Id, and the entry with the same Id
 * in the other document holds its range. A single running counter hands out these Ids, so the two
 * texts belong together and must come from the same pass.
 */
#include <filesystem>
#include <sstream>

#include <pugixml.hpp>

#include "facts_template.h"
#include "file_io.h"
#include "g2_exception.h"
#include "module_facts.h"

namespace g2 {

namespace {

// The version attribute of both files: where their contents come from.
constexpr const char* kVersion = "facts";

// The text goes in raw, since pugixml escapes markup characters on saving. It is passed as a C
// string, so it would end at a zero byte inside aText.
void AddText(pugi::xml_node aParent, const char* aName, const std::string& aText) {
  aParent.append_child(aName).text().set(aText.c_str());
}

void AddNumber(pugi::xml_node aParent, const char* aName, int aValue) {
  aParent.append_child(aName).text().set(aValue);
}

pugi::xml_node Root(pugi::xml_document& aDocument, const char* aName, const char* aComment) {
  pugi::xml_node root = aDocument.append_child(aName);
  root.append_attribute("version").set_value(kVersion);
  root.append_child(pugi::node_comment).set_value(aComment);
  return root;
}

// The documents get no declaration node of their own, so format_default makes pugixml write an XML
// declaration in front of the root.
std::string Text(const pugi::xml_document& aDocument) {
  std::ostringstream out;
  aDocument.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// A "Connector" per kind, named as the facts' templates name them.
void AddConnectors(pugi::xml_node aModule, const char* aList, std::span<const TFactKind> aKinds, const char* aWhat) {
  // Made before the loop, so a module without connectors still gets an empty list element.
  pugi::xml_node list = aModule.append_child(aList);
  for (size_t i = 0; i < aKinds.size(); ++i) {
    pugi::xml_node connector = list.append_child("Connector");
    AddText(connector, "Name", FactItemName(aWhat, static_cast<int>(i)));
    AddText(connector, "Type", FactKindText(aKinds[i]));
  }
}

// A "Param" per value range, each with a "ParamDef" of its own appended to aParamDefs.
void AddParams(pugi::xml_node aModule, const char* aList, std::span<const TFactValues> aValues, const char* aWhat,
               const std::string& aModuleName, pugi::xml_node aParamDefs, int& aNextParamDef) {
  pugi::xml_node list = aModule.append_child(aList);
  for (size_t i = 0; i < aValues.size(); ++i) {
    const std::string name = FactItemName(aWhat, static_cast<int>(i));
    pugi::xml_node param = list.append_child("Param");
    // The same number goes into both entries before the counter moves on. If the first module has
    // two parameters and one mode, they take 0, 1 and 2, and the next module starts at 3.
    AddNumber(param, "Id", aNextParamDef);
    AddText(param, "Name", name);
    AddNumber(param, "DefaultValue", aValues[i].Default);
    pugi::xml_node def = aParamDefs.append_child("ParamDef");
    AddNumber(def, "Id", aNextParamDef);
    AddNumber(def, "LowValue", aValues[i].Min);
    AddNumber(def, "HighValue", aValues[i].Max);
    AddNumber(def, "DefaultValue", aValues[i].Default);
    AddText(def, "Comments", aModuleName + " " + name);
    ++aNextParamDef;
  }
}

}  // namespace

std::vector<int> ModuleFactTypes() {
  std::vector<int> types;
  for (const TModuleFact& fact : ModuleFactTable()) types.push_back(fact.Type);
  return types;
}

TModuleFactsDefinitions ModuleFactsDefinitions() {
  pugi::xml_document moduleDoc;
  pugi::xml_document paramDoc;
  pugi::xml_node modules = Root(moduleDoc, "ModuleDefs",
                                " The G2's module types as about 4,500 patch and performance files of its users show "
                                "them: names, heights and connector kinds observed, parameter ranges as users set them. ");
  pugi::xml_node paramDefs = Root(paramDoc, "ParamDefs",
                                  " One entry per parameter and mode of ModuleDef.xml: the lowest and highest value "
                                  "users set, and the one they set most as the default. ");
  // Kept outside the loop because the Ids run on across modules; restarting it for each module
  // would give several ParamDef entries the same Id.
  int nextParamDef = 0;
  for (const TModuleFact& fact : ModuleFactTable()) {
    const TModuleTemplate described = MakeModuleFactsTemplate(fact);
    pugi::xml_node module = modules.append_child("ModuleDef");
    AddNumber(module, "ModuleType", fact.Type);
    AddNumber(module, "IsLed", fact.IsLed);
    AddNumber(module, "Uprate", fact.Uprate);
    AddText(module, "Page", described.Page);
    AddNumber(module, "PageIndex", described.PageIndex);
    AddText(module, "ShortName", described.ShortName);
    // A type 7 without a short name becomes "Type 7 (module type 7)".
    AddText(module, "LongName", described.ShortName + " (module type " + std::to_string(fact.Type) + ")");
    AddNumber(module, "Height", fact.Height);
    AddConnectors(module, "Inputs", fact.Inputs, "In");
    AddConnectors(module, "Outputs", fact.Outputs, "Out");
    AddParams(module, "Params", fact.Params, "Param", described.ShortName, paramDefs, nextParamDef);
    AddParams(module, "Modes", fact.Modes, "Mode", described.ShortName, paramDefs, nextParamDef);
  }
  return {Text(moduleDoc), Text(paramDoc)};
}

void WriteModuleFactsDefinitions(const std::string& aFolder) {
  // The error_code overload reports a failure without throwing, and a folder that already exists
  // is no error, so the code is tested and not the returned bool.
  std::error_code error;
  std::filesystem::create_directories(aFolder, error);
  if (error) throw EG2Error("Cannot create the folder " + aFolder + ": " + error.message());
  // Both texts are complete before the first file is written, so a failure while building them
  // leaves the folder's files as they were.
  const TModuleFactsDefinitions definitions = ModuleFactsDefinitions();
  const std::filesystem::path folder(aFolder);
  WriteFileAtomically((folder / "ModuleDef.xml").string(),
                      std::vector<uint8_t>(definitions.ModuleDefs.begin(), definitions.ModuleDefs.end()));
  WriteFileAtomically((folder / "ParamDef.xml").string(),
                      std::vector<uint8_t>(definitions.ParamDefs.begin(), definitions.ParamDefs.end()));
}

}  // namespace g2
