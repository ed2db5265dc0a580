/*
 * Tests the log of TG2File, and in the last tests its link to the performance and the bank list. A
 * line goes to the callback if one is set; without one it is formatted and kept in a list, but
 * only at log level 1. Level 0 silences both ways. The list is bounded and shared between threads
 * under a lock, which must not be held while a callback runs.
 */
#include "g2_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "g2_exception.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "hex_dump.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;

TEST(G2FileLog, LevelOneWithoutCallbackFormatsByLogCommand) {
  TG2File g2;
  g2.SetLogLevel(1);
  g2.add_log_line("abc", LOGCMD_HDR);
  g2.add_log_line("x", LOGCMD_ERR);
  g2.add_log_line("y", LOGCMD_TAB);
  g2.add_log_line("z", LOGCMD_NUL);
  // The header command turns one call into three lines, the first of them blank. A command with no
  // known meaning, such as 7 here, adds nothing.
  g2.add_log_line("ignored", 7);
  EXPECT_EQ(g2.LogLines(), (Lines{"", "===", "abc", "ERROR : x", "    y", "z"}));
}

TEST(G2FileLog, DumpLayoutOfTwentyBytes) {
  TG2File g2;
  g2.SetLogLevel(1);
  const uint8_t bytes[] = {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20, 0x47, 0x32, 0x20,
                           0x77, 0x6F, 0x72, 0x6C, 0x64, 0x21, 0x00, 0x01, 0x41, 0x42};
  // 20 bytes make a row of 16 and a row of 4, whose offset is 16 in hexadecimal. The short row is
  // padded so that the text column stays aligned, and the bytes 00 and 01 appear as dots.
  g2.dump_buffer(bytes, sizeof bytes);
  EXPECT_EQ(g2.LogLines(), (Lines{"000000 - 48 65 6C 6C 6F 2C 20 47 32 20 77 6F 72 6C 64 21  Hello, G2 world!",
                                  "000010 - 00 01 41 42                                      ..AB"}));
  g2.ClearLog();
  // Exactly 16 bytes must not leave an empty second row, and 0 bytes add no row.
  g2.dump_buffer(bytes, 16);
  g2.dump_buffer(bytes, 0);
  EXPECT_EQ(g2.LogLines(), (Lines{"000000 - 48 65 6C 6C 6F 2C 20 47 32 20 77 6F 72 6C 64 21  Hello, G2 world!"}));
}

TEST(G2FileLog, DumpShowsHighBytesAsLatinOneCharacters) {
  TG2File g2;
  g2.SetLogLevel(1);
  const uint8_t bytes[] = {0x7F, 0xE9, 0xFF};
  g2.dump_buffer(bytes, sizeof bytes);
  // The hex column is 49 characters wide: 16 * 3 - 1 = 47 and two spaces. Three bytes take 8 of
  // them, which leaves 41 to fill. E9 and FF become two UTF-8 bytes each.
  EXPECT_EQ(g2.LogLines().at(0), "000000 - 7F E9 FF" + std::string(49 - 8, ' ') + "\x7F\xC3\xA9\xC3\xBF");
}

TEST(G2FileLog, CallbackTakesTheBareLinesAndTheListStaysEmpty) {
  TG2File g2;
  g2.SetLogLevel(1);
  std::vector<std::pair<std::string, int>> got;
  g2.SetOnLogLine([&](TObject* sender, const std::string& line, int cmd) {
    EXPECT_EQ(sender, &g2);
    got.emplace_back(line, cmd);
  });
  g2.add_log_line("head", LOGCMD_HDR);
  const uint8_t b[] = {1};
  g2.dump_buffer(b, 1);
  // The header arrives as one call without its decoration, and the dump's single row as the other.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(std::string("head"), LOGCMD_HDR));
  EXPECT_EQ(got[1].second, LOGCMD_NUL);
  EXPECT_TRUE(g2.LogLines().empty());
}

TEST(G2FileLog, OtherLevelsLogOnlyToTheCallback) {
  TG2File g2;
  g2.SetLogLevel(2);
  g2.add_log_line("lost", LOGCMD_NUL);
  const uint8_t b[] = {1, 2};
  g2.dump_buffer(b, 2);
  Lines caller{"kept"};
  // No list exists at this level, so the caller's lines are left as they were and not cleared.
  g2.AssignLog(caller);
  EXPECT_EQ(caller, Lines{"kept"});
  int calls = 0;
  g2.SetOnLogLine([&](TObject*, const std::string&, int) { ++calls; });
  g2.add_log_line("seen", LOGCMD_NUL);
  g2.SetLogLevel(0);
  g2.add_log_line("unseen", LOGCMD_NUL);
  EXPECT_EQ(calls, 1);
}

