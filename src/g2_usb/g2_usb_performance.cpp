/*
 * Runs the start-up queries of a performance and sends its commands. USBStartInit registers
 * USBInitSeq and sends the first query; after that TG2USB::DoNextInitStep runs one step for each
 * finished start-up request. It asks the slots' machines before this one, so the performance waits
 * while a slot still has steps to take. The Send methods share SendCmdMessage, which gives false
 * without a transport.
 */
#include "g2_usb_performance.h"

#include "g2_exception.h"
#include "g2_usb_slot.h"

namespace g2 {

TG2USBPerformance::TG2USBPerformance() { SetPerfVersion(0); }

TG2USBPerformance::~TG2USBPerformance() = default;

// GetSlot relies on this type: its cast fails for a slot of another class.
std::unique_ptr<TG2FileSlot> TG2USBPerformance::CreateSlot() { return Construct<TG2USBSlot>(); }

TG2USBSlot& TG2USBPerformance::GetSlot(uint8_t aSlot) const {
  auto* slot = dynamic_cast<TG2USBSlot*>(&TG2MessPerformance::GetSlot(aSlot));
  if (!slot) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  return *slot;
}

TG2USB* TG2USBPerformance::G2USB() const { return dynamic_cast<TG2USB*>(G2()); }

bool TG2USBPerformance::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage) {
  TG2USB* g2 = G2USB();
  return g2 != nullptr && g2->SendCmdMessage(std::move(SendMessage));
}

void TG2USBPerformance::ResetInitSequences() {
  ResetMachine();
  for (uint8_t s = 0; s < NSLOTS; ++s) GetSlot(s).ResetInitSequence();
}

// The machine is started before the query goes out, and the scope marks that query as part of the
// start-up so that its answer leads to the next step.
void TG2USBPerformance::USBStartInit(bool aStartCommAfterInit) {
  StartMachine(aStartCommAfterInit, [this](TObject* Sender) { USBInitSeq(Sender); });
  TG2USB* g2 = G2USB();
  if (g2 == nullptr) return;
  TG2USB::TInitScope scope(*g2);
  SendGetPerfSettingsMessage();
}

void TG2USBPerformance::USBInitSeq(TObject* /*Sender*/) {
  switch (InitStep()) {
    case 0:
      SendGetPerfSettingsMessage();
      break;
    case 1:
      SendUnknown2Message();
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      // Steps 2 to 5 start the machines of slots 0 to 3; step 4, for example, starts slot 2.
      GetSlot(static_cast<uint8_t>(InitStep() - 2)).USBStartInit(false);
      break;
    case 6:
      SendGetGlobalKnobsMessage();
      AfterLastQuery();
      break;
    case 7:
      // G2USB() may be null here; the machine ends all the same.
      SendStartCommAndEnd(G2USB(), this);
      break;
    default:
      return;
  }
  NextInitStep();
}

bool TG2USBPerformance::SendGetPerfSettingsMessage() { return SendCmdMessage(CreateGetPerfSettingsMessage()); }

bool TG2USBPerformance::SendUnknown2Message() { return SendCmdMessage(CreateUnknown2Message()); }

bool TG2USBPerformance::SendSelectSlotMessage(uint8_t aSlot) { return SendCmdMessage(CreateSelectSlotMessage(aSlot)); }

bool TG2USBPerformance::SendRetrieveMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch) {
  return SendCmdMessage(CreateRetrieveMessage(aSlot, aBank, aPatch));
}

bool TG2USBPerformance::SendStoreMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch) {
  return SendCmdMessage(CreateStoreMessage(aSlot, aBank, aPatch));
}

bool TG2USBPerformance::SendSetPerformanceMessage(const std::string& aPerfName, TG2FilePerformance& aPerf) {
  return SendCmdMessage(CreateSetPerformanceMessage(aPerfName, aPerf));
}

bool TG2USBPerformance::SendSetPerfSettingsMessage() { return SendCmdMessage(CreateSetPerfSettingsMessage()); }

bool TG2USBPerformance::SendSetPerfNameMessage(const std::string& aPerfName) {
  return SendCmdMessage(CreateSetPerfNameMessage(aPerfName));
}

bool TG2USBPerformance::SendGetGlobalKnobsMessage() { return SendCmdMessage(CreateGetGlobalKnobsMessage()); }

}  // namespace g2
