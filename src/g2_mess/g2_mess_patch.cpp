#include "g2_mess_patch.h"

#include <algorithm>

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
constexpr int kKnobCount = 120;

// A parameter object of aPatch, or none.
TG2FileParameter* ParamOf(const TG2FilePatch& aPatch, int aLocation, int aModule, int aParam) {
  if (aLocation == ltPatch) return aPatch.GetParameter(aModule, aParam);
  if (aLocation != ltFX && aLocation != ltVA) return nullptr;
  const TG2FileModule* module = aPatch.GetModule(aLocation, aModule);
  return module ? module->GetParameter(aParam) : nullptr;
}

}  // namespace

TG2MessPatch::TG2MessPatch() = default;

TG2MessPatch::~TG2MessPatch() = default;

TG2MessSlot& TG2MessPatch::GetSlot() const {
  auto* slot = dynamic_cast<TG2MessSlot*>(Slot());
  if (!slot) throw EG2Error("Slot not assigned to patch.");
  return *slot;
}

TG2MessPerformance& TG2MessPatch::GetPerformance() const { return GetSlot().GetPerformance(); }

void TG2MessPatch::add_log_line(const std::string& tekst, int log_cmd) const {
  if (G2()) G2()->add_log_line(tekst, log_cmd);
}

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
  FUndoMessage = NewSendMessage({0x01, command, slot.PatchVersion()});
  FUndoMessage->SetAddReversed(true);
  FUndoMessage->SetOffset(kUndoOffset);
  return NewSendMessage({0x01, command, slot.PatchVersion()});
}

TG2SendMessage& TG2MessPatch::Undo() {
  if (!FUndoMessage) throw EG2Error("No command is being built.");
  return *FUndoMessage;
}

