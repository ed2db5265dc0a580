// Messages assembled field by field with the test's own bit packer and CRC, without the
// library's writers: what the G2 sends is read into the model and checked field by
// field, and what the library sends is compared with the hand-assembled bytes. The
// virtual G2 shares the library's chunk code, so only frames like these show a layout
// mistake that both make alike.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "global_knob_list.h"
#include "golden_files.h"
#include "knob_list.h"
#include "mess_test_util.h"
#include "patch_description.h"

namespace g2 {
namespace {

using golden::TBits;

using golden::AndCrc;
using golden::CommandFrame;

// The chunks of a chunk sequence, each with its id and length bytes.
std::vector<Bytes> SplitChunks(const Bytes& aSequence) {
  std::vector<Bytes> chunks;
  for (size_t at = 0; at + 3 <= aSequence.size();) {
    const size_t end = at + 3 + (static_cast<size_t>(aSequence[at + 1]) << 8 | aSequence[at + 2]);
    chunks.emplace_back(aSequence.begin() + static_cast<std::ptrdiff_t>(at),
                        aSequence.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return chunks;
}

Bytes Name(const std::string& aName) { return TBits().Text(aName, aName.size() + 1).Data(); }

constexpr uint8_t kSlot = 1;

class GoldenFrames : public TMessTest {
protected:
  // Hands aMessage with its CRC to the host as the G2's answer or notice.
  bool Receive(const Bytes& aMessage) {
    TMemoryStream stream(AndCrc(aMessage));
    return host.ProcessResponseMessage(stream, 0);
  }
  // The hand-assembled patch as the G2 answers a patch request of slot 1.
  void ReceiveGoldenPatch() {
    ASSERT_TRUE(Receive(Bytes{0x01, CMD_SLOT + kSlot, host.GetSlot(kSlot).PatchVersion()} + golden::PatchChunks(true)));
  }
  TG2MessPatch& Patch() { return host.GetSlot(kSlot).GetPatch(); }
  // A slot-1 command holding aSubMessages, framed.
  Bytes SlotCommand(const Bytes& aSubMessages) {
    return CommandFrame(Bytes{0x01, CMD_REQ + CMD_SLOT + kSlot, host.GetSlot(kSlot).PatchVersion()} + aSubMessages);
  }
};

// Every field of the hand-assembled patch lands where its layout says.
TEST_F(GoldenFrames, APatchAnswerGivesEveryFieldItsPlace) {
  ReceiveGoldenPatch();
  TG2MessPatch& p = Patch();
  EXPECT_EQ(p.PatchDescription().VoiceCount(), 4);
  EXPECT_EQ(p.PatchDescription().ActiveVariation(), 2);
  EXPECT_EQ(p.PatchSettings().VariationCount(), golden::kVariations);
  const TG2FileModule* module = p.GetModule(ltVA, 1);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(std::make_tuple(int(module->TypeID()), int(module->Col()), int(module->Row()), int(module->ModuleColor())),
            std::make_tuple(4, 2, 3, 5));
  EXPECT_EQ(module->GetModeInfo(0), 2);
  EXPECT_EQ(p.GetModuleList(ltFX).Count(), 0);
  const TG2FileCable* cable = p.FindCable(ltVA, 1, 0, 1, 1);
  ASSERT_NE(cable, nullptr);
  EXPECT_EQ(std::make_tuple(int(cable->CableColor()), int(cable->LinkType())), std::make_tuple(2, 1));
  for (uint8_t v = 0; v < golden::kVariations; ++v) {
    EXPECT_EQ(p.GetParameterValue(ltVA, 1, 0, v), 10 + v) << int(v);
    EXPECT_EQ(p.GetParameterValue(ltVA, 1, 1, v), 20 + v) << int(v);
  }
  ASSERT_NE(p.GetMorph(ltVA, 1, 0, 2, 0), nullptr);
  EXPECT_EQ(p.GetMorph(ltVA, 1, 0, 2, 0)->Range(), 100);
  const TKnob& knob = *p.GetKnob(3);
  ASSERT_TRUE(knob.IsAssigned());
  EXPECT_EQ(std::make_tuple(int(knob.Location()), int(knob.ModuleIndex()), int(knob.ParamIndex())),
            std::make_tuple(1, 1, 1));
  EXPECT_FALSE(p.GetKnob(2)->IsAssigned());
  EXPECT_EQ(p.GetModuleLabel(ltVA, 1), "Osc");
  EXPECT_EQ(p.GetParameterLabel(ltVA, 1, 0, 0), "Lvl");
  EXPECT_EQ(p.PatchNotes().GetLines(), std::vector<std::string>{"Hi"});
}

// The performance settings answer (name, then chunk 0x11) and the global knob answer
// (chunk 0x5F), with the performance's own chunks assembled by hand.
TEST_F(GoldenFrames, PerformanceAndGlobalKnobAnswersGiveEveryFieldItsPlace) {
  const std::vector<Bytes> chunks = SplitChunks(golden::PerformanceChunks());
  ASSERT_EQ(chunks.front()[0], C_PERF_SETTINGS);
  ASSERT_EQ(chunks.back()[0], C_KNOBS_GLOBAL);
  TG2MessPerformance& perf = host.GetPerformance();
  ASSERT_TRUE(Receive(Bytes{0x01, CMD_SYS, perf.PerfVersion(), C_PERF_NAME} + Name("Golden") + chunks.front()));
  EXPECT_EQ(perf.PerformanceName(), "Golden");
  EXPECT_EQ(std::make_tuple(int(perf.SelectedSlot()), int(perf.KeyboardRangeEnabled()), int(perf.MasterClock()),
                            int(perf.MasterClockRun())),
            std::make_tuple(2, 1, 120, 1));
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    const TG2FileSlot& slot = perf.GetSlot(s);
    EXPECT_EQ(slot.PatchName(), std::string("Slot ") + static_cast<char>('A' + s));
    EXPECT_EQ(std::make_tuple(int(slot.Enabled()), int(slot.Keyboard()), int(slot.Hold()), int(slot.Lower()),
                              int(slot.Upper())),
              std::make_tuple(s % 2, 1, 0, 12 * s, 12 * s + 47))
        << int(s);
  }
  ASSERT_TRUE(Receive(Bytes{0x01, CMD_SYS, perf.PerfVersion()} + chunks.back()));
  const TGlobalKnob& first = *perf.GetGlobalKnob(0);
  const TGlobalKnob& third = *perf.GetGlobalKnob(2);
  ASSERT_TRUE(first.IsAssigned());
  ASSERT_TRUE(third.IsAssigned());
  EXPECT_FALSE(perf.GetGlobalKnob(1)->IsAssigned());
  EXPECT_EQ(std::make_tuple(int(first.Location()), int(first.ModuleIndex()), int(first.ParamIndex()),
                            int(first.SlotIndex())),
            std::make_tuple(2, 2, 0, 0));
  EXPECT_EQ(std::make_tuple(int(third.Location()), int(third.ModuleIndex()), int(third.IsLed()),
                            int(third.ParamIndex()), int(third.SlotIndex())),
            std::make_tuple(1, 1, 1, 0, 3));
  // Sent back as the performance settings command: the same chunk, bit for bit.
  std::unique_ptr<TG2SendMessage> settings = perf.CreateSetPerfSettingsMessage();
  EXPECT_EQ(FramedBytes(*settings), CommandFrame(Bytes{0x01, CMD_REQ + CMD_SYS, perf.PerfVersion()} + chunks.front()));
}

// A performance upload acknowledged by the G2, assembled by hand: the name twice, then
// the settings, the four patches and the global knobs.
TEST_F(GoldenFrames, AnAcknowledgedPerformanceUploadGivesEveryPartItsPlace) {
  const Bytes message = Bytes{0x01, CMD_REQ + CMD_SYS, 0x42, S_SET_PATCH, 0x00, 0x00, 0x00} + Name("Upload") +
                        Bytes{0x1A, C_PERF_NAME} + Name("Upload") + golden::PerformanceChunks();
  TMemoryStream stream(CommandFrame(message));
  ASSERT_TRUE(host.ProcessSendMessage(stream, 1));
  TG2MessPerformance& perf = host.GetPerformance();
  EXPECT_EQ(perf.PerformanceName(), "Upload");
  EXPECT_EQ(perf.MasterClock(), 120);
  // Slot 1 holds the patch without content, the others the one with.
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    const TG2FilePatch& patch = *perf.GetSlot(s).Patch();
    EXPECT_EQ(patch.GetModuleList(ltVA).Count(), s == 1 ? 0 : 1) << int(s);
    EXPECT_EQ(patch.PatchDescription().VoiceCount(), s == 1 ? 1 : 4 + s) << int(s);
  }
  EXPECT_EQ(perf.GetSlot(3).Patch()->GetModule(ltVA, 1)->Row(), 3 + 3);
  EXPECT_TRUE(perf.GetGlobalKnob(2)->IsAssigned());
  EXPECT_EQ(perf.GetGlobalKnob(2)->SlotIndex(), 3);
}

// The short answers and notices, one of each kind, with what each changes.
TEST_F(GoldenFrames, ShortAnswersChangeWhatTheyName) {
  ReceiveGoldenPatch();
  const uint8_t pv = host.GetPerformance().PerfVersion();
  const uint8_t v = host.GetSlot(kSlot).PatchVersion();
  const uint8_t slotAnswer = CMD_SLOT + kSlot;
  struct Case {
    const char* What;
    Bytes Message;
    std::function<void()> Expect;
  };
  const Case cases[] = {
      {"OK", {0x01, CMD_SYS, pv, R_OK}, [&] { EXPECT_EQ(host.LastResponseMessage(), R_OK); }},
      {"error 7", {0x01, CMD_SYS, pv, R_ERROR, 0x07},
       [&] {
         EXPECT_TRUE(host.ErrorMessage());
         EXPECT_EQ(host.ErrorMessageNo(), 7);
       }},
      {"patch name", Bytes{0x01, slotAnswer, v, R_PATCH_NAME} + Name("Lead"),
       [&] { EXPECT_EQ(host.GetSlot(kSlot).PatchName(), "Lead"); }},
      {"version report of slot 2", {0x01, CMD_SYS, 0x40, 0x36, 0x02, 0x05},
       [&] { EXPECT_EQ(host.GetSlot(2).PatchVersion(), 5); }},
      {"knob turned: VA module 1, parameter 0 to 77 in variation 3", {0x01, slotAnswer, v, S_SET_PARAM, 1, 1, 0, 77, 3},
       [&] { EXPECT_EQ(Patch().GetParameterValue(ltVA, 1, 0, 3), 77); }},
      {"parameter selected: VA module 1, parameter 1", {0x01, slotAnswer, v, S_SEL_PARAM, 0x00, 1, 1, 1},
       [&] {
         const TG2FileParameter* selected = Patch().GetPatchPart(ltVA)->SelectedParam();
         ASSERT_NE(selected, nullptr);
         EXPECT_EQ(selected->ParamIndex(), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_TRUE(Receive(c.Message));
    c.Expect();
  }
}

// Commands whose sub-messages pack fields into bits, or carry a chunk, against the bytes
// assembled by hand, on the hand-assembled patch.
TEST_F(GoldenFrames, EditCommandsPackTheirFieldsAsTheLayoutsSay) {
  ReceiveGoldenPatch();
  TG2MessPatch& p = Patch();
  const TG2FileCable& cable = *p.FindCable(ltVA, 1, 0, 1, 1);
  TPatchDescription description = p.PatchDescription();
  description.SetVoiceCount(9);
  struct Case {
    const char* What;
    std::unique_ptr<TG2SendMessage> Command;
    Bytes Expected;
  };
  TBits knob, global, deleteCable, describe, labels;
  // Knob 9 on VA module 1, parameter 0: module, parameter, location in the top two bits,
  // a zero byte, the knob; then its page.
  knob(S_ASSIGN_KNOB, 8)(1, 8)(0, 8)(1, 2)(0, 6)(0, 8)(9, 8)(S_SEL_PARAM_PAGE, 8)(1, 8);
  // Global knob 12 for slot 1: slot in four bits, location in two, two bits not used.
  global(S_ASS_GLOBAL_KNOB, 8)(kSlot, 4)(1, 2)(0, 2)(1, 8)(0, 8)(0, 8)(12, 8)(S_SEL_GLOBAL_PAGE, 8)(1, 8);
  // The cable from output 0 to input 1 of module 1: 1 in seven bits, the location; the
  // kind of each end (1 output, 0 input) in two bits before its connector.
  deleteCable(S_DEL_CABLE, 8)(1, 7)(1, 1)(1, 8)(1, 2)(0, 6)(1, 8)(0, 2)(1, 6);
  // The description chunk, its kept fields as read.
  for (uint32_t i = 0; i < 7; ++i) describe(0x11 * (i + 1), 8);
  describe(3, 5)(9, 5)(600, 14)(2, 3);
  for (int i = 0; i < 7; ++i) describe(1, 1);
  describe(1, 2)(2, 8)(5, 8)(0xABC, 12);
  // A parameter label record: module, its length, one entry (a text, its length, the
  // parameter, seven bytes of text).
  labels(S_SET_PARAM_LABEL, 8)(1, 8)(1, 8)(10, 8)(1, 8)(8, 8)(0, 8).Text("Neu", 7);
  Case cases[] = {
      {"assign knob", p.CreateAssignKnobMessage(ltVA, 1, 0, 9), knob.Data()},
      {"assign global knob", p.CreateAssignGlobalKnobMessage(ltVA, 1, 0, 12), global.Data()},
      {"delete cable", p.CreateDeleteConnectionMessage(ltVA, cable), deleteCable.Data()},
      {"description", p.CreateSetPatchDescriptionMessage(description), golden::Chunk(C_PATCH_DESCR, describe)},
      {"notes", p.CreateSetPatchNotesMessage({"ab", "c"}), golden::Chunk(C_PATCH_NOTES, TBits().Text("ab\r\nc\r\n", 7))},
      {"parameter label", p.CreateSetModuleParamLabelsMessage(ltVA, 1, 0, 0, "Neu"), labels.Data()},
  };
  for (Case& c : cases) {
    ASSERT_NE(c.Command, nullptr) << c.What;
    EXPECT_EQ(FramedBytes(*c.Command), SlotCommand(c.Expected)) << c.What;
  }
}

}  // namespace
}  // namespace g2
