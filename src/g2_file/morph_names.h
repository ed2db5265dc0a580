#pragma once

#include <cstdint>

#include "patch_chunk.h"

namespace g2 {

class TG2FilePatch;

// The morph names chunk (id 0x5B, location 2): the names of the eight morphs of the
// patch settings, written as the labels of parameters 8-15 of the morph section. The
// names themselves live in the patch settings' morphs; this object keeps the header.
class TMorphNames {
public:
  // aPatch (not owned) gives the patch settings; it must outlive this object.
  explicit TMorphNames(TG2FilePatch* aPatch) : FPatch(aPatch) {}

  // Header 1, 1, 80 and the standard names (STD_MORPH_NAMES) on morphs 0-7.
  void Init();
  // The chunk after its location: the three header bytes, then for morphs 0-7 three
  // entry bytes and (length - 1) name bytes, whose zero bytes are dropped. Raises the
  // chunk's "Read error." when it ends early; the morphs named before keep their names.
  void Read(TPatchChunk& aChunk);
  // The header, then per morph i: 1, 8, 8 + i and its first 7 characters, padded with
  // zero bytes.
  void Write(TPatchChunk& aChunk) const;

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  uint8_t EntryCount() const { return FEntryCount; }
  uint8_t Entry() const { return FEntry; }
  uint8_t Length() const { return FLength; }

private:
  uint8_t FLocation = 2;
  uint8_t FEntryCount = 1;
  uint8_t FEntry = 1;
  uint8_t FLength = 80;
  TG2FilePatch* FPatch;
};

}  // namespace g2
