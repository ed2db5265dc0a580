#pragma once

#include <cstddef>
#include <cstdint>

#include <g2synth/g2synth_export.h>
#include <g2synth/stream.h>

namespace g2 {

// A read-only window onto the bytes [start, end) of another stream, sharing that
// stream's position: reading here moves the other stream on, and positions here count
// from start. A reader handed the window sees its end at end, whatever follows there
// (a checksum, the next record). Not for two threads at once.
class G2SYNTH_EXPORT TBoundedStream : public TStream {
public:
  // aBase is not owned and must outlive the window. aStart below 0 becomes 0; aEnd is
  // kept between aStart and the size aBase has now.
  TBoundedStream(TStream& aBase, int64_t aStart, int64_t aEnd);
  // The window from aBase's position to aEnd.
  static TBoundedStream FromPosition(TStream& aBase, int64_t aEnd) { return {aBase, aBase.Position(), aEnd}; }

  // Reads up to count bytes, never past the window's end.
  size_t Read(void* buffer, size_t count) override;
  // Writes nothing: returns 0.
  size_t Write(const void* buffer, size_t count) override;
  // Moves the shared position; positions below the window's start become its start.
  // Returns the new position, counted from the start.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FEnd - FStart; }
  // Changes nothing: the window is fixed.
  void SetSize(int64_t size) override;

private:
  TStream& FBase;
  int64_t FStart;
  int64_t FEnd;
};

}  // namespace g2
