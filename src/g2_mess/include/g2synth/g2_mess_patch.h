#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_file_patch.h>
#include <g2synth/g2_message.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2FileCable;
class TG2FileConnector;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatchPart;
class TG2MessPerformance;
class TG2MessSlot;
class TMessageReader;
class TPatchDescription;
struct TModuleRecord;

// The patch of the message layer: the model patch plus everything needed to edit a patch
// on the G2. An edit never changes the model directly: a builder reads the model and
// returns a command (01 28+s v and editing sub-messages) that carries its undo message
// (the sub-messages that restore the state before, in reverse order). The transport
// sends the command; when the G2 has acknowledged it, ProcessMessage applies it and
// CommitCommand files its undo on the undo stack. A command that is refused, times out
// or is never sent is dropped with its undo (ReleaseCommand), so the stack stays as it
// was.
//
// Builders give the strong guarantee: one that raises leaves no command, no undo and no
// change but the scratch values NewRow and NewUprate. Made with Construct (the slot's
// CreatePatch). Used on the thread that owns the model.
class G2SYNTH_EXPORT TG2MessPatch : public TG2FilePatch {
public:
  // The most messages the undo stack holds before the oldest goes.
  static constexpr int MAX_UNDO = 51;
  // The highest module index a location may hold (indices are bytes, 0 is not used).
  static constexpr int MAX_MODULE_INDEX = 255;

  TG2MessPatch();
  ~TG2MessPatch() override;

  // The slot and performance of the patch, typed for this layer; both raise "Slot not
  // assigned to patch." when the patch has no slot of this layer (and the performance
  // "Performance not assigned to slot." when the slot has none).
  TG2MessSlot& GetSlot() const;
  TG2MessPerformance& GetPerformance() const;
  // Writes to the synthesizer object's log, when the patch has one.
  void add_log_line(const std::string& tekst, int log_cmd) const;

  // --- Undo.

  // Frees a pending undo message, starts a new one (01 28+s v, added to in reverse from
  // offset 5) and returns a new command with the same three bytes, owned by the caller.
  // Raises "Slot not assigned to patch." without a slot. The builders move the pending
  // undo into their command when they succeed and drop it when they raise.
  std::unique_ptr<TG2SendMessage> CreatePatchMessage();
  // The undo message of the command being built, or none; owned by the patch.
  TG2SendMessage* UndoMessage() const { return FUndoMessage.get(); }
  // Appends MemStream (the stack owns it); when the stack already holds MAX_UNDO
  // messages, the oldest is freed first.
  void PushUndoStack(std::unique_ptr<TG2SendMessage> MemStream);
  // Removes and returns the newest message (the caller owns it); none when empty.
  std::unique_ptr<TG2SendMessage> PopUndoStack();
  int UndoCount() const { return static_cast<int>(FUndoStack.size()); }
  // The newest undo message, or none; owned by the stack.
  TG2SendMessage* PeekUndoStack() const { return FUndoStack.empty() ? nullptr : FUndoStack.back().Message.get(); }

  // A copy of the newest undo message not already on its way, to be sent as a command:
  // it names its stack entry (UndoEntry), which is removed when the copy is acknowledged
  // (CommitCommand) and becomes free again when it is not (ReleaseCommand). None when no
  // entry is left. An undo that the G2 does not answer (a parameter value) is returned
  // as it is and its entry is removed at once: the caller applies it itself.
  std::unique_ptr<TG2SendMessage> TakeUndoCommand();
  // aCommand was acknowledged and applied: its undo goes onto the stack, and the stack
  // entry it carried out (an undo being sent) goes.
  void CommitCommand(TG2SendMessage& aCommand);
  // aCommand was refused, timed out, or not sent: its undo is dropped, and the stack
  // entry it carried out may be sent again.
  void ReleaseCommand(TG2SendMessage& aCommand);
  // The stack entry aId (see TakeUndoCommand) may be sent again; nothing for none.
  void ReleaseUndoEntry(uint64_t aId);
  // Files the undo of a parameter change that is applied at once (it goes to the G2
  // without an answer): a 01 38+s v 40 message with the value the parameter has now.
  // Consecutive changes of one parameter in one variation keep the first undo only.
  void PushParamUndo(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation);
  // Removes the newest undo of a change of that parameter in that variation (one the G2
  // never got); false when the stack holds none.
  bool DropParamUndo(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation);

