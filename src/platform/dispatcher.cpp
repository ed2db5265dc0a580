#include "dispatcher.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace g2 {

// The state that scheduled functions share with the dispatcher. They hold it by
// shared_ptr, so a function that an implementation destroys late never touches a
// dispatcher that is gone.
struct TDispatcher::THub {
  std::mutex Lock;  // guards every field below and the Status of every TCall
  std::condition_variable_any Changed;
  bool ShutDown = false;
  size_t Callers = 0;  // threads inside Invoke or Post
  size_t Invokes = 0;  // of those, the ones inside Invoke
  size_t Posts = 0;    // posted functions scheduled and not yet run or dropped
  TPostErrorEvent OnPostError;
};

// One Invoke in flight. Task points into the caller's frame; it is used only between
// the step pending -> running and the step running -> done, while the caller waits.
struct TDispatcher::TCall {
  enum class TStatus { Pending, Running, Done, Cancelled };
  explicit TCall(const TTask* task) : Task(task) {}
  const TTask* Task;
  TStatus Status = TStatus::Pending;  // guarded by THub::Lock
  std::exception_ptr Error;           // set before Status becomes Done
};

namespace {

std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

}  // namespace

TDispatcher::TDispatcher(size_t postCapacity)
    : FPostCapacity(postCapacity > 0 ? postCapacity : 1), FHub(std::make_shared<THub>()) {}

TDispatcher::~TDispatcher() { Close(); }

void TDispatcher::RunCall(THub& hub, TCall& call) {
  {
    std::scoped_lock hubLock(hub.Lock);
    if (call.Status != TCall::TStatus::Pending) return;  // cancelled while queued
    call.Status = TCall::TStatus::Running;
  }
  std::exception_ptr error;
  try {
    (*call.Task)();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::scoped_lock hubLock(hub.Lock);
    call.Error = std::move(error);  // the caller takes the only reference
    call.Status = TCall::TStatus::Done;
  }
  hub.Changed.notify_all();
}

TInvokeResult TDispatcher::Invoke(const TTask& task, std::stop_token stop) {
  // Held to the end: the dispatcher may go as soon as this caller is no longer counted.
  const std::shared_ptr<THub> hubHolder = FHub;
  THub& hub = *hubHolder;
  if (IsDispatcherThread()) {
    if (stop.stop_requested()) return TInvokeResult::irCancelled;
    if (IsShutDown()) return TInvokeResult::irShutDown;
    task();
    return TInvokeResult::irDone;
  }
  auto call = std::make_shared<TCall>(&task);
  {
    std::scoped_lock hubLock(hub.Lock);
    if (stop.stop_requested()) return TInvokeResult::irCancelled;
    if (hub.ShutDown) return TInvokeResult::irShutDown;
    ++hub.Callers;
    ++hub.Invokes;
  }
  const bool scheduled = Schedule([hubHolder, call] { RunCall(*hubHolder, *call); });

  TInvokeResult result = TInvokeResult::irDone;
  std::exception_ptr error;
  std::unique_lock hubLock(hub.Lock);
  if (!scheduled) {
    call->Status = TCall::TStatus::Cancelled;
    result = TInvokeResult::irShutDown;
  } else {
    // Wakes when the call is done, when Shutdown comes, or when a stop is requested.
    hub.Changed.wait(hubLock, stop, [&] {
      return call->Status == TCall::TStatus::Done || (call->Status == TCall::TStatus::Pending && hub.ShutDown);
    });
    if (call->Status == TCall::TStatus::Pending) {
      call->Status = TCall::TStatus::Cancelled;
      result = stop.stop_requested() ? TInvokeResult::irCancelled : TInvokeResult::irShutDown;
    } else {
      // Started: the task may use the caller's data, so its end is awaited in any case.
      hub.Changed.wait(hubLock, [&] { return call->Status == TCall::TStatus::Done; });
      // Taken here, so that the exception goes on this thread, not with the function's
      // copy on the dispatcher's thread.
      error = std::move(call->Error);
    }
  }
  --hub.Callers;
  --hub.Invokes;
  hubLock.unlock();
  hub.Changed.notify_all();
  if (error) std::rethrow_exception(error);
  return result;
}

bool TDispatcher::Post(TTask task) {
  const std::shared_ptr<THub> hubHolder = FHub;  // see Invoke
  THub& hub = *hubHolder;
  {
    std::scoped_lock hubLock(hub.Lock);
    if (hub.ShutDown || hub.Posts >= FPostCapacity) return false;
    ++hub.Posts;
    ++hub.Callers;
  }
  // Holds one place of the post bound while the function is scheduled: the place is
  // given back when the last copy of the function goes, whether it ran or was dropped.
  std::shared_ptr<void> slot(nullptr, [hub = FHub](void*) {
    std::scoped_lock hubLock(hub->Lock);
    --hub->Posts;
  });
  const bool scheduled = Schedule([hub = FHub, slot, task = std::move(task)] {
    TPostErrorEvent onPostError;
    {
      std::scoped_lock hubLock(hub->Lock);
      if (hub->ShutDown) return;
      onPostError = hub->OnPostError;
    }
    try {
      task();
    } catch (...) {
      if (onPostError) onPostError(ExceptionText(std::current_exception()));
    }
  });
  slot.reset();  // from here only the scheduled function holds the place
  {
    std::scoped_lock hubLock(hub.Lock);
    --hub.Callers;
  }
  hub.Changed.notify_all();
  return scheduled;
}

void TDispatcher::Shutdown() {
  {
    std::scoped_lock hubLock(FHub->Lock);
    if (FHub->ShutDown) return;
    FHub->ShutDown = true;
  }
  FHub->Changed.notify_all();
  DropScheduled();
}

void TDispatcher::Close() {
  Shutdown();
  std::unique_lock hubLock(FHub->Lock);
  FHub->Changed.wait(hubLock, [this] { return FHub->Callers == 0; });
}

bool TDispatcher::IsShutDown() const {
  std::scoped_lock hubLock(FHub->Lock);
  return FHub->ShutDown;
}

void TDispatcher::SetOnPostError(TPostErrorEvent handler) {
  std::scoped_lock hubLock(FHub->Lock);
  FHub->OnPostError = std::move(handler);
}

size_t TDispatcher::PendingPosts() const {
  std::scoped_lock hubLock(FHub->Lock);
  return FHub->Posts;
}

size_t TDispatcher::WaitingInvokes() const {
  std::scoped_lock hubLock(FHub->Lock);
  return FHub->Invokes;
}

}  // namespace g2
