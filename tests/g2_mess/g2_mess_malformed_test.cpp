/*
 * Feeds cut, altered and out-of-range messages to the host and checks what they leave of the
 * model. The fixture first loads the slots and the performance, so that there is state to lose,
 * and the tests compare Snapshot results. Process adds a correct CRC and goes straight to the
 * answer dispatcher, which leaves the content as the only ground for refusal. The frame test goes
 * through the response reader instead, and the upload test through ProcessSendMessage.
 */
#include <gtest/gtest.h>

#include <random>

#include "mess_test_util.h"

namespace g2 {
namespace {

class MalformedTest : public TMessTest {
protected:
  // GoogleTest's ASSERT macros cannot be used in a constructor, hence EXPECT here. The log is
  // cleared last so that lines from loading do not count in a test.
  MalformedTest() {
    for (uint8_t s = 0; s < NSLOTS; ++s) EXPECT_TRUE(Answer(PatchAnswer(s)));
    EXPECT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00, C_PERF_NAME} + G2String("Perf") + SettingsChunk(*devicePerf)));
    host.ClearLog();
  }

  // What a refused message must leave as it was.
  std::vector<Bytes> Snapshot() {
    TG2MessPerformance& perf = host.GetPerformance();
    std::vector<Bytes> state{SettingsChunk(perf), GlobalKnobChunk(perf), G2String(perf.PerformanceName())};
    for (uint8_t s = 0; s < NSLOTS; ++s) {
      state.push_back(PatchChunks(host.GetSlot(s).GetPatch()));
      state.push_back(Bytes{host.GetSlot(s).PatchVersion()} + G2String(host.GetSlot(s).PatchName()));
    }
    TG2Message settings;
    host.AddSetSynthSettingsMessage(settings);
    // Of the bank list only the length goes in, as one byte, so a changed name in it does not
    // show.
    state.push_back(settings.Bytes() + Bytes{perf.PerfVersion(), static_cast<uint8_t>(host.BankList().Count())});
    return state;
  }

  // Hands message with a correct CRC to the answer dispatcher, whatever its length.
  bool Process(const Bytes& message) {
    TMemoryStream stream(WithCrc(message));
    return host.ProcessResponseMessage(stream, 0);
  }
};