  // --- Hooks for LED and VU displays; nothing here.

  virtual void SetMiniVULevel(int /*Index*/, uint8_t /*aValue*/) {}
  virtual void SetLedLevel(int /*Index*/, uint8_t /*aValue*/) {}
  virtual int GetMiniVUListCount() { return 0; }
  virtual int GetLedListCount() { return 0; }
  // Called before a module is deleted.
  virtual void RemoveFromLedList(TLocationType /*aLocation*/, int /*aModuleIndex*/) {}

  // --- Processing.

  // Applies the editing sub-messages of an acknowledged command to the model, from
  // MemStream's position (the first sub-command) up to aEnd (exclusive: the check bytes
  // and anything after them are never read), raising the model events with SenderID,
  // the originator of the command. True when every sub-message was applied. False, with
  // the stream after that byte and every earlier sub-message applied, at the first
  // sub-command it does not handle (the slot's commands), and with a log line for an
  // empty command or one that cannot be read: too short, a location, slot, knob, morph
  // or variation out of range, a module type without definition (the synthesizer
  // object is then told that the slot's patch is out of step). Never raises.
  virtual bool ProcessMessage(TStream& MemStream, int64_t aEnd, int SenderID);
  // As above, up to the last two bytes of the stream (the check bytes), with the
  // synthesizer object's own ID as the sender.
  bool ProcessMessage(TStream& MemStream);
  // Whether the last ProcessMessage that returned false refused the command (it was
  // empty or could not be read) rather than stopping at a sub-command of the slot.
  bool LastEditRefused() const { return FLastEditRefused; }
  // The cable of the location from that module and connector to that module and
  // connector (that direction only), or none.
  TG2FileCable* FindCable(TLocationType Location, uint8_t FromModule, uint8_t FromConnector, uint8_t ToModule,
                          uint8_t ToConnector) const;

  // --- Sub-message appenders: each writes one sub-message and adds it to SendMessage.

