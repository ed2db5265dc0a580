#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

class TG2FileParameter;
class TKnob;

// A MIDI controller number assigned to one parameter (location, module, parameter).
class G2SYNTH_EXPORT TController final : public TPooled {
public:
  TController() = default;
  TController(uint8_t midiCC, uint8_t location, uint8_t moduleIndex, uint8_t paramIndex)
      : FMidiCC(midiCC), FLocation(location), FModuleIndex(moduleIndex), FParamIndex(paramIndex) {}
  // Drops the back link of the parameter it points at.
  ~TController();
  TController(const TController&) = delete;
  TController& operator=(const TController&) = delete;

  // All four numbers 0, no knob.
  void Init();
  // One record: controller number (7 bits), location (2), module (8), parameter (7).
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk);

  uint8_t MidiCC() const { return FMidiCC; }
  void SetMidiCC(uint8_t value) { FMidiCC = value; }
  uint8_t Location() const { return FLocation; }
  uint8_t ModuleIndex() const { return FModuleIndex; }
  uint8_t ParamIndex() const { return FParamIndex; }
  // Points the controller at another parameter.
  void SetTarget(uint8_t location, uint8_t moduleIndex, uint8_t paramIndex) {
    FLocation = location;
    FModuleIndex = moduleIndex;
    FParamIndex = paramIndex;
  }
  // The parameter object that took this controller, and a knob; neither owned. Pointing
  // the controller elsewhere drops the back link of the parameter it pointed at.
  TG2FileParameter* Parameter() const { return FParameter; }
  void SetParameter(TG2FileParameter* value);
  TKnob* Knob() const { return FKnob; }
  void SetKnob(TKnob* value) { FKnob = value; }

  // The bits of one controller record in a chunk.
  static int RecordBits();

private:
  struct TFields;  // the record's fields, listed once (in the source)

  uint8_t FMidiCC = 0;
  uint8_t FLocation = 0;
  uint8_t FModuleIndex = 0;
  uint8_t FParamIndex = 0;
  TKnob* FKnob = nullptr;
  friend class TG2FileParameter;  // a parameter that is freed clears the link itself
  TG2FileParameter* FParameter = nullptr;
};

// The MIDI controller assignments of a patch; owns its controllers.
class G2SYNTH_EXPORT TControllerList {
public:
  TControllerList() { Init(); }
  ~TControllerList() = default;
  TControllerList(const TControllerList&) = delete;
  TControllerList& operator=(const TControllerList&) = delete;

  // The new-patch state: controller 7 on the patch volume and 17 on the octave shift.
  void Init();
  // Removes every controller on a parameter of the module (location and index); those
  // of other locations stay.
  void DeleteModule(uint8_t aLocation, uint8_t aModuleIndex);
  // Empties the list and reads the chunk's records.
  void Read(TPatchChunk& aChunk);
  // Raises "Controller count N out of range." when the list holds more than the 7-bit
  // count of the chunk can tell.
  void Write(TPatchChunk& aChunk);
  // The controller number of the first controller on the parameter, or 0.
  uint8_t FindMidiCC(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // The first controller with this number, or none.
  TController* FindController(uint8_t aMidiCC) const;
  // Removes and frees the first controller with this number.
  void DeleteController(uint8_t aMidiCC);
  int AddController(std::unique_ptr<TController> aValue);

  int Count() const { return static_cast<int>(FControllers.size()); }
  TController& Items(int index) const { return *CheckedItem(FControllers, index, "Controller"); }

private:
  uint8_t FControllerCount = 0;  // the count last read or written
  std::vector<std::unique_ptr<TController>> FControllers;
};

}  // namespace g2
