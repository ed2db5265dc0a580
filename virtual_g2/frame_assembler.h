#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_framing.h"

namespace g2 {

// Joins the host's bulk-out writes into whole frames by their length field; a frame may
// come in several writes and one write may hold several frames. Not thread-safe.
class TFrameAssembler {
public:
  // Adds size bytes of a write; appends each frame completed by them to frames. A length
  // field below kMinHostFrame cannot start a frame: the rest of this write is dropped
  // and counted in badLengths, so that the next write starts afresh.
  void Append(const uint8_t* bytes, size_t size, std::vector<TBytes>& frames, int& badLengths);
  // Drops a partial frame.
  void Clear() { FPending.clear(); }
  // Bytes of a frame that is not complete yet (at most 65535 + one write).
  size_t PendingSize() const { return FPending.size(); }

private:
  TBytes FPending;
};

}  // namespace g2
