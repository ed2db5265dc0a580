/*
 * Checks a queue through which other threads have calls run on the one thread that pumps it. Post
 * queues a call and returns, and is refused past a bound; Invoke waits for the call to end and
 * reports whether it ran, was cancelled by a stop request or met a shutdown. The test's thread
 * pumps with RunPending or RunUntil, so nothing queued runs until a test asks for it. That lets
 * the tests stop or shut down while a call is known to be waiting.
 */
#include "queue_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "g2_exception.h"
#include "worker_thread.h"

namespace g2 {
namespace {

using namespace std::chrono_literals;

// A generous limit for waits that end on a condition; reached only when a test fails.
constexpr auto kLongWait = 10s;

// The dispatcher pumped by the test's thread, and one worker that hands calls to it.
class QueueDispatcherTest : public ::testing::Test {
protected:
  // Starts a worker that hands fn over with Invoke and keeps the result (or the text
  // of what the call raised).
  void InvokeFromWorker(std::function<void()> fn) {
    FWorker.Start([this, fn = std::move(fn)](std::stop_token stop) {
      try {
        // Assigned only when Invoke returns. If it raises, FResult stays empty and FRaised gets
        // the text.
        FResult = FDispatcher.Invoke(fn, stop);
      } catch (const std::exception& e) {
        FRaised = e.what();
      }
      // Set last, so that a test that sees it true also sees the result or the text written before
      // it.
      FWorkerDone = true;
    });
  }
  // Pumps until the worker's call has returned.
  bool PumpUntilWorkerDone() {
    // The test's thread has to pump here: a plain wait would leave the worker's call in the queue
    // and the worker stuck in Invoke.
    return FDispatcher.RunUntil([this] { return FWorkerDone.load(); }, kLongWait);
  }
  // Waits, without pumping, until the worker's call has been queued.
  bool WaitUntilQueued() { return FDispatcher.WaitForWork(kLongWait) && FDispatcher.WaitingInvokes() == 1; }

