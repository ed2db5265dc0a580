/*
 * Plays the part of the device: hand-built answers go into a host model, and the tests compare the
 * model's state, events and log with the bytes sent or with the `devicePerf` fixture. Whole
 * patches and performances are compared by writing both sides out as chunks again, so one
 * comparison covers what the chunks carry. Some checks rest on versions or patches set by an
 * earlier answer, so the order of calls within a test matters. The last part derives a model layer
 * by layer to see that LED and VU data arrive at overridden display hooks.
 */
#include <gtest/gtest.h>

#include "g2_file_parameter.h"
#include "global_knob_list.h"
#include "mess_test_util.h"

namespace g2 {
namespace {

class AnswersTest : public TMessTest {
protected:
  // The performance name and settings answer, the four patches and the global knobs.
  void AnswerPerformance() {
    ASSERT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00, C_PERF_NAME} + G2String(devicePerf->PerformanceName()) +
                       SettingsChunk(*devicePerf)));
    // The patches go in before the knob chunk, whose assignments name parameters inside them. The
    // cast prints the slot as a number, not as a character.
    for (uint8_t s = 0; s < NSLOTS; ++s) ASSERT_TRUE(Answer(PatchAnswer(s))) << int(s);
    ASSERT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00} + GlobalKnobChunk(*devicePerf)));
  }
};

TEST_F(AnswersTest, AWholePerformanceEndsEqualToTheDevice) {
  AnswerPerformance();
  TG2MessPerformance& perf = host.GetPerformance();
  EXPECT_EQ(perf.PerformanceName(), "Device perf");
  EXPECT_EQ(SettingsChunk(perf), SettingsChunk(*devicePerf));
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    EXPECT_EQ(PatchChunks(host.GetSlot(s).GetPatch()), PatchChunks(*devicePerf->GetSlot(s).Patch())) << int(s);
    EXPECT_EQ(host.GetSlot(s).PatchName(), devicePerf->GetSlot(s).PatchName());
  }
  EXPECT_EQ(GlobalKnobChunk(perf), GlobalKnobChunk(*devicePerf));
  // The global knobs are linked to the parameters of the patches they name.
  TG2FileParameter* knobbed = host.GetSlot(0).GetPatch().GetModule(ltFX, 1)->GetParameter(0);
  // If the lookup and the knob both gave null, the equality below would pass without any link, so
  // null is ruled out first.
  ASSERT_NE(knobbed, nullptr);
  EXPECT_EQ(perf.GlobalKnobList().GetGlobalKnob(0).Parameter(), knobbed);
  EXPECT_EQ(LogCount(host, "ERROR"), 0);
}

TEST_F(AnswersTest, APatchAnswerMaySelectAPageAfterItsDescription) {
  const Bytes chunks = PatchChunks(*devicePerf->GetSlot(1).Patch());
  // A chunk is a type byte, a two-byte length with the high byte first, and that many data bytes.
  // A length of 01 02 means 258 data bytes, so such a first chunk would span 261 bytes and `rest`
  // would begin at index 261.
  const Bytes descr(chunks.begin(), chunks.begin() + 3 + (chunks[1] << 8 | chunks[2]));
  const Bytes rest(chunks.begin() + static_cast<std::ptrdiff_t>(descr.size()), chunks.end());
  ASSERT_TRUE(Answer(Bytes{0x01, 0x09, 0x00} + descr + Bytes{0x2D, 0x03} + rest));
  EXPECT_EQ(PatchChunks(host.GetSlot(1).GetPatch()), chunks);
}

TEST_F(AnswersTest, PatchNamesStopAtSixteenCharacters) {
  struct Case {
    Bytes name;
    std::string expected;
  };
  const Case cases[] = {
      {{'A', 'b', 'c', 0x00}, "Abc"},
      {Bytes(20, 'x'), std::string(16, 'x')},
      {Bytes(16, 'y'), std::string(16, 'y')},  // ends at the message end, not in the CRC
  };
  // The cases share slot 0, and each expected name differs from the one before, so a name left
  // over from the previous case would be noticed.
  for (const Case& c : cases) {
    ASSERT_TRUE(Answer(Bytes{0x01, 0x08, 0x00, R_PATCH_NAME} + c.name));
    EXPECT_EQ(host.GetSlot(0).PatchName(), c.expected);
  }
}

