#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2FilePatch;

// The morph parameter chunk (id 0x65): its header values here, the assignments in the
// variations of the patch's settings.
class G2SYNTH_EXPORT TMorphParameters {
public:
  // aPatch (not owned) gives the patch settings; it must outlive this object.
  explicit TMorphParameters(TG2FilePatch* aPatch) : FPatch(aPatch) {}

  // Variation count from the patch settings, morph count 8, the kept fields 0, and no
  // assignment in any variation. Runs after the patch settings' Init.
  void Init();
  // Variation count (8 bits), morph count (4), reserved (20), then per variation a block:
  // its number (4), Unknown1 (4), Unknown2 (6 x 8), Unknown3 (4), the assignment count
  // (8) and the assignments, appended to that variation; 4 reserved bits follow every
  // block but the last, whose remaining bits are padding. Each block's Unknown1-3 and
  // reserved bits are kept for its variation number; the shared fields below take the
  // last block's. Raises the chunk's "Read
  // error." (counts are checked against the chunk first), "Morph parameter variation <v>
  // out of range." for a number beyond the patch settings' variations and "Morph
  // parameter location 3 out of range." for an assignment to no location.
  void Read(TPatchChunk& aChunk);
  // The chunk for variations 0..aVariationCount-1, padded to a byte with zero bits; a
  // variation whose block was read gets that block's Unknown1-3 and reserved bits back,
  // the others the shared fields.
  // Raises "Variation index <v> out of range." when the settings hold fewer, and
  // "Value <v> does not fit in <n> bits." (a variation number above 15 among others).
  void Write(TPatchChunk& aChunk, uint8_t aVariationCount);
  void AddNewVariation() { ++FVariationCount; }
  // Rebinds the object to another patch (not owned; it must outlive this object).
  void SetPatch(TG2FilePatch* aPatch) { FPatch = aPatch; }

  uint8_t VariationCount() const { return FVariationCount; }
  uint8_t MorphCount() const { return FMorphCount; }
  uint32_t Reserved1() const { return FReserved1; }
  void SetReserved1(uint32_t value) { FReserved1 = value; }
  uint8_t Reserved2() const { return FReserved2; }
  void SetReserved2(uint8_t value) { FReserved2 = value; }

  // The values of the blocks whose variation was not read (a new patch, a variation
  // added later); reading sets them to the last block's.
  uint8_t Unknown1 = 0;
  std::array<uint8_t, 6> Unknown2{};
  uint8_t Unknown3 = 0;

private:
  // The kept fields of one block as read.
  struct TBlockFields {
    uint8_t Unknown1 = 0;
    std::array<uint8_t, 6> Unknown2{};
    uint8_t Unknown3 = 0;
    std::optional<uint8_t> Reserved2;  // none for the last block (its bits are padding)
  };
  // The fields of the block read for each variation number; empty after Init.
  std::vector<std::optional<TBlockFields>> FBlocks;

  TG2FilePatch* FPatch;
  uint8_t FVariationCount = 0;
  uint8_t FMorphCount = 8;
  uint32_t FReserved1 = 0;
  uint8_t FReserved2 = 0;
};

}  // namespace g2
