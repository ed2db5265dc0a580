// The built-in module facts as the fallback definitions of the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <pugixml.hpp>

#include "container_files.h"
#include "facts_patch.h"
#include "facts_template.h"
#include "g2_file_connector.h"
#include "module_parameters.h"
#include "patch_test_util.h"
#include "xml_module_def.h"

namespace g2 {
namespace {

using container_test::TTempFolder;

// One module type as the data file states it, read here apart from the build's table.
struct TFactLine {
  int Type = 0;
  std::string Name;
  int Height = 0, Uprate = 0, IsLed = 0;
  std::vector<std::string> Inputs, Outputs;
  // Params holds low, high and default in that order, the order in which ExpectAsTheFileSays
  // rebuilds them from a parameter. Of Modes only the number of entries is compared.
  std::vector<std::array<int, 3>> Params, Modes;
};

// Works line by line: a "module" line opens a record, and the lines after it are added to that
// record through current. The data must therefore start with a "module" line, as current is null
// until one is read. A file that can't be opened gives an empty map, which the callers notice when
// they compare the count with the patch's modules.
std::map<int, TFactLine> ReadFactsFile() {
  std::map<int, TFactLine> facts;
  std::ifstream in(G2_MODULE_FACTS_FILE);
  TFactLine* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string what;
    // Blank lines and lines holding only a remark have no first word and end here, so they don't
    // close the current record.
    if (!(fields >> what)) continue;
    if (what == "module") {
      TFactLine fact;
      fields >> fact.Type >> fact.Name >> fact.Height >> fact.Uprate >> fact.IsLed;
      // A "-" marks a type without a name. Type 51 then becomes "Type 51", the text the
      // hand-checked rows below expect from the model.
      if (fact.Name == "-") fact.Name = "Type " + std::to_string(fact.Type);
      // Elements of a std::map don't move when others are inserted, so the pointer stays good
      // while the record is filled. A second "module" line of the same type would replace the
      // record together with its lists.
      current = &(facts[fact.Type] = fact);
    } else if (what == "in" || what == "out") {
      int index = 0;
      std::string kind;
      // The index is read only to get past it to the kind. A connector's position in the list
      // comes from the order of the lines.
      fields >> index >> kind;
      (what == "in" ? current->Inputs : current->Outputs).push_back(kind);
    } else {
      // What isn't a module, connector or "param" line is stored as a mode. The braces zero the
      // array, so a line with fewer than three numbers leaves zeros in the rest.
      std::array<int, 3> values{};
      fields >> values[0] >> values[1] >> values[2];
      (what == "param" ? current->Params : current->Modes).push_back(values);
    }
  }
  return facts;
}

// The connector type text of a connector's type and bandwidth.
std::string KindText(const TG2FileConnector& c) {
  // Bandwidth changes the text only for logic and audio; a control connector is "blue" with
  // either. A type outside the three falls through to "?", which then shows up as a mismatch in
  // the comparison.
  switch (c.ConnectorType()) {
    case ctLogic: return c.BandWidth() == btDynamic ? "yellow_orange" : "yellow";
    case ctControl: return "blue";
    case ctAudio: return c.BandWidth() == btDynamic ? "blue_red" : "red";
  }
  return "?";
}

// The patch of every type the facts describe, written by a component with the facts
// and read back by reader, which writes the same bytes again.
std::unique_ptr<TG2FilePatch> ReadEveryType(TG2File& reader) {
  // The writer is needed only until the bytes exist, but reader belongs to the caller. The tests
  // declare it before the patch they receive, so it is destroyed after that patch. SetG2 comes
  // before ReadPatch so that the modules are created with reader's definitions.
  TG2File writer;
  const Bytes bytes = WritePatch(*MakeEveryFactsTypePatch(writer));
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&reader);
  ReadPatch(*patch, bytes);
  // An EXPECT, because the fatal ASSERT macros can be used only in functions that return void.
  EXPECT_EQ(WritePatch(*patch), bytes);
  return patch;
}

