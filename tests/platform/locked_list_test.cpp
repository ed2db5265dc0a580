/*
 * Checks a bounded list that threads use to pass items on in first-in, first-out order. Add
 * refuses an item once the bound is reached, and the caller keeps it and may try again. Items
 * leave singly, all together, or through a wait that ends with an item, at a time limit or on a
 * stop request. Lock gives direct access to the items for longer work under one lock, with the
 * same bound.
 */
#include "locked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace g2 {
namespace {

using namespace std::chrono_literals;

constexpr auto kLongWait = 10s;

TEST(LockedList, AddPastTheBoundIsRefusedAndTheItemStaysWithTheCaller) {
  TLockedList<std::unique_ptr<int>> list(2);
  EXPECT_TRUE(list.Add(std::make_unique<int>(1)));
  EXPECT_TRUE(list.Add(std::make_unique<int>(2)));
  auto third = std::make_unique<int>(3);
  // std::move is only a cast; the pointer changes hands when Add accepts it. The list is full, so
  // third must still own its 3.
  EXPECT_FALSE(list.Add(std::move(third)));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(*third, 3);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(**list.TakeFirst(), 1);  // nothing was dropped to make room
  EXPECT_TRUE(list.Add(std::move(third)));
  std::deque<std::unique_ptr<int>> all = list.TakeAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(*all[0], 2);
  EXPECT_EQ(*all[1], 3);
  EXPECT_FALSE(list.TakeFirst().has_value());
}

TEST(LockedList, TheLockedViewWalksRemovesAndKeepsTheBound) {
  TLockedList<int> list(3);
  for (int i : {1, 2, 3}) list.Add(std::move(i));
  {
    // The braces end the locked view before TakeAll needs the list again.
    auto locked = list.Lock();
    std::deque<int>& items = locked.Items();
    EXPECT_EQ(items.front(), 1);
    // Removing 2 leaves 1 and 3, so 4 fills the list to its bound of 3 and 5 is refused.
    items.erase(std::find(items.begin(), items.end(), 2));
    EXPECT_TRUE(locked.Add(4));
    EXPECT_FALSE(locked.Add(5));
  }
  EXPECT_EQ(list.TakeAll(), (std::deque<int>{1, 3, 4}));
}

TEST(LockedList, WaitsEndWithAnItemAtTheLimitOrOnAStopRequest) {
  TLockedList<int> list(4);
  EXPECT_FALSE(list.WaitTakeFirst(1ms).has_value());
  EXPECT_FALSE(list.WaitForItem(1ms));

  // The item may arrive before the wait begins or during it; both orders must give 7.
  std::thread producer([&] { list.Add(7); });
  EXPECT_EQ(list.WaitTakeFirst(kLongWait), 7);
  producer.join();

  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_FALSE(list.WaitForItem(std::chrono::hours(1), stop.get_token()));  // ends by the stop only
  stopper.join();
  // The token is already stopped here, so the wait has to return without using its hour.
  EXPECT_FALSE(list.WaitTakeFirst(std::chrono::hours(1), stop.get_token()).has_value());
}

TEST(LockedList, ProducersAndAConsumerThroughASmallBoundLoseNothing) {
  constexpr int kProducers = 4, kItems = 2000;
  TLockedList<std::pair<int, int>> list(8);
  std::vector<std::jthread> producers;  // stopped and joined also when an assertion fails
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p](std::stop_token stop) {
      for (int i = 0; i < kItems; ++i) {
        std::pair<int, int> item{p, i};
        while (!list.Add(std::move(item))) {  // full: try again
          if (stop.stop_requested()) return;
          std::this_thread::yield();
        }
      }
    });
  std::vector<int> next(kProducers, 0);
  for (int received = 0; received < kProducers * kItems; ++received) {
    std::optional<std::pair<int, int>> item = list.WaitTakeFirst(kLongWait);
    ASSERT_TRUE(item.has_value());
    // Comparing with the next number expected from this producer catches a lost, a doubled and a
    // reordered item alike. Items of different producers may mix freely.
    ASSERT_EQ(item->second, next[item->first]);  // each producer's order is kept
    ++next[item->first];
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace g2
