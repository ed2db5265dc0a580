#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <g2synth/dispatcher.h>

class QThread;

namespace g2 {

class TQtDispatchReceiver;

// The functions handed over and not yet run, in order; any thread (one lock).
class TQtTaskQueue {
public:
  void Add(TDispatcher::TTask aTask);
  std::optional<TDispatcher::TTask> TakeFirst();
  // Every function waiting, taken out (they go when the caller drops them, outside the lock).
  std::deque<TDispatcher::TTask> TakeAll();

private:
  std::mutex FLock;
  std::deque<TDispatcher::TTask> FItems;
};

// The dispatcher on Qt's event loop: each handed-over function waits in the
// dispatcher's own queue and one queued call (QMetaObject::invokeMethod with
// Qt::QueuedConnection) per function runs it on the thread that created the
// dispatcher, in the order they were handed over. Invoke waits on the library's own
// cancellable hand-over, never on Qt::BlockingQueuedConnection, so a window that waits
// for a worker while the worker waits in Invoke does not deadlock: stopping the worker
// ends its Invoke. Posts are bounded as TDispatcher says.
//
// Create and destroy it on the thread that runs the event loop, outside any
// handed-over function; destruction drops what is still queued.
class TQtDispatcher final : public TDispatcher {
public:
  explicit TQtDispatcher(size_t postCapacity = kDefaultPostCapacity);
  ~TQtDispatcher() override;

  bool IsDispatcherThread() const override;

protected:
  bool Schedule(TTask task) override;
  void DropScheduled() override;

private:
  QThread* const FThread;  // the thread that creates it
  // Bounded by TDispatcher: PostCapacity posts plus one Invoke per waiting thread.
  TQtTaskQueue FTasks;
  std::unique_ptr<TQtDispatchReceiver> FReceiver;  // lives in FThread; runs the queued calls
};

}  // namespace g2
