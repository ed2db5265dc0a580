// USB traces: a session against the virtual G2 recorded through the binding, the
// recording played back as the device (byte for byte, and with one answer changed), the
// recording read by tshark, a USB-like latency, and the choice among several G2s.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "crc_g2.h"
#include "g2_device_select.h"
#include "g2_file_module.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "global_knob_list.h"
#include "g2_protocol.h"
#include "hex_dump.h"
#include "lib_usb_binding.h"
#include "module_list.h"
#include "patch_chunk.h"
#include "patch_settings.h"
#include "scoped_env.h"
#include "usb_capture.h"
#include "usb_recording.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{30};
using TBytes = std::vector<uint8_t>;

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

std::string Hex(const TBytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += HexText(b, 2);
  return text;
}

std::string TracePath(const std::string& aName) {
  return (std::filesystem::path(::testing::TempDir()) /
          (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + aName + ".pcap"))
      .string();
}

// What moved over the USB, in order: each bulk write's bytes and each read's, with the
// endpoint; calls that moved nothing (time-outs) are left out.
std::vector<std::string> Traffic(const TUSBCapture& aCapture) {
  std::vector<std::string> traffic;
  for (const TUSBCaptureEvent& e : aCapture.Events)
    if (!e.Data.empty() && e.Transfer != utControl) traffic.push_back(HexText(e.Endpoint, 2) + ":" + Hex(e.Data));
  return traffic;
}

// Whether the virtual G2 played every frame of its recording, with no difference.
::testing::AssertionResult ReplayedAll() {
  const std::string replay = Control("replay");
  const size_t of = replay.find(" of ");
  if (replay.rfind("replayed ", 0) != 0 || of == std::string::npos || replay.find('\n') != std::string::npos ||
      replay.substr(9, of - 9) + " frames" != replay.substr(of + 4))
    return ::testing::AssertionFailure() << replay;
  return ::testing::AssertionSuccess() << replay;
}

class USBTrace : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    G2.SetIsServer(true);
    G2.SetLogLevel(1);
    G2.SetOnLogLine([this](TObject*, const std::string& line, int code) {
      if (code == LOGCMD_ERR) ErrorLines.push_back(line);
    });
  }
  void TearDown() override {
    G2.SetUSBActive(false);
    UnloadUSBLibrary();
  }
  bool Pump(const std::function<bool()>& aDone) {
    return static_cast<TQueueDispatcher&>(G2.Dispatcher()).RunUntil(aDone, kBound);
  }
  bool Idle() { return G2.SendMessageCount() == 0; }

  // A session recorded into aTrace: the start-up, a module colour and its undo, slot A's
  // patch uploaded to slot B, the stop.
  void RecordSession(const std::string& aTrace) {
    std::string error;
    ASSERT_TRUE(StartUSBRecording(aTrace, error)) << error;
    G2.SetG2USBDevice(FirstG2Device());
    G2.SetUSBActive(true);
    ASSERT_TRUE(Pump([this] { return G2.Initialized() && Idle(); }));
    TG2USBPatch& patch = G2.GetSlot(0).GetPatch();
    const TG2FileModule& module = *patch.GetModuleList(ltVA).Items(0);
    ASSERT_TRUE(patch.MessSetModuleColor(ltVA, module.ModuleIndex(), static_cast<uint8_t>((module.ModuleColor() + 1) % 25)));
    ASSERT_TRUE(Pump([&] { return Idle() && patch.UndoCount() == 1; }));
    ASSERT_TRUE(patch.SendUndoMessage());
    ASSERT_TRUE(Pump([&] { return Idle() && patch.UndoCount() == 0; }));
    ASSERT_TRUE(G2.GetSlot(1).SendSetPatchMessage("Uploaded", patch));
    ASSERT_TRUE(Pump([this] { return Idle(); }));
    Outcome = ModelHex();
    G2.SetUSBActive(false);
    StopUSBRecording();
  }
  // The four patches and the global knobs as the library holds them.
  std::string ModelHex() {
    TMemoryStream stream;
    TPatchChunk chunk(stream);
    for (uint8_t s = 0; s < NSLOTS; ++s) {
      TG2USBPatch& patch = G2.GetSlot(s).GetPatch();
      patch.Write(chunk, patch.PatchSettings().VariationCount());
    }
    G2.GetPerformance().GlobalKnobList().Write(chunk);
    chunk.WriteChunk(C_KNOBS_GLOBAL);
    return Hex(stream.Bytes()) + "/" + G2.GetSlot(1).PatchName();
  }

  TG2USB G2;
  std::vector<std::string> ErrorLines;
  std::string Outcome;
};

