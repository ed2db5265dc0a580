#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <stop_token>
#include <vector>

#include "client_send_message.h"
#include "thread_annotations.h"

namespace g2 {

// The send queue of a transport and the wait for the answer to the request written last:
// the entries in the order they are to be written (fair between sharing connections),
// the request on the line, its deadline, and the wake of the send thread.
//
// One request is on the line at a time: the send thread frames the head (FrameHead) and
// registers the wait before its first byte goes out, so no answer can come before it;
// the user-interface thread completes it (TakeHead) or lets it fail, and ClearWait lets
// the next one go. Every member may be called from any thread. Lock order: the wait's
// lock is never held while the queue's is taken, nor the other way round (each call
// takes one); a caller may hold its own lock (the client role's) around a call.
class TRequestTracker {
public:
  using TEntry = std::unique_ptr<TClientSendMessage>;
  using TFrame = std::shared_ptr<const std::vector<uint8_t>>;

  explicit TRequestTracker(size_t aCapacity);
  TRequestTracker(const TRequestTracker&) = delete;
  TRequestTracker& operator=(const TRequestTracker&) = delete;

  // --- The queue.

  size_t Capacity() const { return FCapacity; }
  // Entries in the queue, the one on the line included.
  size_t Count() const EXCLUDES(FQueueLock);
  // A serial for the next entry: unique, in the order of queueing.
  uint64_t NewSerial() { return FNextSerial++; }
  // The serial that NewSerial gives next.
  uint64_t NextSerial() const { return FNextSerial.load(); }
  // Queues anEntry (its Serial set) fairly between the connections (the own commands
  // count as one more): each connection's commands keep their order, and round by
  // round each connection with commands waiting has one of them written, so a command
  // waits behind at most one of each other connection and the one being written. False
  // when the queue is full (the entry goes).
  bool EnqueueFair(TEntry anEntry) EXCLUDES(FQueueLock);
  // Queues anEntry at the end; false when the queue is full.
  bool Add(TEntry anEntry) EXCLUDES(FQueueLock);
  // Takes the queries of connection aConnectionID (which went) that are not written yet
  // out of the queue: nobody takes their answers. Its commands stay.
  void DropQueriesOf(int aConnectionID) EXCLUDES(FQueueLock);
  // Removes the head when it is request aSerial and, with aKind, an answer of that kind
  // completes it; none otherwise.
  TEntry TakeHead(uint64_t aSerial, const TAnswerKind* aKind = nullptr) EXCLUDES(FQueueLock);
  // Empties the queue.
  std::deque<TEntry> TakeAll() EXCLUDES(FQueueLock);
  // Request aSerial is still queued (or on the line).
  bool Holds(uint64_t aSerial) const EXCLUDES(FQueueLock);

  // The head as it goes to the G2: framed once (PrepareForSend), its frame kept with it.
  struct THeadFrame {
    TFrame Frame;  // none: the queue is empty
    uint64_t Serial = 0;
    uint8_t Command = 0;
  };
  THeadFrame FrameHead() EXCLUDES(FQueueLock);
  // The head's command with its length field filled (its size, no CRC), as a client
  // sends it to a sharing server; none when the queue is empty.
  THeadFrame UnframedHead() EXCLUDES(FQueueLock);
  // The frame of head aSerial when it is a query not written again yet (counted as
  // written again); none otherwise.
  TFrame RetryFrame(uint64_t aSerial) EXCLUDES(FQueueLock);

  // What the request on the line makes of an answer of aKind.
  struct THeadAnswer {
    uint64_t Serial = 0;  // the request on the line; 0: none
    bool Fits = false;    // the answer completes it
    bool Settles = false; // ... and is an R_OK to a command that changes the G2
    int Connection = 0;   // the sharing connection it came from (0: this program)
    TClient Sender;       // the sender it named
  };
  THeadAnswer AnswerFor(const TAnswerKind& aKind) EXCLUDES(FQueueLock, FWaitLock);

  // --- The wait for the answer (the send thread, and whoever completes or fails).

  // Request aSerial (command byte aCommand) goes on the line now; it is waited for
  // until aTimeout has passed.
  void BeginWait(uint64_t aSerial, uint8_t aCommand, std::chrono::milliseconds aTimeout) EXCLUDES(FWaitLock);
  // The command byte of the request on the line (0x80 init, 0x08-0x0B slot, 0x0C
  // system); 0: none.
  uint8_t WaitingFor() const { return FWaitforCmd.load(std::memory_order_acquire); }
  // The request on the line; 0: none.
  uint64_t WaitSerial() const EXCLUDES(FWaitLock);
  // Nothing is on the line any more; wakes the send thread unless aWake is false (the
  // caller then wakes it soon: a send thread that is not woken sleeps until its
  // deadline).
  void ClearWait(bool aWake = true) EXCLUDES(FWaitLock);
  // As ClearWait, and no wake is pending: a new connection starts.
  void ResetWait() EXCLUDES(FWaitLock);
  // Wakes the send thread.
  void Wake() EXCLUDES(FWaitLock);
  // A failure of request aSerial is to be told to the user-interface thread: true once
  // (while it is on the line and no failure was told yet), and the wait is extended by
  // aTimeout meanwhile.
  bool ClaimFailure(uint64_t aSerial, std::chrono::milliseconds aTimeout) EXCLUDES(FWaitLock);
  // Waits up to aMax for a wake (or stop); the wake is consumed.
  void WaitForWake(std::stop_token aStop, std::chrono::milliseconds aMax) EXCLUDES(FWaitLock);
  // Waits for the answer to the request on the line until its deadline (or a wake, or
  // stop). Returns the request whose time is up and whose failure is not told yet;
  // 0 when it was woken for something else, answered or stopped. A request whose failure
  // is told but not yet taken has its deadline extended by aTimeout.
  uint64_t WaitForAnswer(std::stop_token aStop, std::chrono::milliseconds aTimeout) EXCLUDES(FWaitLock);
  // The request on the line waits aTimeout from now (it was written again).
  void RestartDeadline(std::chrono::milliseconds aTimeout) EXCLUDES(FWaitLock);

  // --- The frame written last, for error texts (a shared copy of the pointer only).

  void SetLastFrame(TFrame aFrame) EXCLUDES(FLastFrameLock);
  TFrame LastFrame() const EXCLUDES(FLastFrameLock);

private:
  bool AddLocked(TEntry& anEntry) REQUIRES(FQueueLock);

  const size_t FCapacity;
  std::atomic<uint64_t> FNextSerial{1};

  mutable TMutex FQueueLock;
  std::deque<TEntry> FItems GUARDED_BY(FQueueLock);
  uint64_t FRoundBase GUARDED_BY(FQueueLock) = 0;  // the latest round queued

  mutable TMutex FWaitLock;
  std::condition_variable_any FSendWake;
  bool FSendWakeFlag GUARDED_BY(FWaitLock) = false;
  uint64_t FWaitSerial GUARDED_BY(FWaitLock) = 0;
  std::chrono::steady_clock::time_point FWaitDeadline GUARDED_BY(FWaitLock);
  bool FWaitFailurePosted GUARDED_BY(FWaitLock) = false;
  // Set before the request is written, cleared after its answer was processed; read
  // without the lock (a look at whether anything is on the line).
  std::atomic<uint8_t> FWaitforCmd{0};

  mutable TMutex FLastFrameLock;
  TFrame FLastFrame GUARDED_BY(FLastFrameLock);
};

}  // namespace g2
