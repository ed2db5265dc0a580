/*
 * Keeps packets in order up to a bound and hands out the front one in reads of varying size.
 */
#include "endpoint_queue.h"

#include <algorithm>
#include <cstring>

namespace g2 {

bool TEndpointQueue::Push(TPacket packet) {
  if (FPackets.size() >= FMaxPackets) return false;
  FPackets.push_back(std::move(packet));
  return true;
}

int TEndpointQueue::TakeFront(uint8_t* bytes, int size, bool& endedAnswer) {
  endedAnswer = false;
  if (FPackets.empty() || size <= 0) return 0;
  TPacket& front = FPackets.front();
  const size_t count = std::min(front.Bytes.size(), static_cast<size_t>(size));
  if (count > 0) std::memcpy(bytes, front.Bytes.data(), count);
  // A 10-byte packet read 4 bytes at a time gives 4, 4 and 2; only the last read removes it and
  // passes on EndsAnswer.
  if (count == front.Bytes.size()) {
    endedAnswer = front.EndsAnswer;
    FPackets.pop_front();
  } else {
    front.Bytes.erase(front.Bytes.begin(), front.Bytes.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return static_cast<int>(count);
}

}  // namespace g2
