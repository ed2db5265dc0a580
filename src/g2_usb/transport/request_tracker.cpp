/*
 * Holds a transport's send queue and the state of the wait for the request on the line. An entry
 * is queued, framed by FrameHead, registered by BeginWait and removed by TakeHead once its answer
 * fits; ClearWait then frees the line. Queue and wait have separate locks and are linked only by
 * the entry's serial, so methods compare serials before they act. The wake flag is kept under the
 * wait's lock, so a wake given before the send thread sleeps is not lost.
 */
#include "request_tracker.h"

#include <algorithm>
#include <utility>

#include "g2_consts.h"

namespace g2 {

// A capacity of 0 becomes 1, so the queue can hold at least one entry.
TRequestTracker::TRequestTracker(size_t aCapacity) : FCapacity(aCapacity > 0 ? aCapacity : 1) {}

size_t TRequestTracker::Count() const {
  TLock queueLock(FQueueLock);
  return FItems.size();
}

bool TRequestTracker::AddLocked(TEntry& anEntry) {
  if (FItems.size() >= FCapacity) return false;
  FItems.push_back(std::move(anEntry));
  return true;
}

bool TRequestTracker::Add(TEntry anEntry) {
  TLock queueLock(FQueueLock);
  return AddLocked(anEntry);
}

// Gives the entry a round one above its connection's latest, or the head's round if it has none
// queued, and inserts it behind all entries of that round. With A's entries in rounds 0, 1 and 2,
// B's first gets round 0 and goes second; B's next gets round 1 and goes behind A's round 1: A0 B0
// A1 B1 A2.
bool TRequestTracker::EnqueueFair(TEntry anEntry) {
  TLock queueLock(FQueueLock);
  if (FItems.size() >= FCapacity) return false;
  // Rounds do not fall along the queue. The head stays where it is once it is written.
  const size_t first = !FItems.empty() && FItems.front()->Framed ? 1 : 0;
  uint64_t round = FItems.empty() ? FRoundBase : FItems.front()->Round;
  for (const TEntry& item : FItems)
    if (item->FClientContext == anEntry->FClientContext) round = std::max(round, item->Round + 1);
  anEntry->Round = round;
  // Lets numbering go on from the highest round given when the queue has run empty.
  FRoundBase = std::max(FRoundBase, round);
  size_t at = first;
  while (at < FItems.size() && FItems[at]->Round <= round) ++at;
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(anEntry));
  return true;
}

void TRequestTracker::DropQueriesOf(int aConnectionID) {
  // Connection 0 is this program itself, whose queries must stay.
  if (aConnectionID == 0) return;
  std::vector<TEntry> dropped;  // they go outside the lock: an entry may hold a token
  // Declared after dropped, so it is destroyed first: the lock is released before the entries are
  // freed.
  TLock queueLock(FQueueLock);
  for (auto it = FItems.begin(); it != FItems.end();)
    if ((*it)->FClientContext == aConnectionID && !(*it)->Framed && (*it)->Match.Retryable()) {
      dropped.push_back(std::move(*it));
      it = FItems.erase(it);
    } else {
      ++it;
    }
}

TRequestTracker::TEntry TRequestTracker::TakeHead(uint64_t aSerial, const TAnswerKind* aKind) {
  TLock queueLock(FQueueLock);
  // A late caller with the serial of a request already removed must not take the one that moved
  // up.
  if (FItems.empty() || FItems.front()->Serial != aSerial) return nullptr;
  if (aKind != nullptr && !FItems.front()->Match.CompletedBy(*aKind)) return nullptr;
  TEntry head = std::move(FItems.front());
  FItems.pop_front();
  return head;
}

std::deque<TRequestTracker::TEntry> TRequestTracker::TakeAll() {
  TLock queueLock(FQueueLock);
  return std::exchange(FItems, {});
}

bool TRequestTracker::Holds(uint64_t aSerial) const {
  TLock queueLock(FQueueLock);
  for (const TEntry& item : FItems)
    if (item->Serial == aSerial) return true;
  return false;
}

TRequestTracker::THeadFrame TRequestTracker::FrameHead() {
  TLock queueLock(FQueueLock);
  if (FItems.empty()) return {};
  TClientSendMessage& head = *FItems.front();
  // The frame is built once and shared as a constant copy, so it can be written without the lock
  // and outlives the entry's removal. Framed also keeps the entry from being dropped by
  // DropQueriesOf.
  if (!head.Frame) {
    if (!head.Framed) head.FMessage->PrepareForSend();
    head.Framed = true;
    head.Frame = std::make_shared<const std::vector<uint8_t>>(head.FMessage->Bytes());
  }
  return THeadFrame{head.Frame, head.Serial, head.FMessage->Command()};
}

TRequestTracker::THeadFrame TRequestTracker::UnframedHead() {
  TLock queueLock(FQueueLock);
  if (FItems.empty()) return {};
  TClientSendMessage& head = *FItems.front();
  TG2SendMessage& message = *head.FMessage;
  const auto size = static_cast<size_t>(message.Size());
  // High byte first: a size of 300 (0x012C) is stored as 01 2C. Framed is not set and no frame is
  // kept, so each call makes a fresh copy.
  message.Memory()[0] = static_cast<uint8_t>(size >> 8);
  message.Memory()[1] = static_cast<uint8_t>(size & 0xFF);
  return THeadFrame{std::make_shared<const std::vector<uint8_t>>(message.Bytes()), head.Serial, message.Command()};
}

