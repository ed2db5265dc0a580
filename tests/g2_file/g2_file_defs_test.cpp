/*
 * Tests how a TG2File loads the module and parameter definitions from two XML files, shares them
 * with another TG2File and builds modules from them. Most tests copy the fixture files to a
 * scratch folder, spoil or replace one and load from there. The rule they check is that a load
 * takes effect as a whole: when either file fails, the lists held before stay, or remain null if
 * there were none. The log folder is the exception, as it follows the path given even if the load
 * then fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "g2_file_connector.h"
#include "g2_file_parameter.h"
#include "model_fixture.h"
#include "xml_module_def.h"

namespace g2 {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding copies of the test definitions, removed at the end.
class TDefsFolder {
public:
  // The name depends only on the process id, so two objects alive at once in one process would
  // share a folder, and the first to go would delete it for both. The tests keep one at a time.
  TDefsFolder() : FPath(fs::temp_directory_path() / ("g2_defs_" + std::to_string(::getpid()))) {
    fs::create_directories(FPath);
    fs::copy_file(DefsDir() + "ModuleDef.xml", FPath / "ModuleDef.xml");
    fs::copy_file(DefsDir() + "ParamDef.xml", FPath / "ParamDef.xml");
  }
  ~TDefsFolder() { fs::remove_all(FPath); }
  // The separator at the end is needed because LoadModuleDefs appends the file name directly to
  // the path.
  std::string Path() const { return FPath.string() + "/"; }
  // The stream is a temporary, so the text is flushed and the file closed when the statement ends,
  // before a load reads it.
  void Write(const char* name, const std::string& text) const { std::ofstream(FPath / name) << text; }
  void Remove(const char* name) const { fs::remove(FPath / name); }

private:
  fs::path FPath;
};

TEST(LoadModuleDefs, LoadsBothListsAndSetsTheLogFolder) {
  TG2File g2;
  EXPECT_EQ(g2.ModuleDefList(), nullptr);
  EXPECT_EQ(g2.ParamDefList(), nullptr);
  g2.LoadModuleDefs(DefsDir());
  ASSERT_NE(g2.ModuleDefList(), nullptr);
  ASSERT_NE(g2.ParamDefList(), nullptr);
  EXPECT_EQ(g2.ModuleDefList()->Count(), 5);
  EXPECT_EQ(g2.ParamDefList()->Count(), 8);
  EXPECT_EQ(g2.ModuleDefList()->FileVersion(), "1.4-fixture");
  EXPECT_EQ(g2.LogFilePath(), DefsDir());
}

TEST(LoadModuleDefs, MissingFilesAreReportedBeforeAnythingIsParsed) {
  TDefsFolder folder;
  // The broken parameter file stays in place for the first two loads. Both must still report the
  // missing module file, which shows that the check for existence comes before parsing.
  folder.Write("ParamDef.xml", "<not well-formed");
  TG2File g2;
  // Without the trailing separator the folder name becomes part of the file name.
  const std::string bare = folder.Path().substr(0, folder.Path().size() - 1);
  EXPECT_EQ(ErrorText([&] { g2.LoadModuleDefs(bare); }),
            "Module definitions xml file not found : " + bare + "ModuleDef.xml");
  folder.Remove("ModuleDef.xml");
  EXPECT_EQ(ErrorText([&] { g2.LoadModuleDefs(folder.Path()); }),
            "Module definitions xml file not found : " + folder.Path() + "ModuleDef.xml");
  folder.Write("ModuleDef.xml", "<Defs/>");
  folder.Remove("ParamDef.xml");
  EXPECT_EQ(ErrorText([&] { g2.LoadModuleDefs(folder.Path()); }),
            "Parameter definitions xml file not found : " + folder.Path() + "ParamDef.xml");
  // The last load failed, yet the log folder points to it.
  EXPECT_EQ(g2.LogFilePath(), folder.Path());
}

TEST(LoadModuleDefs, AFailedLoadKeepsTheDefinitionsLoadedBefore) {
  struct Case {
    const char* file;
    std::string text;  // empty: the file is removed
    std::string errorStart;
  };
  // The cases fail at different stages: a missing file, XML that cannot be parsed in either file,
  // and well-formed XML without a needed element. Where ParamDef.xml is the bad one, the module
  // file is good, and still its list must not be taken over.
  const Case cases[] = {
      {"ParamDef.xml", "", "Parameter definitions xml file not found : "},
      {"ModuleDef.xml", "<Defs><ModuleDef>", "Error parsing "},
      {"ParamDef.xml", "<P><ParamDef>", "Error parsing "},
      {"ModuleDef.xml",
       "<Defs><ModuleDef><ModuleType>66</ModuleType><IsLed>0</IsLed><Uprate>0</Uprate><Page>P</Page>"
       "<PageIndex>0</PageIndex><ShortName>S</ShortName></ModuleDef></Defs>",
       "Module type 66: \"Height\" missing or empty in \"ModuleDef\"."},
  };
  for (const Case& c : cases) {
    TG2File g2;
    g2.LoadModuleDefs(DefsDir());
    const TXMLModuleDefListType* before = g2.ModuleDefList();
    TDefsFolder folder;
    if (c.text.empty())
      folder.Remove(c.file);
    else
      folder.Write(c.file, c.text);
    EXPECT_EQ(ErrorText([&] { g2.LoadModuleDefs(folder.Path()); }).rfind(c.errorStart, 0), 0u) << c.text;
    // Comparing pointers shows that the very same list object is kept, not an equal one loaded
    // anew.
    EXPECT_EQ(g2.ModuleDefList(), before);
    ASSERT_TRUE(g2.ModuleDefList()->FindModuleDef(4));
    EXPECT_EQ(g2.ModuleDefList()->FindModuleDef(4)->ShortName(), "Tone");
  }
}

// Values that module creation or the chunk writer could not use are refused when the
// definitions are loaded, naming the module type and the element.
TEST(LoadModuleDefs, RefusesValuesThatModulesOrTheWriterCannotUse) {
  const auto fileText = [](const char* name) {
    std::ifstream in(DefsDir() + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string modules = fileText("ModuleDef.xml");
  const std::string params = fileText("ParamDef.xml");
  // The first occurrence of from, in the file named, becomes to.
  struct Case {
    const char* file;
    std::string from, to;
    std::string error;
  };
  // The limits follow the field widths of a module record: 1 bit for IsLed and Uprate, 8 bits for
  // the type, 6 bits for a mode value, hence 63. With type 300 the message names the definition by
  // its position, since the type itself cannot be used.
  const Case cases[] = {
      {"ModuleDef.xml", "<Type>blue</Type>", "<Type>r</Type>", "Module type 4: connector \"Pitch\": Unknown connector type r"},
      {"ModuleDef.xml", "<IsLed>1</IsLed>", "<IsLed>2</IsLed>", "Module type 7: \"IsLed\" is 2, outside 0-1."},
      {"ModuleDef.xml", "<Uprate>0</Uprate>", "<Uprate>-1</Uprate>", "Module type 4: \"Uprate\" is -1, outside 0-1."},
      {"ModuleDef.xml", "<ModuleType>4</ModuleType>", "<ModuleType>300</ModuleType>",
       "Module definition 0: \"ModuleType\" is 300, outside 0-255."},
      {"ModuleDef.xml", "<DefaultValue>64</DefaultValue>", "<DefaultValue>128</DefaultValue>",
       "Module type 4: \"DefaultValue\" of parameter \"Pitch\" is 128, outside 0-127."},
      {"ParamDef.xml", "<DefaultValue>2</DefaultValue>", "<DefaultValue>64</DefaultValue>",
       "Module type 4: \"DefaultValue\" of the definition of mode \"Shape\" is 64, outside 0-63."},
      {"ParamDef.xml", "<HighValue>127</HighValue>", "<HighValue>256</HighValue>",
       "Module type 4: \"HighValue\" of the definition of parameter \"Level\" is 256, outside 0-255."},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.file) == "ModuleDef.xml" ? modules : params;
    const size_t at = text.find(c.from);
    // Stops the test when the fixture no longer holds the text to change; replace would throw on
    // npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    TDefsFolder folder;
    folder.Write(c.file, text);
    TG2File g2;
    EXPECT_EQ(ErrorText([&] { g2.LoadModuleDefs(folder.Path()); }), c.error);
    EXPECT_EQ(g2.ModuleDefList(), nullptr);
  }
}

TEST(LoadModuleDefs, ASecondLoadReplacesTheDefinitions) {
  TDefsFolder folder;
  folder.Write("ModuleDef.xml", "<Defs version=\"2\"/>");
  TG2File g2;
  g2.LoadModuleDefs(DefsDir());
  g2.LoadModuleDefs(folder.Path());
  EXPECT_EQ(g2.ModuleDefList()->FileVersion(), "2");
  EXPECT_EQ(g2.ModuleDefList()->Count(), 0);
  // The folder still has its copy of the fixture's ParamDef.xml, so only the module list becomes
  // empty. The loop after this shows that no template from the first load is left behind.
  EXPECT_EQ(g2.ParamDefList()->Count(), 8);
  for (int type = 0; type < 256; ++type) ASSERT_EQ(g2.ModuleTemplate(type), nullptr) << type;
}

TEST(ShareModuleDefs, TheSharedDefinitionsOutliveTheirLoaderAndALaterLoadReplacesThemInOneComponentOnly) {
  TDefsFolder folder;
  folder.Write("ModuleDef.xml", "<Defs version=\"2\"/>");
  TG2File taker;
  // Set beforehand to show that sharing hands over the definitions but not the log folder.
  taker.SetLogFilePath("logs/");
  {
    TG2File none;
    // Sharing from a component without definitions is allowed and gives null lists.
    taker.ShareModuleDefs(none);
    EXPECT_EQ(taker.ModuleDefList(), nullptr);
    TG2File loader;
    loader.LoadModuleDefs(DefsDir());
    taker.ShareModuleDefs(loader);
    EXPECT_EQ(taker.ModuleDefList(), loader.ModuleDefList());
    EXPECT_EQ(taker.ParamDefList(), loader.ParamDefList());
    // The loader gets new lists while the taker keeps the old ones. The loader is then destroyed
    // at the end of the block, so what follows works only if the taker holds a share in their
    // ownership.
    loader.LoadModuleDefs(folder.Path());
    EXPECT_NE(taker.ModuleDefList(), loader.ModuleDefList());
  }
  EXPECT_EQ(taker.LogFilePath(), "logs/");
  ASSERT_NE(taker.ModuleDefList(), nullptr);
  EXPECT_EQ(taker.ModuleDefList()->FileVersion(), "1.4-fixture");
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&taker);
  const TXMLModuleDefType def = *taker.ModuleDefList()->Get_ModuleDef(0);
  const std::unique_ptr<TG2FileModule> module = patch->CreateModule(ltVA, 1, static_cast<uint8_t>(def.ModuleType()));
  EXPECT_EQ(module->ModuleName(), def.ShortName());
}

// What a module took from its definition, as text.
std::string Description(const TG2FileModule& m) {
  std::string text = m.ModuleName() + "|" + m.ModuleFileName() + "|" + m.Page() + "|" +
                     std::to_string(m.PageIndex()) + "|" + std::to_string(m.HeightUnits()) + "|" +
                     std::to_string(m.Uprate()) + std::to_string(m.IsLed()) + "|";
  for (int i = 0; i < m.InConnectorCount() + m.OutConnectorCount(); ++i) {
    // One loop runs through the inputs and then the outputs: with 3 inputs and 1 output, i = 3
    // gives output 0. Parameters and modes are joined the same way below.
    const TG2FileConnector& c = i < m.InConnectorCount() ? *m.InConnector(i) : *m.OutConnector(i - m.InConnectorCount());
    text += c.Name() + ":" + std::to_string(c.ConnectorType()) + ":" + std::to_string(c.GetDefRate()) + ",";
  }
  for (int i = 0; i < m.ParameterCount() + m.ModeCount(); ++i) {
    const TG2FileParameter& p = i < m.ParameterCount() ? *m.Param(i) : *m.Mode(i - m.ParameterCount());
    text += p.ParamName() + ":" + std::to_string(p.LowValue()) + "-" + std::to_string(p.HighValue()) + ":" +
            std::to_string(p.DefaultValue()) + ":" + std::to_string(p.DefaultKnob()) + ":" +
            std::to_string(p.ButtonTextCount()) + ":" + std::to_string(p.CanChangeLabel()) + ",";
  }
  for (int i = 0; i < m.ModeCount(); ++i) text += std::to_string(m.GetModeInfo(i)) + ",";
  return text;
}

TEST(LoadModuleDefs, ModulesMadeFromTheDefinitionsReadOutOnceEqualModulesMadeFromTheDocuments) {
  TG2File g2;
  g2.LoadModuleDefs(DefsDir());
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&g2);
  const TXMLModuleDefListType& defs = *g2.ModuleDefList();
  ASSERT_GT(defs.Count(), 0);
  for (int i = 0; i < defs.Count(); ++i) {
    const TXMLModuleDefType def = *defs.Get_ModuleDef(i);
    SCOPED_TRACE(def.ModuleType());
    TG2FileModule fromDocument(nullptr);
    // Builds the module straight from the XML definition, while CreateModule starts from the
    // template prepared at loading. The two texts must agree for each definition, or the template
    // has lost or changed a value.
    fromDocument.InitModule(ltVA, def, *g2.ParamDefList());
    const std::unique_ptr<TG2FileModule> fromTemplate =
        patch->CreateModule(ltVA, 1, static_cast<uint8_t>(def.ModuleType()));
    EXPECT_EQ(Description(*fromTemplate), Description(fromDocument));
  }
}

TEST(TextFunction, ComponentLevelTexts) {
  TG2File g2;
  struct Case {
    int no;
    uint8_t param1;
    const char* text;
  };
  // Function 0 has names for the values 0 and 1 and shows other values as numbers. A function
  // number without texts, negative ones included, gives an empty string.
  const Case cases[] = {{0, 0, "Legato"}, {0, 1, "Mono"}, {0, 7, "7"}, {0, 255, "255"}, {3, 1, ""}, {-1, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(g2.TextFunction(c.no, c.param1, 9, 9), c.text) << c.no << "/" << +c.param1;
}

}  // namespace
}  // namespace g2
