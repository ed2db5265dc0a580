// The dispatcher on Qt's event loop, driven by Qt Test without a window.
#include "qt_dispatcher.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace g2 {

namespace {

constexpr int kLongWaitMs = 10000;  // a limit for waits on a condition; reached only on failure

// Waits, without running the event loop, until ready() holds; false at the limit.
bool WaitUntil(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A worker thread that hands one function over with Invoke; joined on destruction.
class TInvoker {
public:
  TInvoker(TDispatcher& dispatcher, std::function<void()> fn)
      : FThread([this, &dispatcher, fn = std::move(fn)](std::stop_token stop) {
          try {
            Result = dispatcher.Invoke(fn, stop);
          } catch (const std::exception& e) {
            Raised = e.what();
          }
          Done = true;
        }) {}
  void Stop() {
    FThread.request_stop();
    FThread.join();
  }

  std::atomic<bool> Done{false};
  std::optional<TInvokeResult> Result;  // read after Done
  std::string Raised;

private:
  std::jthread FThread;  // last: joined before the fields above go
};

}  // namespace

class QtDispatcherTest : public QObject {
  Q_OBJECT

private slots:
  void invokeRunsOnTheEventLoopsThread() {
    TQtDispatcher dispatcher;
    QThread* ranOn = nullptr;
    TInvoker invoker(dispatcher, [&] { ranOn = QThread::currentThread(); });
    QTRY_VERIFY_WITH_TIMEOUT(invoker.Done, kLongWaitMs);
    QVERIFY(invoker.Result == TInvokeResult::irDone);
    QCOMPARE(ranOn, QThread::currentThread());
    QVERIFY(dispatcher.IsDispatcherThread());
  }

  void postsRunInOrderAndBeforeALaterInvoke() {
    TQtDispatcher dispatcher;
    std::vector<int> seen;
    std::thread poster([&] {
      for (int i = 0; i < 100; ++i) dispatcher.Post([&seen, i] { seen.push_back(i); });
    });
    poster.join();
    size_t seenAtInvoke = 0;
    TInvoker invoker(dispatcher, [&] { seenAtInvoke = seen.size(); });
    QTRY_VERIFY_WITH_TIMEOUT(invoker.Done, kLongWaitMs);
    QCOMPARE(seenAtInvoke, size_t(100));
    for (int i = 0; i < 100; ++i) QCOMPARE(seen[i], i);
  }

  // The window waits for a worker (here: joins it without running the event loop)
  // while the worker waits in Invoke: the stop request ends the Invoke.
  void stoppingAWorkerThatWaitsInInvokeCancelsTheCall() {
    TQtDispatcher dispatcher;
    bool ran = false;
    TInvoker invoker(dispatcher, [&] { ran = true; });
    QVERIFY(WaitUntil([&] { return dispatcher.WaitingInvokes() == 1; }));
    invoker.Stop();
    QVERIFY(invoker.Result == TInvokeResult::irCancelled);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }

  void anExceptionOfTheCallIsRaisedAgainInTheCaller() {
    TQtDispatcher dispatcher;
    TInvoker invoker(dispatcher, [] { throw std::runtime_error("Crc error."); });
    QTRY_VERIFY_WITH_TIMEOUT(invoker.Done, kLongWaitMs);
    QCOMPARE(invoker.Raised, std::string("Crc error."));
    QVERIFY(!invoker.Result.has_value());
  }

  void destructionEndsAWaitingInvokeAndDropsQueuedPosts() {
    auto dispatcher = std::make_unique<TQtDispatcher>(2);
    bool ran = false;
    QVERIFY(dispatcher->Post([&] { ran = true; }));
    QVERIFY(dispatcher->Post([&] { ran = true; }));
    QVERIFY(!dispatcher->Post([&] { ran = true; }));  // the bound
    TInvoker invoker(*dispatcher, [&] { ran = true; });
    QVERIFY(WaitUntil([&] { return dispatcher->WaitingInvokes() == 1; }));
    dispatcher.reset();
    invoker.Stop();  // has returned already: the stop is not what ends it
    QVERIFY(invoker.Result == TInvokeResult::irShutDown);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }
};

}  // namespace g2

QTEST_GUILESS_MAIN(g2::QtDispatcherTest)
#include "qt_dispatcher_test.moc"
