#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <g2synth/dispatcher.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

// The plain dispatcher: handed-over functions wait in a queue until the owning thread
// pumps it (RunPending, RunUntil). Used where no event loop exists: g2ctl, the virtual
// G2, the tests. The thread that constructs it owns it (BindToCurrentThread moves it).
// The queue holds at most PostCapacity posted functions (Post refuses more) plus one
// Invoke'd function per waiting thread.
class G2SYNTH_EXPORT TQueueDispatcher final : public TDispatcher {
public:
  static constexpr std::chrono::milliseconds kConditionPollInterval{10};

  explicit TQueueDispatcher(size_t postCapacity = kDefaultPostCapacity);
  // Shuts down (queued functions never run) and waits for callers to leave; on the
  // owning thread, outside any handed-over function.
  ~TQueueDispatcher() override;

  // Makes the calling thread the owning thread.
  void BindToCurrentThread();
  bool IsDispatcherThread() const override;

  // Runs the functions queued when it is called, in order, and returns how many ran.
  // Functions queued meanwhile run at a later call. Owning thread only; re-entrant (a
  // function may pump again, and runs what was queued before that inner call).
  size_t RunPending();
  // Waits up to timeout until a function is queued; true when one is. Returns false at
  // the time limit and at once after Shutdown. Owning thread only.
  bool WaitForWork(std::chrono::milliseconds timeout);
  // Pumps until done() is true or timeout has passed; returns done(). done is checked on
  // the owning thread after each round of RunPending and at least every
  // kConditionPollInterval. Returns after one round once the dispatcher is shut down.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

protected:
  bool Schedule(TTask task) override;
  void DropScheduled() override;

private:
  struct TQueued {
    uint64_t Number;  // in the order of scheduling
    TTask Task;
  };

  std::atomic<std::thread::id> FOwner;
  mutable std::mutex FQueueLock;  // guards FQueue, FNextNumber and FClosed
  std::condition_variable FQueueChanged;
  std::deque<TQueued> FQueue;
  uint64_t FNextNumber = 0;
  bool FClosed = false;  // set by DropScheduled: nothing is queued after it
};

}  // namespace g2
