#include "worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "g2_exception.h"

namespace g2 {

TWorkerThread::~TWorkerThread() { Stop(); }

void TWorkerThread::Start(TBody body) {
  if (FThread.joinable()) throw EG2Error("Thread is already running.");
  {
    std::scoped_lock stateLock(FStateLock);
    FEnded = false;
    FErrorText.clear();
  }
  // The source is made before the thread, so that the body and other threads never see
  // it change while the body runs.
  FStopSource = std::stop_source();
  FThread = std::jthread([this, body = std::move(body), stop = FStopSource.get_token()] { Run(body, stop); });
}

void TWorkerThread::Run(const TBody& body, std::stop_token stop) {
  std::string errorText;
  try {
    body(stop);
  } catch (const std::exception& e) {
    errorText = e.what();
  } catch (...) {
    errorText = "Unknown error.";
  }
  {
    std::scoped_lock stateLock(FStateLock);
    FEnded = true;
    FErrorText = std::move(errorText);
  }
  FEndedChanged.notify_all();
}

void TWorkerThread::RequestStop() { FStopSource.request_stop(); }

bool TWorkerThread::StopRequested() const { return FStopSource.stop_requested(); }

bool TWorkerThread::WaitFor(std::chrono::milliseconds timeout) {
  if (!FThread.joinable()) return true;
  {
    std::unique_lock stateLock(FStateLock);
    if (!FEndedChanged.wait_for(stateLock, timeout, [this] { return FEnded; })) return false;
  }
  FThread.join();
  return true;
}

void TWorkerThread::Stop() {
  if (!FThread.joinable()) return;
  FStopSource.request_stop();
  FThread.join();
}

bool TWorkerThread::Ended() const {
  std::scoped_lock stateLock(FStateLock);
  return FEnded;
}

std::string TWorkerThread::ErrorText() const {
  std::scoped_lock stateLock(FStateLock);
  return FErrorText;
}

bool TWorkerThread::RaiseCurrentThreadPriority() {
  // On Linux the nice value of PRIO_PROCESS with a thread id applies to that thread only.
  const id_t thread = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return false;
  return setpriority(PRIO_PROCESS, thread, nice - 1) == 0;
}

}  // namespace g2
