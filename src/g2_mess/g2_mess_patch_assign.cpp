// The assignment, label and text edits of TG2MessPatch: knobs, global knobs, MIDI
// controllers, parameter and module labels, the description and the notes.

#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "global_knob_list.h"
#include "message_support.h"
#include "parameter_labels.h"
#include "patch_build.h"

namespace g2 {

namespace {

// Knob indexes run from 0 to 119, which makes 15 pages of eight. CheckKnobIndex holds the builders
// to that range before an index is narrowed to a byte.
constexpr int kKnobCount = 120;
// Relates knob indexes to pages in both directions: knob 19 is on page 2 because 19 / 8 is 2, and
// default knob 3 on page 2 is 3 + 2 * 8 = 19.
constexpr int kKnobsPerPage = 8;

// Keeps the low eight bits and reports nothing when the value does not fit: 256 becomes 0 and -1
// becomes 255. A range or a "not found" result has to be checked before the value is narrowed
// here.
uint8_t U8(int aValue) { return static_cast<uint8_t>(aValue); }

void CheckKnobIndex(int aKnob) {
  if (aKnob < 0 || aKnob >= kKnobCount) throw EG2Error("Knob index " + std::to_string(aKnob) + " out of range.");
}

// aLast is the highest location accepted, itself included. Knob and controller edits pass ltPatch,
// while label edits pass ltVA and so refuse ltPatch.
void CheckLocation(int aLocation, int aLast) {
  if (aLocation < 0 || aLocation > aLast)
    throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
}

// Adds 0x42, the location and aRecord to aMessage.
void AddLabelRecord(TG2SendMessage& aMessage, TLocationType aLocation, TParamLabelModule& aRecord) {
  TG2Message buffer;
  TPatchChunk chunk(buffer);
  chunk.WriteBits(S_SET_PARAM_LABEL, 8);
  chunk.WriteBits(aLocation, 8);
  aRecord.Write(chunk);
  // Must come before Add, so that bits the chunk still holds are in buffer when it joins the
  // message.
  chunk.Flush();
  aMessage.Add(buffer);
}

}  // namespace

// --- Appenders

void TG2MessPatch::AddAssignKnobMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule,
                                        uint8_t aParam, uint8_t aKnobIndex) {
  // The location goes in the top two bits of its byte, so location 2 is sent as 0x80. The MIDI
  // controller message sends the location as a plain byte in another position, so the two layouts
  // are not interchangeable.
  AddSubMessage(SendMessage, {S_ASSIGN_KNOB, aModule, aParam, U8(aLocation << 6), 0x00, aKnobIndex});
}

void TG2MessPatch::AddDeAssignKnobMessage(TG2SendMessage& SendMessage, uint8_t aKnobIndex) {
  AddSubMessage(SendMessage, {S_DEASSIGN_KNOB, 0x00, aKnobIndex});
}

void TG2MessPatch::AddSelectParamPageMessage(TG2SendMessage& SendMessage, uint8_t aPage) {
  AddSubMessage(SendMessage, {S_SEL_PARAM_PAGE, aPage});
}

void TG2MessPatch::AddAssignMidiCCMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule,
                                          uint8_t aParam, uint8_t aMidiCC) {
  AddSubMessage(SendMessage, {S_ASSIGN_MIDICC, U8(aLocation), aModule, aParam, aMidiCC});
}

void TG2MessPatch::AddDeassignMidiCCMessage(TG2SendMessage& SendMessage, uint8_t aMidiCC) {
  AddSubMessage(SendMessage, {S_DEASSIGN_MIDICC, aMidiCC});
}

void TG2MessPatch::AddAssignGlobalKnobMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule,
                                              uint8_t aParam, uint8_t aKnob, int aSlot) {
  // A negative slot stands for the slot of this patch. Undo entries pass the slot explicitly,
  // because a global knob may have been held by a parameter of another slot.
  const int slot = aSlot < 0 ? GetSlot().SlotIndex() : aSlot;
  // Slot and location share one byte, the slot in the high four bits and the location in bits 2
  // and 3: slot 2 with location 1 gives 0x24.
  AddSubMessage(SendMessage, {S_ASS_GLOBAL_KNOB, U8((slot & 0x0F) << 4 | (aLocation & 3) << 2), aModule, aParam, 0x00,
                              aKnob});
}

void TG2MessPatch::AddDeassignGlobalKnobMessage(TG2SendMessage& SendMessage, uint8_t aKnob) {
  AddSubMessage(SendMessage, {S_DEASS_GLOB_KNOB, 0x00, aKnob});
}

