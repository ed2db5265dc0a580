// The virtual G2 seen from a host that knows only the documents: frames and answers are
// written and read by hand through the library's C API.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <unistd.h>

#include "virtual_g2_fixture.h"

// Files for the start-from-files case come from the file model.
#include "g2_file.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "patch_chunk.h"
#include "stream.h"

namespace g2test {
namespace {

TEST_F(VirtualG2, InitAnswerIsExtendedAndBeginsWith80) {
  EXPECT_EQ(Frame({0x80}), (Bytes{0x00, 0x05, 0x80, 0x91, 0x88}));  // the document's init frame
  const TReceived answer = Request({0x80});
  EXPECT_FALSE(answer.Embedded);
  ASSERT_FALSE(answer.Message.empty());
  EXPECT_EQ(answer.Message[0], 0x80);
}

// Requests whose whole answer the tables give, and the form it must come in.
TEST_F(VirtualG2, SystemAndSlotRequestsGetTheirAnswers) {
  struct TCase {
    Bytes Request;
    Bytes Answer;
  };
  const TCase cases[] = {
      {{0x01, 0x2C, 0x41, 0x7D, 0x01}, {0x01, 0x0C, 0x00, 0x7F}},           // stop: R_OK with version 0
      {{0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x40, 0x36, 0x04, Pv}},  // version of the performance
      {{0x01, 0x2C, 0x41, 0x35, 0x02}, {0x01, 0x0C, 0x40, 0x36, 0x02, V[2]}},
      {{0x01, 0x2C, 0x41, 0x81}, {0x01, 0x0C, Pv, 0x80}},                  // M_UNKNOWN_1
      {{0x01, 0x2C, Pv, 0x59}, {0x01, 0x0C, Pv, 0x1E}},                    // M_UNKNOWN_2
      {{0x01, 0x2C, Pv, 0x09, 0x02}, {0x01, 0x0C, Pv, 0x7F}},              // select slot
      {{0x01, 0x2C, 0x41, 0x77}, {0x01, 0x0C, Pv, 0x7E, 0x02}},            // unknown: R_ERROR
      {{0x01, 0x2C, static_cast<uint8_t>(Pv ^ 0x10), 0x10}, {0x01, 0x0C, Pv, 0x7E, 0x01}},       // wrong version: R_ERROR
      {{0x01, 0x2B, V[3], 0x70}, {0x01, 0x0B, V[3], 0x7F}},                // M_UNKNOWN_6
      {{0x01, 0x28, V[0], 0x2E}, {0x01, 0x08, V[0], 0x2F, 0x00, 0x02, 0x02, 0x00}},  // selected parameter
      {{0x01, 0x29, V[0], 0x3C}, {0x01, 0x09, V[1], 0x7E, 0x01}},          // slot 1 asked with slot 0's version
      {{0x01, 0x2A, V[2], 0x6A, 0x63}, {0x01, 0x0A, V[2], 0x7E, 0x03}},    // variation out of range
  };
  for (const TCase& c : cases) {
    const TReceived answer = Request(c.Request);
    EXPECT_EQ(answer.Message, c.Answer) << ::testing::PrintToString(c.Request);
    EXPECT_EQ(answer.Embedded, c.Answer.size() <= 13);
  }
  EXPECT_EQ(Stat("requests"), static_cast<int>(std::size(cases)));
  EXPECT_EQ(Stat("violations"), 0);
}

TEST_F(VirtualG2, AnswersCarryTheModelAsItsChunksAndRecordsDo) {
  // Synth settings: the record, led by its name.
  const TReceived settings = Request({0x01, 0x2C, 0x41, 0x02});
  EXPECT_EQ(settings.Message, Cat({0x01, 0x0C, Pv, 0x03}, Dump("synth")));
  EXPECT_EQ(settings.Message.size(), 4u + 11u + 38u);  // "Virtual G2", a zero byte, 38 bytes of fields
  // Performance settings: 29, the name as a G2 string, the settings chunk 11.
  const std::string name = Control("dump perfname");
  Bytes expected{0x01, 0x0C, Pv, 0x29};
  expected.insert(expected.end(), name.begin(), name.end());
  expected.push_back(0x00);
  const TReceived perf = Request({0x01, 0x2C, Pv, 0x10});
  EXPECT_EQ(perf.Message, Cat(expected, Dump("perfsettings")));
  EXPECT_EQ(Dump("perfsettings")[0], 0x11);
  // Global knobs: the chunk 5F where the sub-command stands.
  EXPECT_EQ(Request({0x01, 0x2C, Pv, 0x5E}).Message, Cat({0x01, 0x0C, Pv}, Dump("globalknobs")));
  // A patch: its chunk sequence; slot B's carries "2D page" after the description chunk.
  for (uint8_t s : {0, 1}) {
    Bytes chunks = Dump("patch " + std::to_string(s));
    ASSERT_EQ(chunks[0], 0x21);
    if (s == 1) {
      const size_t afterDescription = 3 + static_cast<size_t>(chunks[1] << 8 | chunks[2]);
      chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(afterDescription), {0x2D, 0x00});
    }
    const TReceived patch = Request({0x01, static_cast<uint8_t>(0x28 + s), V[s], 0x3C});
    EXPECT_FALSE(patch.Embedded);
    EXPECT_EQ(patch.Message, Cat({0x01, static_cast<uint8_t>(0x08 + s), V[s]}, chunks));
  }
  // A name of 16 characters comes without a zero byte.
  const std::string patchName = Control("dump patchname 2");
  ASSERT_EQ(patchName.size(), 16u);
  EXPECT_EQ(Request({0x01, 0x2A, V[2], 0x28}).Message, Cat({0x01, 0x0A, V[2], 0x27}, Bytes(patchName.begin(), patchName.end())));
}

TEST_F(VirtualG2, SettingsAndUploadsAreAcknowledgedAndKept) {
  Bytes record{'R', 'e', 'n', 'a', 'm', 'e', 'd', 0x00, 0x80, 0, 0, 0, 0x80, 9, 8, 7, 6, 5, 4, 0x80, 0x03, 0x01,
               0x60, 0x64, 0x80, 0x02, 0xFA, 0x00, 0xC0, 0x20};
  record.resize(record.size() + 16, 0x00);
  EXPECT_EQ(Request(Cat({0x01, 0x2C, 0x41, 0x03}, record)).Message, (Bytes{0x01, 0x0C, Pv, 0x7F}));
  EXPECT_EQ(Dump("synth"), record);

  // A patch upload: 37 00 00 00, the name, the chunk sequence; afterwards the slot holds it.
  const Bytes chunks = Dump("patch 2");
  const Bytes head{0x01, 0x28, 0x53, 0x37, 0x00, 0x00, 0x00, 'C', 'o', 'p', 'y', 0x00};
  const Bytes upload = Cat(head, chunks);
  EXPECT_EQ(Request(upload).Message, (Bytes{0x01, 0x08, V[0], 0x7F}));
  EXPECT_EQ(Dump("patch 0"), chunks);
  EXPECT_EQ(Control("dump patchname 0"), "Copy");
  // A refused upload (its patch cut short) changes nothing.
  const Bytes broken = Cat(head, Bytes(chunks.begin(), chunks.begin() + 10));
  EXPECT_EQ(Request(broken).Message, (Bytes{0x01, 0x08, V[0], 0x7E, 0x04}));
  EXPECT_EQ(Dump("patch 0"), chunks);

  // A performance upload: 37 00 00 00, name, 1A 29, name, settings chunk, patches, knobs.
  const Bytes performance = Dump("performance");
  const Bytes perfUpload = Cat({0x01, 0x2C, 0x42, 0x37, 0x00, 0x00, 0x00, 'N', 'e', 'w', 0x00, 0x1A, 0x29, 'N', 'e', 'w', 0x00},
                               performance);
  EXPECT_EQ(Request(perfUpload).Message, (Bytes{0x01, 0x0C, Pv, 0x7F}));
  EXPECT_EQ(Control("dump perfname"), "New");
  EXPECT_EQ(Dump("performance"), performance);
}

TEST_F(VirtualG2, ABadCrcIsCountedAndDropped) {
  Bytes bad = Frame({0x01, 0x2C, 0x41, 0x81});
  bad.back() ^= 0xFF;
  Write(bad);
  // The next answer is the stop request's: the damaged frame got none.
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x7D, 0x01}).Message, (Bytes{0x01, 0x0C, 0x00, 0x7F}));
  EXPECT_EQ(Stat("crc_errors"), 1);
  EXPECT_EQ(Stat("requests"), 1);
}

