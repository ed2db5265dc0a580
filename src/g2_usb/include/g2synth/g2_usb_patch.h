#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_mess_patch.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USB;
class TG2USBPerformance;
class TG2USBSlot;

// The patch of the transport layer: the message layer's patch, whose editing operations
// send their commands through the transport of its slot. The Mess operations change
// nothing themselves: each builds its command (with the undo it carries) and hands it to
// SendCmdMessage; the model changes, and the undo goes onto the stack, when the G2 has
// acknowledged the command. They return SendCmdMessage's result: false when the command
// was not queued (no transport, a full queue, a client without server), in which case
// the undo stack is as it was. Builders raise their errors before anything is sent.
//
// What a program may hold:
// - This patch object is its slot's for the slot's life: a download, an upload (also
//   one another program sends through a sharing server) and a performance read swap
//   the new contents into it, so a TG2USBPatch& (or TG2FilePatch&) taken from the slot
//   stays valid. Such a reload starts the undo stack afresh.
// - What it holds (its parts and their module, cable and value lists, the modules,
//   parameters, cables, knobs and controllers) is replaced by a reload: a pointer or
//   reference to one stays valid until the OnPatchUpdate event that names this
//   patch's slot has run. The event comes when the new contents are in; the former
//   objects go right after its handlers ran, so a handler lets its pointers go (or
//   looks them up anew) there.
// - An edit that deletes (a module, a cable, an assignment) frees what it deletes when
//   the G2 has acknowledged it; its event (OnDeleteModule, OnDeleteCable ...) names the
//   location and index afterwards. Every other object stays.
// Events come after the model change of the message is complete (its undo filed, the
// sharing clients told); an exception from a handler is logged and changes nothing.
//
// A parameter change whose USB write fails is taken back: its undo goes and the slot's
// patch is fetched again (the model then equals the G2's).
//
// Made with Construct (the slot's CreatePatch); user-interface thread.
class G2SYNTH_EXPORT TG2USBPatch : public TG2MessPatch {
public:
  TG2USBPatch();
  ~TG2USBPatch() override;

  // The transport of the patch's slot, or none.
  TG2USB* G2USB() const;
  // The performance of the patch's slot; raises "Slot not assigned to patch." without
  // a slot, and the slot's own error when it has no performance.
  TG2USBPerformance& GetPerformance() const;
  // Hands SendMessage (owned from here on, with its undo) to the transport; false
  // without one, for none, or when the transport refuses it.
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage);
  // Sends the newest undo message that is not already on its way; it leaves the stack
  // when the G2 has acknowledged it. A parameter value is set back at once. False when
  // the stack holds nothing to send or the command was not queued.
  bool SendUndoMessage();

  // Checks the value (location up to 2, value up to 127, a variation the patch holds,
  // an existing parameter: "Location index N out of range.", "Parameter value N out of
  // range.", "Variation index N out of range.", "Parameter N of module M not found."),
  // files its undo, stores it in the model and then records it for the G2. The model
  // changes at once, also without a device; when the G2 does not get it (its write
  // fails), the undo goes and the patch is fetched again.
  void SetParamValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParameterIndex, uint8_t aVariation,
                     uint8_t aValue) override;

  // Deselects every module, then adds a module of aModuleType at (aCol, aRow) under the
  // location's highest index + 1. Raises "Module index N out of range." (nothing sent)
  // when that index would pass MAX_MODULE_INDEX, and the builder's errors.
  bool MessAddModule(TLocationType aLocation, uint8_t aModuleType, uint8_t aCol, uint8_t aRow) override;
  // Deselects every module, then adds copies of the modules of aSrcePatch (not owned)
  // to aToLocation under new indices and unique names, at their NewCol and NewRow.
  // Raises "Module index N out of range." (nothing sent) when the indices would pass
  // MAX_MODULE_INDEX. False, sending nothing, for none or an empty aSrcePatch.
  bool MessCopyModules(TG2FilePatchPart* aSrcePatch, TLocationType aFromLocation, TLocationType aToLocation) override;
  // Deletes the module (the selected modules) with its cables and assignments; the undo
  // brings everything back. MessDeleteModules is false, sending nothing, without a
  // selected module.
  bool MessDeleteModule(TLocationType aLocation, uint8_t aModuleIndex) override;
  bool MessDeleteModules(TLocationType aLocation) override;
  bool MessAddConnection(TLocationType aLocation, TG2FileConnector* aFromConnection,
                         TG2FileConnector* aToConnection) override;
  bool MessDeleteConnection(TLocationType aLocation, TG2FileCable* aCable) override;
  bool MessSetModuleColor(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aColor) override;
  bool MessSetModuleParamLabels(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                uint8_t aLabelIndex, const std::string& aName) override;
  bool MessSetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex, const std::string& aName) override;
  // Moves the selected modules of the location to their NewCol and NewRow.
  virtual bool MessMoveModules(TLocationType aLocation);
  bool MessSetPatchDescription(const TPatchDescription& FPatchDescription);
  bool MessSetPatchNotes(const std::vector<std::string>& aLines);
  // False, sending nothing, for a module without assignable knobs.
  bool MessModuleAssignKnobs(const TG2FileModule& aModule, int aPageIndex);
  bool MessModuleAssignGlobalKnobs(const TG2FileModule& aModule, int aPageIndex);
  bool MessAssignKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam, int aKnob);
  // Raises "Knob N not found." for a knob the patch does not have.
  bool MessDeAssignKnob(int aKnob);
  bool MessAssignMidiCC(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMidiCC);
  // Raises "Controller XX not found." (hexadecimal) for a controller the patch does not have.
  bool MessDeassignMidiCC(uint8_t aMidiCC);
  bool MessAssignGlobalKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam, int aKnob);
  // Raises "Performance not assigned to patch." and "Knob N not found.".
  bool MessDeassignGlobalKnob(int aKnob);
  // A mode of a module, and a morph range (signed), as commands that can be undone.
  bool MessSetModeValue(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aValue);
  bool MessSetMorphValue(TLocationType aLocation, uint8_t aModule, uint8_t aParam, uint8_t aMorph, uint8_t aRange,
                         uint8_t aVariation);

private:
  // Stores the value and records it for the G2.
  void StoreAndRecord(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParameterIndex, uint8_t aVariation,
                      uint8_t aValue);
};

}  // namespace g2
