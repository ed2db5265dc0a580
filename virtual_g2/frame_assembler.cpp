/*
 * Cuts a byte stream into frames, each led by a 16-bit length that counts itself, and keeps an
 * incomplete tail for the next call.
 */
#include "frame_assembler.h"

namespace g2 {

void TFrameAssembler::Append(const uint8_t* bytes, size_t size, std::vector<TBytes>& frames, int& badLengths) {
  FPending.insert(FPending.end(), bytes, bytes + size);
  size_t start = 0;
  while (FPending.size() - start >= 2) {
    const size_t n = BigEndian16(FPending.data() + start);
    // Whole frames ahead of the bad length are already in frames and stay there.
    if (n < kMinHostFrame) {
      ++badLengths;
      FPending.clear();
      return;
    }
    if (FPending.size() - start < n) break;
    frames.emplace_back(FPending.begin() + static_cast<std::ptrdiff_t>(start),
                        FPending.begin() + static_cast<std::ptrdiff_t>(start + n));
    start += n;
  }
  FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace g2
