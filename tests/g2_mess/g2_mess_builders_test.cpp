/*
 * Checks the bytes, log lines and errors of the builders that turn calls on the host, its
 * performance and its slots into messages for the G2. Tables pair a lambda, which runs one builder
 * on the host it is handed, with the result expected from it; uploads are compared with name and
 * chunk bytes put together from helpers. Many messages carry the version last set on the
 * performance or slot, so a test that looks at that byte sets the version before it builds. An
 * upload also grows the patches it sends to ten variations, so the expected chunks are computed
 * only after the builder has run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mess_test_util.h"

namespace g2 {
namespace {

using Build = std::function<std::unique_ptr<TG2SendMessage>(TG2Mess&)>;

// GoogleTest makes a new fixture object for each test, so a version, clock or name set on the host
// in one test does not reach the next.
class BuildersTest : public TMessTest {};

// The frames of the system requests and of a parameter change, computed with the G2's CRC.
TEST_F(BuildersTest, FramesAreKnownAnswers) {
  struct Case {
    const char* name;
    // Gets the host as an argument, so the lambdas capture nothing and the table does not depend
    // on the fixture.
    Build build;
    Bytes frame;
  };
  // A frame is a two-byte length, high byte first, then the message and a two-byte CRC; the length
  // counts itself and the CRC. The set param frame has 13 bytes, hence 0x00 0x0D, and its
  // arguments ltVA, 1, 0, 0x40, 0 go out in that order after the 0x40 sub-command. The CRC leaves
  // out the length: init has the single message byte 0x80, whose CRC is 0x9188.
  const Case cases[] = {
      {"init", [](TG2Mess& g) { return g.CreateInitMessage(); }, {0x00, 0x05, 0x80, 0x91, 0x88}},
      {"start",
       [](TG2Mess& g) { return g.CreateStartStopCommunicationMessage(START_COMM); },
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x7D, 0x00, 0x86, 0xB5}},
      {"stop",
       [](TG2Mess& g) { return g.CreateStartStopCommunicationMessage(STOP_COMM); },
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x7D, 0x01, 0x96, 0x94}},
      {"version slot 4",
       [](TG2Mess& g) { return g.CreateGetPatchVersionMessage(); },
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x35, 0x04, 0x42, 0x54}},
      {"version slot 0",
       [](TG2Mess& g) { return g.GetSlot(0).CreateGetPatchVersionMessage(); },
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x35, 0x00, 0x02, 0xD0}},
      {"synth settings",
       [](TG2Mess& g) { return g.CreateGetSynthSettingsMessage(); },
       {0x00, 0x08, 0x01, 0x2C, 0x41, 0x02, 0x9B, 0xAC}},
      {"unknown 1",
       [](TG2Mess& g) { return g.CreateUnknown1Message(); },
       {0x00, 0x08, 0x01, 0x2C, 0x41, 0x81, 0x3A, 0x47}},
      {"list 0 0 0",
       [](TG2Mess& g) { return g.CreateListMessage(0, 0, 0); },
       {0x00, 0x0B, 0x01, 0x2C, 0x41, 0x14, 0x00, 0x00, 0x00, 0xEC, 0xE5}},
      {"set param",
       [](TG2Mess& g) { return g.GetSlot(0).CreateSetParamMessage(ltVA, 1, 0, 0x40, 0); },
       {0x00, 0x0D, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x40, 0x00, 0x08, 0x1C}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TG2SendMessage> m = c.build(host);
    // FramedBytes gives the finished frame, while Bytes, used in the tests below, still has two
    // zero bytes in place of the length and no CRC.
    EXPECT_EQ(FramedBytes(*m), c.frame) << c.name;
  }
}

// Each request: its bytes after the length field and its header log line, with versions
// that are not 0 so that the version byte is seen.
TEST_F(BuildersTest, RequestsCarryTheirBytesAndLogLines) {
  // The two versions differ from each other as well, so a builder that took the version from the
  // wrong object would show 3 where 9 is due, or the reverse.
  host.GetPerformance().SetPerfVersion(3);
  host.GetSlot(2).SetPatchVersion(9);
  struct Case {
    Build build;
    Bytes bytes;
    const char* logLine;  // nullptr: no line
  };
  // Slot messages put the slot into the second byte: slot 2 gives 0x2A, or 0x3A for select
  // parameter and set morph. Wire order is not always argument order: CreateNoteMessage(60, 1)
  // sends 1 before 60, and select parameter sends a zero byte before its location. For retrieve
  // and store, slot 4 means the whole performance and a lower slot a patch, which changes the log
  // text but not the layout. Requests with 0x41 as third byte do not take the performance version
  // set above.
  const Case cases[] = {
      {[](TG2Mess& g) { return g.CreateGetPatchVersionMessage(); },
       {0x01, 0x2C, 0x41, 0x35, 0x04},
       "Get patch version, slot $04"},
      {[](TG2Mess& g) { return g.CreateSetModeMessage(2); }, {0x01, 0x2C, 0x41, 0x3E, 0x02, 0x00}, "Set mode"},
      {[](TG2Mess& g) { return g.CreateNoteMessage(60, 1); }, {0x01, 0x2C, 0x41, 0x56, 0x01, 60}, "Play note"},
      {[](TG2Mess& g) { return g.CreateMidiDumpMessage(); }, {0x01, 0x2C, 0x41, 0x3D}, "Midi dump"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateGetPerfSettingsMessage(); },
       {0x01, 0x2C, 3, 0x10},
       "Performance, settings patch_version 3"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateUnknown2Message(); },
       {0x01, 0x2C, 3, 0x59},
       "Unknown 2, patch_version 3"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateSelectSlotMessage(2); },
       {0x01, 0x2C, 3, 0x09, 2},
       "Select slot patch_version 3, Slot 2"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateRetrieveMessage(4, 1, 2); },
       {0x01, 0x2C, 0x41, 0x0A, 4, 1, 2},
       "Retrieve performance, slot 4, bank 1, patch 2"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateRetrieveMessage(0, 1, 2); },
       {0x01, 0x2C, 0x41, 0x0A, 0, 1, 2},
       "Retreve patch, slot 0, bank 1, patch 2"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateStoreMessage(4, 3, 5); },
       {0x01, 0x2C, 0x41, 0x0B, 4, 3, 5},
       "Save performance, slot 4, bank 3, patch 5"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateStoreMessage(1, 3, 5); },
       {0x01, 0x2C, 0x41, 0x0B, 1, 3, 5},
       "Save patch, slot 1, bank 3, patch 5"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateSetPerfNameMessage("Ab"); },
       {0x01, 0x2C, 3, 0x29, 'A', 'b', 0x00},
       "Performance name"},
      {[](TG2Mess& g) { return g.GetPerformance().CreateGetGlobalKnobsMessage(); },
       {0x01, 0x2C, 3, 0x5E},
       "Global knobs"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreatePatchNotesMessage(); },
       {0x01, 0x2A, 9, 0x6E},
       "Patch notes, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateSendControllerSnapshotMessage(); },
       {0x01, 0x2A, 9, 0x55},
       "Send controller snapshot"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateResourceTableMessage(1); },
       {0x01, 0x2A, 9, 0x71, 1},
       "Resources used 1, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateGetPatchNameMessage(); },
       {0x01, 0x2A, 9, 0x28},
       "Patch name, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateCurrentNoteMessage(); },
       {0x01, 0x2A, 9, 0x68},
       "Current note, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateUnknown6Message(); },
       {0x01, 0x2A, 9, 0x70},
       "Unknown 6, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateGetSelectedParameterMessage(); },
       {0x01, 0x2A, 9, 0x2E},
       "Get selected parameter, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateGetPatchMessage(); },
       {0x01, 0x2A, 9, 0x3C},
       "Download, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateSelectVariationMessage(4); },
       {0x01, 0x2A, 9, 0x6A, 4},
       "Select variation 4, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateCopyVariationMessage(1, 5); },
       {0x01, 0x2A, 9, 0x44, 1, 5},
       "Copy variation, from variation 1, to variation 5"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateSetModeMessage(1, 3, 0, 2); },
       {0x01, 0x2A, 9, 0x2B, 1, 3, 0, 2},
       "Set mode, location 1, module 3, param 0, value 2, slot 2, patch_version 9"},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateSelParamMessage(2, 3, 4); },
       {0x01, 0x3A, 9, 0x2F, 0, 2, 3, 4},
       nullptr},
      {[](TG2Mess& g) { return g.GetSlot(2).CreateSetMorphMessage(1, 3, 4, 7, 100, 1, 8); },
       {0x01, 0x3A, 9, 0x43, 1, 3, 4, 7, 100, 1, 8},
       nullptr},
  };
  for (const Case& c : cases) {
    // The whole log is compared below, so lines from the row before must be gone.
    host.ClearLog();
    std::unique_ptr<TG2SendMessage> m = c.build(host);
    EXPECT_EQ(m->Bytes(), (Bytes{0x00, 0x00} + c.bytes)) << (c.logLine ? c.logLine : "");
    if (c.logLine) {
      // A header is three log lines: an empty one, a rule of '=' as long as the text, and the
      // text. "Midi dump" therefore has a rule of nine signs.
      EXPECT_EQ(host.LogLines(), (std::vector<std::string>{"", std::string(strlen(c.logLine), '='), c.logLine}));
    } else {
      EXPECT_TRUE(host.LogLines().empty());
    }
  }
}

// Builders check their arguments before they log or build anything, and change nothing.
TEST_F(BuildersTest, BadArgumentsRaiseBeforeAnythingIsBuilt) {
  struct Case {
    // Returns nothing, unlike Build, because the call is expected to throw before there is a
    // message to return.
    std::function<void(TG2Mess&)> build;
    const char* error;
  };
  // Some rows sit right at the edge of what the table above accepts: morph 7 passes there and 8
  // fails here, negative flag 1 passes and 2 fails, variation 8 passes in set morph and 9 fails in
  // set param. Retrieve accepts slot 4 and refuses 5, but select slot already refuses 4, since the
  // performance cannot be selected as a slot.
  const Case cases[] = {
      {[](TG2Mess& g) { g.CreateStartStopCommunicationMessage(2); }, "Stop must be 0 or 1."},
      {[](TG2Mess& g) { g.GetPerformance().CreateSelectSlotMessage(4); }, "Slot index 4 out of range."},
      {[](TG2Mess& g) { g.GetPerformance().CreateRetrieveMessage(5, 0, 0); }, "Slot index 5 out of range."},
      {[](TG2Mess& g) { g.GetPerformance().CreateStoreMessage(7, 0, 0); }, "Slot index 7 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetParamMessage(3, 1, 0, 0, 0); }, "Location index 3 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetParamMessage(1, 1, 0, 128, 0); }, "Parameter value 128 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetParamMessage(1, 1, 0, 1, 9); }, "Variation index 9 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSelectVariationMessage(12); }, "Variation index 12 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateCopyVariationMessage(0, 9); }, "Variation index 9 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetModeMessage(2, 1, 0, 0); }, "Location index 2 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetModeMessage(1, 1, 0, 64); }, "Mode value 64 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetMorphMessage(1, 1, 0, 8, 0, 0, 0); }, "Morph index 8 out of range."},
      {[](TG2Mess& g) { g.GetSlot(0).CreateSetMorphMessage(1, 1, 0, 0, 0, 2, 0); }, "Negative flag must be 0 or 1."},
  };
  const std::string nameBefore = host.GetPerformance().PerformanceName();
  for (const Case& c : cases) {
    host.ClearLog();
    EXPECT_EQ(ErrorText([&] { c.build(host); }), c.error);
    // An empty log shows that the check came before the header line was written, not just before
    // the message was returned.
    EXPECT_TRUE(host.LogLines().empty()) << c.error;
  }
  EXPECT_EQ(host.GetPerformance().PerformanceName(), nameBefore);
}

TEST_F(BuildersTest, PatchUploadCarriesTheNameAndTenVariations) {
  // A reference, not a copy, so the variations that the builder adds can be seen through it
  // afterwards.
  TG2FilePatch& source = *devicePerf->GetSlot(1).Patch();
  // Stops the test if the patch does not start with the usual count, as the growth to ten checked
  // below would then prove nothing.
  ASSERT_EQ(source.PatchSettings().VariationCount(), NVARIATIONS);
  const std::string name = "Sixteen chars ok";
  std::unique_ptr<TG2SendMessage> m = host.GetSlot(3).CreateSetPatchMessage(name, source);
  // The variations added to reach ten stay in the patch.
  EXPECT_EQ(source.PatchSettings().VariationCount(), 10);
  // The slot shows in 0x2B, the 0x28 of slot 0 plus 3. The braces stand inside parentheses because
  // the macro would otherwise split its arguments at their commas.
  EXPECT_EQ(m->Bytes(),
            Bytes({0x00, 0x00, 0x01, 0x2B, 0x53, 0x37, 0x00, 0x00, 0x00}) + G2String(name) + PatchChunks(source));
  EXPECT_EQ(LogCount(host, "Upload, slot 3"), 1);
}

TEST_F(BuildersTest, PerformanceUploadWritesTheNameTwiceAndLeavesThePerformanceAlone) {
  const std::string name = "16 characters!!!";
  std::unique_ptr<TG2SendMessage> m = host.GetPerformance().CreateSetPerformanceMessage(name, *devicePerf);
  // The second copy of the name follows 0x1A and the name chunk id 0x29, and the settings chunk
  // comes straight after it.
  Bytes expected = Bytes{0x00, 0x00, 0x01, 0x2C, 0x42, 0x37, 0x00, 0x00, 0x00} + G2String(name) + Bytes{0x1A, 0x29} +
                   G2String(name) + SettingsChunk(*devicePerf);
  // Patches go in slot order between the settings and the global knobs, and the upload has grown
  // each of them to ten variations.
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    EXPECT_EQ(devicePerf->GetSlot(s).Patch()->PatchSettings().VariationCount(), 10);
    expected = expected + PatchChunks(*devicePerf->GetSlot(s).Patch());
  }
  expected = expected + GlobalKnobChunk(*devicePerf);
  EXPECT_EQ(m->Bytes(), expected);
  EXPECT_EQ(G2String(name).size(), 16u);                    // no zero byte after a 16-character name
  EXPECT_EQ(devicePerf->PerformanceName(), "Device perf");  // renamed only on the acknowledgement
}

// A performance name of more than 16 characters goes as its first 16, without a zero
// byte, in both places of the upload and in the name message.
TEST_F(BuildersTest, LongPerformanceNamesGoCutToSixteen) {
  const std::string name = "ABCDEFGHIJKLMNOPQRST";
  const Bytes cut = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
  // Version 7 appears in the name message only; the upload has 0x42 in that place whatever the
  // version is.
  host.GetPerformance().SetPerfVersion(7);
  EXPECT_EQ(host.GetPerformance().CreateSetPerfNameMessage(name)->Bytes(),
            Bytes({0x00, 0x00, 0x01, 0x2C, 0x07, 0x29}) + cut);
  // Kept as a copy, because the message is a temporary that is destroyed at the end of this
  // statement.
  const Bytes upload = host.GetPerformance().CreateSetPerformanceMessage(name, *devicePerf)->Bytes();
  // The head ends with the id of the settings chunk, so a zero byte after the second name would
  // show as a mismatch. It has 9 + 16 + 2 + 16 + 1 = 44 bytes.
  const Bytes head = Bytes{0x00, 0x00, 0x01, 0x2C, 0x42, 0x37, 0x00, 0x00, 0x00} + cut + Bytes{0x1A, 0x29} + cut +
                     Bytes{C_PERF_SETTINGS};
  // Must stop the test on failure, since the iterator range below would run past the end of a
  // shorter upload.
  ASSERT_GT(upload.size(), head.size());
  EXPECT_EQ(Bytes(upload.begin(), upload.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

TEST_F(BuildersTest, PerformanceSettingsTakeThePlaceOfTheSubCommand) {
  host.GetPerformance().SetPerfVersion(5);
  host.GetPerformance().SetMasterClock(140);
  std::unique_ptr<TG2SendMessage> m = host.GetPerformance().CreateSetPerfSettingsMessage();
  EXPECT_EQ(m->Bytes(), Bytes({0x00, 0x00, 0x01, 0x2C, 0x05}) + SettingsChunk(host.GetPerformance()));
  // Index 5 follows two length bytes, 0x01, 0x2C and the version, where other messages have their
  // sub-command; here the chunk id itself stands there.
  EXPECT_EQ(m->Bytes()[5], C_PERF_SETTINGS);
}

}  // namespace
}  // namespace g2
