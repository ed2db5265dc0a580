/*
 * Keeps the throwing of the shared chunk errors out of line; the size check multiplies in 64 bits
 * and accepts an exact fit.
 */
#include "chunk_fields.h"

#include "g2_exception.h"

namespace g2 {

void RaiseFieldTooWide(uint32_t aValue, uint8_t aBits) {
  throw EG2Error("Value " + std::to_string(aValue) + " does not fit in " + std::to_string(aBits) + " bits.");
}

void RaiseReadError() { throw EG2Error("Read error."); }

void CheckRecordsFit(TPatchChunk& aChunk, int64_t aCount, int64_t aRecordBits) {
  if (aCount * aRecordBits > aChunk.GetReadBufferBitsLeft()) RaiseReadError();
}

}  // namespace g2