TEST(G2FileLog, LeavingLevelOneDropsTheListAndReturningStartsANewOne) {
  TG2File g2;
  g2.SetLogLevel(1);
  g2.add_log_line("old", LOGCMD_NUL);
  g2.SetLogLevel(0);
  g2.SetLogLevel(1);
  EXPECT_TRUE(g2.LogLines().empty());
  g2.add_log_line("new", LOGCMD_NUL);
  EXPECT_EQ(g2.LogLines(), Lines{"new"});
}

TEST(G2FileLog, SaveLogWritesCrLfLinesToATickNamedFile) {
  TG2File g2;
  const auto dir = std::filesystem::temp_directory_path() / "g2_log_test";
  std::filesystem::create_directories(dir);
  g2.SetLogFilePath(dir.string() + "/");
  EXPECT_EQ(g2.save_log(), "");  // no list, no file
  g2.SetLogLevel(1);
  g2.add_log_line("one", LOGCMD_NUL);
  g2.add_log_line("two", LOGCMD_TAB);
  const std::string name = g2.save_log();
  EXPECT_EQ(name.rfind(dir.string() + "/VSTLog_", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");
  // Binary mode keeps the CR LF pairs as written on platforms that would translate them.
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "one\r\n    two\r\n");
  std::filesystem::remove_all(dir);

  g2.SetLogFilePath("/nonexistent-folder/");
  EXPECT_THROW(g2.save_log(), EG2Error);
}

TEST(G2FileLog, LinesFromManyThreadsArriveWholeAndInPerThreadOrder) {
  TG2File g2;
  g2.SetLogLevel(1);
  constexpr int kThreads = 4, kLines = 500;
  const uint8_t dump[40] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        g2.add_log_line("t" + std::to_string(t) + " " + std::to_string(i), LOGCMD_NUL);
        // A dump of 40 bytes gives rows of 16, 16 and 8. Each thread makes 10 dumps, so the list
        // ends with 4 * (500 + 30) = 2120 lines, and the default bound must be at least that for
        // the checks below to hold.
        if (i % 50 == 0) g2.dump_buffer(dump, sizeof dump);
      }
    });
  for (auto& th : threads) th.join();
  const Lines lines = g2.LogLines();
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("000000 - ", 0) == 0) {  // a dump: its three lines follow one another
      ASSERT_LT(i + 2, lines.size());
      EXPECT_EQ(lines[i + 1].substr(0, 9), "000010 - ");
      EXPECT_EQ(lines[i + 2].substr(0, 9), "000020 - ");
      // Skips two of the three rows; the loop's own increment skips the third.
      i += 2;
      continue;
    }
    // The thread number is read as a single digit, so kThreads may not exceed 10.
    const int t = line[1] - '0';
    ASSERT_EQ(line, "t" + std::to_string(t) + " " + std::to_string(next[t]));
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST(G2FileLog, TheListKeepsTheNewestLinesAndDropsTheOldestPastItsBound) {
  const uint8_t bytes[40] = {};
  struct TCase {
    size_t Bound;
    std::function<void(TG2File&)> Log;
    Lines Kept;
  };
  // The bound counts single lines, not calls: a header loses its blank line, and a dump of three
  // rows keeps its last two. A bound of 0 still keeps the newest line.
  const TCase cases[] = {
      {3, [](TG2File& g2) { for (const char* t : {"a", "b", "c", "d", "e"}) g2.add_log_line(t, LOGCMD_NUL); },
       {"c", "d", "e"}},
      {2, [](TG2File& g2) { g2.add_log_line("abc", LOGCMD_HDR); }, {"===", "abc"}},
      {2, [&](TG2File& g2) { g2.add_log_line("x", LOGCMD_NUL); g2.dump_buffer(bytes, sizeof bytes); },
       {HexDumpLine(16, bytes, 16), HexDumpLine(32, bytes, 8)}},
      {0, [](TG2File& g2) { g2.add_log_line("a", LOGCMD_NUL); g2.add_log_line("b", LOGCMD_NUL); }, {"b"}},
  };
  for (const TCase& c : cases) {
    TG2File g2;
    g2.SetLogLevel(1);
    g2.SetMaxLogLines(c.Bound);
    c.Log(g2);
    EXPECT_EQ(g2.LogLines(), c.Kept) << "bound " << c.Bound;
  }
  TG2File g2;
  EXPECT_EQ(g2.MaxLogLines(), TG2File::kDefaultMaxLogLines);
  g2.SetLogLevel(1);
  for (const char* t : {"a", "b", "c"}) g2.add_log_line(t, LOGCMD_NUL);
  g2.SetMaxLogLines(1);  // a smaller bound drops at once
  EXPECT_EQ(g2.LogLines(), Lines{"c"});
}