// Compares one module with its record. A failed ASSERT leaves just this helper, so a caller's loop
// goes on with the next module. The connector and parameter counts are asserted before the loops
// that index both sides, so no loop runs past the shorter list.
void ExpectAsTheFileSays(const TG2FileModule& m, const TFactLine& fact) {
  SCOPED_TRACE("module type " + std::to_string(fact.Type));
  EXPECT_TRUE(m.DescribedByFacts());
  EXPECT_EQ(m.ModuleFileName(), fact.Name);
  EXPECT_EQ(m.HeightUnits(), fact.Height);
  ASSERT_EQ(m.InConnectorCount(), static_cast<int>(fact.Inputs.size()));
  ASSERT_EQ(m.OutConnectorCount(), static_cast<int>(fact.Outputs.size()));
  for (int i = 0; i < m.InConnectorCount(); ++i) EXPECT_EQ(KindText(*m.InConnector(i)), fact.Inputs[static_cast<size_t>(i)]);
  for (int i = 0; i < m.OutConnectorCount(); ++i) EXPECT_EQ(KindText(*m.OutConnector(i)), fact.Outputs[static_cast<size_t>(i)]);
  ASSERT_EQ(m.ParameterCount(), static_cast<int>(fact.Params.size()));
  for (int i = 0; i < m.ParameterCount(); ++i) {
    const TG2FileParameter& p = *m.Param(i);
    EXPECT_EQ((std::array<int, 3>{p.LowValue(), p.HighValue(), p.DefaultValue()}), fact.Params[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(m.ModeCount(), static_cast<int>(fact.Modes.size()));
  // Exactly one of the two must hold: the last mode exists, or the facts list none. With one mode
  // GetMode(0) must be non-null; with none this asks for GetMode(-1), which must give null.
  ASSERT_NE(m.GetMode(m.ModeCount() - 1) != nullptr, fact.Modes.empty());
}

TEST(ModuleFacts, APatchOfEveryTypeTakesNamesHeightsConnectorsAndParametersFromTheFacts) {
  TG2File reader;
  const std::unique_ptr<TG2FilePatch> patch = ReadEveryType(reader);
  const std::map<int, TFactLine> facts = ReadFactsFile();
  const TModuleList& modules = patch->GetPatchPart(ltVA)->ModuleList();
  ASSERT_EQ(modules.Count(), static_cast<int>(facts.size()));
  // Looks the record up by type, so the order of the modules in the patch doesn't matter. at()
  // throws for a type the data file lacks and so fails the test.
  for (int i = 0; i < modules.Count(); ++i) ExpectAsTheFileSays(*modules.Items(i), facts.at(modules.Items(i)->TypeID()));

  // Some rows checked by hand against the statistics: the name used in the most files
  // where one author's labels dominate (15), a restored trailing digit (17), the height
  // of layouts without overlaps where a malformed one says less (68), no name where the
  // stem is withheld (51) or the labels are free text (126).
  struct TRow {
    int type;
    const char* name;
    int height, inputs, outputs, params, modes;
  };
  for (const TRow& row : std::vector<TRow>{{1, "Keyboard", 2, 0, 6, 0, 0},
                                           {7, "OscB", 5, 5, 1, 11, 0},
                                           {15, "Sw8-1", 4, 8, 2, 1, 0},
                                           {17, "ValSw1-2", 2, 2, 2, 1, 0},
                                           {51, "Type 51", 5, 5, 1, 10, 0},
                                           {68, "ClkGen", 4, 1, 4, 5, 0},
                                           {69, "ClkDiv", 2, 2, 1, 1, 1},
                                           {121, "SeqNote", 9, 8, 3, 37, 0},
                                           {126, "Type 126", 1, 0, 0, 0, 0},
                                           {180, "Operator", 12, 7, 1, 25, 0}}) {
    const TG2FileModule* m = nullptr;
    // Stops at the first module of the type. The pointer stays null if there is none, which the
    // ASSERT below catches before it is used.
    for (int i = 0; i < modules.Count() && !m; ++i)
      if (modules.Items(i)->TypeID() == row.type) m = modules.Items(i);
    ASSERT_NE(m, nullptr) << row.type;
    // This checks ModuleName, while ExpectAsTheFileSays checks ModuleFileName. The expected values
    // are written out here, so they don't depend on ReadFactsFile having parsed the data
    // correctly.
    EXPECT_EQ(std::make_tuple(m->ModuleName(), m->HeightUnits(), m->InConnectorCount(), m->OutConnectorCount(),
                              m->ParameterCount(), m->ModeCount()),
              std::make_tuple(std::string(row.name), row.height, row.inputs, row.outputs, row.params, row.modes))
        << row.type;
  }
}

// The edited name and height (MyOsc and 6, against OscB and 5 in the facts) show which source a
// module used. Type 7 must follow the loaded files, and every other type in the patch must still
// match the data file.
TEST(ModuleFacts, ALoadedDefinitionOverridesItsTypeAndLeavesTheOthersOnFacts) {
  // The facts' own files, cut to the definition of type 7 and edited by hand.
  TModuleFactsDefinitions files = ModuleFactsDefinitions();
  pugi::xml_document modules;
  ASSERT_TRUE(modules.load_string(files.ModuleDefs.c_str()));
  pugi::xml_node root = modules.document_element();
  // next is fetched before the removal, because remove_child destroys the node and its link to the
  // following sibling.
  for (pugi::xml_node def = root.child("ModuleDef"), next; def; def = next) {
    next = def.next_sibling("ModuleDef");
    if (def.child("ModuleType").text().as_int() != 7) root.remove_child(def);
  }
  root.child("ModuleDef").child("ShortName").text().set("MyOsc");
  root.child("ModuleDef").child("Height").text().set(6);
  TTempFolder folder("g2_facts_override_");
  std::ostringstream text;
  modules.save(text);
  const std::string edited = text.str();
  folder.Put("ModuleDef.xml", Bytes(edited.begin(), edited.end()));
  folder.Put("ParamDef.xml", Bytes(files.ParamDefs.begin(), files.ParamDefs.end()));

  TG2File reader;
  // The path is passed with a closing slash, the form DefsDir also returns.
  reader.LoadModuleDefs(folder.Folder().string() + "/");
  const std::unique_ptr<TG2FilePatch> patch = ReadEveryType(reader);
  const std::map<int, TFactLine> facts = ReadFactsFile();
  const TModuleList& list = patch->GetPatchPart(ltVA)->ModuleList();
  ASSERT_EQ(list.Count(), static_cast<int>(facts.size()));
  for (int i = 0; i < list.Count(); ++i) {
    const TG2FileModule& m = *list.Items(i);
    if (m.TypeID() != 7) {
      ExpectAsTheFileSays(m, facts.at(m.TypeID()));
      continue;
    }
    EXPECT_FALSE(m.DescribedByFacts());
    // The 11 parameters are the same number as in the facts, since only the name and the height
    // were edited.
    EXPECT_EQ(std::make_tuple(m.ModuleFileName(), m.HeightUnits(), m.ParameterCount()),
              std::make_tuple(std::string("MyOsc"), 6, 11));
  }
}

// Round trip: the facts are written as definition files, loaded again and compared template by
// template with the built-in ones. Only FromFacts may differ, as it tells where a template came
// from.
TEST(ModuleFacts, DefinitionFilesWrittenFromTheFactsLoadAndGiveTheSameModules) {
  TTempFolder folder("g2_facts_files_");
  WriteModuleFactsDefinitions(folder.Path("defs"));
  TG2File loaded;
  loaded.LoadModuleDefs(folder.Path("defs") + "/");
  // With the facts off, a definition lost in writing or loading can't be hidden by the built-in
  // one.
  loaded.SetUseModuleFacts(false);
  const std::vector<int> types = ModuleFactTypes();
  ASSERT_EQ(loaded.ModuleDefList()->Count(), static_cast<int>(types.size()));
  for (const int type : types) {
    SCOPED_TRACE("module type " + std::to_string(type));
    const TModuleTemplate* file = loaded.FindModuleTemplate(type);
    const TModuleTemplate* facts = ModuleFactsTemplate(type);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(facts, nullptr);
    EXPECT_FALSE(file->FromFacts);
    EXPECT_TRUE(facts->FromFacts);
    EXPECT_EQ(std::make_tuple(file->TypeID, file->Uprate, file->IsLed, file->HeightUnits, file->ShortName, file->Page,
                              file->PageIndex),
              std::make_tuple(facts->TypeID, facts->Uprate, facts->IsLed, facts->HeightUnits, facts->ShortName,
                              facts->Page, facts->PageIndex));
    // The loop variable is a pointer to member, so one body checks the inputs and then the
    // outputs. The lists are held through pointers, which must be non-null before their sizes are
    // compared.
    for (const auto list : {&TModuleTemplate::Inputs, &TModuleTemplate::Outputs}) {
      ASSERT_TRUE((file->*list) && (facts->*list));
      ASSERT_EQ((file->*list)->size(), (facts->*list)->size());
      for (size_t i = 0; i < (file->*list)->size(); ++i) {
        const TModuleTemplate::TConnector &a = (*(file->*list))[i], &b = (*(facts->*list))[i];
        EXPECT_EQ(std::make_tuple(a.Name, a.Type, a.BandWidth), std::make_tuple(b.Name, b.Type, b.BandWidth));
      }
    }
    // Parameters and modes share the element type TParam, so the same comparison serves both.
    for (const auto list : {&TModuleTemplate::Params, &TModuleTemplate::Modes}) {
      ASSERT_TRUE((file->*list) && (facts->*list));
      ASSERT_EQ((file->*list)->size(), (facts->*list)->size());
      for (size_t i = 0; i < (file->*list)->size(); ++i) {
        const TModuleTemplate::TParam &a = (*(file->*list))[i], &b = (*(facts->*list))[i];
        EXPECT_EQ(std::make_tuple(a.Name, a.DefaultLabel, a.ButtonText, a.LowValue, a.HighValue, a.DefaultValue,
                                  a.DefaultKnob, a.ButtonParamIndex),
                  std::make_tuple(b.Name, b.DefaultLabel, b.ButtonText, b.LowValue, b.HighValue, b.DefaultValue,
                                  b.DefaultKnob, b.ButtonParamIndex));
      }
    }
  }
}

// A module record of the type with these mode values and a parameter set of
// aParamCount values, in a patch written by a component without facts.
Bytes PatchOfOneModule(uint8_t aType, int aParamCount, std::vector<uint8_t> aModes) {
  // The component has no facts, so nothing but the record and the value chunk decides how many
  // modes and parameters the module has. That makes it possible to write counts that contradict
  // the facts.
  TG2File bare;
  bare.SetUseModuleFacts(false);
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&bare);
  TModuleRecord record;
  for (const uint8_t mode : aModes) record.Modes.push_back(mode);
  TG2FileModule* module = patch->AddModuleToPatch(ltFX, patch->CreateModule(ltFX, 1, aType));
  module->SetRecordFields(record);
  std::vector<uint8_t> values(static_cast<size_t>(aParamCount));
  // Value i is 100 + i, so a shifted or dropped parameter is noticed: 8 parameters carry 100 to
  // 107.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(100 + i);
  // Without parameters there is neither a value set nor a last parameter; 0 - 1 cast to uint8_t
  // would address parameter 255.
  if (aParamCount > 0) {
    EXPECT_TRUE(ReadOneChunk(*patch, ModuleValuesChunk(ltFX, 1, values)));
    // The knob goes to the highest index. For type 4 with 5 parameters that is index 4, which the
    // facts, knowing 3, don't cover.
    patch->AssignKnobInPatch(5, ltFX, 1, static_cast<uint8_t>(aParamCount - 1));
  }
  return WritePatch(*patch);
}

TEST(ModuleFacts, AFileWithOtherCountsThanTheFactsKeepsItsOwn) {
  struct TCase {
    uint8_t type;
    int params;  // in the file
    std::vector<uint8_t> modes;
    // Counts in the facts. Entries of the file from these indexes on have no fact behind them and
    // must get a general range instead.
    int factsParams, factsModes;
  };
  // Eq2Band has 6 parameters in the facts (4 in files of version 19), Mix4-1S 9 (8), a
  // 2-Out 3; ClkDiv 1 mode, Invert none.
  for (const TCase& c : std::vector<TCase>{{32, 4, {}, 6, 0},
                                           {140, 8, {}, 9, 0},
                                           {4, 5, {7, 9}, 3, 0},
                                           {69, 1, {}, 1, 1},
                                           {5, 0, {3}, 0, 0}}) {
    SCOPED_TRACE("module type " + std::to_string(c.type));
    const Bytes bytes = PatchOfOneModule(c.type, c.params, c.modes);
    TG2File reader;
    auto patch = Construct<TG2FilePatch>();
    patch->SetG2(&reader);
    ReadPatch(*patch, bytes);
    const TG2FileModule& m = *patch->GetPatchPart(ltFX)->ModuleList().Items(0);
    ASSERT_TRUE(m.DescribedByFacts());
    ASSERT_EQ(m.ParameterCount(), c.params);
    ASSERT_EQ(m.ModeCount(), static_cast<int>(c.modes.size()));
    for (int i = 0; i < c.params; ++i) {
      const TG2FileParameter& p = *m.Param(i);
      EXPECT_EQ(p.ParamIndex(), i);
      EXPECT_EQ(p.ParamName(), "Param " + std::to_string(i + 1));
      EXPECT_EQ(patch->GetParameterValue(ltFX, 1, static_cast<uint8_t>(i), 0), 100 + i);
      // For type 4 this is true at indexes 3 and 4: the file has 5 parameters, the facts 3. Those
      // two must span 0 to 127.
      if (i >= c.factsParams) {
        EXPECT_EQ(std::make_pair(int{p.LowValue()}, int{p.HighValue()}), std::make_pair(0, 127));
      }
    }
    for (int i = 0; i < m.ModeCount(); ++i) {
      ASSERT_NE(m.GetMode(i), nullptr);
      EXPECT_EQ(m.GetModeInfo(i), c.modes[static_cast<size_t>(i)]);
      // Type 4 has no modes in the facts, so both of its modes, 7 and 9, must get the upper limit
      // 63.
      if (i >= c.factsModes) {
        EXPECT_EQ(m.GetMode(i)->HighValue(), 63);
      }
    }
    // One past the last mode gives null. For type 69 in this file that is already GetMode(0),
    // although the facts list a mode.
    EXPECT_EQ(m.GetMode(m.ModeCount()), nullptr);
    if (c.params > 0) {
      EXPECT_EQ(m.Param(c.params - 1)->Knob(), patch->GetKnob(5)) << "the knob on its last parameter";
    }
    EXPECT_EQ(WritePatch(*patch), bytes);  // nothing of the file changed
  }
}

TEST(ModuleFacts, WithoutFactsOrForATypeTheyDoNotKnowModulesStayBare) {
  // Type 2 is in no file of the collection.
  ASSERT_EQ(ModuleFactsTemplate(2), nullptr);
  // Together with the check above this fixes the starting point: 7 is known and 2 isn't, so each
  // bare module below has one clear cause.
  ASSERT_NE(ModuleFactsTemplate(7), nullptr);
  TG2File facts, none;
  none.SetUseModuleFacts(false);
  struct TCase {
    TG2File* g2;
    uint8_t type;
    bool described;
  };
  // One case with facts, then three ways to get a bare module: an unknown type, facts switched
  // off, and a patch with no component at all.
  for (const TCase& c : std::vector<TCase>{{&facts, 7, true}, {&facts, 2, false}, {&none, 7, false}, {nullptr, 7, false}}) {
    auto patch = Construct<TG2FilePatch>();
    patch->SetG2(c.g2);
    const std::unique_ptr<TG2FileModule> m = patch->CreateModule(ltVA, 1, c.type);
    EXPECT_EQ(m->DescribedByFacts(), c.described);
    EXPECT_EQ(m->InConnectorCount() > 0 && m->ParameterCount() > 0, c.described);
    EXPECT_EQ(m->HeightUnits() > 0, c.described);
  }
}

TEST(ModuleFacts, EveryThreadGetsTheOneTemplateOfEachType) {
  const std::vector<int> types = ModuleFactTypes();
  // Sized before the threads start and not resized afterwards. Each thread appends only to its own
  // inner vector, so no lock is needed here.
  std::vector<std::vector<const TModuleTemplate*>> seen(4);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while earlier threads run. The rest is
  // captured by reference and outlives the threads, which are joined below.
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that first uses meet.
      for (size_t k = 0; k < types.size(); ++k) {
        // Even threads go forwards and odd ones backwards: with 10 types, thread 1 would start at
        // index 9 and end at 0.
        const size_t i = t % 2 == 0 ? k : types.size() - 1 - k;
        seen[t].push_back(ModuleFactsTemplate(types[i]));
      }
      // Turns the backward lists round again, so that seen[t][i] belongs to types[i] in all four.
      if (t % 2 == 1) std::reverse(seen[t].begin(), seen[t].end());
    });
  // The results may be read only after all threads have ended.
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < types.size(); ++i) {
    ASSERT_NE(seen[0][i], nullptr);
    EXPECT_EQ(seen[0][i]->TypeID, types[i]);
    // Compares addresses, not contents: all threads must have received the same object.
    for (size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
  }
}

}  // namespace
}  // namespace g2
