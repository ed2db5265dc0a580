// g2ctl's USB options run as a user runs them: the list of G2s, the choice of one, and
// the recording of a session.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"
#include "usb_capture.h"

namespace {

// g2ctl with anEnvironment (assignments) and arguments; standard error joins the output.
TRun RunG2ctl(const std::string& anEnvironment, const std::string& arguments) {
  // The shell runs this string. env sets the assignments for this one command, so the test's own
  // environment stays as it is. The arguments are joined in unquoted, so a path or name with
  // spaces must bring its own single quotes, as the callers below do.
  return RunCommand("env " + anEnvironment + " " + G2CTL_PROGRAM + " " + arguments + " 2>&1");
}

// Output is compared whole, so a stray extra line fails the test. Devices are numbered from 1 in
// the listing, and a run that finds none ends with status 3 instead of an empty list.
TEST(G2ctlUSB, DevicesListsEveryG2) {
  const TRun two = RunG2ctl("G2_VIRTUAL_DEVICES=2", "devices --virtual");
  EXPECT_EQ(two.Status, 0);
  EXPECT_EQ(two.Out, "1: bus 001, device 001, release 1.00\n2: bus 002, device 001, release 1.00\n");
  const TRun none = RunG2ctl("G2_VIRTUAL_DEVICES=0", "devices --virtual");
  EXPECT_EQ(none.Status, 3);
  EXPECT_EQ(none.Out, "No G2 was found.\n");
}

TEST(G2ctlUSB, DeviceChoosesTheG2) {
  const TRun second = RunG2ctl("G2_VIRTUAL_DEVICES=2", "selftest --virtual --device 2");
  EXPECT_EQ(second.Status, 0) << second.Out;
  // The number given to --device is the one that the devices command prints: 2 selects the G2 on
  // bus 002.
  EXPECT_NE(second.Out.find("Device: G2 2 of 2, bus 002, device 001, release 1.00\n"), std::string::npos) << second.Out;
  // Number 3 is one past the two devices present. It gives the same status 3 as having no G2 at
  // all, and the message is the only output.
  const TRun missing = RunG2ctl("G2_VIRTUAL_DEVICES=2", "backup --virtual --device 3 '" + ::testing::TempDir() + "'");
  EXPECT_EQ(missing.Status, 3);
  EXPECT_EQ(missing.Out, "There is no G2 number 3.\n");
}

TEST(G2ctlUSB, RecordWritesEveryTransferOfTheSession) {
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "g2ctl-record.pcap").string();
  // A recording left by an earlier run would otherwise satisfy the checks below even if this
  // session wrote nothing.
  std::filesystem::remove(file);
  const TRun run = RunG2ctl("G2_VIRTUAL_DEVICES=1", "connect --virtual --json --record '" + file + "'");
  EXPECT_EQ(run.Status, 0) << run.Out;
  const g2::TUSBCapture capture = g2::ReadUSBCaptureFile(file);
  size_t writes = 0;
  // Bit 7 of endpoint address 0x03 is clear, which in USB means host to device, so this counts
  // what the tool sends and not what it receives.
  for (const g2::TUSBCaptureEvent& e : capture.Events)
    if (e.Kind == 'S' && e.Endpoint == 0x03) ++writes;
  // 47 + 1 = 48 is a lower bound, so a session that sends more still passes.
  EXPECT_GE(writes, 48u);  // the start-up's 47 requests and the stop
  const TRun refused = RunG2ctl("G2_VIRTUAL_DEVICES=1", "connect --virtual --record /nonexistent/folder/x.pcap");
  EXPECT_EQ(refused.Status, 1);
  // rfind with position 0 can match only at the start, so 0 means that the output begins with this
  // text. Whatever follows the path is left open.
  EXPECT_EQ(refused.Out.rfind("Cannot record to /nonexistent/folder/x.pcap", 0), 0u) << refused.Out;
}

