#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace g2 {

// A bounded FIFO of packets that travel through one endpoint. Not thread-safe: the
// device that owns it guards it with its lock.
class TEndpointQueue {
public:
  // At most maxPackets wait in the queue; when it is full, Push drops the oldest one
  // (a host that stops reading loses the oldest data rather than growing memory).
  explicit TEndpointQueue(size_t maxPackets) : FMaxPackets(maxPackets) {}

  void Push(std::vector<uint8_t> packet);
  bool Empty() const { return FPackets.empty(); }
  size_t Count() const { return FPackets.size(); }
  // Moves up to size bytes of the front packet to bytes and returns their number; the
  // rest of a longer packet stays at the front for the next read. 0 when empty.
  int TakeFront(uint8_t* bytes, int size);
  // Removes and returns every packet, oldest first.
  std::vector<std::vector<uint8_t>> TakeAll();
  void Clear() { FPackets.clear(); }

private:
  size_t FMaxPackets;
  std::deque<std::vector<uint8_t>> FPackets;
};

}  // namespace g2
