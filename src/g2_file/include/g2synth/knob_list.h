#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2FileParameter;

// One assignable knob of a patch: whether it is assigned and to which parameter
// (location, module index, parameter index).
class G2SYNTH_EXPORT TKnob {
public:
  explicit TKnob(int knobIndex = 0) : FKnobIndex(knobIndex) {}
  // Drops the back link of the parameter it points at.
  virtual ~TKnob();
  TKnob(const TKnob&) = delete;
  TKnob& operator=(const TKnob&) = delete;

  // Clears the assignment (all fields 0, no parameter); KnobIndex stays.
  virtual void Init();
  // One knob record: the assigned bit, then location, module, IsLed and parameter when set.
  virtual void Read(TPatchChunk& aChunk);
  virtual void Write(TPatchChunk& aChunk);

  bool IsAssigned() const { return FAssigned == 1; }
  void SetAssigned(uint8_t value) {
    FAssigned = value;
    TargetChanged();
  }
  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) {
    FLocation = value;
    TargetChanged();
  }
  uint8_t ModuleIndex() const { return FModuleIndex; }
  void SetModuleIndex(uint8_t value) {
    FModuleIndex = value;
    TargetChanged();
  }
  uint8_t IsLed() const { return FIsLed; }
  void SetIsLed(uint8_t value) { FIsLed = value; }
  uint8_t ParamIndex() const { return FParamIndex; }
  void SetParamIndex(uint8_t value) {
    FParamIndex = value;
    TargetChanged();
  }
  // The parameter object that took this knob; not owned. Pointing the knob elsewhere
  // drops the back link of the parameter it pointed at.
  TG2FileParameter* Parameter() const { return FParameter; }
  void SetParameter(TG2FileParameter* value);
  int KnobIndex() const { return FKnobIndex; }

  // The value of the assigned parameter, and of its companion button parameter; 0 (and
  // setting does nothing) unless the knob is assigned and linked to a parameter.
  uint8_t GetKnobValue() const;
  void SetKnobValue(uint8_t aValue);
  uint8_t GetKnobButtonValue() const;
  void SetKnobButtonValue(uint8_t aValue);
  // The value divided by the parameter's span (HighValue - LowValue; the low value is not
  // subtracted); 0 for an empty span. Setting f sets f x 127, truncated, whatever the span.
  float GetKnobFloatValue() const;
  void SetKnobFloatValue(float aValue);
  float GetKnobButtonFloatValue() const;
  void SetKnobButtonFloatValue(float aValue);
  uint8_t GetKnobHighValue() const;
  uint8_t GetKnobLowValue() const;

  // The target of an assigned knob equals (location, module, parameter).
  bool IsAssignedTo(uint8_t location, uint8_t moduleIndex, uint8_t paramIndex) const {
    return FAssigned == 1 && FLocation == location && FModuleIndex == moduleIndex && FParamIndex == paramIndex;
  }

protected:
  // The linked parameter of an assigned knob, or none.
  TG2FileParameter* LinkedParameter() const { return FAssigned == 1 ? FParameter : nullptr; }
  // Its companion button parameter, or none.
  TG2FileParameter* LinkedButtonParameter() const;

  // Tells the list that holds the knob (if any) that the assignment or target changed;
  // everything that changes them calls it.
  void TargetChanged() {
    if (FTargetsChanged) *FTargetsChanged = true;
  }

  // The fields after the assigned bit, shared with the global knob's record.
  void ReadTarget(TPatchChunk& aChunk);
  void WriteTarget(TPatchChunk& aChunk);

  uint8_t FAssigned = 0;
  uint8_t FLocation = 0;
  uint8_t FModuleIndex = 0;
  uint8_t FIsLed = 0;
  uint8_t FParamIndex = 0;
  int FKnobIndex;

private:
  template <class TItem>
  friend class TKnobArray;  // numbers the knobs it makes in one block
  struct TTargetFields;  // the fields of the target, listed once (in the source)
  friend class TG2FileParameter;  // a parameter that is freed clears the link itself
  TG2FileParameter* FParameter = nullptr;
  bool* FTargetsChanged = nullptr;  // the holding list's flag, not owned
};