TEST_F(VirtualG2, FramesMayBeSplitOrJoinedAcrossWrites) {
  const Bytes first = Frame({0x01, 0x2C, 0x41, 0x81});
  const Bytes frame = Frame({0x01, 0x2C, 0x41, 0x35, 0x04});
  Write(Bytes(first.begin(), first.begin() + 3));
  Write(Cat(Bytes(first.begin() + 3, first.end()), Bytes(frame.begin(), frame.begin() + 4)));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  Write(Bytes(frame.begin() + 4, frame.end()));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, 0x40, 0x36, 0x04, Pv}));
  EXPECT_EQ(Stat("violations"), 0);
  // Two requests in one write: the second came while the first answer was owed.
  Write(Cat(first, frame));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, 0x40, 0x36, 0x04, Pv}));
  EXPECT_EQ(Stat("violations"), 1);
  // A length field that cannot start a frame is a violation too; the rest of the write goes.
  Write({0x00, 0x02, 0x01, 0x2C});
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x81}).Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  EXPECT_EQ(Stat("violations"), 2);
}

// The host's list parser, by the document: counters advance after each entry and at 05;
// 03 sets them; 04 goes to the next mode; the queries go on until mode 2.
class VirtualG2List : public VirtualG2, public ::testing::WithParamInterface<int> {};

