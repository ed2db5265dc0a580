#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "model_fixture.h"
#include "xml_module_def.h"

namespace g2 {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding copies of the test definitions, removed at the end.
class TDefsFolder {
public:
  TDefsFolder() : FPath(fs::temp_directory_path() / ("g2_defs_" + std::to_string(::getpid()))) {
    fs::create_directories(FPath);
    fs::copy_file(DefsDir() + "ModuleDef.xml", FPath / "ModuleDef.xml");
    fs::copy_file(DefsDir() + "ParamDef.xml", FPath / "ParamDef.xml");
  }
  ~TDefsFolder() { fs::remove_all(FPath); }
  std::string Path() const { return FPath.string() + "/"; }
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
  EXPECT_EQ(g2.LogFilePath(), folder.Path());
}

TEST(LoadModuleDefs, AFailedLoadKeepsTheDefinitionsLoadedBefore) {
  struct Case {
    const char* file;
    std::string text;  // empty: the file is removed
    std::string errorStart;
  };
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
    EXPECT_EQ(g2.ModuleDefList(), before);
    ASSERT_TRUE(g2.ModuleDefList()->FindModuleDef(4));
    EXPECT_EQ(g2.ModuleDefList()->FindModuleDef(4)->ShortName(), "Tone");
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
  EXPECT_EQ(g2.ParamDefList()->Count(), 8);
}

TEST(TextFunction, ComponentLevelTexts) {
  TG2File g2;
  struct Case {
    int no;
    uint8_t param1;
    const char* text;
  };
  const Case cases[] = {{0, 0, "Legato"}, {0, 1, "Mono"}, {0, 7, "7"}, {0, 255, "255"}, {3, 1, ""}, {-1, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(g2.TextFunction(c.no, c.param1, 9, 9), c.text) << c.no << "/" << +c.param1;
}

}  // namespace
}  // namespace g2
