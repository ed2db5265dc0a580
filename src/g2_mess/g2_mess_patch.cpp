/*
 * Keeps a patch model in step with the edit commands sent to or by the G2, and keeps the commands
 * that undo those edits. An incoming command may hold several sub-commands; DoProcessMessage looks
 * each one up in a table and its handler reads the bytes, checks them, changes the model and, for
 * many edits, raises an event. Outgoing edits start with CreatePatchMessage, which opens the
 * command and its undo together. An undo command that expects a response stays on the stack,
 * marked as sending, until CommitCommand removes it or ReleaseCommand frees it for another try.
 */
#include "g2_mess_patch.h"

#include <algorithm>
#include <array>

#include "cable_list.h"
#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "g2_mess.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "global_knob_list.h"
#include "message_reader.h"
#include "message_support.h"
#include "parameter_labels.h"
#include "xml_module_def.h"

namespace g2 {

namespace {

constexpr int kUndoOffset = 5;  // two length bytes and the three header bytes
// Knob indexes run from 0 to 119; the knob handlers below refuse 120 and up.
constexpr int kKnobCount = 120;

// A parameter object of aPatch, or none.
TG2FileParameter* ParamOf(const TG2FilePatch& aPatch, int aLocation, int aModule, int aParam) {
  // Parameters of the patch itself are found on the patch, those of the FX and VA locations
  // through their module. Another location, or a module that is not there, gives null, which
  // callers must expect.
  if (aLocation == ltPatch) return aPatch.GetParameter(aModule, aParam);
  if (aLocation != ltFX && aLocation != ltVA) return nullptr;
  const TG2FileModule* module = aPatch.GetModule(aLocation, aModule);
  return module ? module->GetParameter(aParam) : nullptr;
}

}  // namespace

TG2MessPatch::TG2MessPatch() = default;

TG2MessPatch::~TG2MessPatch() = default;

// Throws both when the patch has no slot and when its slot is not a TG2MessSlot. Code that has to
// work without a slot uses SlotIndexOrZero instead.
TG2MessSlot& TG2MessPatch::GetSlot() const {
  auto* slot = dynamic_cast<TG2MessSlot*>(Slot());
  if (!slot) throw EG2Error("Slot not assigned to patch.");
  return *slot;
}

TG2MessPerformance& TG2MessPatch::GetPerformance() const { return GetSlot().GetPerformance(); }

// A patch that belongs to no synthesizer object has nowhere to log to, and the line is dropped.
void TG2MessPatch::add_log_line(const std::string& tekst, int log_cmd) const {
  if (G2()) G2()->add_log_line(tekst, log_cmd);
}

// Does not throw, so it can be used for events and error reports. Its 0 for a patch without a slot
// cannot be told from the index of the first slot.
int TG2MessPatch::SlotIndexOrZero() const {
  const auto* slot = dynamic_cast<const TG2MessSlot*>(Slot());
  return slot ? slot->SlotIndex() : 0;
}

TG2FileParameter* TG2MessPatch::FindParam(int aLocation, int aModule, int aParam) const {
  return ParamOf(*this, aLocation, aModule, aParam);
}

// --- Undo

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreatePatchMessage() {
  const TG2MessSlot& slot = GetSlot();
  const auto command = static_cast<uint8_t>(CMD_REQ + CMD_SLOT + slot.SlotIndex());
  // Replaces an undo message that was still being built, so one command has to be finished before
  // the next is opened. Both messages get the same header, with the slot index and patch version
  // of this moment.
  FUndoMessage = NewSendMessage({MESSAGE_R, command, slot.PatchVersion()});
  // Undo parts are added in reverse order, behind the leading bytes. For edits A then B the undo
  // runs B's part first and then A's, so each part meets the patch as its own edit left it.
  FUndoMessage->SetAddReversed(true);
  FUndoMessage->SetOffset(kUndoOffset);
  return NewSendMessage({MESSAGE_R, command, slot.PatchVersion()});
}

// Valid only after CreatePatchMessage has opened a command; before that there is no undo message
// to add to, and it throws.
TG2SendMessage& TG2MessPatch::Undo() {
  if (!FUndoMessage) throw EG2Error("No command is being built.");
  return *FUndoMessage;
}

// A command without an undo hands in null, which is ignored. At MAX_UNDO entries the oldest is
// dropped before the new one is added, so the stack stays within its limit.
void TG2MessPatch::PushUndoStack(std::unique_ptr<TG2SendMessage> MemStream) {
  if (!MemStream) return;
  if (UndoCount() >= MAX_UNDO) FUndoStack.pop_front();
  // The id increases with each push and stays with the entry. A command on its way refers to its
  // entry by this id, because positions shift when the oldest entry is dropped.
  FUndoStack.push_back(TUndoEntry{FNextUndoId++, std::move(MemStream), false});
}

// Takes the newest entry whether or not it is marked as sending, and hands its message to the
// caller. An empty stack gives null.
std::unique_ptr<TG2SendMessage> TG2MessPatch::PopUndoStack() {
  if (FUndoStack.empty()) return nullptr;
  std::unique_ptr<TG2SendMessage> message = std::move(FUndoStack.back().Message);
  FUndoStack.pop_back();
  return message;
}

// Null is a normal result: the entry may have been dropped or popped since its command was sent.
// The pointer should not be kept across changes to the stack.
TG2MessPatch::TUndoEntry* TG2MessPatch::FindUndoEntry(uint64_t aId) {
  for (TUndoEntry& entry : FUndoStack)
    if (entry.Id == aId) return &entry;
  return nullptr;
}

// Searches from the newest entry back and skips those already being sent. With A, B and C on the
// stack and C sending, the next call takes B, so several undos can be under way at once.
std::unique_ptr<TG2SendMessage> TG2MessPatch::TakeUndoCommand() {
  for (auto it = FUndoStack.rbegin(); it != FUndoStack.rend(); ++it) {
    if (it->Sending) continue;
    // With no response to wait for, nothing would later commit or release the entry, so its
    // message is moved out and the entry removed at once.
    if (!it->Message->HasResponse()) {
      std::unique_ptr<TG2SendMessage> message = std::move(it->Message);
      // Erasing needs a forward iterator, and the base of a reverse iterator points one element
      // too far; stepping on once before taking it gives the entry itself. The loop must not go on
      // after this, which is why the function returns.
      FUndoStack.erase(std::next(it).base());
      return message;
    }
    // The caller gets a copy to send and the original stays on the stack. If the command fails,
    // the entry is still there to be tried again.
    auto copy = std::make_unique<TG2SendMessage>();
    // Emptied first, so that the copy holds the stored bytes, leading length bytes included, and
    // nothing besides.
    copy->SetSize(0);
    const std::vector<uint8_t>& bytes = it->Message->Bytes();
    copy->Write(bytes.data(), bytes.size());
    // Links the copy to its entry, so that CommitCommand or ReleaseCommand can find it later.
    copy->SetUndoEntry(it->Id);
    it->Sending = true;
    return copy;
  }
  return nullptr;
}

// To be called once a command has been carried out. The entry of an undo command leaves the stack,
// and the undo the command carries, if it has one, goes on top.
void TG2MessPatch::CommitCommand(TG2SendMessage& aCommand) {
  // An id of 0 marks a command that did not come from the undo stack.
  if (aCommand.UndoEntry() != 0) {
    const uint64_t id = aCommand.UndoEntry();
    // Erasing by id does nothing when the entry has already gone, for example because newer pushes
    // drove it out.
    std::erase_if(FUndoStack, [id](const TUndoEntry& e) { return e.Id == id; });
    aCommand.SetUndoEntry(0);
  }
  PushUndoStack(aCommand.TakeUndoMessage());
}

// The counterpart of CommitCommand for a command that was not carried out: its own undo is thrown
// away, since there is nothing to take back, and the stack entry it came from can be taken again.
void TG2MessPatch::ReleaseCommand(TG2SendMessage& aCommand) {
  aCommand.TakeUndoMessage();
  // The id has to be used here before the next line clears it.
  ReleaseUndoEntry(aCommand.UndoEntry());
  aCommand.SetUndoEntry(0);
}

void TG2MessPatch::ReleaseUndoEntry(uint64_t aId) {
  if (TUndoEntry* entry = FindUndoEntry(aId)) entry->Sending = false;
}

void TG2MessPatch::PushParamUndo(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                 uint8_t aVariation) {
  const TG2MessSlot& slot = GetSlot();
  // The old value is read from the model, so this must run before the new value is stored;
  // afterwards the undo would restore the value just set.
  const uint8_t value = GetParameterValue(aLocation, aModuleIndex, aParamIndex, aVariation);
  std::unique_ptr<TG2SendMessage> undo =
      NewSendMessage({MESSAGE_R, static_cast<uint8_t>(CMD_NO_RESP + CMD_SLOT + slot.SlotIndex()), slot.PatchVersion(),
                      S_SET_PARAM, static_cast<uint8_t>(aLocation), aModuleIndex, aParamIndex, value, aVariation});
  // The same parameter turned again: the undo already there restores the value before
  // the first turn.
  if (!FUndoStack.empty()) {
    // Turning a parameter from 64 to 70 and then to 80 stores 64 on the first call; the second
    // would store 70 and is left out, so one undo goes back to 64. The value at index 9 is
    // therefore not compared. Only the newest entry is looked at: another edit in between, another
    // variation or a new patch version starts a fresh entry.
    const std::vector<uint8_t>& top = FUndoStack.back().Message->Bytes();
    const std::vector<uint8_t>& mine = undo->Bytes();
    // 00 00 01 38+s v 40 loc mod par | val | var
    if (top.size() == mine.size() && std::equal(top.begin(), top.begin() + 9, mine.begin()) && top[10] == mine[10])
      return;
  }
  PushUndoStack(std::move(undo));
}

// Removes the newest stored undo of this parameter and variation, however deep it lies in the
// stack, and tells whether there was one. The stored value plays no part in the match.
bool TG2MessPatch::DropParamUndo(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation) {
  for (auto it = FUndoStack.rbegin(); it != FUndoStack.rend(); ++it) {
    // 00 00 01 38+s v 40 loc mod par val var
    const std::vector<uint8_t>& b = it->Message->Bytes();
    // The size is tested before any byte is read, since the stack also holds messages of other
    // lengths. Entries that expect a response were not made by PushParamUndo and are passed over.
    if (it->Message->HasResponse() || b.size() != 11 || b[5] != S_SET_PARAM) continue;
    if (b[6] == aLocation && b[7] == aModuleIndex && b[8] == aParamIndex && b[10] == aVariation) {
      FUndoStack.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void TG2MessPatch::TakeContents(TG2FileDataStream& aLoaded) {
  TG2FilePatch::TakeContents(aLoaded);
  // The stored commands name modules and values of the contents just replaced; run against the new
  // patch they would change the wrong things.
  FUndoStack.clear();
}

// --- Processing

TG2FileCable* TG2MessPatch::FindCable(TLocationType Location, uint8_t FromModule, uint8_t FromConnector,
                                      uint8_t ToModule, uint8_t ToConnector) const {
  // Only the FX and VA locations are searched for cables; another location gives null instead of
  // reaching GetCableList.
  if (Location != ltFX && Location != ltVA) return nullptr;
  return GetCableList(Location).FindCable(FromModule, FromConnector, ToModule, ToConnector);
}

// The last two bytes of the stream are kept out of the sub-commands. The sender is taken to be
// this synthesizer object itself, or 0 when there is none.
bool TG2MessPatch::ProcessMessage(TStream& MemStream) {
  return ProcessMessage(MemStream, MemStream.Size() - 2, G2() ? G2()->GetID() : 0);
}

bool TG2MessPatch::ProcessMessage(TStream& MemStream, int64_t aEnd, int SenderID) {
  TMessageReader reader(MemStream, aEnd);
  // Set before anything is read, so that the early return for an empty command also counts as a
  // refusal.
  FLastEditRefused = true;
  if (reader.AtEnd()) return Refuse("Empty command.");
  bool notAnEdit = false;
  const bool result = Guarded(G2(), [&] { return DoProcessMessage(reader, SenderID, notAnEdit); });
  // Three outcomes: an applied command is not refused, a failed edit is, and a command with an
  // unknown sub-command returns false without counting as refused. Only the second reports the
  // patch as out of step below.
  FLastEditRefused = !result && !notAnEdit;
  // The G2 took a command that the model could not follow.
  if (FLastEditRefused)
    if (auto* mess = dynamic_cast<TG2Mess*>(G2())) mess->PatchOutOfStep(static_cast<uint8_t>(SlotIndexOrZero()));
  return result;
}

// Returns false in each case, so a handler can log the reason and stop the command in one return
// statement.
bool TG2MessPatch::Refuse(const std::string& aText) const {
  add_log_line(aText, LOGCMD_ERR);
  return false;
}

// Turns the exception of CheckFits into a logged refusal. Handlers pass a changed copy of a
// module's record, so the module is still untouched when the values do not fit.
bool TG2MessPatch::RecordFits(const TModuleRecord& aRecord) const {
  try {
    aRecord.CheckFits();
    return true;
  } catch (const EG2Error& e) {
    return Refuse(e.what());
  }
}

// A missing module is logged but is no refusal in itself; the caller decides whether to go on
// without it.
TG2FileModule* TG2MessPatch::ModuleOrLog(uint8_t aLocation, uint8_t aModuleIndex) const {
  TG2FileModule* module = GetModule(aLocation, aModuleIndex);
  if (!module) add_log_line("ModuleIndex " + std::to_string(aModuleIndex) + " not found.", LOGCMD_ERR);
  return module;
}

// The handlers of the sub-commands of a patch command, one each, and the table that
// finds them. A handler reads its sub-command's bytes (the sub-command byte is read)
// and applies them; false stops the command (the reason is logged).
class TG2MessPatch::TCommands {
public:
  // Sub lets one handler serve several sub-commands, as Cable and SetModuleField do. The reader is
  // held by reference, so the struct is good only for the duration of the call.
  struct TArgs {
    TMessageReader& Reader;
    uint8_t Sub;
    int SenderID;
  };
  using THandler = bool (*)(TG2MessPatch&, const TArgs&);

  // The handler of aSub; none for a sub-command that is not an edit of the patch.
  static THandler Find(uint8_t aSub);

private:
  // Knob, controller and morph records keep a parameter index in 7 bits.
  static constexpr uint8_t kMaxTargetParam = 127;

  // This and the next two helpers return the false of Refuse, so a handler can write the check and
  // its exit in one line.
  static bool BadLocation(const TG2MessPatch& aPatch, uint8_t aLocation) {
    return aPatch.Refuse("Location index " + std::to_string(aLocation) + " out of range.");
  }
  static bool BadKnob(const TG2MessPatch& aPatch, uint8_t aKnob) {
    return aPatch.Refuse("Knob index " + std::to_string(aKnob) + " out of range.");
  }
  static bool BadParam(const TG2MessPatch& aPatch, uint8_t aParam) {
    return aPatch.Refuse("Parameter index " + std::to_string(aParam) + " out of range.");
  }
  static uint8_t Slot(const TG2MessPatch& aPatch) { return static_cast<uint8_t>(aPatch.SlotIndexOrZero()); }
  // Null when the patch has no synthesizer object or has one that is not a TG2Mess; events sent
  // through it are then skipped.
  static TG2Mess* Mess(const TG2MessPatch& aPatch) { return dynamic_cast<TG2Mess*>(aPatch.G2()); }
  // The module a location byte and a module index name, of the two module locations;
  // none (after the refusal or the "not found" line) with aTaken telling what to return.
  static TG2FileModule* ModuleToChange(TG2MessPatch& aPatch, uint8_t aLocation, uint8_t aIndex, bool& aTaken);

  static bool AssignGlobalKnob(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool DeassignGlobalKnob(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SelectGlobalPage(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool AssignMidiCC(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool DeassignMidiCC(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool AssignKnob(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool DeassignKnob(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SetModuleField(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool MoveModule(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool DeleteModule(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool AddModule(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SetModuleLabel(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SetParamLabels(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SetMorphRange(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool Cable(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool SelectParamPage(TG2MessPatch& aPatch, const TArgs& aArgs);
  static bool Chunk(TG2MessPatch& aPatch, const TArgs& aArgs);
};

TG2MessPatch::TCommands::THandler TG2MessPatch::TCommands::Find(uint8_t aSub) {
  struct TEntry {
    uint8_t Sub;
    THandler Handle;
  };
  // A new sub-command needs a line here and a handler; without the line it is treated as not being
  // an edit, and processing stops at it.
  static constexpr TEntry kEntries[] = {
      {S_ASS_GLOBAL_KNOB, AssignGlobalKnob},
      {S_DEASS_GLOB_KNOB, DeassignGlobalKnob},
      {S_SEL_GLOBAL_PAGE, SelectGlobalPage},
      {S_ASSIGN_MIDICC, AssignMidiCC},
      {S_DEASSIGN_MIDICC, DeassignMidiCC},
      {S_ASSIGN_KNOB, AssignKnob},
      {S_DEASSIGN_KNOB, DeassignKnob},
      {S_SET_UPRATE, SetModuleField},
      {S_SET_MODULE_COLOR, SetModuleField},
      {S_MOV_MODULE, MoveModule},
      {S_DEL_MODULE, DeleteModule},
      {S_ADD_MODULE, AddModule},
      {S_SET_MODULE_LABEL, SetModuleLabel},
      {S_SET_PARAM_LABEL, SetParamLabels},
      {S_SET_MORPH_RANGE, SetMorphRange},
      {S_ADD_CABLE, Cable},
      {S_DEL_CABLE, Cable},
      {S_CABLE_COLOR, Cable},
      {S_SEL_PARAM_PAGE, SelectParamPage},
      // The chunks a patch command may carry: read as in a patch file.
      {C_PATCH_DESCR, Chunk},
      {C_MODULE_LIST, Chunk},
      {C_PARAM_LIST, Chunk},
      {C_CABLE_LIST, Chunk},
      {C_MODULE_NAMES, Chunk},
      {C_PARAM_NAMES, Chunk},
      {C_CONTROLLERS, Chunk},
      {C_KNOBS, Chunk},
      {C_MORPH_PARAM, Chunk},
      {C_CURRENT_NOTE_2, Chunk},
      {C_PATCH_NOTES, Chunk},
  };
  // Indexed by the sub-command byte.
  static constexpr std::array<THandler, 256> kHandlers = [] {
    // The braces set the whole array to null, so a byte that is not in the table finds no handler.
    std::array<THandler, 256> handlers{};
    for (const TEntry& entry : kEntries) handlers[entry.Sub] = entry.Handle;
    return handlers;
  }();
  // The index needs no check: a byte cannot go beyond the 256 places.
  return kHandlers[aSub];
}

// Runs sub-commands one after another until the end or the first failure. There is no rollback: if
// the third of four fails, the first two stay applied and the fourth is not read. Each handler has
// to consume exactly its own bytes, because the next byte is taken as a new sub-command.
bool TG2MessPatch::DoProcessMessage(TMessageReader& aReader, int SenderID, bool& aNotAnEdit) {
  bool result = true;
  while (result && !aReader.AtEnd()) {
    const uint8_t sub = aReader.Byte();
    const TCommands::THandler handle = TCommands::Find(sub);
    if (handle == nullptr) {
      // The length of an unknown sub-command is not known, so the rest cannot be read either. The
      // flag keeps the caller from treating this as an edit the model failed to follow.
      aNotAnEdit = true;
      return false;
    }
    result = handle(*this, TCommands::TArgs{aReader, sub, SenderID});
  }
  return result;
}

bool TG2MessPatch::TCommands::AssignGlobalKnob(TG2MessPatch& aPatch, const TArgs& aArgs) {
  // The first byte holds the slot in its upper four bits and the location in bits 2 and 3: 0x24
  // means slot 2, location 1. The fourth byte is read but not used.
  const auto [b, module, param, unused, knob] = aArgs.Reader.Bytes<5>();
  const auto knobSlot = static_cast<uint8_t>(b >> 4);
  const auto location = static_cast<uint8_t>((b >> 2) & 3);
  // These checks all come before the model is touched, so a refused assignment changes nothing.
  if (knobSlot >= NSLOTS) return aPatch.Refuse("Slot index " + std::to_string(knobSlot) + " out of range.");
  if (location > ltPatch) return BadLocation(aPatch, location);
  if (knob >= kKnobCount) return BadKnob(aPatch, knob);
  if (param > kMaxTargetParam) return BadParam(aPatch, param);
  TG2MessPerformance& perf = aPatch.GetPerformance();
  // The knob may go to a parameter of another slot (the undo of a reassignment).
  const TG2FilePatch* owner = perf.GetSlot(knobSlot).Patch();
  if (location != ltPatch && owner && !owner->GetModule(location, module))
    aPatch.add_log_line("ModuleIndex " + std::to_string(module) + " not found.", LOGCMD_ERR);
  // The G2 took the assignment: without a parameter object the knob holds it alone.
  if (TG2FileParameter* p = owner ? ParamOf(*owner, location, module, param) : nullptr)
    p->AssignGlobalKnob(perf, knobSlot, knob);
  else
    perf.AssignGlobalKnobInPerf(knob, knobSlot, static_cast<TLocationType>(location), module, param);
  if (TG2File* g2 = aPatch.G2()) Raise(g2->OnAssignGlobalKnob, g2, aArgs.SenderID, knob);
  return true;
}

bool TG2MessPatch::TCommands::DeassignGlobalKnob(TG2MessPatch& aPatch, const TArgs& aArgs) {
  // The byte in front of the knob index is passed over.
  aArgs.Reader.Skip(1);
  const uint8_t knob = aArgs.Reader.Byte();
  if (knob >= kKnobCount) return BadKnob(aPatch, knob);
  TG2MessPerformance& perf = aPatch.GetPerformance();
  const TGlobalKnob* global = perf.GetGlobalKnob(knob);
  // A knob that is not assigned leaves the model as it is; the event is still raised and the
  // command counts as applied.
  if (global && global->IsAssigned()) {
    // The stored slot index is tested before it is used for a lookup. Without an owner or a
    // parameter object, the assignment is removed from the performance directly.
    const TG2FilePatch* owner = global->SlotIndex() < NSLOTS ? perf.GetSlot(global->SlotIndex()).Patch() : nullptr;
    TG2FileParameter* p =
        owner ? ParamOf(*owner, global->Location(), global->ModuleIndex(), global->ParamIndex()) : nullptr;
    if (p)
      p->DeassignGlobalKnob(perf, knob);
    else
      perf.DeassignGlobalKnobInPerf(knob);
  }
  if (TG2File* g2 = aPatch.G2()) Raise(g2->OnDeassignGlobalKnob, g2, aArgs.SenderID, knob);
  return true;
}

bool TG2MessPatch::TCommands::SelectGlobalPage(TG2MessPatch& /*aPatch*/, const TArgs& aArgs) {
  // The page has no place in the model, but its byte must be consumed or it would be read as the
  // next sub-command.
  aArgs.Reader.Skip(1);
  return true;
}

bool TG2MessPatch::TCommands::AssignMidiCC(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [location, module, param, cc] = aArgs.Reader.Bytes<4>();
  if (location > ltPatch) return BadLocation(aPatch, location);
  if (cc > 127) return aPatch.Refuse("Controller " + Hex2(cc) + " out of range.");
  if (param > kMaxTargetParam) return BadParam(aPatch, param);
  // The result is ignored on purpose: a missing module is only logged, and the assignment is then
  // held by the patch without a parameter object.
  if (location != ltPatch) aPatch.ModuleOrLog(location, module);
  if (TG2FileParameter* p = aPatch.FindParam(location, module, param))
    p->AssignController(cc);
  else
    aPatch.AssignMidiCCInPatchX(cc, static_cast<TLocationType>(location), module, param);
  return true;
}

bool TG2MessPatch::TCommands::DeassignMidiCC(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const uint8_t cc = aArgs.Reader.Byte();
  // A controller number without an assignment is accepted and changes nothing.
  if (const TController* controller = aPatch.GetMidiCC(cc)) {
    TG2FileParameter* p = aPatch.FindParam(controller->Location(), controller->ModuleIndex(), controller->ParamIndex());
    // The parameter may by now be tied to another controller. Only when it still points to this
    // one is it asked to let go; otherwise the assignment is removed by number, and the
    // parameter's present one stays.
    if (p && p->Controller() == controller)
      p->DeassignController();
    else
      aPatch.DeassignMidiCCInPatchX(cc);
  }
  return true;
}

bool TG2MessPatch::TCommands::AssignKnob(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [module, param, place, unused, knob] = aArgs.Reader.Bytes<5>();
  // The location sits in the upper two bits here, unlike in the global knob command: 0x40 gives 1.
  const auto location = static_cast<uint8_t>(place >> 6);
  if (location > ltPatch) return BadLocation(aPatch, location);
  if (knob >= kKnobCount) return BadKnob(aPatch, knob);
  if (param > kMaxTargetParam) return BadParam(aPatch, param);
  if (location != ltPatch) aPatch.ModuleOrLog(location, module);
  // A parameter object makes the assignment itself when there is one; otherwise the patch records
  // it by location, module and parameter index.
  if (TG2FileParameter* p = aPatch.FindParam(location, module, param))
    p->AssignKnob(knob);
  else
    aPatch.AssignKnobInPatch(knob, static_cast<TLocationType>(location), module, param);
  if (TG2File* g2 = aPatch.G2()) Raise(g2->OnAssignKnob, g2, aArgs.SenderID, Slot(aPatch), knob);
  return true;
}

bool TG2MessPatch::TCommands::DeassignKnob(TG2MessPatch& aPatch, const TArgs& aArgs) {
  // Asks for both bytes up front, before the first one is passed over.
  aArgs.Reader.Need(2);
  aArgs.Reader.Skip(1);
  const uint8_t knob = aArgs.Reader.Byte();
  if (knob >= kKnobCount) return BadKnob(aPatch, knob);
  const TKnob* k = aPatch.GetKnob(knob);
  // Removing an assignment that is not there is no error; the listeners are told all the same.
  if (k && k->IsAssigned()) {
    if (TG2FileParameter* p = aPatch.FindParam(k->Location(), k->ModuleIndex(), k->ParamIndex()))
      p->DeassignKnob(knob);
    else
      aPatch.DeassignKnobInPatch(knob);
  }
  if (TG2File* g2 = aPatch.G2()) Raise(g2->OnDeassignKnob, g2, aArgs.SenderID, Slot(aPatch), knob);
  return true;
}

TG2FileModule* TG2MessPatch::TCommands::ModuleToChange(TG2MessPatch& aPatch, uint8_t aLocation, uint8_t aIndex,
                                                       bool& aTaken) {
  // A null result has two meanings, told apart by aTaken: a bad location stops the command with
  // false, while a missing module gives true and later sub-commands still run. Callers return
  // aTaken unchanged.
  if (aLocation > ltVA) {
    aTaken = BadLocation(aPatch, aLocation);
    return nullptr;
  }
  // A module that is not there: logged, and the command goes on.
  aTaken = true;
  return aPatch.ModuleOrLog(aLocation, aIndex);
}

bool TG2MessPatch::TCommands::SetModuleField(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [location, index, value] = aArgs.Reader.Bytes<3>();
  bool taken = false;
  TG2FileModule* module = ModuleToChange(aPatch, location, index, taken);
  if (!module) return taken;
  const bool uprate = aArgs.Sub == S_SET_UPRATE;
  // The new value is first put into a copy of the record and checked there, so a value that does
  // not fit leaves the module as it was.
  TModuleRecord changed = module->Record();
  (uprate ? changed.Uprate : changed.ModuleColor) = value;
  if (!aPatch.RecordFits(changed)) return false;
  if (uprate)
    module->SetUprate(value);
  else
    module->SetModuleColor(value);
  return true;
}

bool TG2MessPatch::TCommands::MoveModule(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [location, index, col, row] = aArgs.Reader.Bytes<4>();
  bool taken = false;
  TG2FileModule* module = ModuleToChange(aPatch, location, index, taken);
  if (!module) return taken;
  TModuleRecord changed = module->Record();
  // Column and row go into the copy together and are checked as one position, so a refused move
  // cannot leave the module with just one of them changed.
  changed.Col = col;
  changed.Row = row;
  if (!aPatch.RecordFits(changed)) return false;
  module->SetCol(col);
  module->SetRow(row);
  return true;
}

bool TG2MessPatch::TCommands::DeleteModule(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [location, index] = aArgs.Reader.Bytes<2>();
  bool taken = false;
  TG2FileModule* module = ModuleToChange(aPatch, location, index, taken);
  if (!module) return taken;
  const auto loc = static_cast<TLocationType>(location);
  // Done while the module is still in the patch; after the next line the object may no longer be
  // used, which is why the events carry location and index and no pointer.
  aPatch.RemoveFromLedList(loc, index);
  aPatch.DeleteModuleFromPatch(loc, module);
  if (TG2File* g2 = aPatch.G2()) Raise(g2->OnDeleteModule, g2, aArgs.SenderID, loc, index);
  // The slot has an event of its own for this, raised in addition to the one of the synthesizer
  // object and with the patch as its source.
  if (auto* slot = dynamic_cast<TG2MessSlot*>(aPatch.Slot()))
    Raise(slot->OnDeleteModule, &aPatch, aArgs.SenderID, loc, index);
  return true;
}

bool TG2MessPatch::TCommands::SetModuleLabel(TG2MessPatch& aPatch, const TArgs& aArgs) {
  TMessageReader& reader = aArgs.Reader;
  reader.Need(2);
  const uint8_t location = reader.Byte();
  const uint8_t index = reader.Byte();
  // Read before the checks, so that the reader stands behind the whole sub-command when a missing
  // module is logged and processing goes on.
  const std::string name = reader.Name();
  if (location > ltVA) return BadLocation(aPatch, location);
  if (!aPatch.ModuleOrLog(location, index)) return true;
  const auto loc = static_cast<TLocationType>(location);
  aPatch.SetModuleLabel(loc, index, name);
  if (TG2Mess* mess = Mess(aPatch)) Raise(mess->OnSetModuleLabel, mess, aArgs.SenderID, Slot(aPatch), loc, index);
  return true;
}

bool TG2MessPatch::TCommands::SetMorphRange(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const auto [location, module, param, morph, value, negative, variation] = aArgs.Reader.Bytes<7>();
  if (location > ltPatch) return BadLocation(aPatch, location);
  if (morph >= NMORPHS) return aPatch.Refuse("Morph index " + std::to_string(morph) + " out of range.");
  if (param > kMaxTargetParam) return BadParam(aPatch, param);
  // The limit is the variation count of this patch's settings, not a fixed number.
  if (variation >= aPatch.PatchSettings().VariationCount())
    return aPatch.Refuse("Variation index " + std::to_string(variation) + " out of range.");
  // The size arrives separately from its sign, and the pair is checked before it is folded into
  // one byte below.
  if (!MorphRangeFits(value, negative)) return aPatch.Refuse("Morph range " + std::to_string(value) + " out of range.");
  // The range is stored signed: a negative one as its two's complement.
  const auto range = static_cast<uint8_t>(negative ? 256 - value : value);
  aPatch.SetMorphValue(static_cast<TLocationType>(location), module, param, morph, range, variation);
  return true;
}

bool TG2MessPatch::TCommands::SelectParamPage(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const uint8_t page = aArgs.Reader.Byte();
  // The page is not stored in the patch; the event is the only effect.
  if (TG2Mess* mess = Mess(aPatch)) Raise(mess->OnSelectParamPage, mess, aArgs.SenderID, page);
  return true;
}

bool TG2MessPatch::TCommands::Cable(TG2MessPatch& aPatch, const TArgs& aArgs) {
  const uint8_t sub = aArgs.Sub;
  const auto [first, fromModule, from, toModule, to] = aArgs.Reader.Bytes<5>();
  // The location bit is bit 0 in a delete command and bit 3 in the other two. When adding, 0x0A
  // means location 1 and color 2; when deleting, the color is not used.
  const auto location = static_cast<TLocationType>(sub == S_DEL_CABLE ? first & 1 : (first >> 3) & 1);
  const auto color = static_cast<uint8_t>(first & 7);
  // The upper two bits of a connector byte give its kind and the lower six its index: 0x45 is kind
  // 1, connector 5. The kind is used only when a cable is added, to tell whether it starts at an
  // output.
  const auto fromKind = static_cast<uint8_t>(from >> 6);
  const auto fromConnector = static_cast<uint8_t>(from & 0x3F);
  const auto toConnector = static_cast<uint8_t>(to & 0x3F);
  TG2File* g2 = aPatch.G2();
  if (sub == S_ADD_CABLE) {
    // A cable that is already there is kept as it is. The duplicate is logged but not refused, so
    // the command goes on and no event is raised.
    if (aPatch.FindCable(location, fromModule, fromConnector, toModule, toConnector)) {
      aPatch.add_log_line("Cable already exists.", LOGCMD_ERR);
      return true;
    }
    TG2FileCable* cable =
        aPatch.AddCableToPatch(location, aPatch.CreateCable(location, color, fromModule, fromConnector,
                                                            fromKind == ckOutput ? 1 : 0, toModule, toConnector));
    if (g2) Raise(g2->OnAddCable, g2, aArgs.SenderID, cable);
    return true;
  }
  TG2FileCable* cable = aPatch.FindCable(location, fromModule, fromConnector, toModule, toConnector);
  // The command may name the two ends in the opposite order from the one stored, so the search is
  // repeated with the ends swapped.
  if (!cable) cable = aPatch.FindCable(location, toModule, toConnector, fromModule, fromConnector);
  // Neither deleting nor coloring a missing cable is a refusal: the model has nothing to change,
  // and the reader is already behind the sub-command.
  if (!cable) {
    const std::string what = " : cable in location " + std::to_string(location) + " from module " +
                             std::to_string(fromModule) + " connector " + std::to_string(fromConnector) +
                             " to module " + std::to_string(toModule) + " connector " + std::to_string(toConnector) +
                             " not found.";
    if (sub == S_DEL_CABLE)
      aPatch.add_log_line(" Delete cable" + what, LOGCMD_ERR);
    else
      aPatch.add_log_line(DateTimeText() + " Cable color" + what, LOGCMD_ERR);
    return true;
  }
  if (sub == S_CABLE_COLOR) {
    cable->SetCableColor(color);
    return true;
  }
  // The ends are copied before the deletion, because the event needs them and the cable must not
  // be read after it. They are the stored ends, which may be swapped against those in the command.
  const uint8_t mf = cable->ModuleFrom(), cf = cable->ConnectorFrom(), mt = cable->ModuleTo(),
                ct = cable->ConnectorTo();
  aPatch.DeleteCableFromPatch(location, cable);
  if (g2) Raise(g2->OnDeleteCable, g2, aArgs.SenderID, location, mf, cf, mt, ct);
  return true;
}

bool TG2MessPatch::TCommands::AddModule(TG2MessPatch& aPatch, const TArgs& aArgs) {
  TMessageReader& reader = aArgs.Reader;
  const auto [type, location, index, col, row, color, uprate, led] = reader.Bytes<8>();
  if (location > ltVA) return BadLocation(aPatch, location);
  // The number of mode bytes that follow comes from the module's definition: without
  // it nothing after this point can be read, and the patch is out of step.
  TG2File* g2 = aPatch.G2();
  // All of this must be there before the module is created: the mode count used below comes from
  // the new module.
  if (!g2 || !g2->ModuleDefList() || !g2->ParamDefList() || !g2->ModuleDefList()->FindModuleDef(type)) {
    return aPatch.Refuse("Module type " + std::to_string(type) + " has no definition: the command cannot be read.");
  }
  // Unlike a duplicate cable, a duplicate module index is a refusal: the two modules may differ,
  // and later commands could not tell which one the index means.
  if (aPatch.GetModule(location, index))
    return aPatch.Refuse("Module index " + std::to_string(index) + " already exists.");
  const auto loc = static_cast<TLocationType>(location);
  std::unique_ptr<TG2FileModule> module = aPatch.CreateModule(loc, index, type);
  // Until it is added to the patch, the module belongs to this function alone. If the command
  // turns out too short or a value does not fit, the module is discarded and the patch has not
  // changed.
  reader.Need(module->ModeCount());
  module->SetCol(col);
  module->SetRow(row);
  module->SetModuleColor(color);
  module->SetUprate(uprate);
  module->SetIsLed(led);
  for (int m = 0; m < module->ModeCount(); ++m) module->SetModeInfo(m, reader.Byte());
  module->SetModuleName(reader.Name());
  // The last check before the patch is changed, made on the finished record with its position,
  // color, modes and name in place.
  if (!aPatch.RecordFits(module->Record())) return false;
  // Ownership passes to the patch here; the returned pointer is what the event below hands to its
  // listeners.
  TG2FileModule* added = aPatch.AddModuleToPatch(loc, std::move(module));
  aPatch.SortLeds();
  Raise(g2->OnAddModule, g2, aArgs.SenderID, added);
  return true;
}

bool TG2MessPatch::TCommands::SetParamLabels(TG2MessPatch& aPatch, const TArgs& aArgs) {
  TMessageReader& reader = aArgs.Reader;
  // Looks ahead for the length, then goes back. After location, module index and length have been
  // read, two steps back put the reader on the module index, where the record starts.
  reader.Need(3);
  const uint8_t location = reader.Byte();
  reader.Skip(1);  // the module index, read with the record
  const uint8_t length = reader.Byte();
  reader.StepBack();
  reader.StepBack();
  // The record is the module index, the length byte and as many bytes as the length says: a length
  // of 10 needs 12 bytes. The same sum is used for the read below.
  reader.Need(length + 2);
  if (location > ltVA) {
    reader.Skip(length + 2);
    return BadLocation(aPatch, location);
  }
  TPatchChunk chunk(reader.Stream());
  // The sum is made in 32 bits, so a length of 255 gives 257 and does not wrap.
  chunk.ReadBuffer(static_cast<uint32_t>(length) + 2);
  TParamLabelModule record;
  record.Read(chunk);
  const auto loc = static_cast<TLocationType>(location);
  for (int e = 0; e < record.Count(); ++e) {
    const TParamLabelParam& entry = record.Items(e);
    // The position of a label within its entry serves as its label index, so the order in the
    // record matters.
    for (int j = 0; j < entry.Count(); ++j)
      aPatch.SetParameterLabel(loc, record.ModuleIndex(), entry.ParamIndex(), static_cast<uint8_t>(j),
                               entry.Items(j).ParamLabel());
  }
  if (TG2Mess* mess = Mess(aPatch))
    Raise(mess->OnSetParamLabel, mess, aArgs.SenderID, aPatch.SlotIndexOrZero(), loc, record.ModuleIndex());
  return true;
}

bool TG2MessPatch::TCommands::Chunk(TG2MessPatch& aPatch, const TArgs& aArgs) {
  TMessageReader& reader = aArgs.Reader;
  reader.StepBack();  // the sub-command byte is the chunk's id
  // The chunk is taken into a stream of its own, and the TPatchChunk below works on that stream,
  // so it has to stay alive until the chunk has been applied.
  std::unique_ptr<TMemoryStream> stream = reader.TakeChunk();
  TPatchChunk chunk(*stream);
  chunk.ReadChunk();
  // A chunk the patch does not take stops the command, and the sub-commands behind it are not run.
  if (!aPatch.ReadChunk(chunk)) return aPatch.Refuse("Chunk " + Hex2(chunk.FId) + " not taken.");
  // These two chunks bring new knob or controller assignments, so InitKnobs runs after them; it
  // has to wait until ReadChunk has put them into the patch.
  if (chunk.FId == C_KNOBS || chunk.FId == C_CONTROLLERS) aPatch.InitKnobs();
  // One update event is raised at most: by the synthesizer object if it is a TG2Mess, and
  // otherwise by the slot.
  if (TG2Mess* mess = Mess(aPatch))
    Raise(mess->OnPatchUpdate, mess, aArgs.SenderID, aPatch.SlotIndexOrZero());
  else if (auto* slot = dynamic_cast<TG2MessSlot*>(aPatch.Slot()))
    Raise(slot->OnPatchUpdate, slot, aArgs.SenderID, aPatch.SlotIndexOrZero());
  return true;
}

}  // namespace g2
