#pragma once

// The model's events wait until the processing of a message is complete: not part of
// the library's public face.

#include <functional>
#include <memory>
#include <vector>

namespace g2 {

class TG2File;

// While one lives on a thread (the outermost of nested ones counts), the events raised
// on that thread are kept and run, in the order raised, when it goes: after the model
// changes of the message, the filing of its undo and the telling of the sharing clients
// that ran inside it. Objects handed to Keep go after those events ran, so a handler
// can still look at what an event names as replaced.
//
// Every handler runs guarded: an exception that leaves it is logged on its log (the
// error line "Event handler failed: " and the exception's text) and goes no further.
// User-interface thread (one per thread).
class TEventScope {
public:
  TEventScope();
  ~TEventScope();
  TEventScope(const TEventScope&) = delete;
  TEventScope& operator=(const TEventScope&) = delete;

  // Runs aCall at the end of the open scope, or now when none is open.
  static void Run(TG2File* aLog, std::function<void()> aCall);
  // Runs aCall now, guarded.
  static void RunNow(TG2File* aLog, const std::function<void()>& aCall) noexcept;
  // Frees aObject at the end of the open scope, or now when none is open.
  static void Keep(std::shared_ptr<void> aObject);

private:
  struct TPending {
    TG2File* Log;
    std::function<void()> Call;
  };
  static TEventScope*& Current();

  std::vector<TPending> FPending;
  std::vector<std::shared_ptr<void>> FKept;
};

}  // namespace g2
