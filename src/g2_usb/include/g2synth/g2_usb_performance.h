#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_mess_performance.h>
#include <g2synth/g2_usb.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USBSlot;

// The performance of the transport layer: the message layer's performance plus its
// start-up machine (performance settings, the four slots, the global knobs) and the
// Send operations that hand its requests to the transport. Made with Construct (the
// transport's CreatePerformance); user-interface thread.
class G2SYNTH_EXPORT TG2USBPerformance : public TG2MessPerformance, public TInitMachine {
public:
  TG2USBPerformance();
  ~TG2USBPerformance() override;

  // The slot of this layer (TG2USBSlot); the performance owns it.
  std::unique_ptr<TG2FileSlot> CreateSlot() override;
  // Slot aSlot typed for this layer; raises "Slot index N out of range." outside 0-3.
  TG2USBSlot& GetSlot(uint8_t aSlot) const;
  // The transport it belongs to, or none.
  TG2USB* G2USB() const;
  // Hands SendMessage (owned from here on) to the transport; false without one.
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage);

  // --- The start-up machine.

  // Reads the performance: settings, the four slots, the global knobs; then, when
  // aStartCommAfterInit, lets the G2 stream again.
  void USBStartInit(bool aStartCommAfterInit);
  // The step handler.
  void USBInitSeq(TObject* Sender);
  // Clears this machine and the slots' machines.
  void ResetInitSequences();

  // --- Send operations: build the message (which may raise its argument errors) and
  // return SendCmdMessage's result.
  bool SendGetPerfSettingsMessage();
  bool SendUnknown2Message();
  bool SendSelectSlotMessage(uint8_t aSlot);
  bool SendRetrieveMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch);
  bool SendStoreMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch);
  bool SendSetPerformanceMessage(const std::string& aPerfName, TG2FilePerformance& aPerf);
  bool SendSetPerfSettingsMessage();
  bool SendSetPerfNameMessage(const std::string& aPerfName);
  bool SendGetGlobalKnobsMessage();
};

}  // namespace g2