void TG2MessPatch::AddSelectGlobalParamPageMessage(TG2SendMessage& SendMessage, uint8_t aPage) {
  AddSubMessage(SendMessage, {S_SEL_GLOBAL_PAGE, aPage});
}

// Sends the label record of a whole module with one label changed, not just that label. It starts
// from a copy of the module's record if there is one, and otherwise builds a record from the
// module's parameters. With neither a record nor a module it adds nothing, so callers that need an
// error must check first.
void TG2MessPatch::AddSetModuleParamLabelsMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                                  uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex,
                                                  const std::string& aName) {
  std::unique_ptr<TParamLabelModule> record;
  if (const TParamLabelModule* labels = GetParameterLabels(aLocation).FindParamLabelModule(aModuleIndex)) {
    // Working on a copy leaves the patch's own record as it is. CreateSetModuleParamLabelsMessage
    // depends on this, since it builds the undo and the command one after the other from the same
    // state.
    record = labels->CopyCreate();
    record->AddParamLabel(aParamIndex, aLabelIndex, aName);
  } else {
    const TG2FileModule* module = GetModule(aLocation, aModuleIndex);
    if (!module) return;
    record = std::make_unique<TParamLabelModule>(aModuleIndex);
    for (int p = 0; p < module->ParameterCount(); ++p) {
      const TG2FileParameter& param = *module->Param(p);
      // Parameters whose label is fixed are left out, and so are those whose own index differs
      // from their position, because p is what gets written as the parameter index.
      if (!param.CanChangeLabel() || param.ParamIndex() != p) continue;
      // The other parameters go in with their present label at aLabelIndex, so the new record
      // holds more than the edited one.
      record->AddParamLabel(U8(p), aLabelIndex, p == aParamIndex ? aName : param.GetParamLabel(aLabelIndex));
    }
  }
  AddLabelRecord(SendMessage, aLocation, *record);
}

void TG2MessPatch::AddCopyModuleParamLabelsMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                                   const TG2FileModule& aModule) {
  const TParamLabelModule* labels = GetParameterLabels(aLocation).FindParamLabelModule(aModule.ModuleIndex());
  // A module without a label record still gets a message, with a record that carries only its
  // module index.
  std::unique_ptr<TParamLabelModule> record =
      labels ? labels->CopyCreate() : std::make_unique<TParamLabelModule>(aModule.ModuleIndex());
  AddLabelRecord(SendMessage, aLocation, *record);
}

void TG2MessPatch::AddSetModuleLabelMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                            uint8_t aModuleIndex, const std::string& aName) {
  // The name has a variable length, so this message is written piece by piece instead of through
  // the fixed byte list of AddSubMessage.
  TG2Message sub;
  sub.WriteMessage(S_SET_MODULE_LABEL);
  sub.WriteMessage(U8(aLocation));
  sub.WriteMessage(aModuleIndex);
  sub.WriteG2String(aName);
  SendMessage.Add(sub);
}

// FPatchDescription is the argument here, not the patch's current description; that one is read
// through PatchDescription(), as the undo of CreateSetPatchDescriptionMessage does.
void TG2MessPatch::AddSetPatchDescriptionMessage(TG2SendMessage& SendMessage,
                                                 const TPatchDescription& FPatchDescription) {
  AddChunk(SendMessage, C_PATCH_DESCR, [&](TPatchChunk& c) { FPatchDescription.Write(c); });
}

void TG2MessPatch::AddPatchNotesMessage(TG2SendMessage& SendMessage, const std::vector<std::string>& aLines) {
  // The lines go through a temporary notes object, so building the message does not touch the
  // notes of the patch.
  TPatchNotes notes;
  notes.SetLines(aLines);
  AddChunk(SendMessage, C_PATCH_NOTES, [&](TPatchChunk& c) { notes.Write(c); });
}