TEST(G2ctlUSB, BanksListsTheStoredEntriesAndRetrieveAndStoreTakeOne) {
  const TRun table = RunG2ctl("G2_VIRTUAL_DEVICES=1", "banks --virtual");
  EXPECT_EQ(table.Status, 0) << table.Out;
  const std::string head =
      "kind        bank place category  name\n"
      "patch          1     1        3  Deep Bass\n"
      "patch          1     2       10  Warm Pad\n";
  // Only the first three lines are compared; the rows after them may change without breaking this
  // test.
  EXPECT_EQ(table.Out.substr(0, head.size()), head);
  const TRun json = RunG2ctl("G2_VIRTUAL_DEVICES=1", "banks --virtual --json");
  EXPECT_EQ(json.Status, 0) << json.Out;
  // The match covers the order of the members and their indentation, so changing either in the
  // JSON output breaks it.
  EXPECT_NE(json.Out.find("\"kind\": \"performance\",\n      \"bank\": 1,\n      \"place\": 2,\n      \"category\": 0,\n"
                          "      \"name\": \"Live Set\""),
            std::string::npos)
      << json.Out;
  const TRun retrieved = RunG2ctl("G2_VIRTUAL_DEVICES=1", "retrieve --virtual --slot B 3:1");
  EXPECT_EQ(retrieved.Status, 0) << retrieved.Out;
  EXPECT_EQ(retrieved.Out, "Retrieved patch 3:1 \"Bell Tree\" into slot B.\n");
  // 9:9 is a valid place with nothing in it: the command runs and fails with status 1, unlike 33:1
  // below, which is refused as an argument.
  const TRun empty = RunG2ctl("G2_VIRTUAL_DEVICES=1", "retrieve --virtual 9:9");
  EXPECT_EQ(empty.Status, 1);
  EXPECT_EQ(empty.Out, "patch 9:9 holds nothing\n");
  // 32:128 is the last place of the range 1-32:1-128, and 33:1 further down is just outside it, so
  // the two runs test both sides of the limit.
  const TRun stored = RunG2ctl("G2_VIRTUAL_DEVICES=1", "store --virtual --performance 32:128");
  EXPECT_EQ(stored.Status, 0) << stored.Out;
  EXPECT_EQ(stored.Out, "Stored the performance \"Four Slots\" into performance 32:128.\n");
  const TRun outside = RunG2ctl("G2_VIRTUAL_DEVICES=1", "store --virtual 33:1");
  EXPECT_NE(outside.Status, 0);
  EXPECT_NE(outside.Out.find("expected BANK:PLACE, 1-32:1-128"), std::string::npos) << outside.Out;
}

TEST(G2ctlUSB, ABackupOfTheBanksResumesInItsFolderAndForceReplacesIt) {
  const std::string folder = (std::filesystem::path(::testing::TempDir()) / "g2ctl-banks-backup").string();
  // A backup left from an earlier run would make the first command refuse the folder, just as the
  // third one must.
  std::filesystem::remove_all(folder);
  const TRun first = RunG2ctl("G2_VIRTUAL_DEVICES=1", "backup --virtual --banks '" + folder + "'");
  ASSERT_EQ(first.Status, 0) << first.Out;
  const TRun resumed = RunG2ctl("G2_VIRTUAL_DEVICES=1", "backup --virtual --banks --resume '" + folder + "'");
  EXPECT_EQ(resumed.Status, 0) << resumed.Out;
  EXPECT_NE(resumed.Out.find("8 of 8 entries were there already and sound."), std::string::npos) << resumed.Out;
  // The same command as the first, now on a filled folder: without --resume or --force it must
  // stop.
  const TRun again = RunG2ctl("G2_VIRTUAL_DEVICES=1", "backup --virtual --banks '" + folder + "'");
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Out.find("holds another backup"), std::string::npos) << again.Out;
  // An entry file that the new backup does not hold goes with --force.
  const std::string stale = folder + "/patches/05/009 Gone.pch2";
  std::filesystem::create_directories(folder + "/patches/05");
  std::filesystem::copy_file(folder + "/patches/01/001 Deep Bass.pch2", stale);
  std::string index = RunCommand("cat '" + folder + "/index.json'").Out;
  // 31 is the length of the quoted old path: 29 characters and two quotes. Renaming the entry in
  // the index makes the stale file count as part of the earlier backup. If the path were absent,
  // find would return npos and replace would throw.
  index.replace(index.find("\"patches/01/001 Deep Bass.pch2\""), 31, "\"patches/05/009 Gone.pch2\"");
  // The temporary stream closes at the end of this statement, so the index is fully written before
  // the next command reads it.
  std::ofstream(folder + "/index.json") << index;
  const TRun forced = RunG2ctl("G2_VIRTUAL_DEVICES=1", "backup --virtual --banks --force '" + folder + "'");
  EXPECT_EQ(forced.Status, 0) << forced.Out;
  EXPECT_NE(forced.Out.find(stale + ": removed (of the earlier backup)"), std::string::npos) << forced.Out;
  EXPECT_FALSE(std::filesystem::exists(stale));
  // Deep Bass is still in the banks, so its file must be there after the forced run although the
  // edited index no longer named it.
  EXPECT_TRUE(std::filesystem::exists(folder + "/patches/01/001 Deep Bass.pch2"));
}

// The name has 9 + 1 + 5 + 2 = 17 characters, one over the limit. The patch file does not exist,
// so the complaint about the name has to come without needing that file.
TEST(G2ctlUSB, UploadRefusesANameTooLongForTheG2) {
  const TRun run = RunG2ctl("G2_VIRTUAL_DEVICES=1", "upload --virtual --name 'seventeen chars!!' /nonexistent.pch2");
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Status, 1) << "a usage error, not a failed upload";
  EXPECT_NE(run.Out.find("the name \"seventeen chars!!\" has 17 characters; the G2 keeps at most 16"), std::string::npos)
      << run.Out;
}

}  // namespace