TEST_P(VirtualG2List, EveryEntryComesExactlyOnce) {
  if (GetParam() > 0) Control("listentries " + std::to_string(GetParam()));
  std::multiset<std::string> listed;
  uint8_t mode = 0, bank = 0, patch = 0;
  int answers = 0;
  while (mode < 2 && answers < 64) {
    const Bytes m = Request({0x01, 0x2C, 0x41, 0x14, mode, bank, patch}).Message;
    ++answers;
    ASSERT_GE(m.size(), 9u);
    ASSERT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0x01, 0x0C, Pv, 0x13}));
    ASSERT_EQ(m[8], mode);
    std::string name;
    const auto add = [&](uint8_t category) {
      listed.insert(std::to_string(mode) + " " + std::to_string(bank) + " " + std::to_string(patch) + " " +
                    std::to_string(category) + " " + name);
      name.clear();
      ++patch;
    };
    for (size_t i = 9; i < m.size();) {
      const uint8_t b = m[i++];
      if (b == 1) continue;
      if (b == 2) break;
      if (b == 3) {
        bank = m[i++];
        patch = m[i++];
      } else if (b == 4) {
        ++mode, bank = 0, patch = 0;
        break;
      } else if (b == 5) {
        ++patch;
        break;
      } else if (b == 0) {
        add(m[i++]);
      } else {
        name += static_cast<char>(b);
        if (name.size() == 16) add(m[i++]);
      }
    }
  }
  std::multiset<std::string> stored;
  std::istringstream lines(Control("dump banks"));
  for (std::string line; std::getline(lines, line);) stored.insert(line);
  EXPECT_EQ(listed, stored);
  // The name follows mode, bank, place and category.
  const auto name = [](const std::string& line) {
    size_t at = 0;
    for (int field = 0; field < 4; ++field) at = line.find(' ', at) + 1;
    return line.substr(at);
  };
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const std::string& l) { return name(l).size() == 16; }));
  if (GetParam() == 0)
    EXPECT_EQ(answers, 2);  // one answer per mode: patches, then performances
  else
    EXPECT_GT(answers, 2);
}

INSTANTIATE_TEST_SUITE_P(EntriesPerAnswer, VirtualG2List, ::testing::Values(0, 2));