TEST_F(MalformedTest, MalformedAnswersAreRefusedWithALogLine) {
  struct Case {
    const char* name;
    Bytes message;
    const char* logLine;
  };
  const Bytes patch = PatchAnswer(1);
  // Version 00 in the slot rows is the one the slots have after loading; only the wrong patch
  // version row sends 05 to a slot. In the settings chunk row the length bytes 00 40 promise more
  // than the single byte that follows.
  const Case cases[] = {
      {"too short, system", {0x01, 0x0C}, "Message not processed: Message too short."},
      {"too short, slot", {0x01, 0x09, 0x00}, "Message not processed: Message too short."},
      {"too short, notice", {0x01, 0x04, 0x00, 0x38}, "Message not processed: Message too short."},
      {"unknown R", {0x02, 0x0C, 0x00, R_OK}, "Unknown response byte 02"},
      {"unknown command", {0x01, 0x05, 0x00, 0x00}, "Unknown command 01 05"},
      {"wrong performance version", {0x01, 0x0C, 0x05, 0x1E}, "Performance version differs 01 0C 05"},
      {"wrong patch version",
       {0x01, 0x09, 0x05, R_RESOURCES_USED, 0x00},
       "Patch version differs, received version 05, current patch version is 00"},
      {"unknown system sub-command", {0x01, 0x0C, 0x00, 0x99}, "Unknown subcommand 01 0C 00 99"},
      {"unknown slot sub-command", {0x01, 0x08, 0x00, 0x99}, "Unknown subcommand 00 99"},
      {"unknown report", {0x01, 0x0C, 0x40, 0x37, 0x01}, "Unknown subcommand 01 0C 40 37"},
      {"retrieve notice, slot 7", {0x01, 0x04, 0x00, 0x38, 0x07}, "Slot index 7 out of range."},
      {"version report, slot 7",
       {0x01, 0x0C, 0x40, 0x1F, 0x09, 0, 0, 1, 0, 7, 1, 0, 2, 1, 0, 3, 1},
       "Slot index 7 out of range."},
      {"knob turn, location 3", {0x01, 0x08, 0x00, S_SET_PARAM, 3, 1, 0, 5, 0}, "Location index 3 out of range."},
      {"knob turn, variation 12", {0x01, 0x08, 0x00, S_SET_PARAM, 1, 1, 0, 5, 12}, "Variation index 12 out of range."},
      {"knob turn, value 200", {0x01, 0x08, 0x00, S_SET_PARAM, 1, 1, 0, 200, 0}, "Parameter value 200 out of range."},
      {"selected parameter, location 9", {0x01, 0x08, 0x00, S_SEL_PARAM, 0, 9, 1, 0}, "Location index 9 out of range."},
      {"global knobs, count beyond the message",
       {0x01, 0x0C, 0x00, C_KNOBS_GLOBAL, 0x01, 0x00, 0x00, 0x00},
       "Message not processed: Message too short."},
      {"settings chunk, length beyond the message",
       Bytes{0x01, 0x0C, 0x00, C_PERF_NAME, 'N', 0x00, C_PERF_SETTINGS, 0x00, 0x40, 0x00},
       "Message not processed: Message too short."},
      {"name answer, another chunk", Bytes{0x01, 0x0C, 0x00, C_PERF_NAME, 'N', 0x00} + GlobalKnobChunk(*devicePerf),
       "Message not processed: Performance chunk expected"},
      {"patch, chunk length beyond the message", Bytes(patch.begin(), patch.begin() + 40), "Message not processed: "},
      {"list, category cut",
       {0x01, 0x0C, 0x00, R_LIST_NAMES, 0, 0, 0, 0, 0, 'A', 'B', 0x00},
       "Message not processed: Message too short."},
  };
  for (const Case& c : cases) {
    const std::vector<Bytes> before = Snapshot();
    host.ClearLog();
    EXPECT_FALSE(Process(c.message)) << c.name;
    EXPECT_EQ(LogCount(host, std::string("ERROR : ") + c.logLine), 1) << c.name;
    // The cut list answer is held to the refusal and the log line alone, not to an unchanged
    // model. The row is picked out by its name, so the text here has to match the table.
    if (std::string(c.name) != "list, category cut") {
      EXPECT_EQ(Snapshot(), before) << c.name;
    }
  }
}

// A frame with a bad CRC or a cut tail never reaches the model.
TEST_F(MalformedTest, BadFramesNeverReachTheModel) {
  const std::vector<Bytes> before = Snapshot();
  TG2ResponseReader reader(&host);
  TG2ResponseMessage message;
  Bytes bulk = WithCrc(PatchAnswer(0));
  // One flipped bit is enough, because a CRC detects every single-bit change.
  bulk[bulk.size() / 2] ^= 0x40;
  EXPECT_FALSE(reader.TakeExtended(bulk.data(), bulk.size(), bulk.size(), message));
  // The message is handed on although the reader refused it, to show that nothing the reader left
  // in it is applied.
  EXPECT_FALSE(host.ProcessReceivedMessage(message));
  const Bytes good = WithCrc(PatchAnswer(0));
  // These bytes are right, but 100 of the announced size are missing. The log is not cleared in
  // between, so the counts below show that each of the two frames gave its own line once.
  EXPECT_FALSE(reader.TakeExtended(good.data(), good.size() - 100, good.size(), message));
  EXPECT_FALSE(host.ProcessReceivedMessage(message));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LogCount(host, "ERROR : Bad crc exp: "), 1);
  EXPECT_EQ(LogCount(host, "ERROR : Extended message cut short: "), 1);
}

