// The transfer threads over the virtual G2, wired by hand: a receive backlog that nobody
// processes makes the receive thread drop what it holds after its wait, and a stop still
// ends both threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "g2_response_reader.h"
#include "param_upd_buffer.h"
#include "request_tracker.h"
#include "transfer_threads.h"
#include "usb_device.h"
#include "usb_library.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using namespace std::chrono_literals;

// Collects log lines under a lock, because the transfer threads add them while the test thread
// counts.
class TLines {
public:
  void Add(const std::string& aLine) {
    std::scoped_lock linesLock(FLinesLock);
    FLines.push_back(aLine);
  }
  // Counts lines, not occurrences: a line that holds the text twice counts once.
  size_t Count(const std::string& aText) const {
    std::scoped_lock linesLock(FLinesLock);
    return static_cast<size_t>(std::count_if(FLines.begin(), FLines.end(), [&](const std::string& line) {
      return line.find(aText) != std::string::npos;
    }));
  }

private:
  mutable std::mutex FLinesLock;
  std::vector<std::string> FLines;
};

TEST(TransferThreads, AFullBacklogDropsAMessageAfterItsWaitAndAStopStillEndsTheThreads) {
  ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
  SetVirtualG2("1");
  TLines lines;
  const auto log = [&lines](const std::string& aLine, int) { lines.Add(aLine); };
  TUSBDevice device(log);
  device.SetDevice(FirstG2Device());
  std::string error;
  ASSERT_TRUE(device.Open(error)) << error;
  TG2ResponseReader reader;
  TRequestTracker tracker(8);
  std::array<TParamUpdBuffer, NSLOTS> paramUpdBufs;
  // Each dropped message costs one such wait, so a short one keeps the test quick. The text
  // expected in the log below names the same 50 ms.
  constexpr auto kWait = 50ms;
  TTransferThreads threads(device, reader, tracker, paramUpdBufs, kWait);

  // The "user-interface thread" takes every message and never finishes one.
  std::mutex heldLock;
  // Keeping the places alive is what keeps the backlog full: no message ever counts as finished.
  std::vector<std::shared_ptr<void>> held;
  TTransferThreads::TEvents events;
  events.Log = log;
  events.Dump = [](const uint8_t*, size_t) {};
  // Called away from the test thread, hence the lock around held.
  events.Received = [&](std::shared_ptr<TG2ResponseMessage>, std::shared_ptr<void> aPlace) {
    std::scoped_lock lock(heldLock);
    held.push_back(std::move(aPlace));
    return true;
  };
  events.DispatcherShutDown = [] { return false; };
  events.LineQuiet = [] {};
  events.ReadError = [](int, const std::string&, const std::string&) {};
  events.RequestFailed = [](uint64_t, const std::string&, bool) {};
  events.DeviceStalled = [](const std::string&) {};
  events.ParamWritten = [](const TRequestTracker::TFrame&, int) {};
  events.ParamNotWritten = [](const std::vector<uint8_t>&) {};
  events.RequestTimeout = [] { return std::chrono::milliseconds(1000); };
  // The handlers refer to lines, held and heldLock by reference, so these have to outlive the
  // threads, which run until Stop below.
  threads.Start(std::move(events));

  // Knobs turned on the panel: each is a message the G2 sends on its own.
  constexpr int kTurns = TTransferThreads::kMaxReceivedBacklog + 3;
  for (int i = 0; i < kTurns; ++i)
    ASSERT_EQ(VirtualG2Control(VIRTUAL_G2_LIBRARY, "knob 0 1 1 0 " + std::to_string(i % 128) + " 0"), "ok");
  const std::string dropped = "a message of the G2 is dropped.";
  // Only a bound for a slow machine: the loop leaves as soon as the third drop is logged.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (lines.Count(dropped) < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(lines.Count(dropped), 3u);
  EXPECT_EQ(lines.Count("The user-interface thread has processed no message for 50 ms;"), 3u);
  // Dropped messages do not add to the backlog, which stays at its limit.
  EXPECT_EQ(threads.Backlog(), TTransferThreads::kMaxReceivedBacklog);
  {
    std::scoped_lock lock(heldLock);
    EXPECT_EQ(held.size(), static_cast<size_t>(TTransferThreads::kMaxReceivedBacklog));
  }

  // The places are still held here, so the stop has to work without the backlog ever draining.
  threads.Stop(log);
  EXPECT_FALSE(threads.AnyRunning());
  // The threads use the device, so it is closed after they have ended, and the library is unloaded
  // last.
  device.Close(false);
  UnloadUSBLibrary();
}

}  // namespace
}  // namespace g2
