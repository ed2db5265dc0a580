// g2ctl's USB options run as a user runs them: the list of G2s, the choice of one, and
// the recording of a session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "usb_capture.h"

namespace {

// g2ctl with anEnvironment (assignments) and arguments; standard error joins the output.
TRun RunG2ctl(const std::string& anEnvironment, const std::string& arguments) {
  return RunCommand("env " + anEnvironment + " " + G2CTL_PROGRAM + " " + arguments + " 2>&1");
}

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
  EXPECT_NE(second.Out.find("Device: G2 2 of 2, bus 002, device 001, release 1.00\n"), std::string::npos) << second.Out;
  const TRun missing = RunG2ctl("G2_VIRTUAL_DEVICES=2", "backup --virtual --device 3 '" + ::testing::TempDir() + "'");
  EXPECT_EQ(missing.Status, 3);
  EXPECT_EQ(missing.Out, "There is no G2 number 3.\n");
}

TEST(G2ctlUSB, RecordWritesEveryTransferOfTheSession) {
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "g2ctl-record.pcap").string();
  std::filesystem::remove(file);
  const TRun run = RunG2ctl("G2_VIRTUAL_DEVICES=1", "connect --virtual --json --record '" + file + "'");
  EXPECT_EQ(run.Status, 0) << run.Out;
  const g2::TUSBCapture capture = g2::ReadUSBCaptureFile(file);
  size_t writes = 0;
  for (const g2::TUSBCaptureEvent& e : capture.Events)
    if (e.Kind == 'S' && e.Endpoint == 0x03) ++writes;
  EXPECT_GE(writes, 48u);  // the start-up's 47 requests and the stop
  const TRun refused = RunG2ctl("G2_VIRTUAL_DEVICES=1", "connect --virtual --record /nonexistent/folder/x.pcap");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Out.rfind("Cannot record to /nonexistent/folder/x.pcap", 0), 0u) << refused.Out;
}

}  // namespace
