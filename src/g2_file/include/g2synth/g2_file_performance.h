#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_consts.h>
#include <g2synth/g2_file_data_stream.h>
#include <g2synth/g2_file_slot.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/global_knob_list.h>

namespace g2 {

class TG2File;
class TG2FileModule;

// A performance: its settings, four slots (A-D) with their patches, and 120 global
// knobs. Made only with Construct (the constructor is protected), so that a derived
// performance's CreateSlot and Init take effect and the performance never exists
// without its slots. Read and written as the settings chunk (0x11), the four patches'
// chunk sequences and the global knob chunk (0x5F).
class G2SYNTH_EXPORT TG2FilePerformance : public TG2FileDataStream {
public:
  ~TG2FilePerformance() override;

  // Creates the four slots through CreateSlot, links them, then Init.
  void AfterConstruction() override;
  // The slot of this layer; the performance owns it.
  virtual std::unique_ptr<TG2FileSlot> CreateSlot();
  // Version 23, performance data, settings 0, every slot and global knob cleared; the
  // name and the selected slot stay.
  void Init() override;
  // Links each assigned global knob to the parameter it names, where that exists.
  void InitKnobs();

  // Reads a chunk sequence whose first chunk aChunk has read already: settings, patches
  // (each from its description chunk to its notes chunk, into slots 0, 1, 2, 3), the
  // performance name and the global knobs; other chunks are skipped; up to the end of
  // aChunk's stream, which holds chunk data only (no checksum). A fifth patch
  // raises "Performance data holds more than 4 patches.".
  void Read(TPatchChunk& aChunk) override;
  // The four patches with aVariationCount variations, then the global knob chunk.
  void Write(TPatchChunk& aChunk, int aVariationCount) override;
  // The settings chunk 0x11 with the four slot records.
  void WriteSettings(TPatchChunk& aChunk);
  // The global knob chunk 0x5F, with its padding bits as read while the knobs are as read.
  void WriteGlobalKnobs(TPatchChunk& aChunk);

  // Slot 0-3; raises "Slot index N out of range." for another index.
  TG2FileSlot& GetSlot(uint8_t aSlotIndex) const;
  TGlobalKnobList& GlobalKnobList() const { return *FGlobalKnobList; }

  TG2File* G2() const { return FG2; }
  // Stores the component and, when there is one, passes it to the slots and patches.
  void SetG2(TG2File* aValue);

  const std::string& PerformanceName() const { return FPerformanceName; }
  // An empty name becomes "No name"; raises "Name length must be 16 max." above 16.
  void SetPerformanceName(const std::string& aValue);
  uint8_t SelectedSlot() const { return FSelectedSlot; }
  // Stores the slot and raises the component's OnSelectSlot, also for the same value.
  virtual void SetSelectedSlotIndex(uint8_t aValue);
  uint8_t MasterClock() const { return FMasterClock; }
  // Raises "Master clock must be between 30 and 240." outside 30-240.
  void SetMasterClock(uint8_t aValue);
  uint8_t MasterClockRun() const { return FMasterClockRun; }
  // Raises "Master clock run must be 0 or 1." above 1.
  void SetMasterClockRun(uint8_t aValue);
  uint8_t KeyboardRangeEnabled() const { return FKeyboardRangeEnabled; }
  // Raises "Keyboard range enable must be 0 or 1." above 1.
  void SetKeyboardRangeEnabled(uint8_t aValue);

  // Assigns global knob aKnobIndex to the parameter (IsLed 0) and returns it; none for a
  // negative index; raises "Knob index N out of range." at 120 and above.
  TGlobalKnob* AssignGlobalKnobInPerf(int aKnobIndex, uint8_t aSlotIndex, TLocationType aLocation,
                                      uint8_t aModuleIndex, uint8_t aParamIndex);
  // Unassigns the knob (its other fields stay); nothing for a negative index; raises as above.
  void DeassignGlobalKnobInPerf(int aKnobIndex);
  // The knob, or none outside 0-119.
  TGlobalKnob* GetGlobalKnob(int aKnobIndex) const { return FGlobalKnobList->Find(aKnobIndex); }
  // Unassigns the global knobs on a module that is deleted from a slot's patch.
  void DeleteModuleFromPerf(uint8_t aSlotIndex, TLocationType aLocation, uint8_t aModuleIndex);

protected:
  TG2FilePerformance();
  template <class T, class... Args>
  friend std::unique_ptr<T> Construct(Args&&... args);

  void WriteLeadingChunks(TPatchChunk& aChunk) override { WriteSettings(aChunk); }
  // A new TG2FilePerformance with this one's G2, name and selected slot (which a file
  // need not set). A derived performance overrides it.
  std::unique_ptr<TG2FileDataStream> CreateLoadTarget() const override;
  // Swaps the settings, slots and global knobs with aLoaded (a TG2FilePerformance) and
  // links each side's slots to it; G2 stays.
  void TakeContents(TG2FileDataStream& aLoaded) override;

private:
  struct TSettingsFields;  // the settings record's fields, listed once (in the source)

  std::string FPerformanceName;
  std::array<uint8_t, 6> FUnknown{};
  uint8_t FSelectedSlot = 0;
  uint8_t FKeyboardRangeEnabled = 0;
  uint8_t FMasterClock = 0;
  uint8_t FMasterClockRun = 0;
  TG2File* FG2 = nullptr;  // not owned
  std::array<std::unique_ptr<TG2FileSlot>, NSLOTS> FSlot;
  std::unique_ptr<TGlobalKnobList> FGlobalKnobList;
  TChunkPadding FGlobalKnobPadding;  // of the global knob chunk as read; none for a new one
};

}  // namespace g2
