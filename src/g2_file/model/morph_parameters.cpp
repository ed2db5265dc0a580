/*
 * Moves the morph assignments of a patch between the chunk and the variations of the patch
 * settings. The assignments go into the TVariation objects, while FBlocks keeps the other header
 * fields of each block by variation number. Read checks variation numbers against the settings, so
 * those must already hold their variations; it appends assignments, and Init is what empties the
 * lists. Write joins both sources again.
 */
#include "morph_parameters.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_exception.h"
#include "g2_file_patch.h"
#include "patch_settings.h"

namespace g2 {

namespace {
// The fixed part of a block, 4 + 4 + 48 + 4 + 8 = 68 bits. The reserved bits are left out because
// the last block has none.
constexpr int kBlockHeaderBits = 4 + 4 + 6 * 8 + 4 + 8;
constexpr int kReservedBits = 4;
}  // namespace

void TMorphParameters::Init() {
  TPatchSettings& settings = FPatch->PatchSettings();
  FVariationCount = settings.VariationCount();
  FMorphCount = 8;
  FReserved1 = 0;
  FReserved2 = 0;
  Unknown1 = 0;
  Unknown2 = {};
  Unknown3 = 0;
  FBlocks.clear();
  for (int v = 0; v < settings.VariationCount(); ++v) settings.GetVariation(v)->ClearMorphParams();
}

void TMorphParameters::Read(TPatchChunk& aChunk) {
  TPatchSettings& settings = FPatch->PatchSettings();
  FVariationCount = static_cast<uint8_t>(aChunk.ReadBits(8));
  FMorphCount = static_cast<uint8_t>(aChunk.ReadBits(4));
  FReserved1 = aChunk.ReadBits(20);
  if (aChunk.Logging())
    aChunk.Log("Morph param list, varcount : " + std::to_string(FVariationCount) +
               ", morphcount : " + std::to_string(FMorphCount));
  CheckRecordsFit(aChunk, FVariationCount, kBlockHeaderBits);
  for (int block = 0; block < FVariationCount; ++block) {
    const int variation = static_cast<int>(aChunk.ReadBits(4));
    if (variation >= settings.VariationCount())
      throw EG2Error("Morph parameter variation " + std::to_string(variation) + " out of range.");
    Unknown1 = static_cast<uint8_t>(aChunk.ReadBits(4));
    for (uint8_t& b : Unknown2) b = static_cast<uint8_t>(aChunk.ReadBits(8));
    Unknown3 = static_cast<uint8_t>(aChunk.ReadBits(4));
    const int count = static_cast<int>(aChunk.ReadBits(8));
    if (aChunk.Logging()) {
      aChunk.Log("Morph params, variation : " + std::to_string(variation) + ", count = " + std::to_string(count));
      aChunk.Log("Loc Mod Par Mor Rng");
    }
    // One assignment takes 2 + 8 + 7 + 4 + 8 = 29 bits, so a count of 10 needs 290.
    CheckRecordsFit(aChunk, count, TMorphParameter::RecordBits());
    TVariation* target = settings.GetVariation(variation);
    for (int i = 0; i < count; ++i) {
      auto assignment = std::make_unique<TMorphParameter>();
      assignment->Read(aChunk);
      if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({assignment->Location(), assignment->ModuleIndex(), assignment->ParamIndex(),
                                         assignment->Morph(), assignment->Range()}));
      if (assignment->Location() > LOCATION_PATCH_SETTINGS)
        throw EG2Error("Morph parameter location " + std::to_string(assignment->Location()) + " out of range.");
      target->AddMorphParam(std::move(assignment));
    }
    // Reserved bits follow every block but the last; after the last block the chunk only
    // holds padding, which is left to the chunk (it keeps padding bits as read) and must
    // not overwrite the reserved value read before.
    TBlockFields fields{Unknown1, Unknown2, Unknown3, std::nullopt};
    if (block + 1 < FVariationCount) {
      // Takes fewer than 4 bits if the buffer ends sooner. FReserved2 keeps the latest value as a
      // fallback for Write.
      const auto bits = static_cast<uint8_t>(std::min<int64_t>(aChunk.GetReadBufferBitsLeft(), kReservedBits));
      fields.Reserved2 = FReserved2 = static_cast<uint8_t>(aChunk.ReadBits(bits));
    }
    // Blocks may come in any order: variation 5 grows an empty list to 6 slots, and slots 0 to 4
    // stay empty until their own block is read. A second block for the same variation replaces the
    // fields but adds to the assignments.
    if (FBlocks.size() <= static_cast<size_t>(variation)) FBlocks.resize(static_cast<size_t>(variation) + 1);
    FBlocks[static_cast<size_t>(variation)] = fields;
  }
}

// Writes the blocks in ascending order, whatever order they were read in. The settings must hold
// at least aVariationCount variations.
void TMorphParameters::Write(TPatchChunk& aChunk, uint8_t aVariationCount) {
  TPatchSettings& settings = FPatch->PatchSettings();
  WriteField(aChunk, aVariationCount, 8);
  WriteField(aChunk, FMorphCount, 4);
  WriteField(aChunk, FReserved1, 20);
  for (int v = 0; v < aVariationCount; ++v) {
    const TVariation& variation = *settings.GetVariation(v);
    const std::optional<TBlockFields>& kept =
        static_cast<size_t>(v) < FBlocks.size() ? FBlocks[static_cast<size_t>(v)] : std::nullopt;
    // A variation that had no block when reading, such as one added later, gets the fields of the
    // last block read, or the zeros from Init.
    const TBlockFields fields = kept.value_or(TBlockFields{Unknown1, Unknown2, Unknown3, FReserved2});
    WriteField(aChunk, static_cast<uint32_t>(v), 4);
    WriteField(aChunk, fields.Unknown1, 4);
    for (uint8_t b : fields.Unknown2) WriteField(aChunk, b, 8);
    WriteField(aChunk, fields.Unknown3, 4);
    WriteField(aChunk, static_cast<uint32_t>(variation.Count()), 8);
    for (int i = 0; i < variation.Count(); ++i) variation.Items(i)->Write(aChunk);
    // The block read last has no reserved value of its own; if another block now follows it,
    // FReserved2 is used.
    if (v + 1 < aVariationCount) WriteField(aChunk, fields.Reserved2.value_or(FReserved2), kReservedBits);
  }
  // The chunk completes the last byte with the padding bits as read or zero bits.
}

}  // namespace g2