  void AddSetUprateMessage(TG2SendMessage& SendMessage, const TG2FileModule& aModule, uint8_t aUprateValue);
  // 0x54 for aCable of aLocation with aColor.
  void AddSetCableColorMessage(TG2SendMessage& SendMessage, TLocationType aLocation, const TG2FileCable& aCable,
                               uint8_t aColor);
  void AddMoveModuleMessage(TG2SendMessage& SendMessage, const TG2FileModule& aModule, uint8_t aCol, uint8_t aRow);
  // 0x50 with the output as from side (the two are swapped when aToConnector is the
  // output), coloured as the from-connector.
  void AddConnectionMessage(TG2SendMessage& SendMessage, const TG2FileConnector& aFromConnector,
                            const TG2FileConnector& aToConnector);
  void AddDeleteConnectionMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aFromModuleIndex,
                                  uint8_t aFromConnectorKind, uint8_t aFromConnectorIndex, uint8_t aToModuleIndex,
                                  uint8_t aToConnectorKind, uint8_t aToConnectorIndex);
  void AddDeleteCableMessage(TG2SendMessage& SendMessage, TLocationType aLocation, const TG2FileCable& aCable);
  void AddDeleteModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModuleIndex);
  void AddSetModuleColorMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModuleIndex,
                                uint8_t aColor);
  // The column reflow: the moved modules are about to take NewCol and NewRow; every
  // module to replace that overlaps in a column is pushed down with a move (and its
  // undo); the moved modules' NewRow is set to where they end up.
  void AddReplaceModulesMessages(TG2SendMessage& SendMessage, const std::vector<TG2FileModule*>& aModulesToReplace,
                                 const std::vector<TG2FileModule*>& aModulesMoved);
  void AddAssignKnobMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                            uint8_t aKnobIndex);
  void AddDeAssignKnobMessage(TG2SendMessage& SendMessage, uint8_t aKnobIndex);
  void AddSelectParamPageMessage(TG2SendMessage& SendMessage, uint8_t aPage);
  void AddAssignMidiCCMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                              uint8_t aMidiCC);
  void AddDeassignMidiCCMessage(TG2SendMessage& SendMessage, uint8_t aMidiCC);
  // aSlot: the slot of the parameter; the patch's own slot when negative.
  void AddAssignGlobalKnobMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule,
                                  uint8_t aParam, uint8_t aKnob, int aSlot = -1);
  void AddDeassignGlobalKnobMessage(TG2SendMessage& SendMessage, uint8_t aKnob);
  void AddSelectGlobalParamPageMessage(TG2SendMessage& SendMessage, uint8_t aPage);
  // 0x42 with the module's whole label record, label aLabelIndex of parameter
  // aParamIndex being aName; nothing when the location has neither a record nor the module.
  void AddSetModuleParamLabelsMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModuleIndex,
                                      uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aName);
  // 0x42 with a copy of the module's label record (an empty one when it has none).
  void AddCopyModuleParamLabelsMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                       const TG2FileModule& aModule);
  void AddSetModuleLabelMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModuleIndex,
                                const std::string& aName);
  void AddSetMorphMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                          uint8_t aMorph, uint8_t aValue, uint8_t aNegative, uint8_t aVariation);
  void AddSetPatchDescriptionMessage(TG2SendMessage& SendMessage, const TPatchDescription& FPatchDescription);
  void AddPatchNotesMessage(TG2SendMessage& SendMessage, const std::vector<std::string>& aLines);

  // --- Modules: creation, copies and deletion.

  // 0x30 for an existing module of aLocation: its type, index, column, row, colour 0,
  // up-rate, LED flag, mode values and name.
  void AddCopyModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation, const TG2FileModule& aModule);
  // Chunk 0x4D with the module's stored values in every variation the location holds;
  // nothing when the module has no values.
  void AddCopyModuleParametersMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                      const TG2FileModule& aModule);
  // A module of type aModuleType from its definition at (aCol, aRow), reflowing its
  // column, with its four creation chunks (no cables, the default values, the labels of
  // the definition, its name); the undo deletes it. Raises "Module database not
  // loaded.", "Module type N not found.", "Module index N already exists.".
  void AddNewModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aNewModuleIndex,
                           uint8_t aModuleType, uint8_t aCol, uint8_t aRow);
  // The modules of aSrcePatch (copies of modules, with their cables, values and labels,
  // going to their NewCol and NewRow) added to aToLocation, reflowing the columns they
  // go to. RenumberModules: new indices after the highest of aToLocation and names
  // unique in that location and among the copies; otherwise their own indices and
  // names. The undo deletes them. Raises "Module index N out of range." (an index past
  // MAX_MODULE_INDEX) and "Module index N already exists." before it adds anything.
  void AddCopyModulesMessage(TG2SendMessage& SendMessage, const TG2FilePatchPart& aSrcePatch,
                             TLocationType aFromLocation, TLocationType aToLocation, bool RenumberModules);
  // The first of aCount new module indices of aLocation: its highest index + 1. Raises
  // "Module index N out of range." when the last of them would pass MAX_MODULE_INDEX.
  uint8_t NextModuleIndex(TLocationType aLocation, int aCount = 1) const;

  // --- Up-rate follow-up of a cable change.

  // Every module of the location gets NewUprate := Uprate.
  void ResetUprateValues(TLocationType aLocation);
  // The rate that reaches aToConnector becomes aUprateValue: aToModule's up-rate follows
  // (with its undo), and the cables from its outputs whose ends then differ in rate get
  // the new colour, the change going on to the modules they lead to.
  void CheckUprateChange(TG2SendMessage& aStream, uint8_t aUprateValue, const TG2FileConnector& aToConnector,
                         TG2FileModule& aToModule);

  // --- Command builders. Each returns a new command owned by the caller, carrying its
  // undo, or raises (with nothing built) as said.

  // Moves the selected modules of the location to their NewCol and NewRow, reflowing the
  // columns they go to.
  std::unique_ptr<TG2SendMessage> CreateMoveModulesMessage(TLocationType aLocation);
  // A new module from its definition (AddNewModuleMessage).
  std::unique_ptr<TG2SendMessage> CreateAddNewModuleMessage(TLocationType aLocation, uint8_t aNewModuleIndex,
                                                            uint8_t aModuleType, uint8_t aCol, uint8_t aRow);
  // A copy of the modules of aSrcePatch (AddCopyModulesMessage); none when it holds none.
  std::unique_ptr<TG2SendMessage> CreateCopyModulesMessage(const TG2FilePatchPart& aSrcePatch,
                                                           TLocationType aFromLocation, TLocationType aToLocation,
                                                           bool RenumberModules);
  // Deletes the module with its cables, knobs, controllers, global knobs and morphs;
  // the undo re-creates it exactly (place, colour, modes, name, labels, the values of
  // every variation) and then its assignments and cables. "Module N not found.".
  std::unique_ptr<TG2SendMessage> CreateDeleteModuleMessage(TLocationType aLocation, uint8_t aModuleIndex);
  // The same for the selected modules of the location; none when none is selected.
  std::unique_ptr<TG2SendMessage> CreateDeleteModulesMessage(TLocationType aLocation);
  // "Module N not found." for a module the location lacks.
  std::unique_ptr<TG2SendMessage> CreateSetModuleColorMessage(TLocationType aLocation, uint8_t aModuleIndex,
                                                              uint8_t aColor);
  // "Modules are in different patch locations.", "Cannot connect an output to an output.".
  std::unique_ptr<TG2SendMessage> CreateAddConnectionMessage(const TG2FileConnector& aFromConnector,
                                                             const TG2FileConnector& aToConnector);
  // "Cable not found." when a connector of the cable is not in the model.
  std::unique_ptr<TG2SendMessage> CreateDeleteConnectionMessage(TLocationType aLocation, const TG2FileCable& aCable);
  // Mode aParam of a module of location 0 or 1 (S_SET_MODE); "Module N not found.",
  // "Mode index N out of range.".
  std::unique_ptr<TG2SendMessage> CreateSetModeMessage(TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                                                       uint8_t aValue);
  // The range of morph aMorph on a parameter in a variation (S_SET_MORPH_RANGE); aRange
  // is signed (two's complement), 0 removes the assignment. "Location index N out of
  // range.", "Morph index N out of range.", "Variation index N out of range.".
  std::unique_ptr<TG2SendMessage> CreateSetMorphMessage(TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                                                        uint8_t aMorph, uint8_t aRange, uint8_t aVariation);
  // "Knob index N out of range." (from 120), "Knob N already assigned.".
  std::unique_ptr<TG2SendMessage> CreateAssignKnobMessage(TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                                                          int aKnob);
  std::unique_ptr<TG2SendMessage> CreateDeassignKnobMessage(int aKnob);
  // None when the module has no assignable knob; "Knob index N out of range." when a
  // knob of the page would pass 119.
  std::unique_ptr<TG2SendMessage> CreateModuleAssignKnobs(const TG2FileModule& aModule, int aPageIndex);
  std::unique_ptr<TG2SendMessage> CreateAssignMidiCCMessage(TLocationType aLocation, uint8_t aModule, uint8_t aParam,
                                                            uint8_t aMidiCC);
  std::unique_ptr<TG2SendMessage> CreateDeassignMidiCCMessage(uint8_t aMidiCC);
  // "Knob index N out of range." (from 120).
  std::unique_ptr<TG2SendMessage> CreateAssignGlobalKnobMessage(TLocationType aLocation, uint8_t aModule,
                                                                uint8_t aParam, int aKnob);
  std::unique_ptr<TG2SendMessage> CreateDeassignGlobalKnobMessage(int aKnob);
  std::unique_ptr<TG2SendMessage> CreateModuleAssignGlobalKnobs(const TG2FileModule& aModule, int aPageIndex);
  // "Module N not found." when the location has neither the module nor its labels.
  std::unique_ptr<TG2SendMessage> CreateSetModuleParamLabelsMessage(TLocationType aLocation, uint8_t aModuleIndex,
                                                                    uint8_t aParamIndex, uint8_t aLabelIndex,
                                                                    const std::string& aName);
  // "Module N not found." for a module the location lacks.
  std::unique_ptr<TG2SendMessage> CreateSetModuleLabelMessage(TLocationType aLocation, uint8_t aModuleIndex,
                                                              const std::string& aName);
  std::unique_ptr<TG2SendMessage> CreateSetPatchDescriptionMessage(const TPatchDescription& FPatchDescription);
  // The undo holds the notes the patch has now.
  std::unique_ptr<TG2SendMessage> CreateSetPatchNotesMessage(const std::vector<std::string>& aLines);

