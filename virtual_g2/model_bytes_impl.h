/*
 * Builds the bytes of a single chunk from the body a callback writes.
 */
#pragma once

#include "patch_chunk.h"
#include "stream.h"

namespace g2 {

template <typename Write>
TBytes OneChunk(uint8_t chunkId, Write write) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  write(chunk);
  chunk.WriteChunk(chunkId);
  return stream.Bytes();
}

}  // namespace g2
