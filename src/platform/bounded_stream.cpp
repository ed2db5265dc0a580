/*
 * Maps window positions onto the base stream and cuts reads short at FEnd, keeping no position of
 * its own.
 */
#include "bounded_stream.h"

#include <algorithm>

namespace g2 {

// A start past the base's size gives an empty window: start 50, size 30 makes both bounds 50.
TBoundedStream::TBoundedStream(TStream& aBase, int64_t aStart, int64_t aEnd)
    : FBase(aBase),
      FStart(std::max<int64_t>(0, aStart)),
      FEnd(std::clamp(aEnd, FStart, std::max(FStart, aBase.Size()))) {}

size_t TBoundedStream::Read(void* buffer, size_t count) {
  const int64_t position = FBase.Position();
  if (position >= FEnd) return 0;
  return FBase.Read(buffer, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), FEnd - position)));
}

size_t TBoundedStream::Write(const void* /*buffer*/, size_t /*count*/) { return 0; }

int64_t TBoundedStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = FStart;
  if (origin == TSeekOrigin::soCurrent) base = FBase.Position();
  if (origin == TSeekOrigin::soEnd) base = FEnd;
  // With a window of 10 to 30, offset -5 from soEnd seeks the base to 25 and returns 15.
  return FBase.Seek(std::max(FStart, base + offset), TSeekOrigin::soBeginning) - FStart;
}

void TBoundedStream::SetSize(int64_t /*size*/) {}

}  // namespace g2
