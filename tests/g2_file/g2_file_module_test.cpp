/*
 * Checks how the modules, connectors, cables and parameter sets of a patch are read from
 * bit-packed chunks, created from definitions, linked, selected, copied and freed. Chunks are put
 * together bit by bit by ModuleListChunk and CableListChunk, read into the lists of a patch part
 * and, in the round-trip tests, written again and compared byte for byte. Tests on the TModelTest
 * fixture share its patch and g2 with loaded definitions, from which the expected names, ranges
 * and counts of types 4, 7, 12 and 20 come; the plain TEST cases bring their own objects. Whoever
 * creates a module or cable owns it until it is handed to a list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cable_list.h"
#include "g2_file_cable.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "model_fixture.h"
#include "module_list.h"
#include "module_parameters.h"
#include "xml_module_def.h"

namespace g2 {
namespace {

// One record of a module list chunk.
struct TRecord {
  // Tests fill this by position, so the order of the fields matters: {4, 1, 3, 5, 7, 0, 0, 0x2A,
  // {3}} is type 4, index 1, column 3, row 5, colour 7, both flags 0, unknown1 42 and one mode of
  // value 3.
  uint8_t type, index, col, row, color, uprate, isLed, unknown1;
  std::vector<uint8_t> modes;
};

// Spells the layout out without the list's own writer, so that a wrong field order or width in the
// reader shows. The 2-bit location picks the part: 1 is ltVA and 0 is ltFX. A record takes 50 bits
// and 6 more for each mode.
Bytes ModuleListChunk(uint8_t location, const std::vector<TRecord>& records) {
  return ChunkBytes([&](TPatchChunk& c) {
    c.WriteBits(location, 2);
    c.WriteBits(static_cast<uint32_t>(records.size()), 8);
    for (const TRecord& r : records) {
      // The pairs stand in the order of the chunk, column before row. The mode count has 4 bits,
      // so a record holds at most 15 modes.
      for (auto [value, bits] : {std::pair<uint32_t, uint8_t>{r.type, 8}, {r.index, 8}, {r.col, 7}, {r.row, 7},
                                 {r.color, 8}, {r.uprate, 1}, {r.isLed, 1}, {r.unknown1, 6},
                                 {static_cast<uint32_t>(r.modes.size()), 4}})
        c.WriteBits(value, bits);
      for (uint8_t m : r.modes) c.WriteBits(m, 6);
    }
  });
}

// Each record has one mode and takes 56 bits; with the 10 bits in front the chunk has 122 bits and
// ends inside a byte. Between them the records show both flags as 0 and as 1.
const std::vector<TRecord> kToneAndGate = {{4, 1, 3, 5, 7, 0, 0, 0x2A, {3}}, {7, 2, 10, 0, 24, 1, 1, 0, {1}}};

TEST_F(TModelTest, ModuleListChunkBuildsModulesFromTheirDefinitionsAndWritesTheSameBits) {
  const Bytes chunk = ModuleListChunk(1, kToneAndGate);
  ReadModuleList(patch, chunk);
  TModuleList& list = Part(ltVA).ModuleList();
  ASSERT_EQ(list.Count(), 2);
  const TG2FileModule& tone = *list.Items(0);
  EXPECT_EQ(tone.ModuleName(), "Tone");
  EXPECT_EQ(tone.Location(), ltVA);
  EXPECT_EQ(std::make_tuple(tone.TypeID(), tone.ModuleIndex(), tone.Col(), tone.Row(), tone.ModuleColor()),
            std::make_tuple(4, 1, 3, 5, 7));
  EXPECT_EQ(tone.Unknown1(), 0x2A);
  EXPECT_EQ(tone.GetModeInfo(0), 3);  // the stored value, not the definition's default 2
  EXPECT_EQ(tone.InConnectorCount(), 3);
  EXPECT_EQ(tone.ParameterCount(), 3);
  const TG2FileModule& gate = *list.Items(1);
  EXPECT_EQ(gate.ModuleName(), "Gate");
  EXPECT_EQ(std::make_tuple(gate.Uprate(), gate.IsLed(), gate.ModuleColor()), std::make_tuple(1, 1, 24));
  EXPECT_EQ(list.ModuleCount(), 2);
  EXPECT_EQ(Part(ltFX).ModuleList().Count(), 0);
  // The comparison covers each bit, so fields without a known meaning, such as Unknown1, must be
  // kept on reading to get through it.
  EXPECT_EQ(WriteModuleList(patch, 1), chunk);
}

TEST_F(TModelTest, TheRecordsModeCountWinsOverTheDefinitions) {
  // The definition of type 4 has one mode while this record brings three. ModeCount and
  // GetModeInfo follow the record, so GetMode may give null for an index below ModeCount and has
  // to be tested before use.
  ReadModuleList(patch, ModuleListChunk(0, {{4, 1, 0, 0, 0, 0, 0, 0, {5, 6, 63}}}));
  const TG2FileModule& tone = *Part(ltFX).ModuleList().Items(0);
  EXPECT_EQ(tone.ModeCount(), 3);
  EXPECT_EQ(tone.GetModeInfo(2), 63);
  EXPECT_NE(tone.GetMode(0), nullptr);
  EXPECT_EQ(tone.GetMode(1), nullptr);  // the mode objects come from the definition
}

TEST(ModuleListWithoutDefinitions, EveryRecordStillReadsAndWritesCompletely) {
  std::vector<TRecord> records = kToneAndGate;
  // The most mode values a record holds.
  records.push_back({9, 3, 1, 2, 3, 1, 0, 63, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 63}});
  // The third record fills the 4-bit mode count and, with 63, the 6-bit fields to their limits.
  // The chunk has 10 + 56 + 56 + 140 = 262 bits.
  const Bytes chunk = ModuleListChunk(1, records);
  TG2File noDefs;
  noDefs.SetUseModuleFacts(false);  // nothing describes the types then
  // Definitions can be absent in two ways: the patch has no TG2File at all, or it has one with the
  // module facts switched off. The cast gives both entries the same type, without which the list
  // would not compile.
  for (TG2File* g2 : {static_cast<TG2File*>(nullptr), &noDefs}) {
    auto patchOwner = Construct<TG2FilePatch>();
    TG2FilePatch& patch = *patchOwner;
    patch.SetG2(g2);
    ReadModuleList(patch, chunk);
    const TModuleList& list = patch.GetPatchPart(ltVA)->ModuleList();
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      const TG2FileModule& m = *list.Items(i);
      // Counts are not negative, so a sum of 0 means that each of the three is 0.
      EXPECT_EQ(m.InConnectorCount() + m.OutConnectorCount() + m.ParameterCount(), 0);
      EXPECT_EQ(m.CableCount(), 0);
      EXPECT_EQ(m.Location(), ltVA);
    }
    EXPECT_EQ(list.Items(0)->GetModeInfo(0), 3);
    EXPECT_EQ(list.Items(2)->ModeCount(), 15);
    EXPECT_EQ(list.Items(2)->GetModeInfo(14), 63);
    // Writing needs nothing but what the records brought, so a module without connectors and
    // parameters still gives its record back in full, modes included.
    EXPECT_EQ(WriteModuleList(patch, 1), chunk);
  }
}

TEST_F(TModelTest, AnUnknownModuleTypeEndsReadingWithLoadedDefinitionsOnly) {
  // Both records have no modes. Type 99 is not among the loaded definitions, so the first record
  // reads and the second one throws.
  const Bytes chunk = ModuleListChunk(0, {{4, 1, 0, 0, 0, 0, 0, 0, {}}, {99, 2, 0, 0, 0, 0, 0, 0, {}}});
  EXPECT_EQ(ErrorText([&] { ReadModuleList(patch, chunk); }), "Unknown module type 99");
  // Reading does not roll back: a caller that catches the error has a partly filled list.
  EXPECT_EQ(Part(ltFX).ModuleList().Count(), 1);  // what was read before stays

  auto withoutDefsOwner = Construct<TG2FilePatch>();

  TG2FilePatch& withoutDefs = *withoutDefsOwner;
  ReadModuleList(withoutDefs, chunk);
  EXPECT_EQ(withoutDefs.GetPatchPart(ltFX)->ModuleList().Count(), 2);
  EXPECT_EQ(withoutDefs.GetPatchPart(ltFX)->ModuleList().Items(1)->TypeID(), 99);
}

TEST_F(TModelTest, ModuleListReadLogsACountLineAndOneLinePerRecord) {
  std::vector<std::string> log;
  ReadModuleList(patch, ModuleListChunk(0, {{4, 1, 3, 5, 7, 0, 0, 42, {1}}}), &log);
  // The log puts the row before the column, the reverse of the chunk: column 3 and row 5 print as
  // "5   3".
  const std::vector<std::string> expected = {"Module list, count = 1", "Typ Idx Row Col Clr Upr Isl Un1 Mde",
                                             "  4   1   5   3   7   0   0  42   1"};
  // Searches for the three lines as one unbroken run, so the log may hold other lines before and
  // after them.
  EXPECT_NE(std::search(log.begin(), log.end(), expected.begin(), expected.end()), log.end());
}

TEST_F(TModelTest, CreateModuleTakesEverythingFromTheDefinition) {
  std::vector<TG2FileModule*> created;
  g2.OnCreateModule = [&](TObject* sender, int senderID, TG2FileModule* m) {
    EXPECT_EQ(sender, &patch);
    EXPECT_EQ(senderID, 0);
    created.push_back(m);
  };
  // The arguments are location, module index and type, so this is a module of type 4 with index 5.
  // The event has run once when the call returns, and the caller owns the result.
  std::unique_ptr<TG2FileModule> tone = patch.CreateModule(ltFX, 5, 4);
  EXPECT_EQ(created, std::vector<TG2FileModule*>{tone.get()});
  EXPECT_EQ(tone->PatchPart(), &Part(ltFX));
  EXPECT_EQ(std::make_tuple(tone->ModuleFileName(), tone->Page(), tone->PageIndex(), tone->HeightUnits()),
            std::make_tuple(std::string("Tone"), std::string("Osc"), 2, 4));
  EXPECT_EQ(tone->GetAssignableKnobCount(), 3);
  struct Expected {
    const char* name;
    // A buttonParam of -1 means that no other parameter serves as the button; Level has 2, the
    // index of Active.
    int low, high, def, knob, buttonParam, buttonTexts;
  };
  const Expected params[] = {{"Pitch", 0, 127, 64, 0, -1, 0}, {"Level", 0, 127, 100, 1, 2, 0}, {"Active", 0, 1, 1, 2, -1, 2}};
  ASSERT_EQ(tone->ParameterCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TG2FileParameter& p = *tone->GetParameter(i);
    EXPECT_EQ(p.ParamName(), params[i].name);
    // The unary plus promotes a small integer to int, so a failure prints a number instead of a
    // character.
    EXPECT_EQ(std::make_tuple(+p.LowValue(), +p.HighValue(), +p.DefaultValue(), p.DefaultKnob(), p.ButtonParamIndex(),
                              p.ButtonTextCount()),
              std::make_tuple(params[i].low, params[i].high, params[i].def, params[i].knob, params[i].buttonParam,
                              params[i].buttonTexts))
        << params[i].name;
    EXPECT_EQ(std::make_tuple(p.ModuleName(), p.ModuleIndex(), p.Location(), p.Module(), p.ParamType()),
              std::make_tuple(std::string("Tone"), 5, ltFX, tone.get(), ptParam));
  }
  EXPECT_EQ(tone->GetParameter(2)->GetButtonText(1), "On");
  // A mode is a TG2FileParameter too, told apart by ptMode and by having no knob, shown as -1. Its
  // four button texts match the values 0 to 3.
  const TG2FileParameter& shape = *tone->GetMode(0);
  EXPECT_EQ(std::make_tuple(shape.ParamType(), shape.DefaultKnob(), +shape.HighValue(), shape.ButtonTextCount()),
            std::make_tuple(ptMode, -1, 3, 4));
  // With no record to read from, the mode starts at the definition's default 2; the first test
  // reads 3 from its record for the same type.
  EXPECT_EQ(tone->GetModeInfo(0), 2);

  // Parameter 0 of type 12 has Id 5: the sixth parameter definition (own Id 9, range
  // 0-63), not the one whose own Id is 5 (range 1-16).
  std::unique_ptr<TG2FileModule> ctl = patch.CreateModule(ltVA, 1, 12);
  const TG2FileParameter& amount = *ctl->GetParameter(0);
  EXPECT_EQ(std::make_tuple(+amount.LowValue(), +amount.HighValue(), +amount.DefaultValue()), std::make_tuple(0, 63, 21));
  EXPECT_TRUE(amount.CanChangeLabel());
  EXPECT_EQ(amount.DefaultParamLabel(), "Amt");
  EXPECT_EQ(ctl->ModeCount(), 2);
  EXPECT_EQ(ctl->GetModeInfo(1), 1);
  EXPECT_EQ(ctl->Uprate(), 1);

  // Type 20 has two inputs and nothing else, which later tests use to get a module without
  // parameters.
  std::unique_ptr<TG2FileModule> sink = patch.CreateModule(ltVA, 2, 20);
  EXPECT_EQ(std::make_tuple(sink->InConnectorCount(), sink->OutConnectorCount(), sink->ParameterCount(), sink->ModeCount()),
            std::make_tuple(2, 0, 0, 0));
}

// A static connector keeps its rate, while a dynamic one goes from 0 to 1 with the module's
// uprate. The colour follows type and rate: audio is blue at rate 0 and red at 1, logic is yellow
// at 0 and orange at 1. The FM input thus turns from blue to red.
TEST_F(TModelTest, ConnectorColoursAndRatesFollowTypeBandwidthAndUprate) {
  struct Case {
    uint8_t moduleType;
    TConnectorKind kind;
    int index;
    const char* name;
    TConnectorType type;
    TBandwidthType bandwidth;
    int defRate, rateUprated, color, colorUprated;
  };
  const Case cases[] = {
      {4, ckInput, 0, "Pitch", ctControl, btStatic, 0, 0, COLOR_BLUE, COLOR_BLUE},
      {4, ckInput, 1, "Sync", ctAudio, btStatic, 1, 1, COLOR_RED, COLOR_RED},
      {4, ckInput, 2, "FM", ctAudio, btDynamic, 0, 1, COLOR_BLUE, COLOR_RED},  // "Blue_Red" in the file
      {4, ckOutput, 0, "Out", ctAudio, btDynamic, 0, 1, COLOR_BLUE, COLOR_RED},
      {7, ckInput, 0, "A", ctLogic, btStatic, 0, 0, COLOR_YELLOW, COLOR_YELLOW},
      {7, ckInput, 1, "B", ctLogic, btDynamic, 0, 1, COLOR_YELLOW, COLOR_ORANGE},
      {7, ckOutput, 1, "Dyn", ctLogic, btDynamic, 0, 1, COLOR_YELLOW, COLOR_ORANGE},
      {12, ckOutput, 0, "Ctrl", ctControl, btStatic, 0, 0, COLOR_BLUE, COLOR_BLUE},
      {12, ckOutput, 1, "Audio", ctAudio, btStatic, 1, 1, COLOR_RED, COLOR_RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TG2FileModule> module = patch.CreateModule(ltFX, 1, c.moduleType);
    // Type 12 comes uprated from its definition, so without this its rows would not start from the
    // same state as the others.
    module->SetUprate(0);
    TG2FileConnector& con = c.kind == ckInput ? *module->GetInputConnector(c.index) : *module->GetOutputConnector(c.index);
    EXPECT_EQ(std::make_tuple(con.Name(), con.ConnectorKind(), con.ConnectorType(), con.BandWidth(), +con.ConnectorIndex()),
              std::make_tuple(std::string(c.name), c.kind, c.type, c.bandwidth, c.index));
    EXPECT_EQ(con.GetConnectorColor(), 0);  // no default colour before CalcDefColor
    con.CalcDefColor();
    EXPECT_EQ(std::make_tuple(+con.GetDefRate(), +con.GetRate(), +con.GetConnectorColor()),
              std::make_tuple(c.defRate, c.defRate, +c.color));
    // The new uprate is a preview: the GetNew... calls already answer for it, while
    // GetConnectorColor keeps the present colour until SetUprate is called.
    module->SetNewUprate(1);
    EXPECT_EQ(std::make_tuple(+con.GetNewRate(), +con.GetNewConnectorColor(), +con.GetConnectorColor()),
              std::make_tuple(c.rateUprated, +c.colorUprated, +c.color));
    module->SetUprate(1);
    EXPECT_EQ(std::make_tuple(+con.GetRate(), +con.GetConnectorColor()), std::make_tuple(c.rateUprated, +c.colorUprated));
  }
}

TEST(TG2FileModule, DefinitionsItCannotUseAreRejectedAndLeaveItWhole) {
  // This part is valid and common to the cases, so each error can only come from the body added to
  // it.
  const std::string head =
      "<ModuleDef><ModuleType>3</ModuleType><IsLed>0</IsLed><Uprate>0</Uprate><Page>P</Page>"
      "<PageIndex>0</PageIndex><ShortName>S</ShortName><Height>1</Height>";
  // In the first case the connector X is good and Y fails after it, so the check for zero outputs
  // below shows that X was not left in the module.
  const std::pair<std::string, std::string> cases[] = {
      {"<Outputs><Connector><Name>X</Name><Type>red</Type></Connector>"
       "<Connector><Name>Y</Name><Type>Green</Type></Connector></Outputs>",
       "Unknown connector type Green"},
      {"<Params><Param><Id>0</Id><Name>P</Name></Param></Params>",
       "Module type 3: parameter \"P\" refers to parameter definition 0, which does not exist."},
      {"<Modes>" + [] {
         // Builds 16 modes, one more than the 4-bit count of a module record can express.
         std::string modes;
         for (int i = 0; i < 16; ++i) modes += "<Param><Id>0</Id><Name>M</Name></Param>";
         return modes;
       }() + "</Modes>",
       "Module type 3: 16 modes, more than a module record holds."},
  };
  // An empty document makes an empty definition list, in which even Id 0 refers to nothing. The
  // modes also use Id 0 and yet the error is about their number, so the count is checked before
  // the definitions are looked up.
  pugi::xml_document noParamDefs;
  for (const auto& [body, error] : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string((head + body + "</ModuleDef>").c_str()));
    TG2FileModule module(nullptr);
    EXPECT_EQ(ErrorText([&] {
                module.InitModule(ltFX, TXMLModuleDefType(doc.document_element()), TXMLParamDefListType(noParamDefs));
              }),
              error);
    EXPECT_EQ(module.OutConnectorCount() + module.ParameterCount(), 0);
    EXPECT_EQ(module.CableCount(), 0);
  }
}

// Writes location 0, the 12-bit unknown field and a 10-bit count, then 32 bits for each cable:
// colour, module and connector it comes from, link type, module and connector it goes to. Two
// cables make 24 + 64 = 88 bits, exactly 11 bytes.
Bytes CableListChunk(uint16_t unknown, const std::vector<std::array<uint8_t, 6>>& cables) {
  return ChunkBytes([&](TPatchChunk& c) {
    c.WriteBits(0, 2);
    c.WriteBits(unknown, 12);
    c.WriteBits(static_cast<uint32_t>(cables.size()), 10);
    const uint8_t widths[6] = {3, 8, 6, 1, 8, 6};
    for (const auto& cable : cables)
      for (int i = 0; i < 6; ++i) c.WriteBits(cable[static_cast<size_t>(i)], widths[i]);
  });
}

// A cable class of a user of the model that notes each move of a connector it is on.
class TMovedCable : public TG2FileCable {
public:
  explicit TMovedCable(std::vector<const TMovedCable*>& aMoves) : FMoves(aMoves) {}
  void ConnectorMoved() override { FMoves.push_back(this); }

private:
  // Shared by the cables of a test, which gives one common order of events. The vector must
  // outlive the cables, so it is declared before them.
  std::vector<const TMovedCable*>& FMoves;
};

// A module that moved tells each cable on each of its connectors once: those on its
// inputs first, then those on its outputs.
TEST_F(TModelTest, AMovedModuleTellsEveryCableOnItsConnectors) {
  std::unique_ptr<TG2FileModule> tone = patch.CreateModule(ltFX, 1, 4);
  std::unique_ptr<TG2FileModule> other = patch.CreateModule(ltFX, 2, 4);
  std::vector<const TMovedCable*> moves;
  TMovedCable out(moves), in(moves), elsewhere(moves);
  // A link has two sides, both set here: the cable knows its connectors, and each connector has
  // the cable in its list. InvalidateCables starts from a connector, so it depends on the second
  // side.
  const auto link = [](TMovedCable& aCable, TG2FileConnector& aFrom, TG2FileConnector& aTo) {
    aCable.SetFromConnector(&aFrom);
    aCable.SetToConnector(&aTo);
    aFrom.AddCable(&aCable);
    aTo.AddCable(&aCable);
  };
  link(out, *tone->GetOutputConnector(0), *other->GetInputConnector(0));
  link(in, *other->GetOutputConnector(0), *tone->GetInputConnector(2));
  // Shares the output of the other module with the cable before it but touches no connector of
  // tone, so it must not be told.
  link(elsewhere, *other->GetOutputConnector(0), *other->GetInputConnector(1));
  tone->InvalidateCables();
  // out was linked first and still comes second: the order follows the connectors, not the
  // linking.
  EXPECT_EQ(moves, (std::vector<const TMovedCable*>{&in, &out}));
  moves.clear();
  tone->GetInputConnector(2)->InvalidateCables();
  EXPECT_EQ(moves, std::vector<const TMovedCable*>{&in});
}

TEST_F(TModelTest, ErrorTexts) {
  std::unique_ptr<TG2FileModule> tone = patch.CreateModule(ltFX, 1, 4);
  // A part that belongs to no patch cannot create modules or cables, neither directly nor while
  // reading a list.
  TG2FilePatchPart orphan(nullptr);
  // The actions are stored and run in the loop at the end, so the objects they capture by
  // reference must live until then.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { tone->GetInputConnector(3); }, "Input connector with index 3 not found."},
      {[&] { tone->GetOutputConnector(1); }, "Output connector with index 1 not found."},
      {[&] { tone->GetInputConnector(0)->GetCable(0); }, "Cable index 0 out of range."},
      {[&] { tone->SetModeInfo(1, 0); }, "Set ModeInfo, index 1 out of range."},
      {[&] { tone->GetModeInfo(-1); }, "Get ModeInfo, index -1 out of range."},
      {[&] { patch.GetPatchPart(2); }, "Patch part index out of range."},
      {[&] { patch.CreateModule(ltPatch, 1, 4); }, "Patch part index out of range."},
      {[&] { orphan.CreateModule(1, 4); }, "Patch not assigned to patchpart"},
      {[&] { orphan.CreateCable(0, 1, 0, 1, 2, 0); }, "Patch not assigned to patchpart"},
      {[&] { ReadChunkBytes(ModuleListChunk(0, {{4, 1, 0, 0, 0, 0, 0, 0, {}}}), [&](TPatchChunk& c) {
         // The list's Read starts behind the location, so these 2 bits have to be taken first or
         // every later field would be shifted.
         c.ReadBits(2);
         orphan.ModuleList().Read(c);
       }); },
       "Patch not assigned to patchpart"},
      {[&] { ReadChunkBytes(CableListChunk(0, {{0, 1, 0, 1, 2, 0}}), [&](TPatchChunk& c) {
         c.ReadBits(2);
         orphan.CableList().Read(c);
       }); },
       "Patch not assigned to patchpart"},
      {[&] {
         // The setter accepts 200; the error comes on writing, where the column has 7 bits and
         // thus ends at 127.
         tone->SetCol(200);
         ChunkBytes([&](TPatchChunk& c) { tone->Write(c); });
       },
       "Value 200 does not fit in 7 bits."},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(ErrorText(action), text);
}

TEST(TCableList, ReadsTheRecordsAndWritesTheUnknownFieldBack) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // The first cable holds the largest values of most of its fields, 255 in 8 bits and 63 in 6, so
  // a field read too narrow or shifted by a bit is noticed.
  const Bytes chunk = CableListChunk(0x123, {{6, 255, 63, 1, 254, 0}, {0, 1, 2, 0, 3, 4}});
  TCableList& list = patch.GetPatchPart(ltFX)->CableList();
  ReadChunkBytes(chunk, [&](TPatchChunk& c) {
    c.ReadBits(2);
    list.Read(c);
  });
  EXPECT_EQ(list.Unknown(), 0x123);
  ASSERT_EQ(list.Count(), 2);
  const TG2FileCable& first = *list.Items(0);
  EXPECT_EQ(std::make_tuple(first.CableColor(), first.ModuleFrom(), first.ConnectorFrom(), first.LinkType(),
                            first.ModuleTo(), first.ConnectorTo()),
            std::make_tuple(6, 255, 63, 1, 254, 0));
  // Reading stores the numbers of modules and connectors. This patch has no modules, so there is
  // no connector to point to.
  EXPECT_EQ(first.FromConnector(), nullptr);
  EXPECT_EQ(list.FindCable(1, 2, 3, 4), list.Items(1));
  // The search has a direction: the cable runs from module 1, connector 2 to module 3, connector
  // 4, and the swapped ends do not find it.
  EXPECT_EQ(list.FindCable(3, 4, 1, 2), nullptr);
  EXPECT_EQ(ChunkBytes([&](TPatchChunk& c) {
              c.WriteBits(0, 2);
              list.Write(c);
            }),
            chunk);
  // 8 needs four bits and the colour field has three. As with the column of a module, the setter
  // takes the value and the writer refuses it.
  list.Items(1)->SetCableColor(8);
  EXPECT_EQ(ErrorText([&] { ChunkBytes([&](TPatchChunk& c) { list.Write(c); }); }), "Value 8 does not fit in 3 bits.");
}

// The distances noted below follow from 255 units for a column and 15 for a row: module 3 is two
// columns and one row away, the root of 510² + 15², about 510.2. Modules 5 and 6 are equally far,
// about 255.4, and the query to the left gives the one added first.
TEST_F(TModelTest, NeighbourQueriesTakeTheNearestModuleWithParameters) {
  TModuleList& list = Part(ltFX).ModuleList();
  AddModule(patch, ltFX, 1, 4, 5, 2);   // the module asked about: row 5, column 2
  AddModule(patch, ltFX, 2, 4, 3, 2);   // above, distance 30
  AddModule(patch, ltFX, 3, 12, 4, 4);  // above and right, distance about 510.2
  AddModule(patch, ltFX, 4, 20, 5, 3);  // right and nearest, but without parameters
  AddModule(patch, ltFX, 5, 7, 4, 1);   // left, same distance as 6
  AddModule(patch, ltFX, 6, 7, 6, 1);
  struct Case {
    TG2FileModule* (TModuleList::*query)(uint8_t) const;
    uint8_t index;
    int expected;  // module index, or -1 for none
  };
  const Case cases[] = {
      {&TModuleList::GetModuleAbove, 1, 2}, {&TModuleList::GetModuleLeft, 1, 5},
      {&TModuleList::GetModuleRight, 1, 3}, {&TModuleList::GetModuleUnder, 1, 6},
      {&TModuleList::GetModuleAbove, 2, 2},  // nothing above row 3: the module itself
      {&TModuleList::GetModuleLeft, 9, -1},
  };
  for (const Case& c : cases) {
    // A query answers null when its index is not in the list, as with 9, so the result is tested
    // before it is used.
    TG2FileModule* m = (list.*c.query)(c.index);
    EXPECT_EQ(m ? m->ModuleIndex() : -1, c.expected) << +c.index;
  }
  EXPECT_EQ(list.GetMaxModuleIndex(), 6);
}

TEST(TG2FileModule, ColourOfTheColourNumber) {
  // 24 still has a colour of its own, while 25 and 255 fall back to the colour of number 0.
  const std::pair<uint8_t, uint32_t> cases[] = {{0, 0xC0C0C0}, {9, 0x48D1E7}, {24, 0xD2BED2}, {25, 0xC0C0C0}, {255, 0xC0C0C0}};
  for (auto [number, color] : cases) {
    TG2FileModule module(nullptr);
    module.SetModuleColor(number);
    EXPECT_EQ(module.GetColor(), color) << +number;
  }
}

TEST_F(TModelTest, ParameterSteppingWrapsAround) {
  TG2FileModule* tone = AddModule(patch, ltFX, 1, 4);
  // Parameter 2 is the last of three, so the next step has to wrap to 0 and the step back from
  // there to 2. The selection of the part moves along with that of the module.
  tone->SetSelectedParam(tone->Param(2));
  tone->SelectNextParam();
  EXPECT_EQ(tone->GetSelectedParam(), tone->Param(0));
  EXPECT_EQ(Part(ltFX).SelectedParam(), tone->Param(0));
  tone->SelectPrevParam();
  EXPECT_EQ(tone->GetSelectedParam(), tone->Param(2));
  EXPECT_EQ(tone->GetNextParam(), tone->Param(0));
  // With no parameters there is nothing to wrap to, so stepping must leave the selection null.
  TG2FileModule* sink = AddModule(patch, ltFX, 2, 20);
  sink->SelectNextParam();
  EXPECT_EQ(sink->GetSelectedParam(), nullptr);
  EXPECT_EQ(sink->GetNextParam(), nullptr);
}

TEST_F(TModelTest, SelectionFollowsTheModuleAndForgetsAFreedOne) {
  std::vector<TG2FileModule*> selected;
  g2.OnSelectModule = [&](TObject* sender, int, TG2FileModule* m) {
    // The sender is the TG2File here, whereas OnCreateModule names the patch.
    EXPECT_EQ(sender, &g2);
    selected.push_back(m);
  };
  TG2FileModule* tone = AddModule(patch, ltVA, 3, 4);
  TG2FilePatchPart& part = Part(ltVA);
  // Selecting a module also enters it in the part's list of selected modules and makes its
  // parameter 0 the selected one; deselecting undoes both.
  tone->SetSelected(true);
  EXPECT_EQ(selected, std::vector<TG2FileModule*>{tone});
  ASSERT_EQ(part.SelectedModuleList().Count(), 1);
  EXPECT_EQ(part.SelectedParam(), tone->Param(0));
  EXPECT_TRUE(tone->Param(0)->Selected());
  EXPECT_EQ(part.ModuleList().GetSelectedCount(), 1);
  tone->SetSelected(false);
  EXPECT_EQ(part.SelectedModuleList().Count(), 0);
  EXPECT_EQ(part.SelectedParam(), nullptr);

  // Selected again so that the part holds pointers to the module and its parameter when it is
  // freed. After the deletion tone dangles and must not be used.
  tone->SetSelected(true);
  part.ModuleList().DeleteModule(3);  // frees the module: nothing may keep it
  EXPECT_EQ(part.ModuleList().Count(), 0);
  EXPECT_EQ(part.SelectedModuleList().Count(), 0);
  EXPECT_EQ(part.SelectedParam(), nullptr);
}

TEST_F(TModelTest, CablesAndConnectorsUnlinkWhenEitherIsFreed) {
  TG2FileModule* tone = AddModule(patch, ltFX, 1, 4);
  // The cable runs from output 0 to input 2 of the same module, so CableCount, which goes by
  // connectors, counts it twice.
  std::unique_ptr<TG2FileCable> cable = Part(ltFX).CreateCable(1, 1, 0, 1, 1, 2);
  cable->SetFromConnector(tone->GetOutputConnector(0));
  cable->SetToConnector(tone->GetInputConnector(2));
  tone->GetOutputConnector(0)->AddCable(cable.get());
  tone->GetInputConnector(2)->AddCable(cable.get());
  EXPECT_EQ(tone->CableCount(), 2);
  cable.reset();
  EXPECT_EQ(tone->CableCount(), 0);

  cable = Part(ltFX).CreateCable(1, 1, 0, 1, 1, 2);
  cable->SetFromConnector(tone->GetOutputConnector(0));
  tone->GetOutputConnector(0)->AddCable(cable.get());
  // The reverse order: the modules are freed while the cable lives on, so the connector has to
  // clear the cable's pointer to itself.
  Part(ltFX).ModuleList().Init();
  EXPECT_EQ(cable->FromConnector(), nullptr);
}

TEST_F(TModelTest, CopySelectedTakesTheGivenModulesAndWhatBelongsToThem) {
  TG2FilePatchPart& part = Part(ltFX);
  for (uint8_t index : {1, 2, 3}) AddModule(patch, ltFX, index, 4, index, index);
  // Of the cables 1-2, 2-3 and 1-3 just the first has both ends among the selected modules 1 and
  // 2, so it is the only one copied.
  for (auto [from, to] : {std::pair<uint8_t, uint8_t>{1, 2}, {2, 3}, {1, 3}})
    part.CableList().AddCable(part.CreateCable(0, from, 0, 1, to, 1));
  part.CableList().SetUnknown(5);
  TModuleParameters& values = part.ParameterList();
  values.SetVariationCount(1);
  // Module 2 is selected but has no parameter set, and module 3 has a set but is not selected, so
  // the copy holds the set of module 1 alone.
  for (uint8_t index : {1, 3}) {
    auto set = std::make_unique<TParamSet>(&values);
    set->SetModuleIndex(index);
    values.AddParamSet(std::move(set));
  }
  part.ModuleList().FindModule(1)->SetSelected(true);
  part.ModuleList().FindModule(2)->SetSelected(true);

  auto targetOwner = Construct<TG2FilePatch>();

  TG2FilePatch& target = *targetOwner;
  TG2FilePatchPart* into = target.GetPatchPart(ltFX);
  // The selection decides what is copied but is not itself copied: the new modules belong to the
  // target part and start unselected.
  std::unique_ptr<TModuleList> modules = TModuleList::CopySelected(true, into, part.SelectedModuleList());
  ASSERT_EQ(modules->Count(), 2);
  EXPECT_EQ(modules->ModuleCount(), 2);
  EXPECT_EQ(std::make_tuple(modules->Items(1)->ModuleIndex(), modules->Items(1)->Row(), modules->Items(1)->ModuleName()),
            std::make_tuple(2, 2, std::string("Tone")));
  EXPECT_EQ(modules->Items(1)->PatchPart(), into);
  EXPECT_EQ(modules->Items(1)->ParameterCount(), 0);  // a copy has no parameter objects
  EXPECT_FALSE(modules->Items(0)->Selected());

  std::unique_ptr<TCableList> cables = TCableList::CopySelected(into, part.SelectedModuleList(), part.CableList());
  ASSERT_EQ(cables->Count(), 1);
  EXPECT_EQ(cables->Items(0)->ModuleFrom(), 1);
  EXPECT_EQ(cables->Items(0)->ModuleTo(), 2);
  EXPECT_EQ(cables->Unknown(), 5);

  std::unique_ptr<TModuleParameters> copied = TModuleParameters::CopySelected(part.SelectedModuleList(), values);
  ASSERT_EQ(copied->Count(), 1);
  EXPECT_EQ(copied->Items(0)->ModuleIndex(), 1);
  EXPECT_EQ(copied->VariationCount(), 1);
}

}  // namespace
}  // namespace g2
