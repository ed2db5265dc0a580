/*
 * Checks the life of a worker thread from start to join: ending by a stop request, by its own
 * return, by an exception and by destruction. Several bodies wait at a gate, which lets a test
 * hold the thread alive while it looks at the state, then release it by opening the gate or
 * through the stop token. The gate is declared before the thread, so it outlives the body that
 * uses it.
 */
#include "worker_thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "g2_exception.h"

namespace g2 {
namespace {

using namespace std::chrono_literals;

// A generous limit for waits that end on a condition; reached only when a test fails.
constexpr auto kLongWait = 10s;

// A gate that a body waits at until the test opens it (or its stop is requested).
class TGate {
public:
  void Open() {
    {
      // The flag changes under the lock, so a waiter can't miss the change between its test of the
      // flag and its sleep.
      std::scoped_lock gateLock(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  // True when opened, false when stopped first.
  bool Wait(std::stop_token stop) {
    std::unique_lock gateLock(FLock);
    return FChanged.wait(gateLock, stop, [this] { return FOpen; });
  }

private:
  std::mutex FLock;
  std::condition_variable_any FChanged;
  bool FOpen = false;
};

TEST(WorkerThread, StopRequestEndsTheBodyAndStopJoinsIt) {
  TGate gate;
  std::atomic<bool> sawStop{false};
  TWorkerThread thread;
  thread.Start([&](std::stop_token stop) { sawStop = !gate.Wait(stop); });
  EXPECT_TRUE(thread.Joinable());
  thread.Stop();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_TRUE(thread.Ended());
  EXPECT_TRUE(sawStop);
  EXPECT_TRUE(thread.StopRequested());
}

TEST(WorkerThread, WaitForGivesUpAtItsLimitAndJoinsOnceTheBodyHasEnded) {
  TGate gate;
  TWorkerThread thread;
  // The body ignores its own stop token and waits with an empty one, so a stop request would not
  // end it; opening the gate does.
  thread.Start([&](std::stop_token) { gate.Wait({}); });
  EXPECT_FALSE(thread.WaitFor(1ms));
  EXPECT_TRUE(thread.Joinable());
  EXPECT_FALSE(thread.Ended());
  gate.Open();
  EXPECT_TRUE(thread.WaitFor(kLongWait));
  EXPECT_FALSE(thread.Joinable());
  EXPECT_TRUE(thread.WaitFor(0ms));  // nothing runs
}

TEST(WorkerThread, ExceptionsStayOnTheThreadAndAreKeptAsText) {
  struct TCase {
    std::function<void()> Raise;
    const char* Text;
  };
  const TCase cases[] = {
      {[] { throw EG2Error("Read error."); }, "Read error."},
      {[] { throw 42; }, "Unknown error."},
      {[] {}, ""},
  };
  for (const TCase& c : cases) {
    TWorkerThread thread;
    thread.Start([&](std::stop_token) { c.Raise(); });
    ASSERT_TRUE(thread.WaitFor(kLongWait));
    EXPECT_EQ(thread.ErrorText(), c.Text);
    EXPECT_TRUE(thread.Ended());
  }
}

TEST(WorkerThread, StartsAgainOnlyAfterTheJoinWithAFreshStopToken) {
  TGate gate;
  TWorkerThread thread;
  thread.Start([&](std::stop_token stop) { gate.Wait(stop); });
  EXPECT_THROW(thread.Start([](std::stop_token) {}), EG2Error);
  thread.Stop();
  // Starts as true, so that a false at the end proves that the second body ran, with a token free
  // of the earlier stop.
  std::atomic<bool> stopSeen{true};
  thread.Start([&](std::stop_token stop) { stopSeen = stop.stop_requested(); });
  ASSERT_TRUE(thread.WaitFor(kLongWait));
  EXPECT_FALSE(stopSeen);
}

TEST(WorkerThread, DestructionStopsAndJoins) {
  TGate gate;
  std::atomic<bool> bodyReturned{false};
  {
    TWorkerThread thread;
    thread.Start([&](std::stop_token stop) {
      gate.Wait(stop);
      bodyReturned = true;
    });
  }
  EXPECT_TRUE(bodyReturned);
}

TEST(WorkerThread, PriorityIsRaisedOneStepOrLeftAsItWas) {
  int before = 0, after = 0;
  bool raised = false;
  TWorkerThread thread;
  thread.Start([&](std::stop_token) {
    // Linux keeps a nice value per thread, and a lower one means a higher priority: a raise from 0
    // gives -1. The system can refuse a raise for lack of rights, and then the value must stay the
    // same.
    before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    raised = TWorkerThread::RaiseCurrentThreadPriority();
    after = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  ASSERT_TRUE(thread.WaitFor(kLongWait));
  EXPECT_EQ(after, raised ? before - 1 : before);
}

}  // namespace
}  // namespace g2
