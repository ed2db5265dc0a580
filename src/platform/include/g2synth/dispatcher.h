#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// How a hand-over to the dispatcher's thread ended.
enum class TInvokeResult {
  irDone,       // the function ran to its end (or raised: Invoke raised it again)
  irCancelled,  // the caller's stop was requested before the function started; it never runs
  irShutDown,   // the dispatcher is shut down (or shut down before the function started)
};

// Hands calls over to one thread, "the dispatcher's thread" (in the library: the
// user-interface thread, which owns the model). Two calls: Invoke runs a function there
// and waits for it; Post queues a function there without waiting. Functions run one at
// a time, in the order they were handed over.
//
// Invoke can be cancelled: it fails at once when the caller's stop token has a stop
// requested or the dispatcher is shut down, and a waiting Invoke returns as soon as
// either happens, unless its function has already started (then it waits for its end,
// since the function may use the caller's data). So a worker thread that hands over
// calls always ends when it is asked to stop, even while the dispatcher's thread is
// itself waiting for that worker.
//
// Exceptions never cross threads: one raised by an Invoke'd function is carried back
// and raised again in the calling thread; one raised by a posted function is caught on
// the dispatcher's thread and its text given to the post-error handler (or dropped).
//
// Bound: at most PostCapacity posted functions wait at a time; Post refuses more
// (returns false, the function is not queued). Invoke is not counted: each caller
// waits for its own call, so at most one per thread is queued.
//
// Implementations: TQueueDispatcher (a queue that the owning thread pumps) and, in the
// tester, one on Qt's event loop. An implementation's destructor calls Close() first.
class G2SYNTH_EXPORT TDispatcher {
public:
  using TTask = std::function<void()>;
  // Receives the text of an exception raised by a posted function; runs on the
  // dispatcher's thread.
  using TPostErrorEvent = std::function<void(const std::string& errorText)>;

  static constexpr size_t kDefaultPostCapacity = 4096;

  TDispatcher(const TDispatcher&) = delete;
  TDispatcher& operator=(const TDispatcher&) = delete;
  virtual ~TDispatcher();

  // Runs task on the dispatcher's thread and waits for its end. Any thread; on the
  // dispatcher's thread itself the task runs at once (no queueing, no deadlock).
  // Returns irCancelled at once when stop has a stop requested, irShutDown at once after
  // Shutdown; while waiting, a stop request or Shutdown ends the wait with that result
  // and the task will never run. Raises again, in the calling thread, whatever task
  // raised. task is used only until Invoke returns.
  TInvokeResult Invoke(const TTask& task, std::stop_token stop = {});
  // Queues task to run on the dispatcher's thread and returns at once. Any thread.
  // Returns false (task dropped, not run) after Shutdown or when PostCapacity posted
  // functions are already waiting. Posted functions still queued at Shutdown never run.
  bool Post(TTask task);
  // Stops the hand-over for good: later Invoke and Post fail at once, waiting Invoke
  // calls return irShutDown, queued functions are dropped. Any thread; idempotent.
  void Shutdown();
  bool IsShutDown() const;
  // True when called on the dispatcher's thread.
  virtual bool IsDispatcherThread() const = 0;

  // Sets the handler for exceptions of posted functions. Any thread.
  void SetOnPostError(TPostErrorEvent handler);
  size_t PostCapacity() const { return FPostCapacity; }
  // Posted functions queued and not yet run or dropped.
  size_t PendingPosts() const;
  // Threads inside Invoke that handed their call over and have not returned yet.
  size_t WaitingInvokes() const;

protected:
  // postCapacity: the bound on waiting posted functions (at least 1).
  explicit TDispatcher(size_t postCapacity);

  // Hands task to the dispatcher's thread, to run once after everything scheduled
  // before it. Any thread. Returns false when it cannot be queued (task is dropped).
  virtual bool Schedule(TTask task) = 0;
  // Called once by Shutdown: drop what is scheduled and not yet run. Any thread.
  virtual void DropScheduled() {}
  // Shutdown, then waits until no other thread is inside Invoke or Post (they leave at
  // once after Shutdown unless their function runs). Implementations call this first in
  // their destructor, on the dispatcher's thread and outside any handed-over function.
  void Close();

private:
  struct THub;
  struct TCall;
  // Runs one handed-over call on the dispatcher's thread, unless it was cancelled.
  static void RunCall(THub& hub, TCall& call);

  const size_t FPostCapacity;
  std::shared_ptr<THub> FHub;  // shared with every scheduled function
};

}  // namespace g2
