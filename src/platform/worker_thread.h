#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace g2 {

// A thread owned by the object that holds it. The body runs with a stop token and is
// always joined before the owner goes: the destructor requests a stop and joins, so a
// body must check its token and bound every blocking call (never wait without a limit).
// An exception that escapes the body is caught on the thread and kept as ErrorText; it
// never crosses to another thread. Neither copyable nor movable: the running body may
// refer to its owner.
//
// Thread rules: Start, WaitFor, Stop and the destructor belong to the owner's thread;
// RequestStop, StopRequested, Ended and ErrorText may be called from any thread (the
// body included) once Start has returned.
class TWorkerThread {
public:
  using TBody = std::function<void(std::stop_token stop)>;

  TWorkerThread() = default;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  // Requests a stop and joins.
  ~TWorkerThread();

  // Starts body on a new thread with a fresh stop token. Raises EG2Error "Thread is
  // already running." while an earlier body has not been joined (Stop or WaitFor true).
  void Start(TBody body);
  // Asks the body to end; returns at once. No effect before Start.
  void RequestStop();
  // True once a stop was requested for the current body.
  bool StopRequested() const;
  // Waits up to timeout for the body to return; then joins and returns true. Returns
  // false at the time limit, the thread still running and still owned. True at once
  // when nothing runs.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Requests a stop and joins. Waits as long as the body takes to see its stop token.
  void Stop();
  // A body was started and has not been joined yet.
  bool Joinable() const { return FThread.joinable(); }
  // The current body has returned (false before Start).
  bool Ended() const;
  // The text of an exception that escaped the last body ("Unknown error." for one that
  // is not a std::exception); empty when the body returned normally.
  std::string ErrorText() const;

  // Asks the system to run the calling thread one step above normal priority (nice one
  // lower). Needs a privilege on most systems: returns false, changing nothing, when
  // the system refuses.
  static bool RaiseCurrentThreadPriority();

private:
  void Run(const TBody& body, std::stop_token stop);

  mutable std::mutex FStateLock;  // guards FEnded and FErrorText
  std::condition_variable FEndedChanged;
  bool FEnded = false;
  std::string FErrorText;
  std::stop_source FStopSource;  // the current body's; replaced by Start before the thread runs
  std::jthread FThread;          // declared last: joined before the members above go
};

}  // namespace g2
