#pragma once

// The device's model as chunk sequences: what its answers carry, what its bank list
// stores and what the control entry point dumps. Every function raises the model's
// EG2Error when data does not parse.

#include <cstdint>

#include "device_framing.h"

namespace g2 {

class TG2FileDataStream;
class TG2FilePatch;
class TG2FilePerformance;
class TPatchChunk;

// The variations the patch holds.
int OwnVariationCount(const TG2FilePatch& patch);
// The largest variation count of the four patches.
int OwnVariationCount(const TG2FilePerformance& performance);

// The patch's chunk sequence (description 0x21 to notes 0x6F) with variations variations.
TBytes PatchChunks(TG2FilePatch& patch, int variations);
// The performance's settings chunk 0x11, its four patches with variations variations and
// the global knob chunk 0x5F, as a performance file holds them after its two header bytes.
TBytes PerformanceChunks(TG2FilePerformance& performance, int variations);
// The settings chunk 0x11 alone, and the global knob chunk 0x5F alone.
TBytes PerformanceSettingsChunk(TG2FilePerformance& performance);
TBytes GlobalKnobsChunk(TG2FilePerformance& performance);
// One chunk written by write(chunk) with the id chunkId.
template <typename Write>
TBytes OneChunk(uint8_t chunkId, Write write);

// Resets a patch or performance and reads the chunk sequence data into it (a
// performance's starts with its settings chunk), as the G2 does when one arrives: the
// model's Init, then Read.
void LoadChunks(TG2FileDataStream& object, const TBytes& data);

// A stored chunk sequence (a patch's, or with performance a performance's) read into a
// scratch object and written again with variations variations.
TBytes RewrittenChunks(const TBytes& data, bool performance, int variations);

// Unlinks the performance's global knobs from their parameters. The file model frees a
// patch's patch-settings parameters without unlinking the global knobs on them, and
// freeing the next patch of the performance then reads them: call this before a
// performance with such knobs goes.
void UnlinkGlobalKnobs(TG2FilePerformance& performance);

}  // namespace g2

#include "model_bytes_impl.h"
