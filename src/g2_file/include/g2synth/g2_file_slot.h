#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2File;
class TG2FilePatch;
class TG2FilePerformance;

// One slot (A-D) of a performance: its settings and its patch. Made only with
// Construct (the constructor is protected), so that a derived slot's CreatePatch and
// Init take effect and the slot never exists without its patch.
class G2SYNTH_EXPORT TG2FileSlot : public TObject {
public:
  ~TG2FileSlot() override;

  // Creates the patch through CreatePatch, links it to this slot, then Init.
  void AfterConstruction() override;
  // The patch of this layer; the slot owns it.
  virtual std::unique_ptr<TG2FilePatch> CreatePatch();
  // All settings 0, no index, no patch name, and the patch in its new state.
  virtual void Init();
  // The slot record of the performance settings chunk (no chunk header of its own).
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;

  TG2File* G2() const { return FG2; }
  // Stores the component and passes it on to the patch.
  void SetG2(TG2File* aValue);
  TG2FilePerformance* Performance() const { return FPerformance; }
  void SetPerformance(TG2FilePerformance* aValue);
  TG2FilePatch* Patch() const { return FPatch.get(); }
  TG2FilePatch* GetPatch() const { return FPatch.get(); }
  // Makes aValue the slot's patch, linked to this slot and its component.
  void SetPatch(std::unique_ptr<TG2FilePatch> aValue);

  uint8_t Enabled() const { return FEnabled; }
  // Raises "Slot enabled must be 0 or 1." above 1.
  void SetEnabled(uint8_t aValue);
  uint8_t Keyboard() const { return FKeyboard; }
  // Raises "Slot keyboard must be 0 or 1." above 1.
  void SetKeyboard(uint8_t aValue);
  uint8_t Hold() const { return FHold; }
  // Raises "Slot hold must be 0 or 1." above 1.
  void SetHold(uint8_t aValue);
  uint8_t Lower() const { return FKeyboardRangeFrom; }
  void SetKeyboardRangeFrom(uint8_t aValue) { FKeyboardRangeFrom = aValue; }
  uint8_t Upper() const { return FKeyboardRangeTo; }
  void SetKeyboardRangeTo(uint8_t aValue) { FKeyboardRangeTo = aValue; }
  // The slot's index 0-3, or 255 while it has none.
  uint8_t SlotIndex() const { return static_cast<uint8_t>(FSlot - 1); }
  void SetSlotIndex(uint8_t aValue) { FSlot = static_cast<uint8_t>(aValue + 1); }
  const std::string& PatchName() const { return FPatchName; }
  void SetPatchName(const std::string& aValue) { FPatchName = aValue; }

protected:
  TG2FileSlot();
  template <class T, class... Args>
  friend std::unique_ptr<T> Construct(Args&&... args);

private:
  struct TFields;  // the record's fields after the name, listed once (in the source)

  std::array<uint8_t, 5> FUnknown{};
  uint8_t FEnabled = 0;
  uint8_t FKeyboard = 0;
  uint8_t FHold = 0;
  uint8_t FKeyboardRangeFrom = 0;
  uint8_t FKeyboardRangeTo = 0;
  uint8_t FSlot = 0;  // index + 1; 0 for none
  std::string FPatchName;
  std::unique_ptr<TG2FilePatch> FPatch;
  TG2FilePerformance* FPerformance = nullptr;  // not owned
  TG2File* FG2 = nullptr;                      // not owned
};

}  // namespace g2