// The 120 knobs of a patch or of a performance, made once and changed in place by
// reading and initialising; TItem is TKnob or TGlobalKnob.
template <class TItem>
class TKnobArray {
public:
  static constexpr int KnobCount = 120;

  TKnobArray() : FStorage(new TItem[KnobCount]) {
    for (int i = 0; i < KnobCount; ++i) {
      TItem& knob = FStorage[static_cast<size_t>(i)];
      static_cast<TKnob&>(knob).FKnobIndex = i;
      static_cast<TKnob&>(knob).FTargetsChanged = &FTargetsChanged;
      FKnobs[static_cast<size_t>(i)] = &knob;
    }
  }
  TKnobArray(const TKnobArray&) = delete;
  TKnobArray& operator=(const TKnobArray&) = delete;

  // Every knob cleared; the count to write back to 120.
  void Init() {
    for (auto& knob : FKnobs) knob->Init();
    FKnobCount = KnobCount;
  }
  int Count() const { return KnobCount; }
  // The knob at index; raises "Knob index N out of range." outside 0-119.
  TItem& Items(int index) const { return *CheckedItem(FKnobs, index, "Knob"); }
  // The knob at index, or none outside 0-119.
  TItem* Find(int index) const {
    return index < 0 || index >= KnobCount ? nullptr : FKnobs[static_cast<size_t>(index)];
  }

protected:
  // The record count that Write writes: the count last read (120 for a new list),
  // raised to cover the last assigned knob, so that no assignment is lost.
  uint16_t WriteCount() const {
    int count = FKnobCount;
    for (int i = count; i < KnobCount; ++i)
      if (FKnobs[static_cast<size_t>(i)]->IsAssigned()) count = i + 1;
    return static_cast<uint16_t>(count);
  }

  uint16_t FKnobCount = KnobCount;  // the count last read or written
  // Set by every knob whose assignment or target changes; an index over the targets is
  // rebuilt when it is set.
  mutable bool FTargetsChanged = true;

private:
  std::unique_ptr<TItem[]> FStorage;  // the knobs, made in one block

protected:
  std::array<TItem*, KnobCount> FKnobs;  // FKnobs[i] is knob i, in FStorage
};

// The 120 knobs of a patch (chunk 0x62).
class G2SYNTH_EXPORT TKnobList : public TKnobArray<TKnob> {
public:
  // Unassigns every knob on (location, module index); their parameter links stay.
  void DeleteModule(uint8_t aLocation, uint8_t aModuleIndex);
  // Raises "Knob index 120 out of range." for a chunk announcing more knobs than the
  // list holds, after reading the first 120.
  void Read(TPatchChunk& aChunk);
  // The count last read (120 for a new list; raised to cover the last assigned knob)
  // and that many records.
  void Write(TPatchChunk& aChunk);
  // The position of the first assigned knob on the parameter, or -1. Looks through the
  // assigned knobs only (an index rebuilt after a knob changed), so it is not for two
  // threads at once.
  int FindKnob(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;

private:
  static uint32_t TargetKey(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) {
    return uint32_t{aLocation} << 16 | uint32_t{aModuleIndex} << 8 | aParamIndex;
  }
  static size_t ModuleBit(uint32_t aTargetKey) { return aTargetKey >> 8 & 0x3FF; }
  // The targets of the assigned knobs in knob order, and their knob positions.
  mutable std::array<uint32_t, KnobCount> FAssignedTargets{};
  mutable std::array<uint8_t, KnobCount> FAssignedKnobs{};
  mutable int FAssignedCount = 0;
  // Bit (location & 3) << 8 | module index for each assigned target: most parameters
  // have no knob, and their module none either, so the look-up usually ends there.
  mutable std::bitset<4 * 256> FAssignedModules;
};

}  // namespace g2
