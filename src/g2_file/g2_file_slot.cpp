/*
 * Holds a slot's name, switches and keyboard range, and owns its patch. The slot keeps its own
 * copy of the G2 and performance links and passes them to the patch, so they may be set before or
 * after the patch.
 */
#include "g2_file_slot.h"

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
  // The patch is set first so that Init resets it too.
  SetPatch(CreatePatch());
  Init();
}

std::unique_ptr<TG2FilePatch> TG2FileSlot::CreatePatch() { return Construct<TG2FilePatch>(); }

void TG2FileSlot::Init() {
  FUnknown.fill(0);
  FEnabled = FKeyboard = FHold = FKeyboardRangeFrom = FKeyboardRangeTo = 0;
  // Init keeps the patch object and its links, but FSlot has to be set again afterwards.
  FSlot = 0;
  FPatchName.clear();
  if (FPatch) FPatch->Init();
}

void TG2FileSlot::Read(TPatchChunk& aChunk) {
  FPatchName = aChunk.ReadName();
  const auto byte = [&] { return static_cast<uint8_t>(aChunk.ReadBits(8)); };
  FEnabled = byte();
  FKeyboard = byte();
  FHold = byte();
  // The unnamed bytes are kept in place so that Write can return them unchanged.
  FUnknown[0] = byte();
  FUnknown[1] = byte();
  FKeyboardRangeFrom = byte();
  FKeyboardRangeTo = byte();
  FUnknown[2] = byte();
  FUnknown[3] = byte();
  FUnknown[4] = byte();
}

void TG2FileSlot::Write(TPatchChunk& aChunk) const {
  aChunk.WriteName(FPatchName);
  // Same ten bytes in the same order as Read; change both together.
  for (uint8_t b : {FEnabled, FKeyboard, FHold, FUnknown[0], FUnknown[1], FKeyboardRangeFrom, FKeyboardRangeTo,
                    FUnknown[2], FUnknown[3], FUnknown[4]})
    aChunk.WriteBits(b, 8);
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
  // Frees the previous patch, so pointers to it end here; null leaves the slot without one.
  FPatch = std::move(aValue);
  if (!FPatch) return;
  FPatch->SetSlot(this);
  FPatch->SetPerformance(FPerformance);
  FPatch->SetG2(FG2);
}

void TG2FileSlot::SetEnabled(uint8_t aValue) {
  // Throws before the assignment, so a value of 2 leaves the old setting.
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
