#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace g2 {

// One packet that waits in an endpoint. EndsAnswer marks the last packet of an answer
// to a request: the answer counts as read when the host has taken all of it.
struct TPacket {
  std::vector<uint8_t> Bytes;
  bool EndsAnswer = false;
};

// A bounded FIFO of packets that travel through one endpoint. Not thread-safe: the
// device that owns it guards it with its lock.
class TEndpointQueue {
public:
  // At most maxPackets wait in the queue.
  explicit TEndpointQueue(size_t maxPackets) : FMaxPackets(maxPackets) {}

  // Appends packet. At the bound the packet is refused and false returned: nothing is
  // dropped silently, the caller counts the overflow.
  bool Push(TPacket packet);
  bool Empty() const { return FPackets.empty(); }
  size_t Count() const { return FPackets.size(); }
  // Moves up to size bytes of the front packet to bytes and returns their number; the
  // rest of a longer packet stays at the front for the next read. 0 when empty.
  // endedAnswer tells whether the read took the last byte of a packet that ends an answer.
  int TakeFront(uint8_t* bytes, int size, bool& endedAnswer);
  void Clear() { FPackets.clear(); }

private:
  size_t FMaxPackets;
  std::deque<TPacket> FPackets;
};

}  // namespace g2
