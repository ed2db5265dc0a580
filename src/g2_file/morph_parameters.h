#pragma once

#include <array>
#include <cstdint>

#include "patch_chunk.h"

namespace g2 {

class TG2FilePatch;

// The morph parameter chunk (id 0x65): its header values here, the assignments in the
// variations of the patch's settings.
class TMorphParameters {
public:
  // aPatch (not owned) gives the patch settings; it must outlive this object.
  explicit TMorphParameters(TG2FilePatch* aPatch) : FPatch(aPatch) {}

  // Variation count from the patch settings, morph count 8, the kept fields 0, and no
  // assignment in any variation. Runs after the patch settings' Init.
  void Init();
  // Variation count (8 bits), morph count (4), reserved (20), then per variation a block:
  // its number (4), Unknown1 (4), Unknown2 (6 x 8), Unknown3 (4), the assignment count
  // (8) and the assignments, appended to that variation; 4 reserved bits follow every
  // block but the last, whose remaining bits are padding. Raises the chunk's "Read
  // error." (counts are checked against the chunk first), "Morph parameter variation <v>
  // out of range." for a number beyond the patch settings' variations and "Morph
  // parameter location 3 out of range." for an assignment to no location.
  void Read(TPatchChunk& aChunk);
  // The chunk for variations 0..aVariationCount-1, padded to a byte with zero bits.
  // Raises "Variation index <v> out of range." when the settings hold fewer, and
  // "Value <v> does not fit in <n> bits." (a variation number above 15 among others).
  void Write(TPatchChunk& aChunk, uint8_t aVariationCount);
  void AddNewVariation() { ++FVariationCount; }

  uint8_t VariationCount() const { return FVariationCount; }
  uint8_t MorphCount() const { return FMorphCount; }
  uint32_t Reserved1() const { return FReserved1; }
  void SetReserved1(uint32_t value) { FReserved1 = value; }
  uint8_t Reserved2() const { return FReserved2; }
  void SetReserved2(uint8_t value) { FReserved2 = value; }

  // Kept once, not per variation: reading keeps the last block's, writing repeats them.
  uint8_t Unknown1 = 0;
  std::array<uint8_t, 6> Unknown2{};
  uint8_t Unknown3 = 0;

private:
  TG2FilePatch* FPatch;
  uint8_t FVariationCount = 0;
  uint8_t FMorphCount = 8;
  uint32_t FReserved1 = 0;
  uint8_t FReserved2 = 0;
};

}  // namespace g2