// A callback that hands its line to another thread, which takes the log's lock, and
// waits for it: the way a window shows lines logged on a worker thread.
TEST(G2FileLog, CallbacksRunOutsideTheLogsLock) {
  TG2File g2;
  g2.SetLogLevel(1);
  std::vector<std::thread> helpers;
  int lockTaken = 0, calls = 0;
  g2.SetOnLogLine([&](TObject*, const std::string&, int) {
    ++calls;
    // Held by a shared pointer, so the helper can still set the promise if the wait below has
    // timed out and this call has returned.
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    helpers.emplace_back([&g2, taken] {
      g2.ClearLog();  // takes the log's lock
      taken->set_value();
    });
    // The limit of 10 seconds turns a deadlock into a failed count. Were the lock held during the
    // callback, ClearLog could not finish before the callback returned.
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) ++lockTaken;
  });
  const uint8_t bytes[20] = {};
  g2.dump_buffer(bytes, sizeof bytes);
  g2.add_log_line("line", LOGCMD_NUL);
  for (auto& helper : helpers) helper.join();
  // Two rows for the 20 bytes dumped and one for the line.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(lockTaken, 3);
}

TEST(G2File, PerformanceIsCreatedThroughTheFactoryAndLinkedBack) {
  struct TMyPerformance : TG2FilePerformance {};
  struct TMyG2 : TG2File {
    std::unique_ptr<TG2FilePerformance> CreatePerformance() override { return Construct<TMyPerformance>(); }
  } g2;
  // The virtual CreatePerformance must run after construction: a call from the TG2File constructor
  // would not reach the override.
  TG2FilePerformance* perf = g2.Performance();
  EXPECT_NE(dynamic_cast<TMyPerformance*>(perf), nullptr);
  EXPECT_EQ(perf->G2(), &g2);
  EXPECT_EQ(perf->GetSlot(3).Patch()->G2(), &g2);
  EXPECT_EQ(g2.GetID(), 0);
  EXPECT_EQ(g2.G2MessageDlg("hello", 1), 0);
}

TEST(G2File, SelectedPatchPartFollowsTheSelectedSlotAndLocation) {
  TG2File g2;
  TG2FilePatch& patch = *g2.Performance()->GetSlot(2).Patch();
  g2.Performance()->SetSelectedSlotIndex(2);
  patch.SetSelectedLocation(ltVA);
  EXPECT_EQ(g2.GetSelectedPatchPart(), patch.GetPatchPart(ltVA));
  // ltPatch names no patch part, so nothing is selected. A slot without a patch gives the same
  // answer.
  patch.SetSelectedLocation(ltPatch);
  EXPECT_EQ(g2.GetSelectedPatchPart(), nullptr);
  g2.Performance()->GetSlot(2).SetPatch(nullptr);
  EXPECT_EQ(g2.GetSelectedPatchPart(), nullptr);
}

TEST(BankList, AddsReplacesAndRejectsBadIndices) {
  TBankList list;
  auto item = std::make_unique<TBankItem>();
  item->PatchName = "Pad";
  EXPECT_EQ(list.AddBankItem(std::move(item)), 0);
  EXPECT_EQ(list.GetBankItem(0).PatchName, "Pad");
  auto other = std::make_unique<TBankItem>();
  other->Bank = 3;
  list.SetBankItem(0, std::move(other));
  EXPECT_EQ(list.GetBankItem(0).Bank, 3);
  EXPECT_THROW(list.GetBankItem(1), EG2Error);
  EXPECT_THROW(list.GetBankItem(-1), EG2Error);
}

}  // namespace
}  // namespace g2
