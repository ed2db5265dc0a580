#include "endpoint_queue.h"

#include <algorithm>
#include <cstring>

namespace g2 {

void TEndpointQueue::Push(std::vector<uint8_t> packet) {
  if (FMaxPackets == 0) return;
  if (FPackets.size() >= FMaxPackets) FPackets.pop_front();
  FPackets.push_back(std::move(packet));
}

int TEndpointQueue::TakeFront(uint8_t* bytes, int size) {
  if (FPackets.empty() || size <= 0) return 0;
  std::vector<uint8_t>& front = FPackets.front();
  const size_t count = std::min(front.size(), static_cast<size_t>(size));
  std::memcpy(bytes, front.data(), count);
  if (count == front.size())
    FPackets.pop_front();
  else
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<int>(count);
}

std::vector<std::vector<uint8_t>> TEndpointQueue::TakeAll() {
  std::vector<std::vector<uint8_t>> all(std::make_move_iterator(FPackets.begin()),
                                        std::make_move_iterator(FPackets.end()));
  FPackets.clear();
  return all;
}

}  // namespace g2