  TQueueDispatcher FDispatcher;
  TWorkerThread FWorker;
  std::atomic<bool> FWorkerDone{false};
  std::optional<TInvokeResult> FResult;  // written by the worker, read after its end
  std::string FRaised;
};

TEST_F(QueueDispatcherTest, InvokeRunsOnThePumpingThreadAndWaitsForTheEnd) {
  std::thread::id ranOn;
  InvokeFromWorker([&] { ranOn = std::this_thread::get_id(); });
  ASSERT_TRUE(PumpUntilWorkerDone());
  // Joins the worker, so FResult can be read without a lock afterwards.
  FWorker.Stop();
  EXPECT_EQ(FResult, TInvokeResult::irDone);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(QueueDispatcherTest, InvokeOnTheDispatcherThreadRunsAtOnce) {
  // Queueing the call would make the thread wait for itself. RunPending returning 0 shows that
  // nothing was queued.
  bool ran = false;
  EXPECT_EQ(FDispatcher.Invoke([&] { ran = true; }), TInvokeResult::irDone);
  EXPECT_TRUE(ran);
  EXPECT_EQ(FDispatcher.RunPending(), 0u);
}

TEST_F(QueueDispatcherTest, InvokeAfterAStopRequestFailsAtOnceAndNeverRuns) {
  std::stop_source stopped;
  stopped.request_stop();
  bool ran = false;
  std::optional<TInvokeResult> result;
  // The call has to come from another thread, since on the dispatcher's own thread Invoke runs it
  // directly.
  std::thread caller([&] { result = FDispatcher.Invoke([&] { ran = true; }, stopped.get_token()); });
  caller.join();  // returns without any pumping
  EXPECT_EQ(result, TInvokeResult::irCancelled);
  EXPECT_EQ(FDispatcher.RunPending(), 0u);
  EXPECT_FALSE(ran);
}

// The stop sequence: the dispatcher's thread waits for a worker that is itself waiting
// in a hand-over. The stop request ends the hand-over, and the call never runs.
TEST_F(QueueDispatcherTest, StoppingAWorkerThatWaitsInInvokeCancelsTheCall) {
  bool ran = false;
  InvokeFromWorker([&] { ran = true; });
  // Makes sure the call is in the queue before the stop; otherwise the test could pass without a
  // hand-over to cancel.
  ASSERT_TRUE(WaitUntilQueued());
  FWorker.Stop();  // joins: no pumping happens meanwhile
  EXPECT_EQ(FResult, TInvokeResult::irCancelled);
  // Pumps once more to show that the cancelled call can't run late, when the caller's locals might
  // be gone.
  FDispatcher.RunPending();
  EXPECT_FALSE(ran);
}

TEST_F(QueueDispatcherTest, AStartedCallIsAwaitedEvenWhenTheStopComesDuringIt) {
  bool finished = false;
  // This runs on the test's thread while the worker waits in Invoke. The stop reaches the worker
  // in the middle of the call, yet the result must be irDone, not irCancelled.
  InvokeFromWorker([&] {
    FWorker.RequestStop();
    finished = true;
  });
  ASSERT_TRUE(PumpUntilWorkerDone());
  FWorker.Stop();
  EXPECT_EQ(FResult, TInvokeResult::irDone);
  EXPECT_TRUE(finished);
}

TEST_F(QueueDispatcherTest, ShutdownEndsAWaitingInvokeAndRefusesLaterCalls) {
  bool ran = false;
  InvokeFromWorker([&] { ran = true; });
  ASSERT_TRUE(WaitUntilQueued());
  FDispatcher.Shutdown();
  // Waits without pumping or a stop request, so the shutdown alone must have ended the Invoke.
  ASSERT_TRUE(FWorker.WaitFor(kLongWait));
  EXPECT_EQ(FResult, TInvokeResult::irShutDown);
  EXPECT_EQ(FDispatcher.WaitingInvokes(), 0u);
  EXPECT_EQ(FDispatcher.RunPending(), 0u);  // the queue was dropped
  EXPECT_FALSE(ran);

  EXPECT_TRUE(FDispatcher.IsShutDown());
  EXPECT_FALSE(FDispatcher.Post([&] { ran = true; }));
  // Made on the dispatcher's own thread, where Invoke would otherwise run the call at once; after
  // a shutdown that is refused too.
  EXPECT_EQ(FDispatcher.Invoke([&] { ran = true; }), TInvokeResult::irShutDown);
  EXPECT_FALSE(FDispatcher.WaitForWork(kLongWait));  // returns at once
  EXPECT_FALSE(ran);
}

TEST_F(QueueDispatcherTest, AnExceptionOfTheCallIsRaisedAgainInTheCaller) {
  // The exception is thrown on the pumping thread, carried over and raised again out of Invoke on
  // the worker, where InvokeFromWorker catches it.
  InvokeFromWorker([] { throw EG2Error("Crc error."); });
  ASSERT_TRUE(PumpUntilWorkerDone());
  FWorker.Stop();
  EXPECT_EQ(FRaised, "Crc error.");
  EXPECT_FALSE(FResult.has_value());
}

TEST_F(QueueDispatcherTest, PostsRunInOrderPerThreadAndBeforeALaterInvoke) {
  // Up to 3 * 200 = 600 posts can be waiting if the pumping lags, and the default bound must have
  // room for them.
  constexpr int kThreads = 3, kPosts = 200;
  std::vector<std::vector<int>> seen(kThreads);  // touched on this thread only
  std::atomic<int> postersDone{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(FDispatcher.Post([&seen, t, i] { seen[t].push_back(i); }));
      ++postersDone;
    });
  // Ends when the last post has been queued, which may be before it has run. The Invoke below
  // queues behind whatever is left, so by its end every post has run.
  ASSERT_TRUE(FDispatcher.RunUntil([&] { return postersDone == kThreads; }, kLongWait));
  for (auto& poster : posters) poster.join();

  bool postBeforeInvoke = false;
  ASSERT_TRUE(FDispatcher.Post([&] { postBeforeInvoke = true; }));
  InvokeFromWorker([&] { EXPECT_TRUE(postBeforeInvoke); });
  ASSERT_TRUE(PumpUntilWorkerDone());
  FWorker.Stop();
  std::vector<int> expected(kPosts);
  for (int i = 0; i < kPosts; ++i) expected[i] = i;
  // The order is compared per thread: the posts of one thread run as 0 to 199, however the threads
  // interleave.
  for (const auto& order : seen) EXPECT_EQ(order, expected);
}

TEST(QueueDispatcher, PostsPastTheBoundAreRefusedButInvokeStillPasses) {
  TQueueDispatcher dispatcher(3);
  int ran = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dispatcher.Post([&] { ++ran; }));
  // Adds 100 so that a refused call that ran anyway would show at once in the count of 3.
  EXPECT_FALSE(dispatcher.Post([&] { ran += 100; }));
  EXPECT_EQ(dispatcher.PendingPosts(), 3u);