void TG2MessPatch::PushUndoStack(std::unique_ptr<TG2SendMessage> MemStream) {
  if (!MemStream) return;
  if (UndoCount() >= MAX_UNDO) FUndoStack.pop_front();
  FUndoStack.push_back(TUndoEntry{FNextUndoId++, std::move(MemStream), false});
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::PopUndoStack() {
  if (FUndoStack.empty()) return nullptr;
  std::unique_ptr<TG2SendMessage> message = std::move(FUndoStack.back().Message);
  FUndoStack.pop_back();
  return message;
}

TG2MessPatch::TUndoEntry* TG2MessPatch::FindUndoEntry(uint64_t aId) {
  for (TUndoEntry& entry : FUndoStack)
    if (entry.Id == aId) return &entry;
  return nullptr;
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::TakeUndoCommand() {
  for (auto it = FUndoStack.rbegin(); it != FUndoStack.rend(); ++it) {
    if (it->Sending) continue;
    if (!it->Message->HasResponse()) {
      std::unique_ptr<TG2SendMessage> message = std::move(it->Message);
      FUndoStack.erase(std::next(it).base());
      return message;
    }
    auto copy = std::make_unique<TG2SendMessage>();
    copy->SetSize(0);
    const std::vector<uint8_t>& bytes = it->Message->Bytes();
    copy->Write(bytes.data(), bytes.size());
    copy->SetUndoEntry(it->Id);
    it->Sending = true;
    return copy;
  }
  return nullptr;
}

void TG2MessPatch::CommitCommand(TG2SendMessage& aCommand) {
  if (aCommand.UndoEntry() != 0) {
    const uint64_t id = aCommand.UndoEntry();
    std::erase_if(FUndoStack, [id](const TUndoEntry& e) { return e.Id == id; });
    aCommand.SetUndoEntry(0);
  }
  PushUndoStack(aCommand.TakeUndoMessage());
}

void TG2MessPatch::ReleaseCommand(TG2SendMessage& aCommand) {
  aCommand.TakeUndoMessage();
  ReleaseUndoEntry(aCommand.UndoEntry());
  aCommand.SetUndoEntry(0);
}

void TG2MessPatch::ReleaseUndoEntry(uint64_t aId) {
  if (TUndoEntry* entry = FindUndoEntry(aId)) entry->Sending = false;
}

void TG2MessPatch::PushParamUndo(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                 uint8_t aVariation) {
  const TG2MessSlot& slot = GetSlot();
  const uint8_t value = GetParameterValue(aLocation, aModuleIndex, aParamIndex, aVariation);
  std::unique_ptr<TG2SendMessage> undo =
      NewSendMessage({0x01, static_cast<uint8_t>(CMD_NO_RESP + CMD_SLOT + slot.SlotIndex()), slot.PatchVersion(),
                      S_SET_PARAM, static_cast<uint8_t>(aLocation), aModuleIndex, aParamIndex, value, aVariation});
  // The same parameter turned again: the undo already there restores the value before
  // the first turn.
  if (!FUndoStack.empty()) {
    const std::vector<uint8_t>& top = FUndoStack.back().Message->Bytes();
    const std::vector<uint8_t>& mine = undo->Bytes();
    // 00 00 01 38+s v 40 loc mod par | val | var
    if (top.size() == mine.size() && std::equal(top.begin(), top.begin() + 9, mine.begin()) && top[10] == mine[10])
      return;
  }
  PushUndoStack(std::move(undo));
}

bool TG2MessPatch::DropParamUndo(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aVariation) {
  for (auto it = FUndoStack.rbegin(); it != FUndoStack.rend(); ++it) {
    // 00 00 01 38+s v 40 loc mod par val var
    const std::vector<uint8_t>& b = it->Message->Bytes();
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
  FUndoStack.clear();
}

// --- Processing

TG2FileCable* TG2MessPatch::FindCable(TLocationType Location, uint8_t FromModule, uint8_t FromConnector,
                                      uint8_t ToModule, uint8_t ToConnector) const {
  if (Location != ltFX && Location != ltVA) return nullptr;
  return GetCableList(Location).FindCable(FromModule, FromConnector, ToModule, ToConnector);
}

bool TG2MessPatch::ProcessMessage(TStream& MemStream) {
  return ProcessMessage(MemStream, MemStream.Size() - 2, G2() ? G2()->GetID() : 0);
}

bool TG2MessPatch::ProcessMessage(TStream& MemStream, int64_t aEnd, int SenderID) {
  TMessageReader reader(MemStream, aEnd);
  FLastEditRefused = true;
  if (reader.AtEnd()) return Refuse("Empty command.");
  bool notAnEdit = false;
  const bool result = Guarded(G2(), [&] { return DoProcessMessage(reader, SenderID, notAnEdit); });
  FLastEditRefused = !result && !notAnEdit;
  // The G2 took a command that the model could not follow.
  if (FLastEditRefused)
    if (auto* mess = dynamic_cast<TG2Mess*>(G2())) mess->PatchOutOfStep(static_cast<uint8_t>(SlotIndexOrZero()));
  return result;
}

bool TG2MessPatch::Refuse(const std::string& aText) const {
  add_log_line(aText, LOGCMD_ERR);
  return false;
}

bool TG2MessPatch::RecordFits(const TModuleRecord& aRecord) const {
  try {
    aRecord.CheckFits();
    return true;
  } catch (const EG2Error& e) {
    return Refuse(e.what());
  }
}

TG2FileModule* TG2MessPatch::ModuleOrLog(uint8_t aLocation, uint8_t aModuleIndex) const {
  TG2FileModule* module = GetModule(aLocation, aModuleIndex);
  if (!module) add_log_line("ModuleIndex " + std::to_string(aModuleIndex) + " not found.", LOGCMD_ERR);
  return module;
}

bool TG2MessPatch::DoProcessMessage(TMessageReader& aReader, int SenderID, bool& aNotAnEdit) {
  bool result = true;
  while (result && !aReader.AtEnd()) {
    const uint8_t sub = aReader.Byte();
    result = ProcessSubMessage(aReader, sub, SenderID, aNotAnEdit);
  }
  return result;
}

bool TG2MessPatch::ProcessSubMessage(TMessageReader& aReader, uint8_t aSub, int SenderID, bool& aNotAnEdit) {
  TG2File* g2 = G2();
  auto* mess = dynamic_cast<TG2Mess*>(g2);
  const auto slot = static_cast<uint8_t>(SlotIndexOrZero());
  const auto badLocation = [this](uint8_t aLocation) {
    return Refuse("Location index " + std::to_string(aLocation) + " out of range.");
  };
  const auto badKnob = [this](uint8_t aKnob) {
    return Refuse("Knob index " + std::to_string(aKnob) + " out of range.");
  };
  // Knob, controller and morph records keep a parameter index in 7 bits.
  constexpr uint8_t kMaxTargetParam = 127;
  const auto badParam = [this](uint8_t aParam) {
    return Refuse("Parameter index " + std::to_string(aParam) + " out of range.");
  };
  switch (aSub) {
    case S_ASS_GLOBAL_KNOB: {
      aReader.Need(5);
      const uint8_t b = aReader.Byte();
      const uint8_t module = aReader.Byte();
      const uint8_t param = aReader.Byte();
      aReader.Skip(1);
      const uint8_t knob = aReader.Byte();
      const auto knobSlot = static_cast<uint8_t>(b >> 4);
      const auto location = static_cast<uint8_t>((b >> 2) & 3);
      if (knobSlot >= NSLOTS) return Refuse("Slot index " + std::to_string(knobSlot) + " out of range.");
      if (location > ltPatch) return badLocation(location);
      if (knob >= kKnobCount) return badKnob(knob);
      if (param > kMaxTargetParam) return badParam(param);
      TG2MessPerformance& perf = GetPerformance();
      // The knob may go to a parameter of another slot (the undo of a reassignment).
      const TG2FilePatch* owner = perf.GetSlot(knobSlot).Patch();
      if (location != ltPatch && owner && !owner->GetModule(location, module))
        add_log_line("ModuleIndex " + std::to_string(module) + " not found.", LOGCMD_ERR);
      // The G2 took the assignment: without a parameter object the knob holds it alone.
      if (TG2FileParameter* p = owner ? ParamOf(*owner, location, module, param) : nullptr)
        p->AssignGlobalKnob(perf, knobSlot, knob);
      else
        perf.AssignGlobalKnobInPerf(knob, knobSlot, static_cast<TLocationType>(location), module, param);
      if (g2) Raise(g2->OnAssignGlobalKnob, g2, SenderID, knob);
      return true;
    }
    case S_DEASS_GLOB_KNOB: {
      aReader.Skip(1);
      const uint8_t knob = aReader.Byte();
      if (knob >= kKnobCount) return badKnob(knob);
      TG2MessPerformance& perf = GetPerformance();
      const TGlobalKnob* global = perf.GetGlobalKnob(knob);
      if (global && global->IsAssigned()) {
        const TG2FilePatch* owner =
            global->SlotIndex() < NSLOTS ? perf.GetSlot(global->SlotIndex()).Patch() : nullptr;
        TG2FileParameter* p =
            owner ? ParamOf(*owner, global->Location(), global->ModuleIndex(), global->ParamIndex()) : nullptr;
        if (p)
          p->DeassignGlobalKnob(perf, knob);
        else
          perf.DeassignGlobalKnobInPerf(knob);
      }
      if (g2) Raise(g2->OnDeassignGlobalKnob, g2, SenderID, knob);
      return true;
    }
    case S_SEL_GLOBAL_PAGE:
      aReader.Skip(1);
      return true;
    case S_ASSIGN_MIDICC: {
      aReader.Need(4);
      const uint8_t location = aReader.Byte();
      const uint8_t module = aReader.Byte();
      const uint8_t param = aReader.Byte();
      const uint8_t cc = aReader.Byte();
      if (location > ltPatch) return badLocation(location);
      if (cc > 127) return Refuse("Controller " + Hex2(cc) + " out of range.");
      if (param > kMaxTargetParam) return badParam(param);
      if (location != ltPatch) ModuleOrLog(location, module);
      if (TG2FileParameter* p = FindParam(location, module, param))
        p->AssignController(cc);
      else
        AssignMidiCCInPatchX(cc, static_cast<TLocationType>(location), module, param);
      return true;
    }
    case S_DEASSIGN_MIDICC: {
      const uint8_t cc = aReader.Byte();
      if (const TController* controller = GetMidiCC(cc)) {
        TG2FileParameter* p = FindParam(controller->Location(), controller->ModuleIndex(), controller->ParamIndex());
        if (p && p->Controller() == controller)
          p->DeassignController();
        else
          DeassignMidiCCInPatchX(cc);
      }
      return true;
    }
    case S_ASSIGN_KNOB: {
      aReader.Need(5);
      const uint8_t module = aReader.Byte();
      const uint8_t param = aReader.Byte();
      const auto location = static_cast<uint8_t>(aReader.Byte() >> 6);
      aReader.Skip(1);
      const uint8_t knob = aReader.Byte();
      if (location > ltPatch) return badLocation(location);
      if (knob >= kKnobCount) return badKnob(knob);
      if (param > kMaxTargetParam) return badParam(param);
      if (location != ltPatch) ModuleOrLog(location, module);
      if (TG2FileParameter* p = FindParam(location, module, param))
        p->AssignKnob(knob);
      else
        AssignKnobInPatch(knob, static_cast<TLocationType>(location), module, param);
      if (g2) Raise(g2->OnAssignKnob, g2, SenderID, slot, knob);
      return true;
    }
    case S_DEASSIGN_KNOB: {
      aReader.Need(2);
      aReader.Skip(1);
      const uint8_t knob = aReader.Byte();
      if (knob >= kKnobCount) return badKnob(knob);
      const TKnob* k = GetKnob(knob);
      if (k && k->IsAssigned()) {
        if (TG2FileParameter* p = FindParam(k->Location(), k->ModuleIndex(), k->ParamIndex()))
          p->DeassignKnob(knob);
        else
          DeassignKnobInPatch(knob);
      }
      if (g2) Raise(g2->OnDeassignKnob, g2, SenderID, slot, knob);
      return true;
    }
    case S_SET_UPRATE:
    case S_SET_MODULE_COLOR:
    case S_DEL_MODULE:
    case S_MOV_MODULE: {
      aReader.Need(aSub == S_DEL_MODULE ? 2 : aSub == S_MOV_MODULE ? 4 : 3);
      const uint8_t location = aReader.Byte();
      const uint8_t index = aReader.Byte();
      const uint8_t a = aSub == S_DEL_MODULE ? 0 : aReader.Byte();
      const uint8_t b = aSub == S_MOV_MODULE ? aReader.Byte() : 0;
      if (location > ltVA) return badLocation(location);
      TG2FileModule* module = ModuleOrLog(location, index);
      if (!module) return true;
      const auto loc = static_cast<TLocationType>(location);
      if (aSub != S_DEL_MODULE) {
        TModuleRecord changed = module->Record();
        (aSub == S_SET_UPRATE ? changed.Uprate : aSub == S_SET_MODULE_COLOR ? changed.ModuleColor : changed.Col) = a;
        if (aSub == S_MOV_MODULE) changed.Row = b;
        if (!RecordFits(changed)) return false;
      }
      if (aSub == S_SET_UPRATE) {
        module->SetUprate(a);
      } else if (aSub == S_SET_MODULE_COLOR) {
        module->SetModuleColor(a);
      } else if (aSub == S_MOV_MODULE) {
        module->SetCol(a);
        module->SetRow(b);
      } else {
        RemoveFromLedList(loc, index);
        DeleteModuleFromPatch(loc, module);
        if (g2) Raise(g2->OnDeleteModule, g2, SenderID, loc, index);
        if (auto* s = dynamic_cast<TG2MessSlot*>(Slot())) Raise(s->OnDeleteModule, this, SenderID, loc, index);
      }
      return true;
    }
    case S_ADD_MODULE:
      return ProcessAddModule(aReader, SenderID);
    case S_SET_MODULE_LABEL: {
      aReader.Need(2);
      const uint8_t location = aReader.Byte();
      const uint8_t index = aReader.Byte();
      const std::string name = aReader.Name();
      if (location > ltVA) return badLocation(location);
      if (!ModuleOrLog(location, index)) return true;
      SetModuleLabel(static_cast<TLocationType>(location), index, name);
      if (mess) Raise(mess->OnSetModuleLabel, mess, SenderID, slot, static_cast<TLocationType>(location), index);
      return true;
    }
    case S_SET_PARAM_LABEL:
      return ProcessParamLabels(aReader, SenderID);
    case S_SET_MORPH_RANGE: {
      aReader.Need(7);
      const uint8_t location = aReader.Byte();
      const uint8_t module = aReader.Byte();
      const uint8_t param = aReader.Byte();
      const uint8_t morph = aReader.Byte();
      const uint8_t value = aReader.Byte();
      const uint8_t negative = aReader.Byte();
      const uint8_t variation = aReader.Byte();
      if (location > ltPatch) return badLocation(location);
      if (morph >= NMORPHS) return Refuse("Morph index " + std::to_string(morph) + " out of range.");
      if (param > kMaxTargetParam) return badParam(param);
      if (variation >= PatchSettings().VariationCount())
        return Refuse("Variation index " + std::to_string(variation) + " out of range.");
      if (!MorphRangeFits(value, negative)) return Refuse("Morph range " + std::to_string(value) + " out of range.");
      // The range is stored signed: a negative one as its two's complement.
      const auto range = static_cast<uint8_t>(negative ? 256 - value : value);
      SetMorphValue(static_cast<TLocationType>(location), module, param, morph, range, variation);
      return true;
    }
    case S_ADD_CABLE:
    case S_DEL_CABLE:
    case S_CABLE_COLOR:
      return ProcessCableMessage(aReader, aSub, SenderID);
    case S_SEL_PARAM_PAGE: {
      const uint8_t page = aReader.Byte();
      if (mess) Raise(mess->OnSelectParamPage, mess, SenderID, page);
      return true;
    }
    case C_PATCH_DESCR:
    case C_MODULE_LIST:
    case C_PARAM_LIST:
    case C_CABLE_LIST:
    case C_MODULE_NAMES:
    case C_PARAM_NAMES:
    case C_CONTROLLERS:
    case C_KNOBS:
    case C_MORPH_PARAM:
    case C_CURRENT_NOTE_2:
    case C_PATCH_NOTES:
      aReader.StepBack();
      return ProcessChunk(aReader, SenderID);
    default:
      aNotAnEdit = true;
      return false;
  }
}

bool TG2MessPatch::ProcessCableMessage(TMessageReader& aReader, uint8_t aSub, int SenderID) {
  aReader.Need(5);
  const uint8_t first = aReader.Byte();
  const uint8_t fromModule = aReader.Byte();
  const uint8_t from = aReader.Byte();
  const uint8_t toModule = aReader.Byte();
  const uint8_t to = aReader.Byte();
  const auto location = static_cast<TLocationType>(aSub == S_DEL_CABLE ? first & 1 : (first >> 3) & 1);
  const auto color = static_cast<uint8_t>(first & 7);
  const auto fromKind = static_cast<uint8_t>(from >> 6);
  const auto fromConnector = static_cast<uint8_t>(from & 0x3F);
  const auto toConnector = static_cast<uint8_t>(to & 0x3F);
  TG2File* g2 = G2();
  if (aSub == S_ADD_CABLE) {
    if (FindCable(location, fromModule, fromConnector, toModule, toConnector)) {
      add_log_line("Cable already exists.", LOGCMD_ERR);
      return true;
    }
    TG2FileCable* cable = AddCableToPatch(
        location, CreateCable(location, color, fromModule, fromConnector, fromKind == ckOutput ? 1 : 0, toModule,
                              toConnector));
    if (g2) Raise(g2->OnAddCable, g2, SenderID, cable);
    return true;
  }
  TG2FileCable* cable = FindCable(location, fromModule, fromConnector, toModule, toConnector);
  if (!cable) cable = FindCable(location, toModule, toConnector, fromModule, fromConnector);
  if (!cable) {
    const std::string what = " : cable in location " + std::to_string(location) + " from module " +
                             std::to_string(fromModule) + " connector " + std::to_string(fromConnector) +
                             " to module " + std::to_string(toModule) + " connector " + std::to_string(toConnector) +
                             " not found.";
    if (aSub == S_DEL_CABLE)
      add_log_line(" Delete cable" + what, LOGCMD_ERR);
    else
      add_log_line(DateTimeText() + " Cable color" + what, LOGCMD_ERR);
    return true;
  }
  if (aSub == S_CABLE_COLOR) {
    cable->SetCableColor(color);
    return true;
  }
  const uint8_t mf = cable->ModuleFrom(), cf = cable->ConnectorFrom(), mt = cable->ModuleTo(), ct = cable->ConnectorTo();
  DeleteCableFromPatch(location, cable);
  if (g2) Raise(g2->OnDeleteCable, g2, SenderID, location, mf, cf, mt, ct);
  return true;
}

bool TG2MessPatch::ProcessAddModule(TMessageReader& aReader, int SenderID) {
  aReader.Need(8);
  const uint8_t type = aReader.Byte();
  const uint8_t location = aReader.Byte();
  const uint8_t index = aReader.Byte();
  const uint8_t col = aReader.Byte();
  const uint8_t row = aReader.Byte();
  const uint8_t color = aReader.Byte();
  const uint8_t uprate = aReader.Byte();
  const uint8_t led = aReader.Byte();
  if (location > ltVA) return Refuse("Location index " + std::to_string(location) + " out of range.");
  // The number of mode bytes that follow comes from the module's definition: without
  // it nothing after this point can be read, and the patch is out of step.
  TG2File* g2 = G2();
  if (!g2 || !g2->ModuleDefList() || !g2->ParamDefList() || !g2->ModuleDefList()->FindModuleDef(type)) {
    return Refuse("Module type " + std::to_string(type) + " has no definition: the command cannot be read.");
  }
  if (GetModule(location, index))
    return Refuse("Module index " + std::to_string(index) + " already exists.");
  const auto loc = static_cast<TLocationType>(location);
  std::unique_ptr<TG2FileModule> module = CreateModule(loc, index, type);
  aReader.Need(module->ModeCount());
  module->SetCol(col);
  module->SetRow(row);
  module->SetModuleColor(color);
  module->SetUprate(uprate);
  module->SetIsLed(led);
  for (int m = 0; m < module->ModeCount(); ++m) module->SetModeInfo(m, aReader.Byte());
  module->SetModuleName(aReader.Name());
  if (!RecordFits(module->Record())) return false;
  TG2FileModule* added = AddModuleToPatch(loc, std::move(module));
  SortLeds();
  Raise(g2->OnAddModule, g2, SenderID, added);
  return true;
}

bool TG2MessPatch::ProcessParamLabels(TMessageReader& aReader, int SenderID) {
  aReader.Need(3);
  const uint8_t location = aReader.Byte();
  aReader.Skip(1);  // the module index, read with the record
  const uint8_t length = aReader.Byte();
  aReader.StepBack();
  aReader.StepBack();
  aReader.Need(length + 2);
  if (location > ltVA) {
    aReader.Skip(length + 2);
    return Refuse("Location index " + std::to_string(location) + " out of range.");
  }
  TPatchChunk chunk(aReader.Stream());
  chunk.ReadBuffer(static_cast<uint32_t>(length) + 2);
  TParamLabelModule record;
  record.Read(chunk);
  const auto loc = static_cast<TLocationType>(location);
  for (int e = 0; e < record.Count(); ++e) {
    const TParamLabelParam& entry = record.Items(e);
    for (int j = 0; j < entry.Count(); ++j)
      SetParameterLabel(loc, record.ModuleIndex(), entry.ParamIndex(), static_cast<uint8_t>(j),
                        entry.Items(j).ParamLabel());
  }
  if (auto* mess = dynamic_cast<TG2Mess*>(G2()))
    Raise(mess->OnSetParamLabel, mess, SenderID, SlotIndexOrZero(), loc, record.ModuleIndex());
  return true;
}

bool TG2MessPatch::ProcessChunk(TMessageReader& aReader, int SenderID) {
  std::unique_ptr<TMemoryStream> stream = aReader.TakeChunk();
  TPatchChunk chunk(*stream);
  chunk.ReadChunk();
  if (!ReadChunk(chunk)) return Refuse("Chunk " + Hex2(chunk.FId) + " not taken.");
  if (chunk.FId == C_KNOBS || chunk.FId == C_CONTROLLERS) InitKnobs();
  auto* mess = dynamic_cast<TG2Mess*>(G2());
  if (mess)
    Raise(mess->OnPatchUpdate, mess, SenderID, SlotIndexOrZero());
  else if (auto* slot = dynamic_cast<TG2MessSlot*>(Slot()))
    Raise(slot->OnPatchUpdate, slot, SenderID, SlotIndexOrZero());
  return true;
}

}  // namespace g2
