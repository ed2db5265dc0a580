/*
 * Checks how module and parameter definitions are read from XML, and how references between them
 * are resolved and validated. Apart from the plain number parser, the tests parse short inline
 * documents, hand the root node to a list or definition object and compare what its getters
 * return. Failures are compared by their exact text, so rewording a message in the library breaks
 * tests here. pugixml nodes are handles into their document, so a TDoc has to outlive the objects
 * built on its root.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "g2_exception.h"
#include "xml_module_def.h"
#include "xml_param_def.h"
#include "xml_text.h"

namespace g2 {
namespace {

// A parsed document of inline XML.
struct TDoc {
  // A constructor cannot use a fatal gtest assertion, so bad XML is recorded with its text and the
  // test runs on with whatever was parsed.
  explicit TDoc(const std::string& xml) { EXPECT_TRUE(doc.load_string(xml.c_str())) << xml; }
  pugi::xml_node Root() const { return doc.document_element(); }
  pugi::xml_document doc;
};

// Turns an outcome into text, so that a table row can expect success as "(no error)". Another
// exception type is not caught here and fails the test.
std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EG2Error& e) {
    return e.what();
  }
  return "(no error)";
}

// A definition with every required element and the given extra children.
std::string ModuleDef(int type, const std::string& extra, const std::string& omit = "") {
  std::string xml = "<ModuleDef>";
  const std::pair<const char*, std::string> required[] = {
      {"ModuleType", std::to_string(type)}, {"IsLed", "0"}, {"Uprate", "0"}, {"Page", "P"},
      {"PageIndex", "0"}, {"ShortName", "S"}, {"Height", "2"}};
  // omit leaves out the one element it names; the default "" matches none. LongName is not in the
  // list, so a test that reads it passes it in extra.
  for (const auto& [name, value] : required)
    if (omit != name) xml += "<" + std::string(name) + ">" + value + "</" + name + ">";
  return xml + extra + "</ModuleDef>";
}

// Blanks and tabs are accepted before the number but not after it, and a sign comes before the hex
// prefix: "-$10" is -(1 * 16 + 0) = -16. Text that does not parse and values outside int both give
// 0, so a caller cannot tell them from a real "0".
TEST(GetInt, ParsesTheWholeTextOrGivesZero) {
  const std::pair<const char*, int> cases[] = {
      {"12", 12},     {" 12", 12},    {"\t12", 12},   {"12 ", 0},           {"$1F", 31},
      {"0x1F", 31},   {"0X1f", 31},   {"", 0},        {"-5", -5},           {"+7", 7},
      {"-$10", -16},  {"abc", 0},     {"1.5", 0},     {"$", 0},             {"0x", 0},
      {"- 3", 0},     {"007", 7},     {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"2147483648", 0}, {"99999999999999999999", 0}, {"$G", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(GetInt(text), value) << '"' << text << '"';
}

TEST(XMLElementList, CollectsDescendantsDepthFirstInDocumentOrder) {
  // B lies one level deeper than A and C but still comes second, by its place in the document.
  // Element names are case-sensitive, so the fourth candidate is left out and the count is 3.
  TDoc d("<Inputs><Connector><Name>A</Name><Type>red</Type></Connector>"
         "<Group><Connector><Name>B</Name><Type>blue</Type></Connector></Group>"
         "<connector><Name>lower case, not counted</Name></connector>"
         "<Connector><Name>C</Name><Type>yellow</Type></Connector></Inputs>");
  TXMLConnectorListType list(d.Root());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get_Connector(0)->Name(), "A");
  EXPECT_EQ(list.Get_Connector(1)->Name(), "B");
  EXPECT_EQ(list.Get_Connector(2)->Name(), "C");
  EXPECT_EQ(list.Get_Connector(1)->Type_(), "blue");
  // An index outside 0 to Count() - 1 gives an empty result instead of raising.
  EXPECT_FALSE(list.Get_Connector(-1));
  EXPECT_FALSE(list.Get_Connector(3));
}

TEST(XMLElementList, DeepNestingIsWalkedWithoutRecursion) {
  // A walk that called itself once per level would need 100000 nested stack frames here and could
  // exhaust the stack.
  const int depth = 100000;
  std::string xml = "<Inputs>";
  for (int i = 0; i < depth; ++i) xml += "<w>";
  xml += "<Connector><Name>Deep</Name><Type>red</Type></Connector>";
  for (int i = 0; i < depth; ++i) xml += "</w>";
  TDoc d(xml + "</Inputs>");
  TXMLConnectorListType list(d.Root());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get_Connector(0)->Name(), "Deep");
}

// Both spellings of an empty element count as present, so a caller has to test the container
// itself before asking for its Count.
TEST(XMLModuleDef, AbsentContainerGivesNoListAndAnEmptyOneAnEmptyList) {
  TDoc d(ModuleDef(1, "<Inputs/><Params></Params>"));
  TXMLModuleDefType def(d.Root());
  ASSERT_TRUE(def.Inputs());
  EXPECT_EQ(def.Inputs()->Count(), 0);
  ASSERT_TRUE(def.Params());
  EXPECT_EQ(def.Params()->Count(), 0);
  EXPECT_FALSE(def.Outputs());
  EXPECT_FALSE(def.Modes());
}

// The definition is built without complaint although elements are missing; the error comes from
// the getter that needs one. Height is present but empty and LongName is absent, and both give the
// same wording.
TEST(XMLModuleDef, RequiredElementsRaiseWhenAbsentOrEmpty) {
  TDoc d("<ModuleDef><ModuleType>$1F</ModuleType><Page>A<b>x</b>c</Page><Height/></ModuleDef>");
  TXMLModuleDefType def(d.Root());
  EXPECT_EQ(def.ModuleType(), 31);
  EXPECT_EQ(def.Page(), "A");  // the first child's value, not the whole text
  EXPECT_EQ(ErrorText([&] { def.Height(); }), "\"Height\" missing or empty in \"ModuleDef\".");
  EXPECT_EQ(ErrorText([&] { def.LongName(); }), "\"LongName\" missing or empty in \"ModuleDef\".");
}

TEST(XMLModuleDef, NamesBecomeSingleByteStrings) {
  // C3 A9 is the UTF-8 form of U+00E9, which comes back as the single byte E9.
  TDoc d("<ModuleDef><ShortName>Zo\xC3\xA9</ShortName></ModuleDef>");
  EXPECT_EQ(TXMLModuleDefType(d.Root()).ShortName(), "Zo\xE9");
}

TEST(XMLParam, OptionalChildrenTellAbsentFromEmpty) {
  struct Case {
    const char* children;
    int defaultKnob;
    int buttonParam;
    const char* label;
  };
  // Absent gives -1 and present but empty gives 0 for both numbers. In the last row the texts "1"
  // and "2" are joined to "12" before parsing, whereas Page in the test above stops at its first
  // child.
  const Case cases[] = {
      {"", -1, -1, ""},
      {"<DefaultKnob/><ButtonParam></ButtonParam>", 0, 0, ""},
      {"<DefaultKnob>7</DefaultKnob><ButtonParam> 2</ButtonParam><ParamLabel>Amt</ParamLabel>", 7, 2, "Amt"},
      {"<DefaultKnob><x>1</x>2</DefaultKnob>", 12, -1, ""},  // text content: all text below
  };
  for (const Case& c : cases) {
    TDoc d(std::string("<Param><Id>0</Id><Name>N</Name>") + c.children + "</Param>");
    TXMLParamType param(d.Root());
    EXPECT_EQ(param.DefaultKnob(), c.defaultKnob) << c.children;
    EXPECT_EQ(param.ButtonParamIndex(), c.buttonParam) << c.children;
    EXPECT_EQ(param.ParamLabel(), c.label) << c.children;
  }
  // Kept apart from the table because an empty ParamLabel raises, while an absent one gives "".
  TDoc empty("<Param><ParamLabel/></Param>");
  EXPECT_EQ(ErrorText([&] { TXMLParamType(empty.Root()).ParamLabel(); }), "\"ParamLabel\" is empty in \"Param\".");
}

// Here an empty child counts as absent: an empty Id gives -1, unlike an empty DefaultKnob of a
// Param, which gives 0.
TEST(XMLParamDef, AbsentAndEmptyChildrenGiveTheDefaults) {
  for (const char* xml : {"<ParamDef/>",
                          "<ParamDef><Id/><ParamType></ParamType><LowValue/><HighValue/><DefaultValue/>"
                          "<RangeType/><ButtonText/></ParamDef>"}) {
    TDoc d(xml);
    TXMLParamDefType def(d.Root());
    EXPECT_EQ(def.Id(), -1) << xml;
    EXPECT_EQ(def.ParamType(), -1) << xml;
    EXPECT_EQ(def.LowValue(), 0) << xml;
    EXPECT_EQ(def.HighValue(), 0) << xml;
    EXPECT_EQ(def.DefaultValue(), 0) << xml;
    EXPECT_EQ(def.RangeType(), "") << xml;
    EXPECT_EQ(def.ButtonText(), "") << xml;
  }
  // $7F is 7 * 16 + 15 = 127. The CDATA section splits ButtonText into "Off;", "O" and "n", which
  // have to be joined again.
  TDoc d("<ParamDef><Id>x</Id><HighValue>$7F</HighValue><ButtonText>Off;<![CDATA[O]]>n</ButtonText>"
         "<Comments>a<i>b</i></Comments></ParamDef>");
  TXMLParamDefType def(d.Root());
  EXPECT_EQ(def.Id(), 0);  // present text that does not parse
  EXPECT_EQ(def.HighValue(), 127);
  EXPECT_EQ(def.ButtonText(), "Off;On");
  EXPECT_EQ(def.Comments(), "ab");
}

TEST(XMLDefinitionLists, FileVersionIsTheRootsVersionAttribute) {
  TDoc with("<Defs version=\"2.1\"><ParamDef/></Defs>");
  TDoc without("<Defs><ModuleDef/></Defs>");
  EXPECT_EQ(TXMLParamDefListType(with.Root()).FileVersion(), "2.1");
  EXPECT_EQ(TXMLModuleDefListType(without.Root()).FileVersion(), "");
}

TEST(XMLDefinitionLists, ParamDefIsFoundByPositionNotByItsOwnId) {
  // The Ids run against the positions on purpose: reference 0 has to give the first entry, with
  // 10, though that entry calls itself 1. A look-up by Id would swap the two results, and
  // reference 2 lies past the last position.
  TDoc params("<P><ParamDef><Id>1</Id><HighValue>10</HighValue></ParamDef>"
              "<ParamDef><Id>0</Id><HighValue>20</HighValue></ParamDef></P>");
  TDoc module(ModuleDef(9, "<Params><Param><Id>0</Id><Name>A</Name></Param><Param><Id>1</Id><Name>B</Name></Param>"
                           "<Param><Id>2</Id><Name>C</Name></Param></Params>"));
  TXMLParamDefListType paramDefs(params.Root());
  // The list is held by value, so it outlives the temporary definition it came from.
  TXMLParamListType list = *TXMLModuleDefType(module.Root()).Params();
  EXPECT_EQ(ParamDefOf(9, *list.Get_Param(0), paramDefs).HighValue(), 10);
  EXPECT_EQ(ParamDefOf(9, *list.Get_Param(1), paramDefs).HighValue(), 20);
  EXPECT_EQ(ErrorText([&] { ParamDefOf(9, *list.Get_Param(2), paramDefs); }),
            "Module type 9: parameter \"C\" refers to parameter definition 2, which does not exist.");
}

// Type 3 occurs twice with another type in between, so the LongName shows which of the two was
// taken.
TEST(XMLDefinitionLists, FindModuleDefTakesTheFirstOfItsType) {
  TDoc d("<Defs>" + ModuleDef(3, "<LongName>first</LongName>") + ModuleDef(5, "") +
         ModuleDef(3, "<LongName>second</LongName>") + "</Defs>");
  TXMLModuleDefListType list(d.Root());
  ASSERT_TRUE(list.FindModuleDef(3));
  EXPECT_EQ(list.FindModuleDef(3)->LongName(), "first");
  EXPECT_FALSE(list.FindModuleDef(4));
}

TEST(ValidateModuleDefs, NamesTheModuleTypeOfTheFirstFault) {
  const std::string connector = "<Connector><Name>In</Name><Type>red</Type></Connector>";
  const std::string param = "<Param><Id>1</Id><Name>Lvl</Name></Param>";
  struct Case {
    std::string defs;
    std::string error;
  };
  // Parameters under Modes are checked against the same definitions as those under Params. The
  // last row has no ModuleType to name, so its message gives the position counted from 0: the
  // second definition is 1.
  const Case cases[] = {
      {ModuleDef(4, "<Inputs>" + connector + "</Inputs><Modes>" + param + "</Modes>"), "(no error)"},
      {ModuleDef(12, "", "Height"), "Module type 12: \"Height\" missing or empty in \"ModuleDef\"."},
      {ModuleDef(4, "") + ModuleDef(12, "<Outputs><Connector><Name>Out</Name></Connector></Outputs>"),
       "Module type 12: \"Type\" missing or empty in \"Connector\"."},
      {ModuleDef(12, "<Params><Param><Id>2</Id><Name>Far</Name></Param></Params>"),
       "Module type 12: parameter \"Far\" refers to parameter definition 2, which does not exist."},
      {ModuleDef(12, "<Modes><Param><Id>-1</Id><Name>Neg</Name></Param></Modes>"),
       "Module type 12: parameter \"Neg\" refers to parameter definition -1, which does not exist."},
      {ModuleDef(12, "<Params><Param><Id>0</Id><Name>L</Name><ParamLabel></ParamLabel></Param></Params>"),
       "Module type 12: \"ParamLabel\" is empty in \"Param\"."},
      {ModuleDef(4, "") + ModuleDef(0, "", "ModuleType"),
       "Module definition 1: \"ModuleType\" missing or empty in \"ModuleDef\"."},
  };
  // Two entries make 0 and 1 the valid references: the first row's Id 1 is the highest that
  // passes, while 2 and -1 lie just outside.
  TDoc params("<P><ParamDef/><ParamDef/></P>");
  TXMLParamDefListType paramDefs(params.Root());
  for (const Case& c : cases) {
    TDoc d("<Defs>" + c.defs + "</Defs>");
    TXMLModuleDefListType moduleDefs(d.Root());
    EXPECT_EQ(ErrorText([&] { ValidateModuleDefs(moduleDefs, paramDefs); }), c.error) << c.defs;
  }
}

}  // namespace
}  // namespace g2
