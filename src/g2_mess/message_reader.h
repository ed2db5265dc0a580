#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bounded_stream.h"
#include "stream.h"

namespace g2 {

// Reads a message forward from a stream's position, never into its last two bytes (the
// check bytes of every message the processors are given). Used by the processors only;
// a read past the message raises EG2Error "Message too short.", which the processor
// that owns the reader catches and logs.
class TMessageReader {
public:
  // aStream is not owned and must outlive the reader.
  explicit TMessageReader(TStream& aStream);
  // A reader that stops at aEnd (a position of aStream) instead.
  TMessageReader(TStream& aStream, int64_t aEnd);

  TStream& Stream() { return FStream; }
  // The position of the first check byte.
  int64_t End() const { return FEnd; }
  int64_t Position() { return FStream.Position(); }
  // Bytes of the message left before the check bytes (0 when none).
  int64_t Left();
  bool AtEnd() { return Left() <= 0; }

  // The next byte; raises "Message too short." when the message has none left.
  uint8_t Byte();
  // The next byte into aValue; false, with nothing read, when the message has none left.
  bool TryByte(uint8_t& aValue);
  // Skips aCount bytes; raises "Message too short." (having moved nothing) when fewer are left.
  void Skip(int64_t aCount);
  // Raises "Message too short." unless at least aCount bytes are left.
  void Need(int64_t aCount);
  // The next N bytes, for a record of byte fields; raises "Message too short." (having
  // read nothing) when fewer are left.
  template <size_t N>
  std::array<uint8_t, N> Bytes() {
    Need(static_cast<int64_t>(N));
    std::array<uint8_t, N> bytes;
    for (uint8_t& b : bytes) b = Byte();
    return bytes;
  }
  // A name: bytes up to a zero byte (consumed), at most 16 characters, and never past
  // the check bytes.
  std::string Name();
  // The rest of the message before the check bytes, as a window that shares the stream's
  // position (reading it moves this reader on): what the model's chunk readers read, so
  // that they end where the message does.
  TBoundedStream Rest() { return TBoundedStream::FromPosition(FStream, FEnd); }
  // Takes the chunk at the position (id, 16-bit length, body), which must end before the
  // check bytes, and returns a stream holding just that chunk.
  std::unique_ptr<TMemoryStream> TakeChunk();
  void StepBack() { FStream.Seek(-1, TSeekOrigin::soCurrent); }
  // Moves to the end of the stream (past the check bytes).
  void ToEnd() { FStream.Seek(0, TSeekOrigin::soEnd); }

private:
  TStream& FStream;
  int64_t FEnd;
};

}  // namespace g2
