/*
 * Implements a knob that controls a parameter, and the patch's list of such knobs. A knob stores
 * its target as location, module and parameter index, which is what chunks hold, and separately a
 * link to the parameter object, through which values are read and set. Without a link, getters
 * return 0 and setters do nothing. The list finds the knob for a target through a table that it
 * rebuilds only when targets have changed.
 */
#include "knob_list.h"

#include "chunk_fields.h"
#include "g2_file_parameter.h"

namespace g2 {

// Unlinking on destruction keeps the parameter from being left with a pointer to a freed knob.
TKnob::~TKnob() { SetParameter(nullptr); }

// RepointLink gets both ends, the link field and this knob, so the parameter's side can follow the
// change.
void TKnob::SetParameter(TG2FileParameter* value) { TG2FileParameter::RepointLink(FParameter, value, this); }

void TKnob::Init() {
  FAssigned = 0;
  FLocation = 0;
  FModuleIndex = 0;
  FIsLed = 0;
  FParamIndex = 0;
  TargetChanged();
  SetParameter(nullptr);
}

namespace {

float FloatValue(TG2FileParameter* aParam) {
  // Equal limits would divide by zero, so they give 0 like a missing parameter. With limits 0 and
  // 127, a value of 64 gives 64 / 127, about 0.504.
  if (!aParam || aParam->HighValue() == aParam->LowValue()) return 0;
  return static_cast<float>(aParam->GetParameterValue()) / static_cast<float>(aParam->HighValue() - aParam->LowValue());
}

void SetFloatValue(TG2FileParameter* aParam, float aValue) {
  // The cast to int cuts off the fraction: 0.5 * 127 is 63.5 and is stored as 63.
  if (aParam) aParam->SetParameterValue(static_cast<uint8_t>(static_cast<int>(aValue * 127)));
}

}  // namespace

// Two links can be missing, the knob's parameter and that parameter's button, and both cases give
// null.
TG2FileParameter* TKnob::LinkedButtonParameter() const {
  TG2FileParameter* param = LinkedParameter();
  return param ? param->ButtonParam() : nullptr;
}

uint8_t TKnob::GetKnobValue() const { return LinkedParameter() ? LinkedParameter()->GetParameterValue() : 0; }

void TKnob::SetKnobValue(uint8_t aValue) {
  if (TG2FileParameter* param = LinkedParameter()) param->SetParameterValue(aValue);
}

uint8_t TKnob::GetKnobButtonValue() const {
  TG2FileParameter* button = LinkedButtonParameter();
  return button ? button->GetParameterValue() : 0;
}

void TKnob::SetKnobButtonValue(uint8_t aValue) {
  if (TG2FileParameter* button = LinkedButtonParameter()) button->SetParameterValue(aValue);
}

float TKnob::GetKnobFloatValue() const { return FloatValue(LinkedParameter()); }

void TKnob::SetKnobFloatValue(float aValue) { SetFloatValue(LinkedParameter(), aValue); }

float TKnob::GetKnobButtonFloatValue() const { return FloatValue(LinkedButtonParameter()); }

void TKnob::SetKnobButtonFloatValue(float aValue) { SetFloatValue(LinkedButtonParameter(), aValue); }

uint8_t TKnob::GetKnobHighValue() const { return LinkedParameter() ? LinkedParameter()->HighValue() : 0; }

uint8_t TKnob::GetKnobLowValue() const { return LinkedParameter() ? LinkedParameter()->LowValue() : 0; }

// The target takes 2 + 8 + 2 + 7 = 19 bits. Global knobs use the same fields and add their slot
// after them.
struct TKnob::TTargetFields {
  static constexpr TRecordLayout<TKnob, 4> kLayout{
      {{&TKnob::FLocation, 2}, {&TKnob::FModuleIndex, 8}, {&TKnob::FIsLed, 2}, {&TKnob::FParamIndex, 7}}};
};

void TKnob::ReadTarget(TPatchChunk& aChunk) { TTargetFields::kLayout.Read(aChunk, *this); }

void TKnob::WriteTarget(TPatchChunk& aChunk) { TTargetFields::kLayout.Write(aChunk, *this); }

void TKnob::Read(TPatchChunk& aChunk) {
  TargetChanged();
  FAssigned = static_cast<uint8_t>(aChunk.ReadBits(1));
  // An unassigned knob ends after its flag bit; reading a target here would shift the knobs that
  // follow.
  if (FAssigned == 1) ReadTarget(aChunk);
}

void TKnob::Write(TPatchChunk& aChunk) {
  WriteField(aChunk, FAssigned, 1);
  if (FAssigned == 1) WriteTarget(aChunk);
}

void TKnobList::DeleteModule(uint8_t aLocation, uint8_t aModuleIndex) {
  for (auto& knob : FKnobs)
    if (knob->Location() == aLocation && knob->ModuleIndex() == aModuleIndex) knob->SetAssigned(0);
}

void TKnobList::Read(TPatchChunk& aChunk) {
  // The count is kept only once every knob was read: a count past 120 fails at knob 120,
  // and must not stay behind for the writer.
  const auto count = static_cast<uint16_t>(aChunk.ReadBits(16));
  if (aChunk.Logging()) aChunk.Log("KnobList, count = " + std::to_string(count));
  aChunk.Log("Knb Loc Mod Isl Par");
  for (int i = 0; i < count; ++i) {
    TKnob& knob = Items(i);
    // Knobs past the count in the chunk are not touched, so they keep what they held before.
    knob.Read(aChunk);
    if (knob.IsAssigned())
      if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({i, knob.Location(), knob.ModuleIndex(), knob.IsLed(), knob.ParamIndex()}));
  }
  FKnobCount = count;
}

void TKnobList::Write(TPatchChunk& aChunk) {
  const uint16_t count = WriteCount();
  aChunk.WriteBits(count, 16);
  for (int i = 0; i < count; ++i) FKnobs[static_cast<size_t>(i)]->Write(aChunk);
}

int TKnobList::FindKnob(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  // The table is a cache filled from a const method. It packs the assigned knobs together, so a
  // search does not visit the empty ones.
  if (FTargetsChanged) {
    FAssignedCount = 0;
    FAssignedModules.reset();
    for (int i = 0; i < KnobCount; ++i) {
      const TKnob& knob = *FKnobs[static_cast<size_t>(i)];
      if (!knob.IsAssigned()) continue;
      const uint32_t key = TargetKey(knob.Location(), knob.ModuleIndex(), knob.ParamIndex());
      FAssignedTargets[static_cast<size_t>(FAssignedCount)] = key;
      // Position n of FAssignedTargets and FAssignedKnobs belong together: if knobs 3 and 40 are
      // assigned, the table holds their keys at 0 and 1 and the numbers 3 and 40 beside them.
      FAssignedKnobs[static_cast<size_t>(FAssignedCount++)] = static_cast<uint8_t>(i);
      FAssignedModules.set(ModuleBit(key));
    }
    FTargetsChanged = false;
  }
  const uint32_t key = TargetKey(static_cast<uint8_t>(aLocation), aModuleIndex, aParamIndex);
  // A quick way out for modules without knobs. A set bit proves no match yet, because the
  // parameter may differ, so the keys are still compared.
  if (!FAssignedModules.test(ModuleBit(key))) return -1;
  // Entries are in knob order, so with two knobs on one target the lower number is returned.
  for (int i = 0; i < FAssignedCount; ++i)
    if (FAssignedTargets[static_cast<size_t>(i)] == key) return FAssignedKnobs[static_cast<size_t>(i)];
  return -1;
}


}  // namespace g2
