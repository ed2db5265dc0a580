#pragma once

#include <cstdint>
#include <ctime>

namespace g2 {

// Milliseconds since the system started, wrapping at 2^32.
inline uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace g2