TEST_F(VirtualG2, ControlCommandsSendWhatThePanelWould) {
  const Bytes before = Dump("patch 1");
  ASSERT_EQ(Control("knob 1 1 2 0 99 3"), "ok");
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x09, V[1], 0x40, 0x01, 0x02, 0x00, 99, 3}));
  const Bytes turned = Dump("patch 1");
  EXPECT_NE(turned, before);
  ASSERT_EQ(Control("select 3 0 1 2"), "ok");
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0B, V[3], 0x2F, 0x00, 0x00, 0x01, 0x02}));
  EXPECT_EQ(Request({0x01, 0x2B, V[3], 0x2E}).Message, (Bytes{0x01, 0x0B, V[3], 0x2F, 0x00, 0x00, 0x01, 0x02}));
  ASSERT_EQ(Control("midicc 7"), "ok");
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x04, 0x00, 0x80, 0x00, 7}));
  ASSERT_EQ(Control("version 4 9"), "ok");
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, 0x40, 0x36, 0x04, 9}));
  ASSERT_EQ(Control("version 0 7"), "ok");
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x08, 0x40, 0x36, 0x00, 7}));
  EXPECT_EQ(Api().control("knob 9 0 0 0 0", nullptr, 0), -1);

  // A parameter command of the host changes the same value, and gets no answer: the next
  // answer is the next request's (with the new performance version).
  Write(Frame({0x01, 0x39, V[1], 0x40, 0x01, 0x02, 0x00, 98, 3}));
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x81}).Message, (Bytes{0x01, 0x0C, 9, 0x80}));
  EXPECT_EQ(Stat("commands"), 1);
  EXPECT_NE(Dump("patch 1"), turned);
  ASSERT_EQ(Control("knob 1 1 2 0 99 3"), "ok");
  Read();
  EXPECT_EQ(Dump("patch 1"), turned);

  // The stream runs between start and stop of communication.
  ASSERT_EQ(Control("led 1"), "ok");
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x7D, 0x00}).Message, (Bytes{0x01, 0x0C, 0x00, 0x7F}));
  std::set<uint8_t> streamed;
  for (int i = 0; i < 8; ++i) {
    const Bytes m = Read().Message;
    ASSERT_GE(m.size(), 4u);
    EXPECT_LT(m[1], 4);  // LED data: command 0-3, the slot
    streamed.insert(m[3]);
  }
  EXPECT_EQ(streamed, (std::set<uint8_t>{0x39, 0x3A}));

  ASSERT_EQ(Control("vanish"), "ok");
  char packet[16];
  EXPECT_EQ(Api().interrupt_read(Handle, kInterruptIn, packet, 16, kReadTimeoutMs), -ENODEV);
  Api().find_busses();
  EXPECT_EQ(FirstG2(), nullptr);
}

TEST_F(VirtualG2, AFullQueueCountsItsOverflow) {
  constexpr int kQueued = 1024;  // the bound of an endpoint queue
  for (int i = 0; i < kQueued + 8;) i += Api().control("midicc 1", nullptr, 0) >= 0 ? 1 : 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Stat("overflows") < 8 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(Stat("overflows"), 8);
  for (int i = 0; i < kQueued; ++i) ASSERT_EQ(Read().Message, (Bytes{0x01, 0x04, 0x00, 0x80, 0x00, 1}));
}

TEST_F(VirtualG2, StartsFromAPerformanceFileAndABankFolder) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("virtual_g2_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "banks");
  // A performance file of the device's own built-in content, with another name.
  Bytes performance = Dump("performance 9");
  {
    auto perf = g2::Construct<g2::TG2FilePerformance>();
    g2::TMemoryStream data(performance);
    g2::TPatchChunk chunk(data);
    chunk.ReadChunk();
    perf->Read(chunk);
    g2::TFileStream file((folder / "Gig Night.prf2").string(), g2::TFileMode::fmCreate);
    perf->SaveToFile(file);
    g2::TFileStream patchFile((folder / "banks" / "Solo Patch.pch2").string(), g2::TFileMode::fmCreate);
    perf->GetSlot(3).Patch()->SaveToFile(patchFile);
    // The file model does not unlink global knobs from patch-settings parameters it frees.
    for (int i = 0; i < perf->GlobalKnobList().Count(); ++i) perf->GlobalKnobList().GetGlobalKnob(i).SetParameter(nullptr);
  }
  Control("knob 0 1 2 0 5 0");  // changes the running session's model only
  setenv("G2_VIRTUAL_PERFORMANCE", (folder / "Gig Night.prf2").c_str(), 1);
  setenv("G2_VIRTUAL_BANKS", (folder / "banks").c_str(), 1);
  Reopen();
  EXPECT_EQ(Control("dump perfname"), "Gig Night");
  EXPECT_EQ(Dump("performance 9"), performance);
  EXPECT_EQ(Control("dump banks"), "0 0 0 5 Solo Patch\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace g2test
