#pragma once

// Shared steps of the patch model's chunk readers and writers.

#include <cstdint>

#include "patch_chunk.h"

namespace g2 {

// Writes aValue in aBits bits. Raises "Value <v> does not fit in <n> bits." when it is
// wider: the bit writer would otherwise spill it into the fields before it and leave a
// corrupt chunk.
void WriteField(TPatchChunk& aChunk, uint32_t aValue, uint8_t aBits);

// Raises "Read error." (the text of a chunk that ends early) unless aCount records of at
// least aRecordBits bits each fit in the unread bits of the chunk. Readers call it
// before they allocate anything from a count read from the chunk.
void CheckRecordsFit(TPatchChunk& aChunk, int64_t aCount, int64_t aRecordBits);

}  // namespace g2
