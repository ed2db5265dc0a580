#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/knob_list.h>

namespace g2 {

// A knob of the performance: a patch knob that also names the slot whose patch holds
// the parameter.
class G2SYNTH_EXPORT TGlobalKnob : public TKnob {
public:
  explicit TGlobalKnob(int knobIndex = 0) : TKnob(knobIndex) {}

  // Clears the assignment and the slot; KnobIndex stays.
  void Init() override;
  // One record: the assigned bit, then location, module, IsLed, parameter and slot.
  void Read(TPatchChunk& aChunk) override;
  void Write(TPatchChunk& aChunk) override;

  uint8_t SlotIndex() const { return FSlotIndex; }
  void SetSlotIndex(uint8_t value) { FSlotIndex = value; }

private:
  uint8_t FSlotIndex = 0;
};

// The 120 global knobs of a performance (chunk 0x5F).
class G2SYNTH_EXPORT TGlobalKnobList : public TKnobArray<TGlobalKnob> {
public:
  // The lowest index of an assigned knob on exactly this parameter, or -1.
  int FindGlobalKnobIndex(uint8_t aSlotIndex, TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // Unassigns every knob on this slot, location and module index.
  void DeleteModule(uint8_t aSlotIndex, uint8_t aLocation, uint8_t aModuleIndex);
  // Clears every knob of this slot (its patch was reset).
  void InitSlot(uint8_t aSlotIndex);
  // Reads the count and that many records into knobs 0, 1, ...; a count above 120 raises
  // "Global knob count N out of range." before any knob changes.
  void Read(TPatchChunk& aChunk);
  // Writes the count last read (120 for a new list; raised to cover the last assigned
  // knob) and that many records.
  void Write(TPatchChunk& aChunk);
  // The knob at index; raises "Knob index N out of range." outside 0-119.
  TGlobalKnob& GetGlobalKnob(int index) const { return Items(index); }
};

}  // namespace g2
