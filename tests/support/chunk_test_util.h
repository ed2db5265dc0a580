#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "g2_exception.h"
#include "patch_chunk.h"
#include "stream.h"

namespace g2 {

using Bytes = std::vector<uint8_t>;

// The bytes of one chunk with id aId (0x01 by default) whose body write() produces.
inline Bytes ChunkBytes(const std::function<void(TPatchChunk&)>& write, uint8_t aId = 0x01) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  write(chunk);
  chunk.WriteChunk(aId);
  return stream.Bytes();
}

// The body of one chunk whose body write() produces.
inline Bytes BodyBytes(const std::function<void(TPatchChunk&)>& write) {
  Bytes bytes = ChunkBytes(write);
  return Bytes(bytes.begin() + 3, bytes.end());
}

// Reads the chunk of bytes (id, length, body) with read().
inline void ReadChunkBytes(const Bytes& bytes, const std::function<void(TPatchChunk&)>& read,
                           std::vector<std::string>* log = nullptr) {
  TMemoryStream stream(bytes);
  TPatchChunk chunk(stream);
  chunk.FLogLines = log;
  chunk.ReadChunk();
  read(chunk);
}

// A body of 7-bit..n-bit fields, for expected bodies: fields as (value, bits).
inline Bytes PackBits(std::initializer_list<std::pair<uint32_t, uint8_t>> fields) {
  return BodyBytes([&](TPatchChunk& c) {
    for (auto [value, bits] : fields) c.WriteBits(value, bits);
  });
}

// a followed by b.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The text of the EG2Error that action raises, or "(no error)".
inline std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EG2Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace g2
