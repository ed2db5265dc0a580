/*
 * Keeps the state of one performance slot and owns the patch in it. Pointers to the G2 and the
 * performance are passed on to the patch when they are set, and SetPatch gives them to a patch
 * that arrives later, so either order works. Read and Write handle the slot's own record only; the
 * performance calls the patch for its contents.
 */
#include "g2_file_slot.h"

#include "chunk_fields.h"
#include "g2_exception.h"
#include "g2_file_patch.h"

namespace g2 {

namespace {
void CheckBit(uint8_t aValue, const char* aMessage) {
  if (aValue > 1) throw EG2Error(aMessage);
}
}  // namespace

TG2FileSlot::TG2FileSlot() = default;

TG2FileSlot::~TG2FileSlot() = default;

void TG2FileSlot::AfterConstruction() {
  // The patch comes first so that the Init below resets it too.
  SetPatch(CreatePatch());
  Init();
}

std::unique_ptr<TG2FilePatch> TG2FileSlot::CreatePatch() { return Construct<TG2FilePatch>(); }

void TG2FileSlot::Init() {
  FUnknown.fill(0);
  FEnabled = FKeyboard = FHold = FKeyboardRangeFrom = FKeyboardRangeTo = 0;
  FSlot = 0;
  FPatchName.clear();
  if (FPatch) FPatch->Init();
}

// The ten fields take 8 bits each, 80 in all, and follow the name in the record.
struct TG2FileSlot::TFields {
  using S = TG2FileSlot;
  static constexpr TRecordLayout<S, 10, std::tuple_size_v<decltype(S::FUnknown)>> kLayout{
      {{&S::FEnabled, 8},
       {&S::FKeyboard, 8},
       {&S::FHold, 8},
       {&S::FUnknown, 0, 8},
       {&S::FUnknown, 1, 8},
       {&S::FKeyboardRangeFrom, 8},
       {&S::FKeyboardRangeTo, 8},
       {&S::FUnknown, 2, 8},
       {&S::FUnknown, 3, 8},
       {&S::FUnknown, 4, 8}}};
};

void TG2FileSlot::Read(TPatchChunk& aChunk) {
  FPatchName = aChunk.ReadName();
  TFields::kLayout.Read(aChunk, *this);
}

void TG2FileSlot::Write(TPatchChunk& aChunk) const {
  aChunk.WriteName(FPatchName);
  TFields::kLayout.Write(aChunk, *this);
}

void TG2FileSlot::SetG2(TG2File* aValue) {
  FG2 = aValue;
  if (FPatch) FPatch->SetG2(aValue);
}

void TG2FileSlot::SetPerformance(TG2FilePerformance* aValue) {
  FPerformance = aValue;
  if (FPatch) FPatch->SetPerformance(aValue);
}

void TG2FileSlot::SetPatch(std::unique_ptr<TG2FilePatch> aValue) {
  FPatch = std::move(aValue);
  // A null patch is allowed and empties the slot; the former patch has been freed by the
  // assignment above.
  if (!FPatch) return;
  FPatch->SetSlot(this);
  FPatch->SetPerformance(FPerformance);
  FPatch->SetG2(FG2);
}

void TG2FileSlot::SetEnabled(uint8_t aValue) {
  CheckBit(aValue, "Slot enabled must be 0 or 1.");
  FEnabled = aValue;
}

void TG2FileSlot::SetKeyboard(uint8_t aValue) {
  CheckBit(aValue, "Slot keyboard must be 0 or 1.");
  FKeyboard = aValue;
}

void TG2FileSlot::SetHold(uint8_t aValue) {
  CheckBit(aValue, "Slot hold must be 0 or 1.");
  FHold = aValue;
}

}  // namespace g2
