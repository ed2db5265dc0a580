#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_mess_slot.h>
#include <g2synth/g2_usb.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USBPatch;
class TG2USBPerformance;

// A slot of the transport layer: the message layer's slot plus its start-up machine
// (version, patch, name, current note, notes, resources, selected parameter), the
// Send operations of its requests and the entry of its parameter changes, which go to
// the transport's parameter-update buffer of this slot. Made with Construct (the
// performance's CreateSlot); user-interface thread.
class G2SYNTH_EXPORT TG2USBSlot : public TG2MessSlot, public TInitMachine {
public:
  TG2USBSlot();
  ~TG2USBSlot() override;

  // The patch of this layer (TG2USBPatch); the slot owns it.
  std::unique_ptr<TG2FilePatch> CreatePatch() override;
  // Raises "Patch in slot unassigned!" when the slot has no patch of this layer.
  TG2USBPatch& GetPatch() const;
  // Raises "Performance not assigned to slot." when the slot has no performance of this layer.
  TG2USBPerformance& GetPerformance() const;
  // The transport it belongs to, or none.
  TG2USB* G2USB() const;
  // Hands SendMessage (owned from here on) to the transport; false without one.
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage);

  // --- Parameter changes, written to the G2 between requests (no answer). Without a
  // transport nothing happens. A change beyond the buffer's bound is logged and dropped.

  // Records a change; only the last value of a parameter waits to be written.
  void AddParamUpdRec(uint8_t aSubCmd, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph,
                      uint8_t aValue, uint8_t aNegative, uint8_t aVariation, int aClientID = 0);
  void SendSetParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aValue, uint8_t aVariation);
  void SendSelParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam);
  void SendSetMorphMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph, uint8_t aValue,
                           uint8_t aNegative, uint8_t aVariation);
  // Parameters recorded so far; 0 without a transport.
  size_t ParamUpdBufCount() const;

  // --- The start-up machine.

  // Reads the slot; then, when aStartCommAfterInit, lets the G2 stream again.
  void USBStartInit(bool aStartCommAfterInit);
  // The step handler.
  void USBInitSeq(TObject* Sender);
  void ResetInitSequence();

  // --- Send operations: build the message (which may raise its argument errors) and
  // return SendCmdMessage's result.
  bool SendGetPatchVersionMessage();
  bool SendPatchNotesMessage();
  bool SendControllerSnapshotMessage();
  bool SendResourceTableMessage(uint8_t aLocation);
  bool SendGetPatchNameMessage();
  bool SendCurrentNoteMessage();
  bool SendUnknown6Message();
  bool SendGetSelectedParameterMessage();
  bool SendSetPatchMessage(const std::string& aPatchName, TG2FilePatch& aPatch);
  bool SendGetPatchMessage();
  bool SendSelectVariationMessage(uint8_t aVariationIndex);
  bool SendSetModeMessage(int aLocation, int aModule, int aParam, int aValue);
  bool SendCopyVariationMessage(uint8_t aFromVariation, uint8_t aToVariation);
};

}  // namespace g2
