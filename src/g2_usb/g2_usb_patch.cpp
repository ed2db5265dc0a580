/*
 * Turns edits of a patch into commands for the G2. The Mess methods build a message with a Create
 * method and hand it to SendCmdMessage, which passes it to the transport; on a server the model
 * takes such a command when the G2 has acknowledged it, or at once without a device. Parameter
 * values go another way: SetParamValue checks them, files an undo and stores the value before the
 * slot is told to send it. SendUndoMessage serves both ways, setting a parameter back directly and
 * queuing any other undo as a command.
 */
#include "g2_usb_patch.h"

#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_protocol.h"
#include "g2_usb.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "global_knob_list.h"
#include "hex_dump.h"
#include "patch_settings.h"

namespace g2 {

namespace {
constexpr uint8_t kMaxValue = 127;
}  // namespace

TG2USBPatch::TG2USBPatch() = default;

TG2USBPatch::~TG2USBPatch() = default;

TG2USB* TG2USBPatch::G2USB() const { return dynamic_cast<TG2USB*>(G2()); }

// Throws when the patch has no transport slot, whereas G2USB gives null without a transport.
TG2USBPerformance& TG2USBPatch::GetPerformance() const {
  auto* slot = dynamic_cast<TG2USBSlot*>(Slot());
  if (!slot) throw EG2Error("Slot not assigned to patch.");
  return slot->GetPerformance();
}

// A null message also gives false. When there is no transport, the message is destroyed with the
// parameter, so the caller cannot send it again.
bool TG2USBPatch::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage) {
  TG2USB* g2 = G2USB();
  return SendMessage != nullptr && g2 != nullptr && g2->SendCmdMessage(std::move(SendMessage));
}

// An undo that expects an answer goes through the send queue like the command it takes back. One
// without an answer cannot use that queue, so its bytes are decoded and the value is stored
// directly.
bool TG2USBPatch::SendUndoMessage() {
  std::unique_ptr<TG2SendMessage> undo = TakeUndoCommand();
  if (!undo) return false;
  if (!undo->HasResponse()) {
    // 00 00 01 38+s v 40 loc mod par val var: a parameter value, set back at once.
    const std::vector<uint8_t>& b = undo->Bytes();
    // The last byte read below is index 10, so 11 bytes are needed. Index 5 holds the sub-command.
    if (b.size() < 11 || b[5] != S_SET_PARAM) return false;
    // The message has the value at index 9 and the variation at 10, while StoreAndRecord takes the
    // variation first. Calling it instead of SetParamValue keeps the undo from filing an undo of
    // its own.
    StoreAndRecord(static_cast<TLocationType>(b[6]), b[7], b[8], b[10], b[9]);
    return true;
  }
  // The entry number has to be read before the move, since undo is null afterwards. It is needed
  // to release the entry when the command was not taken.
  const uint64_t entry = undo->UndoEntry();
  const bool sent = SendCmdMessage(std::move(undo));
  if (!sent) ReleaseUndoEntry(entry);
  return sent;
}

// All checks come before the first change, so a throw leaves the model and the undo stack as they
// were. A value of 127 passes and 128 throws; with a VariationCount of 8, variation 7 is the last
// one accepted.
void TG2USBPatch::SetParamValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParameterIndex,
                                uint8_t aVariation, uint8_t aValue) {
  if (aLocation > ltPatch) throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
  if (aValue > kMaxValue) throw EG2Error("Parameter value " + std::to_string(aValue) + " out of range.");
  if (aVariation >= PatchSettings().VariationCount())
    throw EG2Error("Variation index " + std::to_string(aVariation) + " out of range.");
  // At ltPatch the two indexes go to the patch's own GetParameter and no module is looked up.
  // Elsewhere a missing module counts as a missing parameter.
  const TG2FileModule* module = aLocation == ltPatch ? nullptr : GetModule(aLocation, aModuleIndex);
  const bool exists = aLocation == ltPatch ? GetParameter(aModuleIndex, aParameterIndex) != nullptr
                                           : module != nullptr && aParameterIndex < module->ParameterCount();
  if (!exists)
    throw EG2Error("Parameter " + std::to_string(aParameterIndex) + " of module " + std::to_string(aModuleIndex) +
                   " not found.");
  // PushParamUndo is given the parameter's address but no value, so it must run while the patch
  // still holds the old one.
  if (dynamic_cast<TG2MessSlot*>(Slot())) PushParamUndo(aLocation, aModuleIndex, aParameterIndex, aVariation);
  StoreAndRecord(aLocation, aModuleIndex, aParameterIndex, aVariation, aValue);
}

// Stores without checks and without an undo, so callers must have valid indexes. SetParamValue and
// SendUndoMessage both end here.
void TG2USBPatch::StoreAndRecord(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParameterIndex,
                                 uint8_t aVariation, uint8_t aValue) {
  // The qualified name matters: a plain SetParamValue would call this class's own method, which
  // calls StoreAndRecord again without end.
  TG2FilePatch::SetParamValue(aLocation, aModuleIndex, aParameterIndex, aVariation, aValue);
  if (auto* slot = dynamic_cast<TG2USBSlot*>(Slot()))
    slot->SendSetParamMessage(aLocation, aModuleIndex, aParameterIndex, aValue, aVariation);
}

bool TG2USBPatch::MessAddModule(TLocationType aLocation, uint8_t aModuleType, uint8_t aCol, uint8_t aRow) {
  TG2MessPatch::MessAddModule(aLocation, aModuleType, aCol, aRow);
  // The new module's index is chosen here and travels in the command.
  return SendCmdMessage(CreateAddNewModuleMessage(aLocation, NextModuleIndex(aLocation), aModuleType, aCol, aRow));
}

