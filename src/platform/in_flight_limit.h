#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace g2 {

// Counts pieces of work that one thread hands on and another finishes, and lets the
// handing thread wait while aMax of them are unfinished: the bound of a hand-over that
// does not wait for each piece. Take returns a token; the piece counts as finished when
// the last copy of the token goes, on any thread (also when the work is dropped unrun).
// Tokens keep the counter alive, so they may outlive the limit. Any thread.
class TInFlightLimit {
public:
  // The longest single wait inside Take before it checks stop and giveUp again.
  static constexpr std::chrono::milliseconds kCheckInterval{100};

  explicit TInFlightLimit(int aMax);
  TInFlightLimit(const TInFlightLimit&) = delete;
  TInFlightLimit& operator=(const TInFlightLimit&) = delete;

  // Waits until fewer than the maximum are unfinished and counts one more. None (and
  // nothing counted) when stop is requested or giveUp() turns true first; giveUp may
  // be empty.
  std::shared_ptr<void> Take(std::stop_token stop, const std::function<bool()>& giveUp = {});
  // Pieces taken and not yet finished.
  int Count() const;

private:
  struct TCounter {
    std::mutex CountLock;  // guards Count
    std::condition_variable_any Changed;
    int Count = 0;
  };
  const int FMax;
  std::shared_ptr<TCounter> FCounter = std::make_shared<TCounter>();
};

}  // namespace g2