// --- Knobs and global knobs

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateAssignKnobMessage(TLocationType aLocation, uint8_t aModule,
                                                                      uint8_t aParam, int aKnob) {
  // The index check has to precede the GetKnob call below, whose result is used at once.
  CheckKnobIndex(aKnob);
  CheckLocation(aLocation, ltPatch);
  // A patch knob that is taken is refused here, whereas a global knob is taken over and its holder
  // put into the undo. AssignKnob therefore has no code to save the old holder of a patch knob.
  if (GetKnob(aKnob)->IsAssigned()) throw EG2Error("Knob " + std::to_string(aKnob) + " already assigned.");
  return AssignKnob(aLocation, aModule, aParam, aKnob, false);
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateAssignGlobalKnobMessage(TLocationType aLocation, uint8_t aModule,
                                                                            uint8_t aParam, int aKnob) {
  CheckKnobIndex(aKnob);
  CheckLocation(aLocation, ltPatch);
  return AssignKnob(aLocation, aModule, aParam, aKnob, true);
}

// Builds the command and its undo side by side for a knob of the patch or of the performance. A
// parameter that already has a knob is taken off it first. The undo entries are appended in step
// with the command, so they restore the old state when they are read from the last to the first:
// the new knob is released before old holders return.
std::unique_ptr<TG2SendMessage> TG2MessPatch::AssignKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                                                         int aKnob, bool aGlobal) {
  TBuild build(*this);
  TG2SendMessage& command = build.Command();
  TG2SendMessage& undo = build.Undo();
  const uint8_t knob = U8(aKnob);
  if (!aGlobal) {
    const int i = FindKnob(aLocation, aModule, aParam);
    // FindKnob gives a negative number when the parameter has no knob; then there is nothing to
    // clear or to restore.
    if (i >= 0) {
      AddAssignKnobMessage(undo, aLocation, aModule, aParam, U8(i));
      AddDeAssignKnobMessage(command, U8(i));
    }
    AddDeAssignKnobMessage(undo, knob);
    AddAssignKnobMessage(command, aLocation, aModule, aParam, knob);
    // Brings up the page that holds the new knob: knob 19 selects page 2.
    AddSelectParamPageMessage(command, U8(aKnob / kKnobsPerPage));
    return build.Finish();
  }
  const TGlobalKnobList& globals = GetPerformance().GlobalKnobList();
  // Each undo gives a knob back to the slot that held it.
  const auto restore = [&](const TGlobalKnob& aHeld) {
    AddAssignGlobalKnobMessage(undo, static_cast<TLocationType>(aHeld.Location()), aHeld.ModuleIndex(),
                               aHeld.ParamIndex(), U8(aHeld.KnobIndex()), aHeld.SlotIndex());
    // The command releases the same knob that the undo line above gives back, so every call of
    // restore adds one entry to each side.
    AddDeassignGlobalKnobMessage(command, U8(aHeld.KnobIndex()));
  };
  // The search includes this patch's slot, so a module with the same index in another slot does
  // not count as a match.
  const int i = globals.FindGlobalKnobIndex(GetSlot().SlotIndex(), aLocation, aModule, aParam);
  if (i >= 0 && globals.Find(i)->IsAssigned()) restore(*globals.Find(i));
  // The test against i keeps a knob from being released twice when the parameter is assigned again
  // to the knob it already has.
  if (aKnob != i && globals.Find(aKnob)->IsAssigned()) restore(*globals.Find(aKnob));
  AddAssignGlobalKnobMessage(command, aLocation, aModule, aParam, knob);
  // Appended after the restore entries. Read from the last entry back, the undo clears the knob
  // before its old holder is assigned to it; in the other order the holder would be wiped again.
  AddDeassignGlobalKnobMessage(undo, knob);
  AddSelectGlobalParamPageMessage(command, U8(aKnob / kKnobsPerPage));
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeassignKnobMessage(int aKnob) {
  CheckKnobIndex(aKnob);
  TBuild build(*this);
  // An unassigned knob still gets the deassign command, but its undo stays empty.
  if (const TKnob* knob = GetKnob(aKnob); knob && knob->IsAssigned())
    AddAssignKnobMessage(build.Undo(), static_cast<TLocationType>(knob->Location()), knob->ModuleIndex(),
                         knob->ParamIndex(), U8(aKnob));
  AddDeAssignKnobMessage(build.Command(), U8(aKnob));
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeassignGlobalKnobMessage(int aKnob) {
  CheckKnobIndex(aKnob);
  const TGlobalKnob* knob = GetPerformance().GetGlobalKnob(aKnob);
  TBuild build(*this);
  // The stored slot goes into the undo, so a knob held from another slot returns to that slot and
  // not to the one of this patch.
  if (knob && knob->IsAssigned())
    AddAssignGlobalKnobMessage(build.Undo(), static_cast<TLocationType>(knob->Location()), knob->ModuleIndex(),
                               knob->ParamIndex(), U8(aKnob), knob->SlotIndex());
  AddDeassignGlobalKnobMessage(build.Command(), U8(aKnob));
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateModuleAssignKnobs(const TG2FileModule& aModule, int aPageIndex) {
  // Returns null when the module has no assignable knobs, so the caller must test the result
  // before using it.
  if (aModule.GetAssignableKnobCount() == 0) return nullptr;
  TBuild build(*this);
  AddModuleKnobs(build.Command(), aModule, aPageIndex, false);
  // The page index has no check of its own. It is covered by AddModuleKnobs, which throws if a
  // default knob moved to that page falls outside 0 to 119.
  AddSelectParamPageMessage(build.Command(), U8(aPageIndex));
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateModuleAssignGlobalKnobs(const TG2FileModule& aModule,
                                                                            int aPageIndex) {
  if (aModule.GetAssignableKnobCount() == 0) return nullptr;
  TBuild build(*this);
  AddModuleKnobs(build.Command(), aModule, aPageIndex, true);
  AddSelectGlobalParamPageMessage(build.Command(), U8(aPageIndex));
  return build.Finish();
}

// Adds, for each parameter with a default knob, the messages that clear its present knob and the
// target knob, then the assignment, with the matching undo entries. It writes to Undo() directly,
// so the caller must have a TBuild open. The result is false when no parameter has a default knob.
bool TG2MessPatch::AddModuleKnobs(TG2SendMessage& aCommand, const TG2FileModule& aModule, int aPageIndex,
                                  bool aGlobal) {
  // Every knob of the page must exist before anything is built.
  for (int p = 0; p < aModule.ParameterCount(); ++p)
    if (aModule.Param(p)->DefaultKnob() >= 0) CheckKnobIndex(aModule.Param(p)->DefaultKnob() + aPageIndex * kKnobsPerPage);
  TG2SendMessage& undo = Undo();
  const TLocationType location = aModule.Location();
  const uint8_t module = aModule.ModuleIndex();
  const int slot = GetSlot().SlotIndex();
  const TGlobalKnobList* globals = aGlobal ? &GetPerformance().GlobalKnobList() : nullptr;
  bool any = false;
  for (int p = 0; p < aModule.ParameterCount(); ++p) {
    const TG2FileParameter& param = *aModule.Param(p);
    // A negative default knob marks a parameter that takes no place on the page.
    if (param.DefaultKnob() < 0) continue;
    any = true;
    const uint8_t index = U8(param.ParamIndex());
    // The default knob is a position relative to the page: default knob 5 on page 3 gives 5 + 3 *
    // 8 = 29.
    const int k = param.DefaultKnob() + aPageIndex * kKnobsPerPage;
    // The knob now on the parameter, and the parameter now on knob k, are given back by the undo.
    const int i = aGlobal ? globals->FindGlobalKnobIndex(U8(slot), location, module, index)
                          : FindKnob(location, module, index);
    // Both kinds of knob are held through the TKnob base, so one pointer serves both branches. The
    // cast back to TGlobalKnob further down is valid only because the global branch took its
    // pointer from the global list.
    const TKnob* held = aGlobal ? static_cast<const TKnob*>(globals->Find(k)) : GetKnob(k);
    if (aGlobal) {
      if (i >= 0) {
        AddAssignGlobalKnobMessage(undo, location, module, index, U8(i), slot);
        AddDeassignGlobalKnobMessage(aCommand, U8(i));
      }
      if (k != i && held && held->IsAssigned()) {
        const auto& g = static_cast<const TGlobalKnob&>(*held);
        AddAssignGlobalKnobMessage(undo, static_cast<TLocationType>(g.Location()), g.ModuleIndex(), g.ParamIndex(),
                                   U8(k), g.SlotIndex());
        AddDeassignGlobalKnobMessage(aCommand, U8(k));
      }
      AddDeassignGlobalKnobMessage(undo, U8(k));
      AddAssignGlobalKnobMessage(aCommand, location, module, index, U8(k));
    } else {
      if (i >= 0) {
        AddAssignKnobMessage(undo, location, module, index, U8(i));
        AddDeAssignKnobMessage(aCommand, U8(i));
      }
      // If the parameter already sits on knob k, the step above has saved and released it, so it
      // must not be handled a second time.
      if (k != i && held && held->IsAssigned()) {
        AddAssignKnobMessage(undo, static_cast<TLocationType>(held->Location()), held->ModuleIndex(),
                             held->ParamIndex(), U8(k));
        AddDeAssignKnobMessage(aCommand, U8(k));
      }
      AddDeAssignKnobMessage(undo, U8(k));
      AddAssignKnobMessage(aCommand, location, module, index, U8(k));
    }
  }
  return any;
}

// --- MIDI controllers

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateAssignMidiCCMessage(TLocationType aLocation, uint8_t aModule,
                                                                        uint8_t aParam, uint8_t aMidiCC) {
  CheckLocation(aLocation, ltPatch);
  // Controllers run from 0 to 127, though the byte could carry up to 255.
  if (aMidiCC > 127) throw EG2Error("Controller " + Hex2(aMidiCC) + " out of range.");
  TBuild build(*this);
  // A controller in use is released before it is assigned anew, and its former parameter goes into
  // the undo.
  if (const TController* controller = GetMidiCC(aMidiCC)) {
    AddAssignMidiCCMessage(build.Undo(), static_cast<TLocationType>(controller->Location()),
                           controller->ModuleIndex(), controller->ParamIndex(), aMidiCC);
    AddDeassignMidiCCMessage(build.Command(), aMidiCC);
  }
  AddAssignMidiCCMessage(build.Command(), aLocation, aModule, aParam, aMidiCC);
  // Appended last, so that an undo read from its end frees the controller before the former
  // assignment comes back.
  AddDeassignMidiCCMessage(build.Undo(), aMidiCC);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeassignMidiCCMessage(uint8_t aMidiCC) {
  TBuild build(*this);
  // With no assignment on this controller the command is sent all the same and the undo stays
  // empty.
  if (const TController* controller = GetMidiCC(aMidiCC))
    AddAssignMidiCCMessage(build.Undo(), static_cast<TLocationType>(controller->Location()),
                           controller->ModuleIndex(), controller->ParamIndex(), aMidiCC);
  AddDeassignMidiCCMessage(build.Command(), aMidiCC);
  return build.Finish();
}

// --- Labels and texts

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetModuleParamLabelsMessage(TLocationType aLocation,
                                                                                uint8_t aModuleIndex,
                                                                                uint8_t aParamIndex,
                                                                                uint8_t aLabelIndex,
                                                                                const std::string& aName) {
  CheckLocation(aLocation, ltVA);
  // Either source is enough, since the appender can start from a label record or from the module.
  // Without both it would add nothing, and the caller would get an empty edit instead of an error.
  if (!GetModule(aLocation, aModuleIndex) && !GetParameterLabels(aLocation).FindParamLabelModule(aModuleIndex))
    throw EG2Error("Module " + std::to_string(aModuleIndex) + " not found.");
  TBuild build(*this);
  // The undo is the same edit with the label that is in force now, read before the command is
  // built.
  AddSetModuleParamLabelsMessage(build.Undo(), aLocation, aModuleIndex, aParamIndex, aLabelIndex,
                                 GetParameterLabel(aLocation, aModuleIndex, aParamIndex, aLabelIndex));
  AddSetModuleParamLabelsMessage(build.Command(), aLocation, aModuleIndex, aParamIndex, aLabelIndex, aName);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetModuleLabelMessage(TLocationType aLocation,
                                                                          uint8_t aModuleIndex,
                                                                          const std::string& aName) {
  CheckLocation(aLocation, ltVA);
  // Must come before the label is read for the undo. Unlike parameter labels, a stored record does
  // not make up for a missing module here.
  if (!GetModule(aLocation, aModuleIndex)) throw EG2Error("Module " + std::to_string(aModuleIndex) + " not found.");
  TBuild build(*this);
  AddSetModuleLabelMessage(build.Undo(), aLocation, aModuleIndex, GetModuleLabel(aLocation, aModuleIndex));
  AddSetModuleLabelMessage(build.Command(), aLocation, aModuleIndex, aName);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetPatchDescriptionMessage(
    const TPatchDescription& FPatchDescription) {
  TBuild build(*this);
  // Both sides carry a complete description, so undoing replaces the whole of it and not only the
  // fields that changed.
  AddSetPatchDescriptionMessage(build.Undo(), PatchDescription());
  AddSetPatchDescriptionMessage(build.Command(), FPatchDescription);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetPatchNotesMessage(const std::vector<std::string>& aLines) {
  TBuild build(*this);
  // The undo writes the current notes object as it stands, while the command builds new notes from
  // the lines given.
  AddChunk(build.Undo(), C_PATCH_NOTES, [&](TPatchChunk& c) { PatchNotes().Write(c); });
  AddPatchNotesMessage(build.Command(), aLines);
  return build.Finish();
}

}  // namespace g2