bool TG2USBPatch::MessCopyModules(TG2FilePatchPart* aSrcePatch, TLocationType aFromLocation,
                                  TLocationType aToLocation) {
  TG2MessPatch::MessCopyModules(aSrcePatch, aFromLocation, aToLocation);
  // A null source patch sends nothing and gives false.
  return aSrcePatch != nullptr && SendCmdMessage(CreateCopyModulesMessage(*aSrcePatch, aFromLocation, aToLocation, true));
}

bool TG2USBPatch::MessDeleteModule(TLocationType aLocation, uint8_t aModuleIndex) {
  return SendCmdMessage(CreateDeleteModuleMessage(aLocation, aModuleIndex));
}

bool TG2USBPatch::MessDeleteModules(TLocationType aLocation) {
  return SendCmdMessage(CreateDeleteModulesMessage(aLocation));
}

// The location is not used; the command is built from the two connectors alone. If either is null,
// nothing is sent.
bool TG2USBPatch::MessAddConnection(TLocationType /*aLocation*/, TG2FileConnector* aFromConnection,
                                    TG2FileConnector* aToConnection) {
  if (!aFromConnection || !aToConnection) return false;
  return SendCmdMessage(CreateAddConnectionMessage(*aFromConnection, *aToConnection));
}

bool TG2USBPatch::MessDeleteConnection(TLocationType aLocation, TG2FileCable* aCable) {
  return aCable != nullptr && SendCmdMessage(CreateDeleteConnectionMessage(aLocation, *aCable));
}

bool TG2USBPatch::MessSetModuleColor(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aColor) {
  return SendCmdMessage(CreateSetModuleColorMessage(aLocation, aModuleIndex, aColor));
}

bool TG2USBPatch::MessSetModuleParamLabels(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                           uint8_t aLabelIndex, const std::string& aName) {
  return SendCmdMessage(CreateSetModuleParamLabelsMessage(aLocation, aModuleIndex, aParamIndex, aLabelIndex, aName));
}

bool TG2USBPatch::MessSetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex, const std::string& aName) {
  return SendCmdMessage(CreateSetModuleLabelMessage(aLocation, aModuleIndex, aName));
}

// Only the location is passed, so the moves themselves must already be recorded in the patch when
// this is called.
bool TG2USBPatch::MessMoveModules(TLocationType aLocation) {
  return SendCmdMessage(CreateMoveModulesMessage(aLocation));
}

bool TG2USBPatch::MessSetPatchDescription(const TPatchDescription& FPatchDescription) {
  return SendCmdMessage(CreateSetPatchDescriptionMessage(FPatchDescription));
}

bool TG2USBPatch::MessSetPatchNotes(const std::vector<std::string>& aLines) {
  return SendCmdMessage(CreateSetPatchNotesMessage(aLines));
}

bool TG2USBPatch::MessModuleAssignKnobs(const TG2FileModule& aModule, int aPageIndex) {
  return SendCmdMessage(CreateModuleAssignKnobs(aModule, aPageIndex));
}

bool TG2USBPatch::MessModuleAssignGlobalKnobs(const TG2FileModule& aModule, int aPageIndex) {
  return SendCmdMessage(CreateModuleAssignGlobalKnobs(aModule, aPageIndex));
}

bool TG2USBPatch::MessAssignKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam, int aKnob) {
  return SendCmdMessage(CreateAssignKnobMessage(aLocation, aModule, aParam, aKnob));
}

// An unknown knob throws before a command is built, while a missing transport only gives false.
// Callers have to handle both.
bool TG2USBPatch::MessDeAssignKnob(int aKnob) {
  if (!GetKnob(aKnob)) throw EG2Error("Knob " + std::to_string(aKnob) + " not found.");
  return SendCmdMessage(CreateDeassignKnobMessage(aKnob));
}

bool TG2USBPatch::MessAssignMidiCC(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMidiCC) {
  return SendCmdMessage(CreateAssignMidiCCMessage(aLocation, aModule, aParam, aMidiCC));
}

// Like MessDeAssignKnob, this throws when nothing is found under the number. The error text shows
// the controller in hexadecimal.
bool TG2USBPatch::MessDeassignMidiCC(uint8_t aMidiCC) {
  if (!GetMidiCC(aMidiCC)) throw EG2Error("Controller " + HexText(aMidiCC, 2) + " not found.");
  return SendCmdMessage(CreateDeassignMidiCCMessage(aMidiCC));
}

bool TG2USBPatch::MessAssignGlobalKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam, int aKnob) {
  return SendCmdMessage(CreateAssignGlobalKnobMessage(aLocation, aModule, aParam, aKnob));
}

// Global knobs belong to the performance, so the lookup goes through the slot. The slot and its
// performance are checked first because the lookup dereferences both.
bool TG2USBPatch::MessDeassignGlobalKnob(int aKnob) {
  auto* slot = dynamic_cast<TG2USBSlot*>(Slot());
  if (!slot || !slot->Performance()) throw EG2Error("Performance not assigned to patch.");
  if (!slot->Performance()->GetGlobalKnob(aKnob)) throw EG2Error("Knob " + std::to_string(aKnob) + " not found.");
  return SendCmdMessage(CreateDeassignGlobalKnobMessage(aKnob));
}

bool TG2USBPatch::MessSetModeValue(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aValue) {
  return SendCmdMessage(CreateSetModeMessage(aLocation, aModule, aParam, aValue));
}

bool TG2USBPatch::MessSetMorphValue(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph,
                                    uint8_t aRange, uint8_t aVariation) {
  return SendCmdMessage(CreateSetMorphMessage(aLocation, aModule, aParam, aMorph, aRange, aVariation));
}

}  // namespace g2
