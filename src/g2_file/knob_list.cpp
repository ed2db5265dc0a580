/*
 * Keeps a fixed set of KnobCount knob assignments and carries them to and from the bits of a patch
 * chunk. The constructor makes the knobs once, and later calls work on them in place. A knob takes
 * 1 bit when unassigned and 20 when assigned, since the 19-bit target follows just for a flag of
 * 1; reader and writer must keep to the same test and field order.
 */
#include "knob_list.h"

#include "chunk_fields.h"
#include "index_check.h"

namespace g2 {

void TKnob::Init() {
  FAssigned = 0;
  FLocation = 0;
  FModuleIndex = 0;
  FIsLed = 0;
  FParamIndex = 0;
  FParameter = nullptr;
}

void TKnob::ReadTarget(TPatchChunk& aChunk) {
  FLocation = static_cast<uint8_t>(aChunk.ReadBits(2));
  FModuleIndex = static_cast<uint8_t>(aChunk.ReadBits(8));
  FIsLed = static_cast<uint8_t>(aChunk.ReadBits(2));
  FParamIndex = static_cast<uint8_t>(aChunk.ReadBits(7));
}

void TKnob::WriteTarget(TPatchChunk& aChunk) {
  WriteField(aChunk, FLocation, 2);
  WriteField(aChunk, FModuleIndex, 8);
  WriteField(aChunk, FIsLed, 2);
  WriteField(aChunk, FParamIndex, 7);
}

void TKnob::Read(TPatchChunk& aChunk) {
  FAssigned = static_cast<uint8_t>(aChunk.ReadBits(1));
  if (FAssigned == 1) ReadTarget(aChunk);
}

void TKnob::Write(TPatchChunk& aChunk) {
  WriteField(aChunk, FAssigned, 1);
  if (FAssigned == 1) WriteTarget(aChunk);
}

TKnobList::TKnobList() {
  for (int i = 0; i < KnobCount; ++i) FKnobs[static_cast<size_t>(i)] = std::make_unique<TKnob>(i);
}

void TKnobList::Init() {
  for (auto& knob : FKnobs) knob->Init();
}

// Clears just the assigned flag; the old target stays in memory but is no longer written.
void TKnobList::DeleteModule(uint8_t aLocation, uint8_t aModuleIndex) {
  for (auto& knob : FKnobs)
    if (knob->Location() == aLocation && knob->ModuleIndex() == aModuleIndex) knob->SetAssigned(0);
}

void TKnobList::Read(TPatchChunk& aChunk) {
  FKnobCount = static_cast<uint16_t>(aChunk.ReadBits(16));
  aChunk.Log("KnobList, count = " + std::to_string(FKnobCount));
  aChunk.Log("Knb Loc Mod Isl Par");
  for (int i = 0; i < FKnobCount; ++i) {
    // The count comes from the chunk, so the index goes through the check in Items.
    TKnob& knob = Items(i);
    knob.Read(aChunk);
    if (knob.IsAssigned())
      aChunk.Log(TPatchChunk::LogColumns({i, knob.Location(), knob.ModuleIndex(), knob.IsLed(), knob.ParamIndex()}));
  }
}

void TKnobList::Write(TPatchChunk& aChunk) {
  // The whole list is written, whatever count the last Read found.
  FKnobCount = KnobCount;
  aChunk.WriteBits(FKnobCount, 16);
  for (auto& knob : FKnobs) knob->Write(aChunk);
}

// Returns the lowest matching index, or -1 when no knob matches.
int TKnobList::FindKnob(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  for (int i = 0; i < KnobCount; ++i)
    if (FKnobs[static_cast<size_t>(i)]->IsAssignedTo(aLocation, aModuleIndex, aParamIndex)) return i;
  return -1;
}

TKnob& TKnobList::Items(int index) const { return *CheckedItem(FKnobs, index, "Knob"); }

// Unlike Items, answers an index out of range with nullptr.
TKnob* TKnobList::Find(int index) const {
  return index < 0 || index >= KnobCount ? nullptr : FKnobs[static_cast<size_t>(index)].get();
}

}  // namespace g2
