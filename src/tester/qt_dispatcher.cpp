#include "qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace g2 {

// Receives one queued call per handed-over function and runs the next one. The
// functions themselves never pass through Qt's queue: they wait in the dispatcher's
// own locked list, so what the handing thread wrote is seen by this thread through
// that lock (which ThreadSanitizer can follow, unlike Qt's internal one).
class TQtDispatchReceiver : public QObject {
  Q_OBJECT

public:
  explicit TQtDispatchReceiver(TLockedList<TDispatcher::TTask>& tasks) : FTasks(tasks) {}

public slots:
  void RunNext() {
    if (std::optional<TDispatcher::TTask> task = FTasks.TakeFirst()) (*task)();
  }

private:
  TLockedList<TDispatcher::TTask>& FTasks;
};

TQtDispatcher::TQtDispatcher(size_t postCapacity)
    : TDispatcher(postCapacity), FThread(QThread::currentThread()),
      FReceiver(std::make_unique<TQtDispatchReceiver>(FTasks)) {}

TQtDispatcher::~TQtDispatcher() {
  Close();
  FReceiver.reset();  // Qt drops the calls still queued for it
}

bool TQtDispatcher::IsDispatcherThread() const { return QThread::currentThread() == FThread; }

bool TQtDispatcher::Schedule(TTask task) {
  if (!FTasks.Add(std::move(task))) return false;
  return QMetaObject::invokeMethod(FReceiver.get(), "RunNext", Qt::QueuedConnection);
}

void TQtDispatcher::DropScheduled() {
  FTasks.TakeAll();  // the functions go here; the queued calls then find nothing to run
}

}  // namespace g2

#include "qt_dispatcher.moc"
