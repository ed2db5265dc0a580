#include "queue_dispatcher.h"

#include <algorithm>
#include <utility>

namespace g2 {

TQueueDispatcher::TQueueDispatcher(size_t postCapacity)
    : TDispatcher(postCapacity), FOwner(std::this_thread::get_id()) {}

TQueueDispatcher::~TQueueDispatcher() { Close(); }

void TQueueDispatcher::BindToCurrentThread() { FOwner = std::this_thread::get_id(); }

bool TQueueDispatcher::IsDispatcherThread() const { return FOwner.load() == std::this_thread::get_id(); }

bool TQueueDispatcher::Schedule(TTask task) {
  {
    std::scoped_lock queueLock(FQueueLock);
    if (FClosed) return false;
    FQueue.push_back({FNextNumber++, std::move(task)});
  }
  FQueueChanged.notify_all();
  return true;
}

void TQueueDispatcher::DropScheduled() {
  std::deque<TQueued> dropped;
  {
    std::scoped_lock queueLock(FQueueLock);
    FClosed = true;
    dropped.swap(FQueue);
  }
  FQueueChanged.notify_all();
  // dropped goes here, outside the queue lock: its functions give back their places.
}

size_t TQueueDispatcher::RunPending() {
  uint64_t end;
  {
    std::scoped_lock queueLock(FQueueLock);
    end = FNextNumber;
  }
  size_t ran = 0;
  for (;;) {
    TTask task;
    {
      std::scoped_lock queueLock(FQueueLock);
      // A function run here may pump too and take some of these; later ones wait.
      if (FQueue.empty() || FQueue.front().Number >= end) break;
      task = std::move(FQueue.front().Task);
      FQueue.pop_front();
    }
    task();
    ++ran;
  }
  return ran;
}

bool TQueueDispatcher::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock queueLock(FQueueLock);
  FQueueChanged.wait_for(queueLock, timeout, [this] { return FClosed || !FQueue.empty(); });
  return !FQueue.empty();
}

bool TQueueDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunPending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || IsShutDown()) return false;
    // done may also turn true by another thread's doing, without a queued function.
    WaitForWork(std::min(kConditionPollInterval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
  }
}

}  // namespace g2
