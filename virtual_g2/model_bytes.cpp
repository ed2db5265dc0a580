/*
 * Turns patches and performances into chunk bytes in memory and reads such bytes back. The patch,
 * performance and settings writers each fill a memory stream through a TPatchChunk and return its
 * bytes, while LoadChunks goes the other way. RewrittenChunks joins both directions through a
 * scratch object, to give stored data another number of variations.
 */
#include "model_bytes.h"

#include <algorithm>
#include <memory>

#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "g2_protocol.h"
#include "global_knob_list.h"

namespace g2 {

int OwnVariationCount(const TG2FilePatch& patch) { return patch.PatchSettings().VariationCount(); }

int OwnVariationCount(const TG2FilePerformance& performance) {
  int count = 0;
  // Patches with 8, 10, 9 and 8 variations give 10.
  for (uint8_t s = 0; s < NSLOTS; ++s) count = std::max(count, OwnVariationCount(*performance.GetSlot(s).Patch()));
  return count;
}

TBytes PatchChunks(TG2FilePatch& patch, int variations) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  patch.Write(chunk, variations);
  return stream.Bytes();
}

TBytes PerformanceChunks(TG2FilePerformance& performance, int variations) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  // Settings come first, because LoadChunks expects a performance's sequence to start with them.
  performance.WriteSettings(chunk);
  performance.Write(chunk, variations);
  return stream.Bytes();
}

TBytes PerformanceSettingsChunk(TG2FilePerformance& performance) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  performance.WriteSettings(chunk);
  return stream.Bytes();
}

TBytes GlobalKnobsChunk(TG2FilePerformance& performance) {
  return OneChunk(C_KNOBS_GLOBAL, [&](TPatchChunk& chunk) { performance.GlobalKnobList().Write(chunk); });
}

TBytes RewrittenChunks(const TBytes& data, bool performance, int variations) {
  if (performance) {
    std::unique_ptr<TG2FilePerformance> scratch = Construct<TG2FilePerformance>();
    LoadChunks(*scratch, data);
    TBytes chunks = PerformanceChunks(*scratch, variations);
    // The scratch performance is freed on return, so its knobs are unlinked here, after the bytes
    // were written with the links in place.
    UnlinkGlobalKnobs(*scratch);
    return chunks;
  }
  std::unique_ptr<TG2FilePatch> scratch = Construct<TG2FilePatch>();
  LoadChunks(*scratch, data);
  return PatchChunks(*scratch, variations);
}

void UnlinkGlobalKnobs(TG2FilePerformance& performance) {
  TGlobalKnobList& knobs = performance.GlobalKnobList();
  for (int i = 0; i < knobs.Count(); ++i) knobs.GetGlobalKnob(i).SetParameter(nullptr);
}

void LoadChunks(TG2FileDataStream& object, const TBytes& data) {
  TMemoryStream stream(data);
  TPatchChunk chunk(stream);
  object.Init();
  // The first chunk is read before Read is called, which takes over from there.
  chunk.ReadChunk();
  object.Read(chunk);
}

}  // namespace g2