TRequestTracker::TFrame TRequestTracker::RetryFrame(uint64_t aSerial) {
  TLock queueLock(FQueueLock);
  if (FItems.empty()) return nullptr;
  TClientSendMessage& head = *FItems.front();
  // Retries allows a single second write, and a head without a frame was not framed for a first
  // one. The deadline is not moved here; RestartDeadline does that.
  if (head.Serial != aSerial || !head.Match.Retryable() || head.Retries != 0 || !head.Frame) return nullptr;
  ++head.Retries;
  return head.Frame;
}

TRequestTracker::THeadAnswer TRequestTracker::AnswerFor(const TAnswerKind& aKind) {
  THeadAnswer answer;
  if (WaitingFor() == 0) return answer;
  answer.Serial = WaitSerial();
  TLock queueLock(FQueueLock);
  // The wait's lock was released before the queue's was taken, so the head may have changed
  // meanwhile. The answer then keeps the serial but does not fit.
  if (FItems.empty() || FItems.front()->Serial != answer.Serial) return answer;
  const TClientSendMessage& head = *FItems.front();
  answer.Fits = head.Match.CompletedBy(aKind);
  // An R_ERROR can fit and so complete the request, but it settles nothing.
  answer.Settles = answer.Fits && head.Match.Settles() && aKind.Sub == R_OK;
  answer.Connection = head.FClientContext;
  answer.Sender = head.FMessageSender;
  return answer;
}

void TRequestTracker::BeginWait(uint64_t aSerial, uint8_t aCommand, std::chrono::milliseconds aTimeout) {
  TLock waitLock(FWaitLock);
  FWaitSerial = aSerial;
  FWaitDeadline = std::chrono::steady_clock::now() + aTimeout;
  FWaitFailurePosted = false;
  // 0 means that nothing is on the line, so a command byte of 0 is replaced by CMD_INIT.
  FWaitforCmd.store(aCommand != 0 ? aCommand : CMD_INIT, std::memory_order_release);
}

uint64_t TRequestTracker::WaitSerial() const {
  TLock waitLock(FWaitLock);
  return FWaitSerial;
}

void TRequestTracker::ClearWait(bool aWake) {
  {
    TLock waitLock(FWaitLock);
    FWaitSerial = 0;
    FWaitFailurePosted = false;
    FWaitforCmd.store(0, std::memory_order_release);
    // Set even without a notification: a send thread that checks the flag later goes on at once
    // instead of waiting.
    FSendWakeFlag = true;
  }
  if (aWake) FSendWake.notify_all();
}

void TRequestTracker::ResetWait() {
  TLock waitLock(FWaitLock);
  FWaitSerial = 0;
  FWaitFailurePosted = false;
  FSendWakeFlag = false;
  FWaitforCmd.store(0, std::memory_order_release);
}

void TRequestTracker::Wake() {
  {
    TLock waitLock(FWaitLock);
    FSendWakeFlag = true;
  }
  FSendWake.notify_all();
}

bool TRequestTracker::ClaimFailure(uint64_t aSerial, std::chrono::milliseconds aTimeout) {
  TLock waitLock(FWaitLock);
  if (FWaitSerial != aSerial) return false;
  FWaitFailurePosted = true;
  FWaitDeadline = std::chrono::steady_clock::now() + aTimeout;
  return true;
}

void TRequestTracker::WaitForWake(std::stop_token aStop, std::chrono::milliseconds aMax) {
  TUniqueLock waitLock(FWaitLock);
  FSendWake.wait_for(waitLock, aStop, aMax, [this]() REQUIRES(FWaitLock) { return FSendWakeFlag; });
  // Cleared after a timeout too, under the same lock that setters take, so several wakes before
  // this point count as one.
  FSendWakeFlag = false;
}

uint64_t TRequestTracker::WaitForAnswer(std::stop_token aStop, std::chrono::milliseconds aTimeout) {
  TUniqueLock waitLock(FWaitLock);
  FSendWake.wait_until(waitLock, aStop, FWaitDeadline, [this]() REQUIRES(FWaitLock) { return FSendWakeFlag; });
  FSendWakeFlag = false;
  // The line may have been cleared during the sleep, so the state is read again before a timeout
  // is reported.
  if (aStop.stop_requested() || WaitingFor() == 0 || FWaitSerial == 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now < FWaitDeadline) return 0;  // woken for something else
  // A failure already posted is not returned again; moving the deadline keeps the send thread from
  // spinning on one that has passed.
  if (FWaitFailurePosted) {
    FWaitDeadline = now + aTimeout;  // the user-interface thread has not taken it yet
    return 0;
  }
  return FWaitSerial;
}

void TRequestTracker::RestartDeadline(std::chrono::milliseconds aTimeout) {
  // Only the deadline moves; the serial and the posted flag stay as they are.
  TLock waitLock(FWaitLock);
  FWaitDeadline = std::chrono::steady_clock::now() + aTimeout;
}

void TRequestTracker::SetLastFrame(TFrame aFrame) {
  TLock lastFrameLock(FLastFrameLock);
  FLastFrame = std::move(aFrame);
}

TRequestTracker::TFrame TRequestTracker::LastFrame() const {
  TLock lastFrameLock(FLastFrameLock);
  return FLastFrame;
}

}  // namespace g2
