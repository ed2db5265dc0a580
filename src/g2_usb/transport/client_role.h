#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "g2_client.h"
#include "in_flight_limit.h"
#include "request_tracker.h"
#include "thread_annotations.h"

namespace g2 {

class TG2ClientLink;

// What a transport in the client role keeps: its identity towards the server, the link
// to the server while connected, the request it waits for (the head of the send queue
// once it was sent: one at a time, so that an answer is taken only by the request it
// answers), the bound of the units handed to the user-interface thread, and what the
// server said when it ended the connection.
//
// Threads: the link, the identity, Refused and Goodbye belong to the user-interface
// thread; the wait is guarded by its own lock (the link's read thread checks its
// deadline), taken before the send queue's; Active and the unit backlog take any thread.
class TClientRole {
public:
  // Units of the server handed on and not yet processed; the read thread reads no
  // further unit while this many wait (the server's socket then holds the rest).
  static constexpr int kMaxUnitBacklog = 256;
  // A read thread that finds the backlog full this long drops the unit it holds (logged).
  static constexpr std::chrono::milliseconds kBacklogWait{5000};

  TClientRole();
  TClientRole(const TClientRole&) = delete;
  TClientRole& operator=(const TClientRole&) = delete;
  ~TClientRole();

  // This program's identity towards a sharing server (ID 0 until a start as client).
  const TClient& ID() const { return FID; }
  // A new identity for the next connection: a random ID, never 0, of type aType.
  void NewID(TClientType aType);

  TG2ClientLink* Link() const { return FLink.get(); }
  void SetLink(std::unique_ptr<TG2ClientLink> aLink);
  // Stops and drops the link; nothing is waited for any more.
  void DropLink();
  // Connected to a server. Any thread.
  bool Active() const { return FActive.load(); }
  void SetActive(bool aValue) { FActive = aValue; }

  // The server refused the last connection (it is full).
  bool Refused() const { return FRefused; }
  void SetRefused(bool aValue) { FRefused = aValue; }
  // Why the server ended the sharing, as it said; empty when it said nothing.
  const std::string& Goodbye() const { return FGoodbye; }
  void SetGoodbye(std::string aText) { FGoodbye = std::move(aText); }

  // Waits (up to kBacklogWait, or a stop) for a place in the unit backlog; none when
  // none came. Any thread.
  std::shared_ptr<void> TakeUnitPlace(std::stop_token aStop);

  // --- The request waited for.

  // The head of aQueue with its length field filled, to be sent now, when nothing is
  // waited for (it is waited for from now, until aTimeout has passed); none otherwise.
  TRequestTracker::TFrame BeginNext(TRequestTracker& aQueue, std::chrono::milliseconds aTimeout) EXCLUDES(FWaitLock);
  // The request waited for; 0: none.
  uint64_t Waited() const EXCLUDES(FWaitLock);
  // Removes the head of aQueue when it is the request waited for (aSerial) and, with
  // aKind, fits it; nothing is waited for then. None otherwise.
  TRequestTracker::TEntry TakeWaited(TRequestTracker& aQueue, uint64_t aSerial, const TAnswerKind* aKind)
      EXCLUDES(FWaitLock);
  // The request waited for whose time is up, once; 0 otherwise. Any thread.
  uint64_t ClaimTimeout() EXCLUDES(FWaitLock);
  // Nothing is waited for.
  void ResetWait() EXCLUDES(FWaitLock);

private:
  TClient FID;
  std::unique_ptr<TG2ClientLink> FLink;
  std::atomic<bool> FActive{false};
  bool FRefused = false;
  std::string FGoodbye;
  TInFlightLimit FUnitBacklog{kMaxUnitBacklog};

  mutable TMutex FWaitLock;
  bool FWaitActive GUARDED_BY(FWaitLock) = false;
  uint64_t FWaitSerial GUARDED_BY(FWaitLock) = 0;
  bool FFailurePosted GUARDED_BY(FWaitLock) = false;
  std::chrono::steady_clock::time_point FDeadline GUARDED_BY(FWaitLock);
};

}  // namespace g2
