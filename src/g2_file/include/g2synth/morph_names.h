#pragma once

#include <array>
#include <cstdint>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2FilePatch;

// The morph names chunk (id 0x5B, location 2): the names of the eight morphs of the
// patch settings, written as the labels of parameters 8-15 of the morph section. The
// names themselves live in the patch settings' morphs; this object keeps the header.
class G2SYNTH_EXPORT TMorphNames {
public:
  // aPatch (not owned) gives the patch settings; it must outlive this object.
  explicit TMorphNames(TG2FilePatch* aPatch) : FPatch(aPatch) {}

  // Header 1, 1, 80, entry bytes 1 and 8 + i, and the standard names (STD_MORPH_NAMES)
  // on morphs 0-7.
  void Init();
  // The chunk after its location: the three header bytes, then for morphs 0-7 three
  // entry bytes (the first and the third kept) and (length - 1) name bytes, whose zero
  // bytes are dropped. Raises the
  // chunk's "Read error." when it ends early; the morphs named before keep their names.
  void Read(TPatchChunk& aChunk);
  // The header, then per morph i: its first entry byte (1 unless read otherwise), 8, its
  // third entry byte (8 + i unless read otherwise) and its first 7 characters, padded
  // with zero bytes.
  void Write(TPatchChunk& aChunk) const;
  // Rebinds the object to another patch (not owned; it must outlive this object).
  void SetPatch(TG2FilePatch* aPatch) { FPatch = aPatch; }

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  uint8_t EntryCount() const { return FEntryCount; }
  uint8_t Entry() const { return FEntry; }
  uint8_t Length() const { return FLength; }
  // The first and the third byte of morph aMorph's entry, kept as read.
  uint8_t EntryFirst(int aMorph) const { return CheckedItem(FEntryFirst, aMorph, "Morph"); }
  uint8_t EntryThird(int aMorph) const { return CheckedItem(FEntryThird, aMorph, "Morph"); }
  void SetEntryBytes(int aMorph, uint8_t aFirst, uint8_t aThird) {
    FEntryFirst.at(static_cast<size_t>(aMorph)) = aFirst;
    FEntryThird.at(static_cast<size_t>(aMorph)) = aThird;
  }

private:
  uint8_t FLocation = 2;
  uint8_t FEntryCount = 1;
  uint8_t FEntry = 1;
  uint8_t FLength = 80;
  std::array<uint8_t, 8> FEntryFirst{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<uint8_t, 8> FEntryThird{8, 9, 10, 11, 12, 13, 14, 15};  // 8 + the morph number
  TG2FilePatch* FPatch;
};

}  // namespace g2
