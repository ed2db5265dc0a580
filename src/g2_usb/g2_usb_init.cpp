// The start-up machine of TG2USB and its Send operations.

#include "g2_usb.h"
#include "g2_usb_parts.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "message_support.h"

namespace g2 {

// Resets the transport's machine, then the performance's, which passes the reset on to its slots.
// Where Performance() is not a TG2USBPerformance, only the transport's machine is reset.
void TG2USB::ResetInitSequences() {
  FStartUp.ResetMachine();
  if (auto* performance = dynamic_cast<TG2USBPerformance*>(Performance())) performance->ResetInitSequences();
}

// Clears what an earlier run left behind, registers USBInitSeq and sends the first request itself.
// From there each finished start-up request calls DoNextInitStep, which runs the next step.
void TG2USB::USBStartInit() {
  ResetInitSequences();
  FInitialized = false;
  NextBankListCmd = TNextBankListCmd{};
  FBanks.clear();
  BankList().Clear();
  for (uint8_t s = 0; s < NSLOTS; ++s) GetSlot(s).ForgetPatchVersion();
  FStartUp.Begin([this](TObject* Sender) { USBInitSeq(Sender); });
  // LocalEntry marks a request as part of the start-up only while a scope is open, and an unmarked
  // request leads to no next step. The scope therefore has to exist before the send.
  TInitScope scope(*this);
  SendInitMessage();
}

void TG2USB::USBInitSeq(TObject* /*Sender*/) {
  switch (FStartUp.InitStep()) {
    case TStartUp::isInit:
      SendInitMessage();
      break;
    case TStartUp::isStopComm:
      if (FStartUp.LastRequestFailed()) {
        // Without an answer to the greeting nothing else can follow.
        add_log_line("The G2 does not answer the init message; the start-up stops.", LOGCMD_ERR);
        ResetInitSequences();
        return;
      }
      SendStartStopCommunicationMessage(STOP_COMM);
      break;
    case TStartUp::isVersion:
      SendGetPatchVersionMessage();
      break;
    case TStartUp::isSynthSettings:
      SendGetSynthSettingsMessage();
      break;
    case TStartUp::isUnknown1:
      SendUnknown1Message();
      break;
    case TStartUp::isPerformance:
      // The performance and slot machines take their steps before this one, so isBankList waits
      // until they are done. The argument is false because this machine sends the start command
      // itself after the bank list.
      GetPerformance().USBStartInit(false);
      break;
    case TStartUp::isBankList: {
      const TNextBankListCmd next = NextBankListCmd;
      std::string incomplete;
      // A failed list request and a refused one count alike. Answers keep coming back to this case
      // until NextListStep reports lsDone or lsIncomplete.
      switch (FStartUp.NextListStep(next, FStartUp.LastRequestFailed() || ErrorMessage(), incomplete)) {
        case TStartUp::TListStep::lsQuery:
          SendListMessage(next.Mode, next.Bank, next.Patch);
          return;  // the step stays
        case TStartUp::TListStep::lsIncomplete:
          add_log_line("Bank list incomplete: " + incomplete + ".", LOGCMD_ERR);
          break;
        case TStartUp::TListStep::lsDone:
          break;
      }
      // An incomplete list ends here too: START_COMM goes out and FInitialized becomes true with
      // the banks read so far.
      USBSentStartComm(this);
      FStartUp.EndMachine();
      FInitialized = true;
      Raise(OnAfterG2Init, this);
      break;
    }
    default:
      return;
  }
  FStartUp.NextInitStep();
}

// Without a transport the machine still ends; only the start command is left out.
void TInitMachine::SendStartCommAndEnd(TG2USB* aG2, TObject* aSender) {
  if (aG2 != nullptr) aG2->USBSentStartComm(aSender);
  EndMachine();
}

bool TG2USB::SendInitMessage() { return SendCmdMessage(CreateInitMessage()); }

bool TG2USB::SendStartStopCommunicationMessage(uint8_t Stop) {
  return SendCmdMessage(CreateStartStopCommunicationMessage(Stop));
}

bool TG2USB::SendGetPatchVersionMessage() { return SendCmdMessage(CreateGetPatchVersionMessage()); }

bool TG2USB::SendGetSynthSettingsMessage() { return SendCmdMessage(CreateGetSynthSettingsMessage()); }

bool TG2USB::SendSetSynthSettingsMessage() { return SendCmdMessage(CreateSetSynthSettingsMessage()); }

bool TG2USB::SendUnknown1Message() { return SendCmdMessage(CreateUnknown1Message()); }

bool TG2USB::SendDumpMidiMessage() { return SendCmdMessage(CreateMidiDumpMessage()); }

bool TG2USB::SendListMessage(uint8_t aMode, uint8_t aBank, uint8_t aPatch) {
  return SendCmdMessage(CreateListMessage(aMode, aBank, aPatch));
}

bool TG2USB::SendSetModeMessage(uint8_t aMode) { return SendCmdMessage(CreateSetModeMessage(aMode)); }

bool TG2USB::SendNoteMessage(uint8_t aNote, uint8_t aOnoff) {
  return SendCmdMessage(CreateNoteMessage(aNote, aOnoff));
}

bool TG2USB::USBSentStartComm(TObject* /*Sender*/) { return SendStartStopCommunicationMessage(START_COMM); }

}  // namespace g2
