/*
 * Turns what is asked of one slot into messages and passes them to the TG2USB that owns it.
 * Queries and commands are built by the inherited Create functions and handed over through
 * SendCmdMessage. Parameter changes go another way: AddParamUpdRec makes a record of each, which
 * waits in the slot's update buffer for the send thread or, on a client, goes straight to the
 * server. USBStartInit begins the slot's start-up, and USBInitSeq carries it on, one step per
 * call.
 */
#include "g2_usb_slot.h"

#include "g2_exception.h"
#include "g2_usb_parts.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"

namespace g2 {

TG2USBSlot::TG2USBSlot() = default;

TG2USBSlot::~TG2USBSlot() = default;

std::unique_ptr<TG2FilePatch> TG2USBSlot::CreatePatch() { return Construct<TG2USBPatch>(); }

// Narrows the inherited patch to the type CreatePatch makes. A patch of another type raises
// EG2Error, so callers get a usable reference and need no null test.
TG2USBPatch& TG2USBSlot::GetPatch() const {
  auto* patch = dynamic_cast<TG2USBPatch*>(&TG2MessSlot::GetPatch());
  if (!patch) throw EG2Error("Patch in slot unassigned!");
  return *patch;
}

TG2USBPerformance& TG2USBSlot::GetPerformance() const {
  auto* performance = dynamic_cast<TG2USBPerformance*>(Performance());
  if (!performance) throw EG2Error("Performance not assigned to slot.");
  return *performance;
}

// Null when the slot has no G2 or one that is not a TG2USB. SendCmdMessage then returns false,
// AddParamUpdRec drops the change and ParamUpdBufCount gives 0.
TG2USB* TG2USBSlot::G2USB() const { return dynamic_cast<TG2USB*>(G2()); }

bool TG2USBSlot::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage) {
  TG2USB* g2 = G2USB();
  return g2 != nullptr && g2->SendCmdMessage(std::move(SendMessage));
}

void TG2USBSlot::AddParamUpdRec(uint8_t aSubCmd, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph,
                                uint8_t aValue, uint8_t aNegative, uint8_t aVariation, int aClientID) {
  TG2USB* g2 = G2USB();
  if (g2 == nullptr) return;
  TParamUpdBuffer& buffer = g2->ParamUpdBuf(SlotIndex());
  TParamUpdRec rec;
  rec.SubCmd = aSubCmd;
  rec.Location = aLocation;
  rec.Module = aModule;
  rec.Param = aParam;
  rec.Morph = aMorph;
  rec.Value = aValue;
  rec.Negative = aNegative;
  rec.Variation = aVariation;
  rec.ClientID = aClientID;
  // The version is the one the slot's patch has when the change is made, not when it is sent.
  rec.Version = PatchVersion();
  if (!g2->IsServer()) {  // a client sends each change to the server at once
    g2->ClientSendParamUpd(SlotIndex(), rec);
    return;
  }
  // Only arChanged wakes the send thread, since arUnchanged leaves nothing new to send. A full
  // buffer shows in the log alone, as this method returns nothing.
  switch (buffer.Add(rec)) {
    case TParamUpdBuffer::TAddResult::arChanged:
      g2->WakeSendThread();
      break;
    case TParamUpdBuffer::TAddResult::arFull:
      g2->add_log_line("AddParamUpdRec, FParamUpdBufCount " + std::to_string(buffer.Count()) + ", Length buf " +
                           std::to_string(buffer.Length()),
                       LOGCMD_ERR);
      break;
    case TParamUpdBuffer::TAddResult::arUnchanged:
      break;
  }
}

void TG2USBSlot::SendSetParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aValue,
                                     uint8_t aVariation) {
  // The zeros fill morph and negative, which stand on either side of the value: location 1, module
  // 5, parameter 2, value 64, variation 3 becomes (1, 5, 2, 0, 64, 0, 3).
  AddParamUpdRec(S_SET_PARAM, aLocation, aModule, aParam, 0, aValue, 0, aVariation);
}

void TG2USBSlot::SendSelParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam) {
  AddParamUpdRec(S_SEL_PARAM, aLocation, aModule, aParam, 0, 0, 0, 0);
}

