/*
 * Delays calls until the thread's outermost scope ends: Run queues them there, and the destructor
 * passes them to RunNow, then releases what Keep held.
 */
#include "event_scope.h"

#include <exception>
#include <string>

#include "g2_file.h"

namespace g2 {

TEventScope*& TEventScope::Current() {
  thread_local TEventScope* current = nullptr;
  return current;
}

TEventScope::TEventScope() {
  // A nested scope does not register, so its destructor returns at once.
  if (Current() == nullptr) Current() = this;
}

TEventScope::~TEventScope() {
  if (Current() != this) return;
  // Closed first: what a handler starts opens scopes of its own.
  Current() = nullptr;
  // With no scope current, a Run from inside a call cannot grow the list being walked.
  for (const TPending& pending : FPending) RunNow(pending.Log, pending.Call);
  FPending.clear();
  FKept.clear();
}

void TEventScope::Run(TG2File* aLog, std::function<void()> aCall) {
  if (TEventScope* scope = Current())
    scope->FPending.push_back(TPending{aLog, std::move(aCall)});
  else
    RunNow(aLog, aCall);
}

void TEventScope::RunNow(TG2File* aLog, const std::function<void()>& aCall) noexcept {
  std::string error;
  try {
    aCall();
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (aLog == nullptr) return;
  // Building the text or logging may throw, which would end the program in a noexcept function.
  try {
    aLog->add_log_line("Event handler failed: " + error, LOGCMD_ERR);
  } catch (...) {  // a failing log cannot be reported anywhere
  }
}

void TEventScope::Keep(std::shared_ptr<void> aObject) {
  if (TEventScope* scope = Current()) scope->FKept.push_back(std::move(aObject));
}

}  // namespace g2