protected:
  // Also starts the undo stack afresh: its messages restore what the patch held before.
  void TakeContents(TG2FileDataStream& aLoaded) override;

private:
  struct TUndoEntry {
    uint64_t Id = 0;
    std::unique_ptr<TG2SendMessage> Message;
    bool Sending = false;  // a copy is on its way to the G2
  };
  class TBuild;

  TUndoEntry* FindUndoEntry(uint64_t aId);
  // The parameter object of (location, module, parameter) in this patch, or none.
  TG2FileParameter* FindParam(int aLocation, int aModule, int aParam) const;
  // The connector of the cable's from (to) end, or none.
  TG2FileConnector* CableFromConnector(TLocationType aLocation, const TG2FileCable& aCable) const;
  TG2FileConnector* CableToConnector(TLocationType aLocation, const TG2FileCable& aCable) const;
  // The cables of the location attached to aConnector.
  std::vector<TG2FileCable*> CablesOn(const TG2FileConnector& aConnector) const;
  // Adds to aCommand the deletion of aModules (of aLocation, in list order) with
  // everything attached to them, and to the undo what brings all of it back.
  void AddDeleteModulesMessages(TG2SendMessage& aCommand, TLocationType aLocation,
                                const std::vector<TG2FileModule*>& aModules);
  // The undo message of the command being built; raises when none is.
  TG2SendMessage& Undo();
  void CheckUprate(TG2SendMessage& aStream, uint8_t aUprateValue, const TG2FileConnector& aToConnector,
                   TG2FileModule& aToModule, int aDepth);
  // Adds to aCommand (and the undo) the assignment of every knob (global knob) of the
  // module's page; false when the module has no assignable knob.
  bool AddModuleKnobs(TG2SendMessage& aCommand, const TG2FileModule& aModule, int aPageIndex, bool aGlobal);
  std::unique_ptr<TG2SendMessage> AssignKnob(TLocationType aLocation, uint8_t aModule, uint8_t aParam, int aKnob,
                                             bool aGlobal);
  // The handlers of a patch command's sub-commands, one each, and their table.
  class TCommands;
  // The sub-messages, each by its handler, until one returns false. aNotAnEdit is set
  // when processing stopped at a sub-command that is not an edit.
  bool DoProcessMessage(TMessageReader& aReader, int SenderID, bool& aNotAnEdit);
  // Logs aText as an error line and returns false.
  bool Refuse(const std::string& aText) const;
  // Whether the model could save aRecord; refuses (as Refuse) when a field is too wide.
  bool RecordFits(const TModuleRecord& aRecord) const;
  // The module of a location byte; logs "ModuleIndex N not found." when it is missing.
  TG2FileModule* ModuleOrLog(uint8_t aLocation, uint8_t aModuleIndex) const;
  int SlotIndexOrZero() const;

  std::unique_ptr<TG2SendMessage> FUndoMessage;
  std::deque<TUndoEntry> FUndoStack;
  uint64_t FNextUndoId = 1;
  bool FLastEditRefused = false;
  // The cables that the command being built removes: CablesOn passes them over, so that
  // the up-rate follow-up sees the patch as it will be.
  std::vector<const TG2FileCable*> FCablesGoing;
};

}  // namespace g2