void TG2USBSlot::SendSetMorphMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph,
                                     uint8_t aValue, uint8_t aNegative, uint8_t aVariation) {
  AddParamUpdRec(S_SET_MORPH_RANGE, aLocation, aModule, aParam, aMorph, aValue, aNegative, aVariation);
}

size_t TG2USBSlot::ParamUpdBufCount() const {
  TG2USB* g2 = G2USB();
  return g2 != nullptr ? g2->ParamUpdBuf(SlotIndex()).Count() : 0;
}

void TG2USBSlot::ResetInitSequence() {
  ResetMachine();
}

// The machine is started with its step handler before the first query goes out. That query is sent
// here, and the scope object lasts until the method returns, so it spans the sending.
void TG2USBSlot::USBStartInit(bool aStartCommAfterInit) {
  StartMachine(aStartCommAfterInit, [this](TObject* Sender) { USBInitSeq(Sender); });
  TG2USB* g2 = G2USB();
  if (g2 == nullptr) return;
  TG2USB::TInitScope scope(*g2);
  SendGetPatchVersionMessage();
}

// Each call sends what the current step names and then moves the step on. At step 5, for example,
// it asks for the resource table of location 1 and calls NextInitStep. A step above 9 returns at
// once, without sending or advancing.
void TG2USBSlot::USBInitSeq(TObject* /*Sender*/) {
  switch (InitStep()) {
    case 0:
      SendGetPatchVersionMessage();
      break;
    case 1:
      SendGetPatchMessage();
      break;
    case 2:
      SendGetPatchNameMessage();
      break;
    case 3:
      SendCurrentNoteMessage();
      break;
    case 4:
      SendPatchNotesMessage();
      break;
    case 5:
      SendResourceTableMessage(1);  // VA
      break;
    case 6:
      SendResourceTableMessage(0);  // FX
      break;
    case 7:
      SendUnknown6Message();
      break;
    case 8:
      SendGetSelectedParameterMessage();
      // Step 8 holds the last query, so this follows its sending; step 9 only hands the slot to
      // SendStartCommAndEnd.
      AfterLastQuery();
      break;
    case 9:
      SendStartCommAndEnd(G2USB(), this);
      break;
    default:
      return;
  }
  NextInitStep();
}

// As in the senders below, the message is built before SendCmdMessage looks for the TG2USB;
// without one it is freed and the result is false.
bool TG2USBSlot::SendGetPatchVersionMessage() { return SendCmdMessage(CreateGetPatchVersionMessage()); }

bool TG2USBSlot::SendPatchNotesMessage() { return SendCmdMessage(CreatePatchNotesMessage()); }

bool TG2USBSlot::SendControllerSnapshotMessage() { return SendCmdMessage(CreateSendControllerSnapshotMessage()); }

bool TG2USBSlot::SendResourceTableMessage(uint8_t aLocation) {
  return SendCmdMessage(CreateResourceTableMessage(aLocation));
}

bool TG2USBSlot::SendGetPatchNameMessage() { return SendCmdMessage(CreateGetPatchNameMessage()); }

bool TG2USBSlot::SendCurrentNoteMessage() { return SendCmdMessage(CreateCurrentNoteMessage()); }

bool TG2USBSlot::SendUnknown6Message() { return SendCmdMessage(CreateUnknown6Message()); }

bool TG2USBSlot::SendGetSelectedParameterMessage() { return SendCmdMessage(CreateGetSelectedParameterMessage()); }

bool TG2USBSlot::SendSetPatchMessage(const std::string& aPatchName, TG2FilePatch& aPatch) {
  return SendCmdMessage(CreateSetPatchMessage(aPatchName, aPatch));
}

bool TG2USBSlot::SendGetPatchMessage() { return SendCmdMessage(CreateGetPatchMessage()); }

bool TG2USBSlot::SendSelectVariationMessage(uint8_t aVariationIndex) {
  return SendCmdMessage(CreateSelectVariationMessage(aVariationIndex));
}

bool TG2USBSlot::SendSetModeMessage(int aLocation, int aModule, int aParam, int aValue) {
  return SendCmdMessage(CreateSetModeMessage(aLocation, aModule, aParam, aValue));
}

bool TG2USBSlot::SendCopyVariationMessage(uint8_t aFromVariation, uint8_t aToVariation) {
  return SendCmdMessage(CreateCopyVariationMessage(aFromVariation, aToVariation));
}

}  // namespace g2