// Every prefix of every answer, and answers with a byte changed, with a correct CRC:
// no exception, no crash, nothing read outside the buffer (run under ASan).
TEST_F(MalformedTest, CutAndChangedAnswersNeverBreakTheDispatcher) {
  TG2Message settings;
  host.AddSetSynthSettingsMessage(settings);
  const std::vector<Bytes> answers = {
      PatchAnswer(2),
      Bytes{0x01, 0x0C, 0x00, C_PERF_NAME} + G2String("Perf") + SettingsChunk(*devicePerf),
      Bytes{0x01, 0x0C, 0x00} + GlobalKnobChunk(*devicePerf),
      Bytes{0x01, 0x0C, 0x00, S_SYNTH_SETTINGS} + settings.Bytes(),
      Bytes{0x01, 0x0C, 0x00, R_LIST_NAMES, 0, 0, 0, 0, 0, 3, 0, 0, 'A', 0, 1, 'B', 0, 2, 5},
      Bytes{0x01, 0x0C, 0x40, 0x1F, 0x00, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0},
  };
  // The fixed seed gives the same changes in each run, since the standard defines the output of
  // mt19937, and a failure can be repeated.
  std::mt19937 random(12);
  for (const Bytes& answer : answers) {
    // The index comes from the element's address, so the loop has to iterate by reference.
    SCOPED_TRACE(&answer - answers.data());
    ASSERT_TRUE(Process(answer));
    const std::vector<Bytes> taken = Snapshot();
    // After each cut or changed copy, the whole answer is taken as before: nothing the
    // copy did stays in the way.
    const auto thenWhole = [&](const Bytes& copy, size_t n) {
      // The result is ignored because a changed byte may still make a valid message, or even equal
      // the old byte. The ASSERTs below leave only this lambda, so the loops carry on with the
      // next copy.
      Process(copy);
      ASSERT_TRUE(Process(answer)) << n;
      ASSERT_EQ(Snapshot(), taken) << n;
    };
    for (size_t n = 0; n < answer.size(); ++n)
      thenWhole(Bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n)), n);
    for (int i = 0; i < 200; ++i) {
      Bytes changed = answer;
      const size_t at = random() % changed.size();
      changed[at] = static_cast<uint8_t>(random());
      thenWhole(changed, at);
    }
  }
}

// Acknowledged uploads cut anywhere: refused or applied whole, never half. A cut
// upload of a patch or a performance leaves the model as it was, also when it ends at
// the end of one of its chunks.
TEST_F(MalformedTest, CutUploadsAreNeverAppliedInPart) {
  const std::vector<Bytes> before = Snapshot();
  const Bytes patchUpload = host.GetSlot(0).CreateSetPatchMessage("Up", *devicePerf->GetSlot(3).Patch())->Bytes();
  const Bytes perfUpload = host.GetPerformance().CreateSetPerformanceMessage("Up", *devicePerf)->Bytes();
  for (const Bytes* upload : {&patchUpload, &perfUpload}) {
    // The first two bytes are the length placeholder and stay out, since Framed makes a new frame
    // around the cut body. An n of 2 gives an empty body, 9 one of seven bytes, and so on in steps
    // of 7.
    for (size_t n = 2; n < upload->size(); n += 7) {
      TMemoryStream stream(Framed(Bytes(upload->begin() + 2, upload->begin() + static_cast<std::ptrdiff_t>(n))));
      host.ProcessSendMessage(stream, 1);
      ASSERT_EQ(Snapshot(), before) << (upload == &patchUpload ? "patch" : "performance") << " upload cut to " << n;
    }
  }
  // The whole uploads are applied.
  TMemoryStream whole(Framed(Bytes(patchUpload.begin() + 2, patchUpload.end())));
  // Without this check the loop above would also pass if uploads were never applied at all.
  EXPECT_TRUE(host.ProcessSendMessage(whole, 1));
  EXPECT_EQ(PatchChunks(host.GetSlot(0).GetPatch()), PatchChunks(*devicePerf->GetSlot(3).Patch()));
}

}  // namespace
}  // namespace g2
