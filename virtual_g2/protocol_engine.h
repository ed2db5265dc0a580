#pragma once

#include <cstdint>
#include <vector>

#include "device_error.h"
#include "device_framing.h"

namespace g2 {

class TVirtualSynth;

// What a host frame asks of the device.
struct TEngineResult {
  std::vector<TBytes> Messages;  // to send in this order, without CRC
  bool Request = false;          // a request (init, 0x2C, 0x28+s): Messages holds its one answer
  bool Command = false;          // a slot command without answer (0x38+s), applied
  bool Violation = false;        // the frame breaks the protocol; nothing applied, nothing answered
};

// The G2's side of the protocol: reads a host frame, applies it to the synth and builds
// the answers, with its own parser (not the host's message layer). Every request gets
// exactly one answer: its answer, R_OK, R_ERROR, or (for a load) the retrieve notice.
// Not thread-safe: the caller holds the device's model lock.
class TProtocolEngine {
public:
  // synth is not owned and must outlive the engine.
  explicit TProtocolEngine(TVirtualSynth& synth) : FSynth(synth) {}

  // frame is a whole host frame whose CRC matched.
  TEngineResult Handle(const TBytes& frame);
  // Whether Handle answers frame (the init message, or a request to the system or a
  // slot): the frames that the host must not write while another answer is owed.
  static bool IsRequest(const TBytes& frame);
  // The slot (0-3) of a slot request frame (0x28+s); -1 for any other frame.
  static int RequestSlot(const TBytes& frame);
  // Whether frame is a slot command without answer (0x38+s).
  static bool IsCommand(const TBytes& frame);

  // Messages the device sends on its own. Each returns false, with nothing changed,
  // for an argument out of range.
  // A knob turned on the panel: stores the value, then 01 08+s v 40 loc mod par val var.
  bool KnobTurn(uint8_t slot, uint8_t location, uint8_t module, uint8_t param, uint8_t value, uint8_t variation,
                TBytes& message);
  // A parameter selected on the panel: stores it, then 01 08+s v 2F 00 loc mod par.
  bool SelectedParameter(uint8_t slot, uint8_t location, uint8_t module, uint8_t param, TBytes& message);
  // The version report of slot 0-3 (01 08+s 40 36 00 v) or of the performance, slot 4
  // (01 0C 40 36 04 pv).
  bool VersionReport(uint8_t slot, TBytes& message);
  // The active variation of the slot's patch (0 for a slot beyond 3).
  uint8_t ActiveVariation(uint8_t slot) const;
  // Sets the version of slot 0-3 or, for slot 4, of the performance; nothing beyond.
  void SetVersion(uint8_t slot, uint8_t version);
  // The MIDI controller notice 01 04 00 80 00 cc and the retrieve notice 01 04 00 38 s.
  static TBytes MidiCCNotice(uint8_t controller);
  static TBytes RetrieveNotice(uint8_t slot);
  // One round of the stream: for each slot, LED data 01 0s v 39 00 <a byte per four LED
  // modules> and VU data 01 0s v 3A <a pair per LED module>; tick varies the levels.
  std::vector<TBytes> StreamRound(unsigned tick);
  // R_OK of slot 0-3: 01 08+s v 7F.
  TBytes SlotOk(uint8_t slot) const;
  // The R_ERROR with code that answers a request frame in place of its own answer:
  // 01 08+s v 7E code for a slot request, 01 0C pv 7E code otherwise.
  TBytes Refusal(const TBytes& frame, uint8_t code) const;

private:
  TEngineResult System(const TBytes& message, const TBytes& frame);
  TEngineResult Slot(uint8_t slot, const TBytes& message, const TBytes& frame);
  TEngineResult SlotCommand(uint8_t slot, const TBytes& message);
  TBytes UploadPerformance(const TBytes& message, const TBytes& frame);
  TBytes UploadPatch(uint8_t slot, const TBytes& message, const TBytes& frame);
  TBytes ReadPerformanceSettings(const TBytes& frame);
  TBytes Load(uint8_t slot, uint8_t bank, uint8_t patch);
  TBytes Store(uint8_t slot, uint8_t bank, uint8_t patch);
  TBytes PatchAnswer(uint8_t slot);
  // After a new patch came into the slot: the performance's global knobs on the slot are
  // cleared (they named the former patch's parameters).
  void NewPatchInSlot(uint8_t slot);
  TBytes SystemOk() const;
  TBytes SystemError(uint8_t code) const;
  TBytes SlotError(uint8_t slot, uint8_t code) const;

  TVirtualSynth& FSynth;
};

}  // namespace g2
