/*
 * Keeps the MIDI controller assignments of a patch and converts them to and from a chunk. A
 * controller ties a MIDI CC number to a parameter, named by location, module index and parameter
 * index, and the finders search the list from either side. FControllerCount is the stored count,
 * which Write takes afresh from the real size of the list.
 */
#include "controller_list.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_file_parameter.h"
#include "g2_exception.h"

namespace g2 {

namespace {
constexpr int kMaxControllers = 127;  // the chunk's count field has 7 bits
}  // namespace

// Ends the link through SetParameter, so that RepointLink handles it before the controller is
// gone.
TController::~TController() { SetParameter(nullptr); }

void TController::SetParameter(TG2FileParameter* value) { TG2FileParameter::RepointLink(FParameter, value, this); }

void TController::Init() {
  FMidiCC = FLocation = FModuleIndex = FParamIndex = 0;
  FKnob = nullptr;
}

// One record in chunk order: 7 + 2 + 8 + 7 = 24 bits. Reading, writing and the record size share
// this list, so a change here changes the format for them together.
struct TController::TFields {
  static constexpr TRecordLayout<TController, 4> kLayout{{{&TController::FMidiCC, 7},
                                                          {&TController::FLocation, 2},
                                                          {&TController::FModuleIndex, 8},
                                                          {&TController::FParamIndex, 7}}};
};

int TController::RecordBits() { return TFields::kLayout.Bits(); }

void TController::Read(TPatchChunk& aChunk) { TFields::kLayout.Read(aChunk, *this); }

void TController::Write(TPatchChunk& aChunk) { TFields::kLayout.Write(aChunk, *this); }

// Starts the list over with two default assignments, on CC 7 and CC 17.
void TControllerList::Init() {
  FControllers.clear();
  FControllers.push_back(std::make_unique<TController>(7, ltPatch, PATCH_VOLUME, VOLUME_LEVEL));
  FControllers.push_back(std::make_unique<TController>(17, ltPatch, PATCH_SUSTAIN, OCTAVE_SHIFT));
  FControllerCount = static_cast<uint8_t>(FControllers.size());
}

void TControllerList::DeleteModule(uint8_t aLocation, uint8_t aModuleIndex) {
  std::erase_if(FControllers,
                [&](const auto& c) { return c->Location() == aLocation && c->ModuleIndex() == aModuleIndex; });
  FControllerCount = static_cast<uint8_t>(FControllers.size());
}

void TControllerList::Read(TPatchChunk& aChunk) {
  // Read replaces the old assignments instead of adding to them.
  FControllers.clear();
  FControllerCount = static_cast<uint8_t>(aChunk.ReadBits(7));
  if (aChunk.Logging()) aChunk.Log("Controller list, count = " + std::to_string(FControllerCount));
  aChunk.Log("CC# Loc Mod Par");
  // At 24 bits a record, the highest count of 127 needs 3048 unread bits.
  CheckRecordsFit(aChunk, FControllerCount, TController::RecordBits());
  for (int i = 0; i < FControllerCount; ++i) {
    auto controller = std::make_unique<TController>();
    controller->Read(aChunk);
    if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns(
        {controller->MidiCC(), controller->Location(), controller->ModuleIndex(), controller->ParamIndex()}));
    FControllers.push_back(std::move(controller));
  }
}

void TControllerList::Write(TPatchChunk& aChunk) {
  // Tested here because the count goes out through WriteBits, without WriteField's width check:
  // 128 would need 8 bits.
  if (Count() > kMaxControllers) throw EG2Error("Controller count " + std::to_string(Count()) + " out of range.");
  FControllerCount = static_cast<uint8_t>(Count());
  aChunk.WriteBits(FControllerCount, 7);
  for (auto& controller : FControllers) controller->Write(aChunk);
}

// The first match wins; 0 is returned when there is none.
uint8_t TControllerList::FindMidiCC(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  for (const auto& c : FControllers)
    if (c->Location() == aLocation && c->ModuleIndex() == aModuleIndex && c->ParamIndex() == aParamIndex)
      return c->MidiCC();
  return 0;
}

TController* TControllerList::FindController(uint8_t aMidiCC) const {
  for (const auto& c : FControllers)
    if (c->MidiCC() == aMidiCC) return c.get();
  return nullptr;
}

// Removes the first controller with this number; a list without one is left unchanged.
void TControllerList::DeleteController(uint8_t aMidiCC) {
  auto it = std::find_if(FControllers.begin(), FControllers.end(), [&](const auto& c) { return c->MidiCC() == aMidiCC; });
  if (it != FControllers.end()) FControllers.erase(it);
}

// Takes ownership and returns the new index; the stored count follows at the next Write.
int TControllerList::AddController(std::unique_ptr<TController> aValue) {
  FControllers.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