  std::atomic<bool> invoked{false};
  // The queue is full of posts, but an Invoke isn't held to their bound. It runs after them, so
  // ran is 3 once invoked is true.
  std::thread caller([&] { dispatcher.Invoke([&] { invoked = true; }); });
  EXPECT_TRUE(dispatcher.RunUntil([&] { return invoked.load(); }, kLongWait));
  caller.join();
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(dispatcher.PendingPosts(), 0u);
  // Running the posts has freed their places, so the queue accepts one again.
  EXPECT_TRUE(dispatcher.Post([&] { ++ran; }));
}

TEST(QueueDispatcher, PostsDroppedAtShutdownNeverRunAndFreeTheirPlaces) {
  TQueueDispatcher dispatcher(2);
  bool ran = false;
  EXPECT_TRUE(dispatcher.Post([&] { ran = true; }));
  EXPECT_TRUE(dispatcher.Post([&] { ran = true; }));
  // Dropped posts are discarded without running, and the count of waiting posts falls from 2 to 0.
  dispatcher.Shutdown();
  EXPECT_EQ(dispatcher.PendingPosts(), 0u);
  EXPECT_EQ(dispatcher.RunPending(), 0u);
  EXPECT_FALSE(ran);
}

TEST(QueueDispatcher, AnExceptionOfAPostGoesToTheHandlerAndLaterPostsRun) {
  TQueueDispatcher dispatcher;
  std::vector<std::string> errors;
  dispatcher.SetOnPostError([&](const std::string& text) { errors.push_back(text); });
  bool later = false;
  dispatcher.Post([] { throw EG2Error("Write error"); });
  dispatcher.Post([&] { later = true; });
  // The post that raised counts as run, which makes 2. Its exception goes to the handler as text
  // and doesn't leave RunPending, so the second post still gets its turn.
  EXPECT_EQ(dispatcher.RunPending(), 2u);
  EXPECT_EQ(errors, std::vector<std::string>{"Write error"});
  EXPECT_TRUE(later);
}

TEST(QueueDispatcher, PumpingRunsOnlyWhatWasQueuedBeforeAndIsReentrant) {
  TQueueDispatcher dispatcher;
  std::vector<int> order;
  // The outer round starts with two calls queued. The first one pumps again and so runs the second
  // itself; the outer round then finds it gone and must not wait for it or take 3 in its place,
  // which was queued after the round began.
  dispatcher.Post([&] {
    order.push_back(1);
    dispatcher.RunPending();                        // runs 2
    dispatcher.Post([&] { order.push_back(3); });  // runs at a later round
  });
  dispatcher.Post([&] { order.push_back(2); });
  EXPECT_EQ(dispatcher.RunPending(), 1u);  // 2 ran inside 1, counted there
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(dispatcher.RunPending(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QueueDispatcher, RunUntilSeesAConditionSetElsewhereAndGivesUpAtItsLimit) {
  TQueueDispatcher dispatcher;
  std::atomic<bool> flag{false};
  // The setter queues nothing, so RunUntil has to look at its condition again without being woken
  // by a new call.
  std::thread setter([&] { flag = true; });
  EXPECT_TRUE(dispatcher.RunUntil([&] { return flag.load(); }, kLongWait));
  setter.join();
  EXPECT_FALSE(dispatcher.RunUntil([] { return false; }, 1ms));
}

TEST(QueueDispatcher, DestructionEndsAWaitingInvoke) {
  std::atomic<bool> ran{false};
  std::optional<TInvokeResult> result;
  // Declared outside the block, so the worker is still running, with no stop requested, when the
  // dispatcher is destroyed. The destruction itself must end the Invoke, hence irShutDown and not
  // irCancelled.
  TWorkerThread worker;
  {
    TQueueDispatcher dispatcher;
    worker.Start([&](std::stop_token stop) { result = dispatcher.Invoke([&] { ran = true; }, stop); });
    // The call must be queued before the block ends; otherwise the worker could enter Invoke on a
    // dispatcher that no longer exists.
    ASSERT_TRUE(dispatcher.WaitForWork(kLongWait));
  }
  ASSERT_TRUE(worker.WaitFor(kLongWait));
  EXPECT_EQ(result, TInvokeResult::irShutDown);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace g2