// Two list answers: mode 0 ends after an entry with 05 and goes on with 03 bank patch;
// one name has 16 characters and no zero byte; mode 1 ends with 04 twice.
TEST_F(AnswersTest, TheBankListOverTwoAnswersListsEveryEntryOnce) {
  const Bytes header{0x01, 0x0C, 0x00, R_LIST_NAMES, 0x00, 0x00, 0x00, 0x00};
  // The list starts in mode 0, then 03 gives bank 0 and patch 0. Bass ends at its zero byte and
  // has category 2. The next 16 characters need no terminator, so the first 05 is that entry's
  // category and the second 05 is the marker that ends this answer.
  const Bytes first = header + Bytes{0x00, 0x03, 0x00, 0x00} + Bytes{'B', 'a', 's', 's', 0x00, 0x02} + Bytes(16, 'L') +
                      Bytes{0x05} + Bytes{0x05};
  // The count of 4 below shows that this item is gone by then; kept, it would make 5.
  host.BankList().AddBankItem(std::make_unique<TBankItem>());  // from an earlier connection
  ASSERT_TRUE(Answer(first));
  EXPECT_EQ(host.NextBankListCmd.Cmd, 5);
  EXPECT_EQ(host.NextBankListCmd.Patch, 3);
  // Starts at patch 2, one past the last entry received. Here 07 is Pad's category and 04 closes
  // mode 0, so the next request moves on to mode 1.
  const Bytes second = header + Bytes{0x00, 0x03, 0x00, 0x02} + Bytes{'P', 'a', 'd', 0x00, 0x07, 0x04};
  ASSERT_TRUE(Answer(second));
  EXPECT_EQ(host.NextBankListCmd.Cmd, 4);
  EXPECT_EQ(host.NextBankListCmd.Mode, 1);
  const Bytes third = header + Bytes{0x01, 0x03, 0x01, 0x00} + Bytes{'P', 'e', 'r', 'f', 0x00, 0x01, 0x04};
  ASSERT_TRUE(Answer(third));
  EXPECT_EQ(host.NextBankListCmd.Mode, 2);

  ASSERT_EQ(host.BankList().Count(), 4);
  const std::vector<std::tuple<int, int, int, std::string, int>> expected = {
      {0, 0, 0, "Bass", 2}, {0, 0, 1, std::string(16, 'L'), 5}, {0, 0, 2, "Pad", 7}, {1, 1, 0, "Perf", 1}};
  for (int i = 0; i < 4; ++i) {
    const TBankItem& item = host.BankList().GetBankItem(i);
    EXPECT_EQ(std::make_tuple(int(item.Mode), int(item.Bank), int(item.Patch), item.PatchName, int(item.Category)),
              expected[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(host.FBanks,
            (std::vector<std::string>{
                "Category : 2 Mode:0 Bank: 0 Patch: 0 Bass", "Category : 5 Mode:0 Bank: 0 Patch: 1 LLLLLLLLLLLLLLLL",
                "Category : 7 Mode:0 Bank: 0 Patch: 2 Pad", "Category : 1 Mode:1 Bank: 1 Patch: 0 Perf"}));
}

TEST_F(AnswersTest, VersionReportsSetThePerformanceAndSlotVersions) {
  // 0x1F: the performance version and [unused, slot, version] for each slot; the report
  // ends there even though a byte follows.
  ASSERT_TRUE(Answer({0x01, 0x0C, 0x40, 0x1F, 0x05, 0, 3, 13, 0, 0, 10, 0, 2, 12, 0, 1, 11, 0x36}));
  EXPECT_EQ(host.GetPerformance().PerfVersion(), 5);
  // The report names the slots in the order 3, 0, 2, 1 with versions 13, 10, 12, 11, so this holds
  // only if a version is stored by its slot byte and not by its position.
  for (uint8_t s = 0; s < NSLOTS; ++s) EXPECT_EQ(host.GetSlot(s).PatchVersion(), 10 + s);
  // 0x36 for slot 4 (the performance), then 0x38 for slot 5, which carries no version:
  // the next byte is the next sub-command.
  ASSERT_TRUE(Answer({0x01, 0x0C, 0x40, 0x36, 0x04, 0x06, 0x38, 0x05, 0x36, 0x02, 0x21}));
  EXPECT_EQ(host.GetPerformance().PerfVersion(), 6);
  // Had 0x38 taken a version byte, it would have swallowed the 0x36 that follows, and slot 2 would
  // still be at 12.
  EXPECT_EQ(host.GetSlot(2).PatchVersion(), 0x21);
  // A slot's own report: 01 08+s 40 36 xx v.
  ASSERT_TRUE(Answer({0x01, 0x0B, 0x40, 0x36, 0x00, 0x17}));
  EXPECT_EQ(host.GetSlot(3).PatchVersion(), 0x17);
  // Answers now carry the new versions.
  EXPECT_TRUE(Answer({0x01, 0x0C, 0x06, 0x1E}));
  EXPECT_TRUE(Answer({0x01, 0x0B, 0x17, R_RESOURCES_USED, 0x01}));
}

TEST_F(AnswersTest, AKnobTurnedOnTheDeviceRaisesTheParameterChange) {
  for (uint8_t s = 0; s < NSLOTS; ++s) ASSERT_TRUE(Answer(PatchAnswer(s)));
  struct Change {
    TObject* sender;
    int slot, variation, location, module, param, value;
  };
  std::vector<Change> changes;
  host.OnParameterChange = [&](TObject* sender, int, uint8_t slot, uint8_t variation, TLocationType location,
                               uint8_t module, uint8_t param, uint8_t value) {
    changes.push_back({sender, slot, variation, location, module, param, value});
  };
  TG2MessPatch& patch = host.GetSlot(2).GetPatch();
  // Index 0 is not a module, so the search starts at 1. It needs the slot 2 patch to have ltVA
  // modules without a gap up to one that has a parameter, as the result of `GetModule` is used
  // directly.
  uint8_t module = 1;
  while (patch.GetModule(ltVA, module)->ParameterCount() == 0) ++module;
  // The old value must differ from 77, or the later check of the stored value would pass without a
  // change.
  ASSERT_NE(patch.GetParameterValue(ltVA, module, 0, 3), 77);
  // The message puts the value before the variation: 77 is the value and 3 the variation. 0x0A is
  // 8 + slot 2.
  ASSERT_TRUE(Answer({0x01, 0x0A, 0x00, S_SET_PARAM, ltVA, module, 0, 77, 3}));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].sender, &patch);
  EXPECT_EQ(std::vector<int>({changes[0].slot, changes[0].variation, changes[0].location, changes[0].module,
                              changes[0].param, changes[0].value}),
            std::vector<int>({2, 3, ltVA, module, 0, 77}));
  EXPECT_EQ(patch.GetParameterValue(ltVA, module, 0, 3), 77);
  // Module index 0 is not a module: accepted, and nothing happens.
  ASSERT_TRUE(Answer({0x01, 0x0A, 0x00, S_SET_PARAM, ltVA, 0, 0, 5, 3}));
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(AnswersTest, OkAndErrorAreAcceptedWhateverTheirVersion) {
  host.GetPerformance().SetPerfVersion(4);
  ASSERT_TRUE(Answer({0x01, 0x0C, 0x00, R_OK}));
  EXPECT_EQ(host.LastResponseMessage(), R_OK);
  ASSERT_TRUE(Answer({0x01, 0x0C, 0x09, R_ERROR, 0x12}));
  EXPECT_EQ(host.LastResponseMessage(), R_ERROR);
  EXPECT_TRUE(host.ErrorMessage());
  EXPECT_EQ(host.ErrorMessageNo(), 0x12);
  // The code is logged in hexadecimal: 0x12 appears as 12, not as 18.
  EXPECT_EQ(LogCount(host, "ERROR : G2 returns error 12!"), 1);
  // Clears what the performance's error left behind, so the checks after the slot's error see only
  // what that message sets.
  host.SetErrorMessage(false);
  host.SetLastResponseMessage(0);
  ASSERT_TRUE(Answer({0x01, 0x09, 0x33, R_ERROR, 0x05}));
  EXPECT_TRUE(host.ErrorMessage());
  EXPECT_EQ(host.ErrorMessageNo(), 5);
  EXPECT_EQ(host.LastResponseMessage(), 0);  // a slot's error leaves it alone
  EXPECT_TRUE(Answer({0x01, 0x09, 0x33, R_OK}));
}

TEST_F(AnswersTest, NoticesRaiseTheirEvents) {
  std::vector<int> retrieved;
  int controller = -1;
  host.OnAfterRetrievePatch = [&](TObject* sender, int senderID, uint8_t slot, uint8_t bank, uint8_t patch) {
    EXPECT_EQ(sender, &host);
    EXPECT_EQ(senderID, host.GetID());
    retrieved = {slot, bank, patch};
  };
  host.OnMidiCCReceive = [&](TObject*, int, uint8_t cc) { controller = cc; };
  ASSERT_TRUE(Answer({0x01, 0x04, 0x00, 0x38, 0x04}));
  EXPECT_EQ(retrieved, (std::vector<int>{4, 0, 0}));
  ASSERT_TRUE(Answer({0x01, 0x04, 0x00, 0x80, 0x00, 0x40}));
  EXPECT_EQ(controller, 0x40);
  // The init answer is the single byte 0x80 without a 01 header, and it is handed over directly.
  // The second argument is the command byte: here the only byte, in a 01 message the second one,
  // such as 0x09 for slot 1's patch.
  TMemoryStream init(WithCrc({0x80}));
  EXPECT_TRUE(host.ProcessResponseMessage(init, 0x80));
}

// Display hooks of a derived patch, made through the factories of every layer.
class TLedPatch : public TG2MessPatch {
public:
  // The two counts must match the sizes of `leds` and `vus`, because the setters use the index as
  // it comes.
  int GetLedListCount() override { return 5; }
  int GetMiniVUListCount() override { return 2; }
  void SetLedLevel(int Index, uint8_t aValue) override { leds[static_cast<size_t>(Index)] = aValue; }
  void SetMiniVULevel(int Index, uint8_t aValue) override { vus[static_cast<size_t>(Index)] = aValue; }
  // Starting at -1 tells a level that was never set from one set to 0.
  std::vector<int> leds = std::vector<int>(5, -1);
  std::vector<int> vus = std::vector<int>(2, -1);
};
// Each layer overrides just the factory for the layer below it, so a `TLedMess` ends up with
// `TLedPatch` objects in its slots.
class TLedSlot : public TG2MessSlot {
public:
  std::unique_ptr<TG2FilePatch> CreatePatch() override { return Construct<TLedPatch>(); }
};
class TLedPerformance : public TG2MessPerformance {
public:
  std::unique_ptr<TG2FileSlot> CreateSlot() override { return Construct<TLedSlot>(); }
};
class TLedMess : public TG2Mess {
public:
  std::unique_ptr<TG2FilePerformance> CreatePerformance() override { return Construct<TLedPerformance>(); }
};

TEST(LedAnswers, LedAndVuDataReachTheDisplayHooks) {
  TLedMess g2;
  g2.SetLogLevel(1);
  auto& patch = dynamic_cast<TLedPatch&>(g2.GetSlot(1).GetPatch());
  // Levels are two bits each, lowest bits first: 11100100 gives 0, 1, 2, 3, and the low bits of
  // 0x01 give 1 for the fifth LED. The second byte of this message is the plain slot number 1,
  // where a patch answer has 8 + 1.
  const Bytes led = WithCrc({0x01, 0x01, 0x00, R_LED_DATA, 0x00, 0b11100100, 0x01});
  TMemoryStream ledStream(led);
  ASSERT_TRUE(g2.ProcessResponseMessage(ledStream, 0x01));
  EXPECT_EQ(patch.leds, (std::vector<int>{0, 1, 2, 3, 1}));
  // The levels are the second and fourth bytes after the sub-command; the zero between them is not
  // a level.
  TMemoryStream vuStream(WithCrc({0x01, 0x01, 0x00, R_VOLUME_DATA, 0x00, 0x21, 0x00, 0x42}));
  ASSERT_TRUE(g2.ProcessResponseMessage(vuStream, 0x01));
  EXPECT_EQ(patch.vus, (std::vector<int>{0x21, 0x42}));
  // A patch downloaded into the slot is of the derived kind too.
  auto source = Construct<TG2FilePatch>();
  TMemoryStream patchStream(WithCrc(Bytes{0x01, 0x09, 0x00} + PatchChunks(*source)));
  ASSERT_TRUE(g2.ProcessResponseMessage(patchStream, 0x09));
  EXPECT_NE(dynamic_cast<TLedPatch*>(&g2.GetSlot(1).GetPatch()), nullptr);
}

}  // namespace
}  // namespace g2
