/*
 * Holds a performance as a row of slots with a patch in each, plus a name, a block of settings and
 * the global knobs, and moves them between memory and chunks. The slots exist only after
 * AfterConstruction has run, and most methods rely on them. A load goes into a second performance
 * made by CreateLoadTarget, whose contents TakeContents swaps in. Read stores knob targets as
 * plain indices, and InitKnobs turns these into links to parameters once the last chunk is in.
 * Settings are written by WriteSettings, apart from Write.
 */
#include "g2_file_performance.h"

#include "chunk_fields.h"
#include "event_scope.h"
#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_protocol.h"
#include "g2_string.h"

namespace g2 {

namespace {
constexpr uint8_t kPerformanceVersion = 23;
}  // namespace

TG2FilePerformance::TG2FilePerformance() : FGlobalKnobList(std::make_unique<TGlobalKnobList>()) {}

TG2FilePerformance::~TG2FilePerformance() {
  // The patches go first: freeing their modules unlinks the global knobs, which must
  // still be there.
  for (auto& slot : FSlot) slot.reset();
}

// The back pointers and index are set before Init, so the slots and their patches are already tied
// to this performance when they are reset.
void TG2FilePerformance::AfterConstruction() {
  for (int i = 0; i < NSLOTS; ++i) {
    FSlot[static_cast<size_t>(i)] = CreateSlot();
    TG2FileSlot& slot = *FSlot[static_cast<size_t>(i)];
    slot.SetG2(FG2);
    slot.SetPerformance(this);
    slot.SetSlotIndex(static_cast<uint8_t>(i));
  }
  Init();
}

// The name and selected slot are carried over because Init leaves both alone: a stream without a
// name or settings chunk then keeps the current ones after the swap.
std::unique_ptr<TG2FileDataStream> TG2FilePerformance::CreateLoadTarget() const {
  std::unique_ptr<TG2FilePerformance> performance = Construct<TG2FilePerformance>();
  performance->SetG2(FG2);
  performance->FPerformanceName = FPerformanceName;
  performance->FSelectedSlot = FSelectedSlot;
  return performance;
}

void TG2FilePerformance::TakeContents(TG2FileDataStream& aLoaded) {
  // A stream of another type throws std::bad_cast here, before anything has been swapped.
  auto& loaded = dynamic_cast<TG2FilePerformance&>(aLoaded);
  TG2FileDataStream::TakeContents(loaded);
  std::swap(FPerformanceName, loaded.FPerformanceName);
  std::swap(FUnknown, loaded.FUnknown);
  std::swap(FSelectedSlot, loaded.FSelectedSlot);
  std::swap(FKeyboardRangeEnabled, loaded.FKeyboardRangeEnabled);
  std::swap(FMasterClock, loaded.FMasterClock);
  std::swap(FMasterClockRun, loaded.FMasterClockRun);
  // Swapping leaves the old slots and knob list in the loaded object, which frees them together,
  // slots first, in its destructor.
  std::swap(FSlot, loaded.FSlot);
  std::swap(FGlobalKnobList, loaded.FGlobalKnobList);
  std::swap(FGlobalKnobPadding, loaded.FGlobalKnobPadding);
  // The swapped slots still point at their former performance, so both sides are corrected;
  // SetPerformance passes the pointer on to the patch. Both performances need filled slots here,
  // as there is no null test.
  for (TG2FilePerformance* owner : {this, &loaded})
    for (const auto& slot : owner->FSlot) slot->SetPerformance(owner);
}

std::unique_ptr<TG2FileSlot> TG2FilePerformance::CreateSlot() { return Construct<TG2FileSlot>(); }

// Resets the contents but keeps the name and the selected slot, which CreateLoadTarget and Read
// set separately.
void TG2FilePerformance::Init() {
  FVersion = kPerformanceVersion;
  FPatchType = PERF_DATA;
  FUnknown.fill(0);
  FKeyboardRangeEnabled = FMasterClock = FMasterClockRun = 0;
  for (int i = 0; i < NSLOTS; ++i) {
    if (!FSlot[static_cast<size_t>(i)]) continue;
    FSlot[static_cast<size_t>(i)]->Init();
    // The slot's Init zeroes its own index, so the index must be given again after it, not before.
    FSlot[static_cast<size_t>(i)]->SetSlotIndex(static_cast<uint8_t>(i));
  }
  FGlobalKnobList->Init();
  FGlobalKnobPadding = {};
}

// One table drives both reading and writing, so the bit order is kept in a single place. The
// widths add up to 64 bits: 8 + 4 + 2 + 2 for the first four entries, then six of 8. The FUnknown
// parts go back out as they were read.
struct TG2FilePerformance::TSettingsFields {
  using P = TG2FilePerformance;
  static constexpr TRecordLayout<P, 10, std::tuple_size_v<decltype(P::FUnknown)>> kLayout{
      {{&P::FUnknown, 0, 8},
       {&P::FUnknown, 1, 4},
       {&P::FSelectedSlot, 2},
       {&P::FUnknown, 2, 2},
       {&P::FKeyboardRangeEnabled, 8},
       {&P::FMasterClock, 8},
       {&P::FUnknown, 3, 8},
       {&P::FMasterClockRun, 8},
       {&P::FUnknown, 4, 8},
       {&P::FUnknown, 5, 8}}};
};

// The slot records follow the settings in the same chunk body, in slot order, just as Read takes
// them.
void TG2FilePerformance::WriteSettings(TPatchChunk& aChunk) {
  TSettingsFields::kLayout.Write(aChunk, *this);
  for (const auto& slot : FSlot) slot->Write(aChunk);
  aChunk.WriteChunk(C_PERF_SETTINGS);
}

// The caller must have read the first chunk already, since the loop looks at FId before it calls
// ReadChunk.
void TG2FilePerformance::Read(TPatchChunk& aChunk) {
  int slotCounter = 0;
  while (true) {
    switch (aChunk.FId) {
      case C_PERF_SETTINGS: {
        TSettingsFields::kLayout.Read(aChunk, *this);
        for (const auto& slot : FSlot) slot->Read(aChunk);
        slotCounter = 0;
        break;
      }
      case C_PATCH_DESCR:
        // Patches carry no slot number here: the first description goes to slot 0, the next to
        // slot 1. A settings chunk starts the count again, and one description too many throws
        // instead of indexing past FSlot.
        if (slotCounter >= NSLOTS) throw EG2Error("Performance data holds more than 4 patches.");
        FSlot[static_cast<size_t>(slotCounter++)]->Patch()->Read(aChunk);
        break;
      case C_PERF_NAME:
        FPerformanceName = aChunk.ReadName();
        break;
      case C_KNOBS_GLOBAL:
        FGlobalKnobList->Read(aChunk);
        FGlobalKnobPadding = aChunk.ReadPadding();
        break;
      default:
        break;  // the chunk reader has consumed it already
    }
    // Tested before the next ReadChunk, so the last chunk is still handled and nothing is read
    // past the end.
    if (aChunk.AtEnd()) break;
    aChunk.ReadChunk();
  }
  // Run only after the loop, because a knob can name a module in any slot and the patches must be
  // there to find it.
  InitKnobs();
}

void TG2FilePerformance::Write(TPatchChunk& aChunk, int aVariationCount) {
  for (const auto& slot : FSlot) slot->Patch()->Write(aChunk, aVariationCount);
  WriteGlobalKnobs(aChunk);
}

// The padding kept by Read is handed back, so the end of the chunk is written as it was read.
void TG2FilePerformance::WriteGlobalKnobs(TPatchChunk& aChunk) {
  FGlobalKnobList->Write(aChunk);
  aChunk.WriteChunk(C_KNOBS_GLOBAL, FGlobalKnobPadding);
}

// A knob whose module or parameter is not found stays unlinked but keeps its stored target.
void TG2FilePerformance::InitKnobs() {
  for (int i = 0; i < FGlobalKnobList->Count(); ++i) {
    TGlobalKnob& knob = FGlobalKnobList->GetGlobalKnob(i);
    // Unassigned knobs may hold stale targets, and the slot test guards the FSlot index below.
    if (!knob.IsAssigned() || knob.SlotIndex() >= NSLOTS) continue;
    TG2FilePatch& patch = *FSlot[knob.SlotIndex()]->Patch();
    TG2FileParameter* parameter = nullptr;
    if (knob.Location() == ltFX || knob.Location() == ltVA) {
      if (TG2FileModule* module = patch.GetModule(knob.Location(), knob.ModuleIndex()))
        parameter = module->GetParameter(knob.ParamIndex());
    } else if (knob.Location() == ltPatch) {
      // For a patch location the module index picks a group of the patch's own parameters, so no
      // module is looked up.
      parameter = patch.GetParameter(knob.ModuleIndex(), knob.ParamIndex());
    }
    if (parameter) parameter->AssignGlobalKnob(*this, knob.SlotIndex(), i);
  }
}

TG2FileSlot& TG2FilePerformance::GetSlot(uint8_t aSlotIndex) const {
  if (aSlotIndex >= NSLOTS) throw EG2Error("Slot index " + std::to_string(aSlotIndex) + " out of range.");
  return *FSlot[aSlotIndex];
}

void TG2FilePerformance::SetG2(TG2File* aValue) {
  FG2 = aValue;
  if (!aValue) return;
  for (const auto& slot : FSlot)
    if (slot) slot->SetG2(aValue);
}

void TG2FilePerformance::SetPerformanceName(const std::string& aValue) {
  if (aValue.size() > kG2StringMaxLength) throw EG2Error("Name length must be 16 max.");
  // An empty name is replaced here only; a name from a chunk is stored by Read as it comes.
  FPerformanceName = aValue.empty() ? "No name" : aValue;
}

void TG2FilePerformance::SetSelectedSlotIndex(uint8_t aValue) {
  // Stored before the event runs, so a handler that asks for the selected slot sees the new one.
  FSelectedSlot = aValue;
  if (FG2 && FG2->OnSelectSlot)
    TEventScope::Run(FG2, [event = &FG2->OnSelectSlot, this, id = FG2->GetID(), aValue] {
      // The pointer leads to the live handler, so this second test also covers one cleared since
      // the check outside.
      if (*event) (*event)(this, id, aValue);
    });
}

void TG2FilePerformance::SetMasterClock(uint8_t aValue) {
  // Both ends are allowed. The range binds this setter only: Init leaves 0 and Read takes the 8
  // bits unchecked.
  if (aValue < 30 || aValue > 240) throw EG2Error("Master clock must be between 30 and 240.");
  FMasterClock = aValue;
}

void TG2FilePerformance::SetMasterClockRun(uint8_t aValue) {
  if (aValue > 1) throw EG2Error("Master clock run must be 0 or 1.");
  FMasterClockRun = aValue;
}

void TG2FilePerformance::SetKeyboardRangeEnabled(uint8_t aValue) {
  if (aValue > 1) throw EG2Error("Keyboard range enable must be 0 or 1.");
  FKeyboardRangeEnabled = aValue;
}

TGlobalKnob* TG2FilePerformance::AssignGlobalKnobInPerf(int aKnobIndex, uint8_t aSlotIndex, TLocationType aLocation,
                                                        uint8_t aModuleIndex, uint8_t aParamIndex) {
  // A negative index means no knob, which is also what FindGlobalKnobIndex returns when it finds
  // none.
  if (aKnobIndex < 0) return nullptr;
  TGlobalKnob& knob = FGlobalKnobList->GetGlobalKnob(aKnobIndex);
  knob.SetAssigned(1);
  knob.SetLocation(aLocation);
  knob.SetModuleIndex(aModuleIndex);
  knob.SetParamIndex(aParamIndex);
  knob.SetSlotIndex(aSlotIndex);
  knob.SetIsLed(0);
  return &knob;
}

void TG2FilePerformance::DeassignGlobalKnobInPerf(int aKnobIndex) {
  if (aKnobIndex < 0) return;
  // The target fields are not cleared here; an unassigned knob is written as a single 0 bit,
  // without them.
  FGlobalKnobList->GetGlobalKnob(aKnobIndex).SetAssigned(0);
}

void TG2FilePerformance::DeleteModuleFromPerf(uint8_t aSlotIndex, TLocationType aLocation, uint8_t aModuleIndex) {
  FGlobalKnobList->DeleteModule(aSlotIndex, aLocation, aModuleIndex);
}

}  // namespace g2
