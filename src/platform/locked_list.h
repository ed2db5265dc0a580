#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace g2 {

// A list shared between threads: a deque under one lock. Bounded: it holds at most
// Capacity items, and an Add past that is refused (returns false, the item stays with
// the caller); nothing already in the list is dropped. A list that is not a queue
// between threads may use kUnbounded. The list owns its items. Every member may be
// called from any thread.
template <class T>
class TLockedList {
public:
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  // Access to the items under the list's lock, for walking the list, looking at the
  // head or removing from the middle (LockList ... UnlockList). Hold it briefly and
  // never wait for another thread while holding it. Waiters are woken when it goes.
  class TLocked {
  public:
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;
    TLocked(TLocked&&) = delete;
    ~TLocked() {
      FItemsLock.unlock();
      FList.FItemsChanged.notify_all();
    }
    std::deque<T>& Items() { return FList.FItems; }
    // Add under the held lock; the same bound as TLockedList::Add.
    bool Add(T&& item) { return FList.AddLocked(std::move(item)); }

  private:
    friend class TLockedList;
    explicit TLocked(TLockedList& list) : FList(list), FItemsLock(list.FItemsLock) {}
    TLockedList& FList;
    std::unique_lock<std::mutex> FItemsLock;
  };

  // capacity: the most items the list holds (at least 1).
  explicit TLockedList(size_t capacity) : FCapacity(capacity > 0 ? capacity : 1) {}
  TLockedList(const TLockedList&) = delete;
  TLockedList& operator=(const TLockedList&) = delete;

  // Appends item; returns false and leaves item untouched when the list is full.
  bool Add(T&& item) {
    bool added;
    {
      std::scoped_lock itemsLock(FItemsLock);
      added = AddLocked(std::move(item));
    }
    if (added) FItemsChanged.notify_all();
    return added;
  }
  // Removes and returns the first item; none when the list is empty.
  std::optional<T> TakeFirst() {
    std::scoped_lock itemsLock(FItemsLock);
    return TakeFirstLocked();
  }
  // Waits up to timeout, or until stop is requested, for an item and takes it; none
  // when the wait ends without one.
  std::optional<T> WaitTakeFirst(std::chrono::milliseconds timeout, std::stop_token stop = {}) {
    std::unique_lock itemsLock(FItemsLock);
    FItemsChanged.wait_for(itemsLock, stop, timeout, [this] { return !FItems.empty(); });
    return TakeFirstLocked();
  }
  // Waits up to timeout, or until stop is requested, until the list holds an item
  // (leaving it there); returns whether it does.
  bool WaitForItem(std::chrono::milliseconds timeout, std::stop_token stop = {}) {
    std::unique_lock itemsLock(FItemsLock);
    return FItemsChanged.wait_for(itemsLock, stop, timeout, [this] { return !FItems.empty(); });
  }
  // Removes every item and gives them to the caller, in order.
  std::deque<T> TakeAll() {
    std::deque<T> items;
    {
      std::scoped_lock itemsLock(FItemsLock);
      items.swap(FItems);
    }
    FItemsChanged.notify_all();
    return items;
  }
  TLocked Lock() { return TLocked(*this); }
  size_t Count() const {
    std::scoped_lock itemsLock(FItemsLock);
    return FItems.size();
  }
  size_t Capacity() const { return FCapacity; }

private:
  bool AddLocked(T&& item) {
    if (FItems.size() >= FCapacity) return false;
    FItems.push_back(std::move(item));
    return true;
  }
  std::optional<T> TakeFirstLocked() {
    if (FItems.empty()) return std::nullopt;
    std::optional<T> item(std::move(FItems.front()));
    FItems.pop_front();
    return item;
  }

  const size_t FCapacity;
  mutable std::mutex FItemsLock;  // guards FItems
  std::condition_variable_any FItemsChanged;
  std::deque<T> FItems;
};

}  // namespace g2
