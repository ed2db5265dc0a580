/*
 * Reads, writes and searches the global knobs, which differ from patch knobs in that their target
 * also names a slot. The list holds a fixed set of knob objects; reading fills them in place from
 * the first on, and removing a module only unassigns the knobs that pointed at it.
 */
#include "global_knob_list.h"

#include "chunk_fields.h"
#include "g2_exception.h"

namespace g2 {

void TGlobalKnob::Init() {
  TKnob::Init();
  FSlotIndex = 0;
}

void TGlobalKnob::Read(TPatchChunk& aChunk) {
  TargetChanged();
  FAssigned = static_cast<uint8_t>(aChunk.ReadBits(1));
  // An unassigned knob takes 1 bit and keeps its old target fields. An assigned one takes 22: the
  // flag, 19 for the target and 2 for the slot, which thus ranges from 0 to 3.
  if (FAssigned != 1) return;
  ReadTarget(aChunk);
  FSlotIndex = static_cast<uint8_t>(aChunk.ReadBits(2));
}

void TGlobalKnob::Write(TPatchChunk& aChunk) {
  WriteField(aChunk, FAssigned, 1);
  if (FAssigned != 1) return;
  WriteTarget(aChunk);
  WriteField(aChunk, FSlotIndex, 2);
}

int TGlobalKnobList::FindGlobalKnobIndex(uint8_t aSlotIndex, TLocationType aLocation, uint8_t aModuleIndex,
                                         uint8_t aParamIndex) const {
  for (int i = 0; i < KnobCount; ++i) {
    const TGlobalKnob& knob = *FKnobs[static_cast<size_t>(i)];
    if (knob.IsAssignedTo(aLocation, aModuleIndex, aParamIndex) && knob.SlotIndex() == aSlotIndex) return i;
  }
  // Callers can pass -1 on to the performance's assign and deassign methods, which ignore it.
  return -1;
}

void TGlobalKnobList::DeleteModule(uint8_t aSlotIndex, uint8_t aLocation, uint8_t aModuleIndex) {
  for (auto& knob : FKnobs)
    if (knob->ModuleIndex() == aModuleIndex && knob->Location() == aLocation && knob->SlotIndex() == aSlotIndex)
      knob->SetAssigned(0);
}

void TGlobalKnobList::InitSlot(uint8_t aSlotIndex) {
  // The slot alone decides, so unassigned knobs whose slot index matches are reset as well.
  for (auto& knob : FKnobs)
    if (knob->SlotIndex() == aSlotIndex) knob->Init();
}

void TGlobalKnobList::Read(TPatchChunk& aChunk) {
  const uint16_t count = static_cast<uint16_t>(aChunk.ReadBits(16));
  // Checked before FKnobCount is set, so a refused count leaves the old one in place and FKnobs is
  // never indexed past its end.
  if (count > KnobCount) throw EG2Error("Global knob count " + std::to_string(count) + " out of range.");
  FKnobCount = count;
  aChunk.Log("KnobList, count = " + std::to_string(FKnobCount));
  aChunk.Log("Knb Loc Mod Isl Par Slt");
  for (int i = 0; i < FKnobCount; ++i) {
    TGlobalKnob& knob = *FKnobs[static_cast<size_t>(i)];
    knob.Read(aChunk);
    if (knob.IsAssigned())
      if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns(
          {i, knob.Location(), knob.ModuleIndex(), knob.IsLed(), knob.ParamIndex(), knob.SlotIndex()}));
  }
}

void TGlobalKnobList::Write(TPatchChunk& aChunk) {
  const uint16_t count = WriteCount();
  aChunk.WriteBits(count, 16);
  for (int i = 0; i < count; ++i) FKnobs[static_cast<size_t>(i)]->Write(aChunk);
}


}  // namespace g2
