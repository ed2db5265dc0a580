#include "in_flight_limit.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace g2 {
namespace {

using namespace std::chrono_literals;

// A generous limit for waits that end on a condition; reached only when a test fails.
constexpr auto kLongWait = 10s;

TEST(InFlightLimit, TakeWaitsAtTheBoundUntilATokenGoes) {
  TInFlightLimit limit(2);
  std::shared_ptr<void> first = limit.Take({});
  std::shared_ptr<void> second = limit.Take({});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(limit.Count(), 2);
  auto third = std::async(std::launch::async, [&limit] { return limit.Take({}); });
  // The third waits while both places are taken.
  EXPECT_EQ(third.wait_for(0s), std::future_status::timeout);
  first.reset();
  ASSERT_EQ(third.wait_for(kLongWait), std::future_status::ready);
  std::shared_ptr<void> taken = third.get();
  EXPECT_TRUE(taken != nullptr);
  EXPECT_EQ(limit.Count(), 2);
  taken.reset();
  EXPECT_EQ(limit.Count(), 1);
}

TEST(InFlightLimit, AWaitingTakeEndsEmptyOnStopOrGiveUp) {
  for (const bool byStop : {true, false}) {
    TInFlightLimit limit(1);
    std::shared_ptr<void> held = limit.Take({});
    std::stop_source stop;
    std::atomic<bool> giveUp{false};
    auto waiting =
        std::async(std::launch::async, [&] { return limit.Take(stop.get_token(), [&] { return giveUp.load(); }); });
    if (byStop)
      stop.request_stop();
    else
      giveUp = true;
    ASSERT_EQ(waiting.wait_for(kLongWait), std::future_status::ready) << (byStop ? "stop" : "give up");
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_EQ(limit.Count(), 1);
  }
}

TEST(InFlightLimit, ATokenMayOutliveTheLimit) {
  std::shared_ptr<void> token;
  {
    TInFlightLimit limit(1);
    token = limit.Take({});
    ASSERT_TRUE(token);
  }
  token.reset();  // counts down a counter that the token keeps alive (ASan checks it)
}

}  // namespace
}  // namespace g2
