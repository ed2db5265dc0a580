/*
 * Keeps the state of a transport that acts as a client of a sharing server: identity, link, and
 * the one request awaiting an answer. BeginNext starts a wait for the queue's head, which stays
 * queued until TakeWaited removes it. ClaimTimeout reports an expired wait once without ending it,
 * and ResetWait ends it without touching the queue.
 */
#include "client_role.h"

#include <climits>
#include <random>

#include "g2_client_link.h"

namespace g2 {

TClientRole::TClientRole() { FID.ClientType = ctEditor; }

// The link is stopped here because members are destroyed in reverse order: the wait's lock and the
// backlog would otherwise go before FLink.
TClientRole::~TClientRole() { DropLink(); }

void TClientRole::NewID(TClientType aType) {
  // An ID that another program is unlikely to hold: random, never 0.
  std::random_device device;
  std::uniform_int_distribution<int> ids(1, INT_MAX);
  FID.ID = ids(device);
  FID.ClientType = aType;
}

void TClientRole::SetLink(std::unique_ptr<TG2ClientLink> aLink) { FLink = std::move(aLink); }

void TClientRole::DropLink() {
  if (FLink) {
    FLink->Stop();
    FLink.reset();
  }
  FActive = false;
  ResetWait();
}

std::shared_ptr<void> TClientRole::TakeUnitPlace(std::stop_token aStop) {
  // The moment is fixed on entry, so repeated checks do not prolong the wait.
  const auto giveUpAt = std::chrono::steady_clock::now() + kBacklogWait;
  return FUnitBacklog.Take(aStop, [giveUpAt] { return std::chrono::steady_clock::now() >= giveUpAt; });
}

TRequestTracker::TFrame TClientRole::BeginNext(TRequestTracker& aQueue, std::chrono::milliseconds aTimeout) {
  TLock waitLock(FWaitLock);
  if (FWaitActive) return nullptr;
  // The wait's lock stays held across this call, so the serial stored below is that of the frame
  // returned.
  const TRequestTracker::THeadFrame head = aQueue.UnframedHead();
  if (!head.Frame) return nullptr;
  FWaitActive = true;
  FWaitSerial = head.Serial;
  FFailurePosted = false;
  FDeadline = std::chrono::steady_clock::now() + aTimeout;
  return head.Frame;
}

uint64_t TClientRole::Waited() const {
  TLock waitLock(FWaitLock);
  return FWaitActive ? FWaitSerial : 0;
}

TRequestTracker::TEntry TClientRole::TakeWaited(TRequestTracker& aQueue, uint64_t aSerial, const TAnswerKind* aKind) {
  TLock waitLock(FWaitLock);
  if (!FWaitActive || FWaitSerial != aSerial) return nullptr;
  TRequestTracker::TEntry head = aQueue.TakeHead(aSerial, aKind);
  // An answer that does not fit leaves the wait and its deadline running.
  if (head) FWaitActive = false;
  return head;
}

uint64_t TClientRole::ClaimTimeout() {
  TLock waitLock(FWaitLock);
  if (!FWaitActive || FFailurePosted || std::chrono::steady_clock::now() < FDeadline) return 0;
  FFailurePosted = true;
  return FWaitSerial;
}

void TClientRole::ResetWait() {
  TLock waitLock(FWaitLock);
  FWaitActive = false;
  FWaitSerial = 0;
  FFailurePosted = false;
}

}  // namespace g2
