#pragma once

#include <algorithm>

#include "stream.h"

namespace g2 {

// A memory stream that takes at most FLimit bytes in all, then refuses further writes.
class TLimitedStream : public TMemoryStream {
public:
  explicit TLimitedStream(size_t limit) : FLimit(limit) {}
  size_t Write(const void* buffer, size_t count) override {
    const size_t n = std::min(count, FLimit - std::min(FLimit, FWritten));
    FWritten += n;
    return TMemoryStream::Write(buffer, n);
  }

private:
  size_t FLimit;
  size_t FWritten = 0;
};

}  // namespace g2
