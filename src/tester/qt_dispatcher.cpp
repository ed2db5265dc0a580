#include "qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace g2 {

// Receives one queued call per handed-over function and runs the next one. The
// functions themselves never pass through Qt's queue: they wait in the dispatcher's
// own locked queue, so what the handing thread wrote is seen by this thread through
// that lock (which ThreadSanitizer can follow, unlike Qt's internal one).
class TQtDispatchReceiver : public QObject {
  Q_OBJECT

public:
  explicit TQtDispatchReceiver(TQtTaskQueue& tasks) : FTasks(tasks) {}

public slots:
  void RunNext() {
    if (std::optional<TDispatcher::TTask> task = FTasks.TakeFirst()) (*task)();
  }

private:
  TQtTaskQueue& FTasks;
};

void TQtTaskQueue::Add(TDispatcher::TTask aTask) {
  const std::lock_guard<std::mutex> lock(FLock);
  FItems.push_back(std::move(aTask));
}

std::optional<TDispatcher::TTask> TQtTaskQueue::TakeFirst() {
  const std::lock_guard<std::mutex> lock(FLock);
  if (FItems.empty()) return std::nullopt;
  std::optional<TDispatcher::TTask> task(std::move(FItems.front()));
  FItems.pop_front();
  return task;
}

std::deque<TDispatcher::TTask> TQtTaskQueue::TakeAll() {
  const std::lock_guard<std::mutex> lock(FLock);
  return std::exchange(FItems, {});
}

TQtDispatcher::TQtDispatcher(size_t postCapacity)
    : TDispatcher(postCapacity), FThread(QThread::currentThread()),
      FReceiver(std::make_unique<TQtDispatchReceiver>(FTasks)) {}

TQtDispatcher::~TQtDispatcher() {
  Close();
  FReceiver.reset();  // Qt drops the calls still queued for it
}

bool TQtDispatcher::IsDispatcherThread() const { return QThread::currentThread() == FThread; }

bool TQtDispatcher::Schedule(TTask task) {
  FTasks.Add(std::move(task));
  return QMetaObject::invokeMethod(FReceiver.get(), "RunNext", Qt::QueuedConnection);
}

void TQtDispatcher::DropScheduled() {
  FTasks.TakeAll();  // the functions go here; the queued calls then find nothing to run
}

}  // namespace g2

#include "qt_dispatcher.moc"