TEST_F(USBTrace, ARecordedSessionReplaysByteForByte) {
  const std::string recorded = TracePath("recorded"), replayed = TracePath("replayed");
  RecordSession(recorded);
  ASSERT_TRUE(ErrorLines.empty()) << ErrorLines.front();
  const std::string outcome = Outcome;
  const TUSBCapture first = ReadUSBCaptureFile(recorded);
  EXPECT_EQ(first.Events.size(), 2 * USBRecordedTransfers());

  {
    TScopedEnv trace("G2_VIRTUAL_TRACE", recorded);
    RecordSession(replayed);
  }
  EXPECT_TRUE(ErrorLines.empty()) << ErrorLines.front();
  EXPECT_EQ(Outcome, outcome);
  const std::vector<std::string> again = Traffic(ReadUSBCaptureFile(replayed));
  EXPECT_EQ(again, Traffic(first));
  EXPECT_TRUE(ReplayedAll());
}

// aCapture as the system's monitor may write it: the older 48-byte event header (link
// type 189), big-endian, with nanosecond time stamps; and the G2's endpoints at other
// addresses (bulk-out 02, interrupt-in 83, bulk-in 84).
TBytes AsOlderCaptureWithOtherEndpoints(const TUSBCapture& aCapture) {
  TBytes out;
  auto put = [&out](uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(0xA1B23C4D, 4);
  put(2, 2);
  put(4, 2);
  put(0, 8);
  put(0x40000, 4);
  put(189, 4);
  for (const TUSBCaptureEvent& e : aCapture.Events) {
    const uint8_t endpoint = e.Endpoint == 0x03 ? 0x02 : e.Endpoint == 0x81 ? 0x83 : e.Endpoint == 0x82 ? 0x84 : e.Endpoint;
    put(static_cast<uint32_t>(e.Seconds), 4);
    put(static_cast<uint32_t>(e.Microseconds) * 1000u, 4);
    put(48 + e.Data.size(), 4);
    put(48 + e.Data.size(), 4);
    put(e.Id, 8);
    out.insert(out.end(), {static_cast<uint8_t>(e.Kind), e.Transfer, endpoint, e.Device});
    put(e.Bus, 2);
    out.push_back(e.HasSetup ? 0 : '-');
    out.push_back(e.Data.empty() ? '<' : 0);
    put(static_cast<uint64_t>(e.Seconds), 8);
    put(static_cast<uint32_t>(e.Microseconds) * 1000u, 4);
    put(static_cast<uint32_t>(e.Status), 4);
    put(e.Length, 4);
    put(e.Data.size(), 4);
    out.insert(out.end(), e.Setup.begin(), e.Setup.end());
    out.insert(out.end(), e.Data.begin(), e.Data.end());
  }
  return out;
}

TEST_F(USBTrace, ACaptureOfTheSystemsMonitorReplaysToo) {
  const std::string recorded = TracePath("recorded"), older = TracePath("older");
  RecordSession(recorded);
  const std::string outcome = Outcome;
  const TBytes file = AsOlderCaptureWithOtherEndpoints(ReadUSBCaptureFile(recorded));
  std::ofstream(older, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ASSERT_EQ(ReadUSBCaptureFile(older).LinkType, kLinkTypeUSBLinux);
  {
    TScopedEnv trace("G2_VIRTUAL_TRACE", older);
    RecordSession(TracePath("replayed"));
  }
  EXPECT_TRUE(ErrorLines.empty()) << ErrorLines.front();
  EXPECT_EQ(Outcome, outcome);
  EXPECT_TRUE(ReplayedAll());
}

// Changes the version that the G2 reports for slot A in its answer to the version
// query (01 0C 40 36 00 v, embedded), with the CRC made good again; false when the
// recording holds no such answer.
bool ChangeSlotAVersion(TUSBCapture& aCapture, uint8_t aVersion) {
  const TBytes answer = {0x01, 0x0C, 0x40, 0x36, 0x00};
  for (TUSBCaptureEvent& e : aCapture.Events) {
    if (e.Kind != 'C' || e.Endpoint != 0x81 || e.Data.size() < 9 || e.Data[0] != 0x82) continue;
    if (!std::equal(answer.begin(), answer.end(), e.Data.begin() + 1)) continue;
    e.Data[6] = aVersion;
    const uint16_t crc = CrcG2(0, e.Data.data() + 1, 6);
    e.Data[7] = static_cast<uint8_t>(crc >> 8);
    e.Data[8] = static_cast<uint8_t>(crc);
    return true;
  }
  return false;
}

TEST_F(USBTrace, AReplayWithAnAnswerChangedReportsTheRequestThatDiffers) {
  const std::string recorded = TracePath("recorded"), changed = TracePath("changed");
  RecordSession(recorded);
  TUSBCapture capture = ReadUSBCaptureFile(recorded);
  ASSERT_TRUE(ChangeSlotAVersion(capture, 7));
  TBytes file = EncodeUSBCaptureHeader();
  for (const TUSBCaptureEvent& e : capture.Events) AppendUSBCaptureRecord(file, e);
  std::ofstream(changed, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  TScopedEnv trace("G2_VIRTUAL_TRACE", changed);
  G2.SetRequestTimeout(std::chrono::milliseconds(50));
  G2.SetG2USBDevice(FirstG2Device());
  G2.SetUSBActive(true);
  // The host asks for slot A's patch with the version it was told, which the G2 never saw.
  ASSERT_TRUE(Pump([] { return Control("replay").find('\n') != std::string::npos; }));
  const std::string replay = Control("replay");
  EXPECT_NE(replay.find("differs from the recording: expected 01 28 02 3C, came 01 28 07 3C"), std::string::npos)
      << replay;
}

TEST_F(USBTrace, TsharkListsEveryRecordedTransfer) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  const std::string recorded = TracePath("recorded");
  RecordSession(recorded);
  const TUSBCapture capture = ReadUSBCaptureFile(recorded);
  const std::string command = "tshark -r '" + recorded +
                              "' -T fields -E separator=/t -e usb.urb_type -e usb.endpoint_address -e usb.capdata "
                              "2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char buffer[1 << 16];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) lines.emplace_back(buffer, strcspn(buffer, "\n"));
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(lines.size(), capture.Events.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TUSBCaptureEvent& e = capture.Events[i];
    std::string data = Hex(e.Data);
    for (char& c : data) c = static_cast<char>(std::tolower(c));
    const std::string expected = std::string("'") + e.Kind + "'\t0x" + [&] {
      std::string ep = HexText(e.Endpoint, 2);
      for (char& c : ep) c = static_cast<char>(std::tolower(c));
      return ep;
    }() + "\t" + (e.Transfer == utControl ? "" : data);
    EXPECT_EQ(lines[i], expected) << "record " << i + 1;
  }
}

// With the latency of a USB round trip, the start-up and an edit with its undo still
// complete, and no answer comes sooner than the device's latency after its request.
TEST_F(USBTrace, TheStartUpCompletesWithAUSBLikeLatency) {
  constexpr int kLatencyMs = 2;
  TScopedEnv latency("G2_VIRTUAL_LATENCY_MS", std::to_string(kLatencyMs));
  const std::string recorded = TracePath("recorded");
  RecordSession(recorded);
  EXPECT_TRUE(ErrorLines.empty()) << ErrorLines.front();
  const TUSBCapture capture = ReadUSBCaptureFile(recorded);
  const TUSBCaptureEvent* written = nullptr;
  int answers = 0;
  for (const TUSBCaptureEvent& e : capture.Events) {
    if (e.Kind == 'S' && e.Endpoint == 0x03) written = &e;
    if (e.Kind != 'C' || e.Endpoint != 0x81 || e.Data.empty() || written == nullptr) continue;
    const double ms = static_cast<double>(e.Seconds - written->Seconds) * 1000.0 +
                      static_cast<double>(e.Microseconds - written->Microseconds) / 1000.0;
    EXPECT_GE(ms, kLatencyMs) << "answer " << answers;
    written = nullptr;  // one answer per request: nothing here streams
    ++answers;
  }
  EXPECT_GE(answers, 50);
}

TEST_F(USBTrace, TheSecondOfTwoG2sIsTheOneOpened) {
  SetVirtualG2("2");
  const std::vector<TG2DeviceInfo> devices = ListG2Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(DeviceText(devices[0]), "bus 001, device 001");
  EXPECT_EQ(DeviceText(devices[1]), "bus 002, device 001");
  std::vector<std::string> lines;
  EXPECT_FALSE(SelectG2(G2, 3, [&](const std::string& line) { lines.push_back(line); }));
  EXPECT_TRUE(lines.empty());
  ASSERT_TRUE(SelectG2(G2, 2, [&](const std::string& line) { lines.push_back(line); }));
  EXPECT_EQ(G2.G2USBDevice(), devices[1].Device);
  ASSERT_EQ(lines.size(), 3u);
  const std::string firstG2 = Control("@0 stats");
  G2.SetUSBActive(true);
  ASSERT_TRUE(Pump([this] { return G2.Initialized() && Idle(); }));
  // The control command counts the G2s from 0.
  EXPECT_EQ(Control("@1 stats").rfind("requests 47\n", 0), 0u);
  EXPECT_EQ(Control("@0 stats"), firstG2);
}

}  // namespace
}  // namespace g2
