/*
 * Take blocks on the shared counter until a place is free, and the returned token's deleter gives
 * that place back and wakes waiters.
 */
#include "in_flight_limit.h"

namespace g2 {

TInFlightLimit::TInFlightLimit(int aMax) : FMax(aMax > 0 ? aMax : 1) {}

std::shared_ptr<void> TInFlightLimit::Take(std::stop_token stop, const std::function<bool()>& giveUp) {
  std::shared_ptr<TCounter> counter = FCounter;
  {
    std::unique_lock countLock(counter->CountLock);
    // A free place is taken even after a stop request.
    while (counter->Count >= FMax) {
      // giveUp runs with CountLock held, so it must not call Count or drop a token.
      if (stop.stop_requested() || (giveUp && giveUp())) return nullptr;
      counter->Changed.wait_for(countLock, stop, kCheckInterval, [&] { return counter->Count < FMax; });
    }
    ++counter->Count;
  }
  // The token points at the counter (never empty) and keeps it alive.
  return std::shared_ptr<void>(counter.get(), [counter](void*) {
    {
      std::scoped_lock countLock(counter->CountLock);
      --counter->Count;
    }
    counter->Changed.notify_all();
  });
}

int TInFlightLimit::Count() const {
  std::scoped_lock countLock(FCounter->CountLock);
  return FCounter->Count;
}

}  // namespace g2
