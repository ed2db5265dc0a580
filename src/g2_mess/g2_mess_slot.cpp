/*
 * Builds the messages addressed to one slot and keeps the slot's patch in step with what was sent
 * and with what the G2 reports. Builders check their arguments and write a header holding the slot
 * number and the known patch version. A response must match that version, apart from reports,
 * acknowledgements and errors, before its sub-command may edit the patch. A sent command goes to
 * the patch first, and what the patch does not handle falls to a second switch for slot-wide
 * commands. Whole patches from either side are parsed aside and then put in place, so a failed
 * parse leaves the old patch standing.
 */
#include "g2_mess_slot.h"

#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_string.h"
#include "index_check.h"
#include "message_reader.h"
#include "message_support.h"

namespace g2 {

namespace {

// Highest parameter value, itself allowed: the checks use greater-than, so 127 passes and 128 is
// refused.
constexpr uint8_t kMaxValue = 127;

}  // namespace

TG2MessSlot::TG2MessSlot() = default;

TG2MessSlot::~TG2MessSlot() = default;

// ReadPatchAside uses this too, so a patch read aside already has the type GetPatch demands once
// it is in the slot.
std::unique_ptr<TG2FilePatch> TG2MessSlot::CreatePatch() { return Construct<TG2MessPatch>(); }

// Throws instead of returning null, whether the patch is missing or of another type, so callers
// can use the reference without a test.
TG2MessPatch& TG2MessSlot::GetPatch() const {
  auto* patch = dynamic_cast<TG2MessPatch*>(Patch());
  if (!patch) throw EG2Error("Patch in slot unassigned!");
  return *patch;
}

// ProcessSlotCommand calls this before it reads its first byte, so slot commands need a
// performance even when the command itself does not use it.
TG2MessPerformance& TG2MessSlot::GetPerformance() const {
  auto* performance = dynamic_cast<TG2MessPerformance*>(Performance());
  if (!performance) throw EG2Error("Performance not assigned to slot.");
  return *performance;
}

// Null without a G2 or with one that is not a TG2Mess; callers choose another event or skip the
// step then.
TG2Mess* TG2MessSlot::G2Mess() const { return dynamic_cast<TG2Mess*>(G2()); }

void TG2MessSlot::add_log_line(const std::string& tekst, int log_cmd) const {
  if (G2()) G2()->add_log_line(tekst, log_cmd);
}

// The first patch is stored as it is. A later one has its contents swapped into the object already
// there, so pointers to the slot's patch object stay valid.
void TG2MessSlot::TakePatch(std::unique_ptr<TG2FilePatch> aPatch) {
  TG2FilePatch* patch = Patch();
  if (patch == nullptr) {
    SetPatch(std::move(aPatch));
    return;
  }
  patch->SwapContents(*aPatch);
  // After the swap aPatch holds the old contents. They are handed to TEventScope::Keep under
  // shared ownership instead of being destroyed when this function returns.
  TEventScope::Keep(std::shared_ptr<TG2FilePatch>(std::move(aPatch)));
}

// Parses a whole patch without touching the one in the slot. Null means the first chunk was not a
// patch description; damage found later throws, so callers have two kinds of failure to allow for.
std::unique_ptr<TG2FilePatch> TG2MessSlot::ReadPatchAside(TStream& aStream, bool aLogChunks, bool aSkipPage) {
  TPatchChunk chunk(aStream);
  const TChunkLog log(G2(), aLogChunks, chunk);
  chunk.ReadChunk();
  if (chunk.FId != C_PATCH_DESCR) return nullptr;
  // S_SEL_PARAM_PAGE and one value byte may stand between the description chunk and the next one;
  // both are dropped. A different byte is the id of the next chunk, so it is put back. At the end
  // of the stream there is nothing to put back.
  if (aSkipPage) {
    uint8_t b = 0;
    if (aStream.ReadByte(b)) {
      if (b == S_SEL_PARAM_PAGE)
        aStream.ReadByte(b);
      else
        aStream.Seek(-1, TSeekOrigin::soCurrent);
    }
  }
  std::unique_ptr<TG2FilePatch> patch = CreatePatch();
  patch->SetG2(G2());
  // Carries on from the description through the chunks after it with the same chunk object, so FId
  // afterwards is the id of the last chunk read.
  patch->Read(chunk);
  // The G2 ends every patch it sends or takes with the notes chunk: a patch that ends
  // before it was cut short at the end of one of its chunks.
  if (chunk.FId != C_PATCH_NOTES) throw EG2Error("Patch data ends before its notes chunk.");
  return patch;
}

// --- Builders

std::unique_ptr<TG2SendMessage> TG2MessSlot::SlotMessage(uint8_t aClass, std::initializer_list<uint8_t> aBytes) const {
  // The second byte is a sum: for slot 2 it is aClass + CMD_SLOT + 2. The version is the one known
  // when the message is built, so a message kept across a patch change carries the old version.
  auto message = NewSendMessage({MESSAGE_R, static_cast<uint8_t>(aClass + CMD_SLOT + SlotIndex()), FPatchVersion});
  for (uint8_t b : aBytes) message->WriteMessage(b);
  return message;
}

// Adds a log line and the CMD_REQ class. The builders for setting a parameter, selecting one and
// setting a morph range call SlotMessage directly with CMD_NO_RESP and log nothing.
std::unique_ptr<TG2SendMessage> TG2MessSlot::Request(const std::string& aLogLine,
                                                     std::initializer_list<uint8_t> aBytes) const {
  add_log_line(aLogLine, LOGCMD_HDR);
  return SlotMessage(CMD_REQ, aBytes);
}

std::string TG2MessSlot::SlotAndVersion() const {
  return ", slot " + std::to_string(SlotIndex()) + ", patch_version " + std::to_string(FPatchVersion);
}

// Asks the patch itself, so builders that check a variation throw when the slot has no patch.
int TG2MessSlot::VariationCount() const { return GetPatch().PatchSettings().VariationCount(); }

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateGetPatchVersionMessage() {
  add_log_line("Get patch version, slot " + std::to_string(SlotIndex()), LOGCMD_HDR);
  // A system message with the slot as a body byte. SlotMessage would put FPatchVersion in the
  // header, and that is the very value being asked for.
  return NewSendMessage({MESSAGE_R, CMD_REQ + CMD_SYS, VERSION_SYSTEM, Q_VERSION_CNT, SlotIndex()});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreatePatchNotesMessage() {
  return Request("Patch notes" + SlotAndVersion(), {Q_PATCH_TEXT});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSendControllerSnapshotMessage() {
  return Request("Send controller snapshot", {S_CTRL_SNAPSHOT});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateResourceTableMessage(uint8_t aLocation) {
  // The limit is exclusive, so ltPatch itself is accepted. CreateSetModeMessage stops earlier, at
  // ltVA.
  CheckIndex(aLocation, ltPatch + 1, "Location");
  return Request("Resources used " + std::to_string(aLocation) + SlotAndVersion(), {Q_RESOURCES_USED, aLocation});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateGetPatchNameMessage() {
  return Request("Patch name" + SlotAndVersion(), {Q_PATCH_NAME});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateCurrentNoteMessage() {
  return Request("Current note" + SlotAndVersion(), {Q_CURRENT_NOTE});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateUnknown6Message() {
  return Request("Unknown 6" + SlotAndVersion(), {M_UNKNOWN_6});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateGetSelectedParameterMessage() {
  return Request("Get selected parameter" + SlotAndVersion(), {Q_SELECTED_PARAM});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateGetPatchMessage() {
  return Request("Download" + SlotAndVersion(), {Q_PATCH});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSetPatchMessage(const std::string& aPatchName,
                                                                   TG2FilePatch& aPatch) {
  add_log_line("Upload, slot " + std::to_string(SlotIndex()), LOGCMD_HDR);
  // Built without SlotMessage because the version byte is VERSION_PATCH_UPLOAD, not the slot's
  // version. Three zeros, the name and the patch chunks follow the command byte; ApplyUpload reads
  // them back in that order.
  auto message = NewSendMessage({MESSAGE_R, static_cast<uint8_t>(CMD_REQ + CMD_SLOT + SlotIndex()), VERSION_PATCH_UPLOAD,
                                 S_SET_PATCH, 0x00, 0x00, 0x00});
  const TG2Mess* g2 = G2Mess();
  TPatchChunk chunk(*message);
  const TChunkLog log(G2(), g2 && g2->LogPatchFileChunks(), chunk);
  chunk.WriteName(aPatchName);
  chunk.Flush();
  aPatch.Write(chunk, UPLOAD_VARIATIONS);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSelectVariationMessage(uint8_t aVariationIndex) {
  CheckIndex(aVariationIndex, static_cast<size_t>(VariationCount()), "Variation");
  return Request("Select variation " + std::to_string(aVariationIndex) + SlotAndVersion(),
                 {S_SEL_VARIATION, aVariationIndex});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateCopyVariationMessage(uint8_t aFromVariation, uint8_t aToVariation) {
  // Both ends are checked before the log line is written or a message is made.
  CheckIndex(aFromVariation, static_cast<size_t>(VariationCount()), "Variation");
  CheckIndex(aToVariation, static_cast<size_t>(VariationCount()), "Variation");
  return Request("Copy variation, from variation " + std::to_string(aFromVariation) + ", to variation " +
                     std::to_string(aToVariation),
                 {S_COPY_VARIATION, aFromVariation, aToVariation});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSetModeMessage(int aLocation, int aModule, int aParam, int aValue) {
  CheckIndex(aLocation, ltVA + 1, "Location");
  // Nothing may be left after kModeBits bits are shifted out: with n bits, 0 to 2^n - 1 pass. The
  // test is made on the int, because the cast to uint8_t further down would turn 256 into 0.
  if (aValue < 0 || aValue >> TModuleRecord::kModeBits != 0)
    throw EG2Error("Mode value " + std::to_string(aValue) + " out of range.");
  return Request("Set mode, location " + std::to_string(aLocation) + ", module " + std::to_string(aModule) +
                     ", param " + std::to_string(aParam) + ", value " + std::to_string(aValue) + SlotAndVersion(),
                 {S_SET_MODE, static_cast<uint8_t>(aLocation), static_cast<uint8_t>(aModule),
                  static_cast<uint8_t>(aParam), static_cast<uint8_t>(aValue)});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSetParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                                                   uint8_t aValue, uint8_t aVariation) {
  CheckIndex(aLocation, ltPatch + 1, "Location");
  if (aValue > kMaxValue) throw EG2Error("Parameter value " + std::to_string(aValue) + " out of range.");
  CheckIndex(aVariation, static_cast<size_t>(VariationCount()), "Variation");
  return SlotMessage(CMD_NO_RESP, {S_SET_PARAM, aLocation, aModule, aParam, aValue, aVariation});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSelParamMessage(int aLocation, int aModule, int aParam) {
  CheckIndex(aLocation, ltPatch + 1, "Location");
  // The zero byte sits where DoProcessResponse skips one when the G2 reports a selected parameter.
  return SlotMessage(CMD_NO_RESP, {S_SEL_PARAM, 0x00, static_cast<uint8_t>(aLocation), static_cast<uint8_t>(aModule),
                                   static_cast<uint8_t>(aParam)});
}

std::unique_ptr<TG2SendMessage> TG2MessSlot::CreateSetMorphMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                                                   uint8_t aMorph, uint8_t aValue, uint8_t aNegative,
                                                                   uint8_t aVariation) {
  CheckIndex(aLocation, ltPatch + 1, "Location");
  CheckIndex(aMorph, NMORPHS, "Morph");
  // MorphRangeFits judges the value together with this flag, so the flag is first held to 0 or 1.
  if (aNegative > 1) throw EG2Error("Negative flag must be 0 or 1.");
  if (!MorphRangeFits(aValue, aNegative))
    throw EG2Error("Parameter value " + std::to_string(aValue) + " out of range.");
  CheckIndex(aVariation, static_cast<size_t>(VariationCount()), "Variation");
  return SlotMessage(CMD_NO_RESP,
                     {S_SET_MORPH_RANGE, aLocation, aModule, aParam, aMorph, aValue, aNegative, aVariation});
}

// --- Checks and events

bool TG2MessSlot::CheckFields(uint8_t aLocation, int aVariation, int aValue) {
  // The builders throw on a bad field; here the first bad one is logged and false is returned.
  // Callers that have just some of the fields fill in harmless values: ltFX and value 0 to test a
  // variation, or two zeros to test a location.
  std::string error;
  if (aLocation > ltPatch)
    error = "Location index " + std::to_string(aLocation) + " out of range.";
  else if (aVariation >= VariationCount())
    error = "Variation index " + std::to_string(aVariation) + " out of range.";
  else if (aValue > kMaxValue)
    error = "Parameter value " + std::to_string(aValue) + " out of range.";
  if (error.empty()) return true;
  add_log_line(error, LOGCMD_ERR);
  return false;
}

// Reads five bytes in the order CreateSetParamMessage writes them after the command byte. Nothing
// is checked here; StoreParamChange tests the ranges before the patch sees the change.
TG2MessSlot::TParamChange TG2MessSlot::TParamChange::Read(TMessageReader& aReader) {
  TParamChange change;
  const uint8_t location = aReader.Byte();
  change.Location = static_cast<TLocationType>(location);
  change.Module = aReader.Byte();
  change.Param = aReader.Byte();
  change.Value = aReader.Byte();
  change.Variation = aReader.Byte();
  return change;
}

bool TG2MessSlot::StoreParamChange(const TParamChange& aChange) {
  if (!CheckFields(aChange.Location, aChange.Variation, aChange.Value)) return false;
  // The patch takes the variation before the value, the reverse of their order in the message.
  GetPatch().SetParamInPatch(aChange.Location, aChange.Module, aChange.Param, aChange.Variation, aChange.Value);
  return true;
}

// The TG2Mess event is raised when there is a TG2Mess, otherwise the slot's own, with the matching
// object as sender. RaiseVariationChange chooses the same way.
void TG2MessSlot::RaisePatchUpdate(int SenderID) {
  if (TG2Mess* g2 = G2Mess())
    Raise(g2->OnPatchUpdate, g2, SenderID, SlotIndex());
  else
    Raise(OnPatchUpdate, this, SenderID, SlotIndex());
}

void TG2MessSlot::RaiseVariationChange(int SenderID, int aVariation) {
  if (TG2Mess* g2 = G2Mess())
    Raise(g2->OnVariationChange, g2, SenderID, SlotIndex(), aVariation);
  else
    Raise(OnVariationChange, this, SenderID, SlotIndex(), aVariation);
}

// --- What the G2 sends for the slot

bool TG2MessSlot::ProcessResponseMessage(TStream& MemStream, uint8_t /*Param*/) {
  return Guarded(G2(), [&] { return DoProcessResponse(MemStream); });
}

bool TG2MessSlot::DoProcessResponse(TStream& MemStream) {
  // Fetched before a byte is read, so without a patch a response throws, version reports included.
  TG2MessPatch& patch = GetPatch();
  TMessageReader reader(MemStream);
  const uint8_t version = reader.Byte();
  const uint8_t sub = reader.Byte();
  // This value marks a report and is not a patch version, so it has to be sorted out before the
  // comparison with FPatchVersion below.
  if (version == VERSION_REPORT) {
    if (sub != R_SLOT_VERSION) {
      add_log_line("Unknown subcommand " + Hex2(version) + " " + Hex2(sub), LOGCMD_ERR);
      return false;
    }
    reader.Skip(1);
    SetPatchVersion(reader.Byte());
    return true;
  }
  // An OK or an error completes a command whatever version byte it carries.
  if (sub == R_ERROR) {
    const uint8_t error = reader.Byte();
    if (TG2Mess* g2 = G2Mess()) {
      g2->SetErrorMessage(true);
      g2->SetErrorMessageNo(error);
      add_log_line("G2 returns error " + Hex2(error) + "!", LOGCMD_ERR);
    }
    // An error reply is still a reply that was understood, hence true; the failure itself is kept
    // on the TG2Mess.
    return true;
  }
  if (sub == R_OK) return true;
  if (!FPatchVersionKnown) return true;  // before the slot is read: it is read anyway
  if (version != FPatchVersion) {
    // Another program changed the slot on the G2 (a load, an upload): expected when the G2
    // is shared. A transport takes the version and reads the slot again; this message was
    // of the new patch, which is not here yet.
    TG2Mess* g2 = G2Mess();
    // True means the TG2Mess has taken over the new version, and this message is dropped without
    // being applied. Otherwise the mismatch is logged and refused.
    if (g2 != nullptr && g2->SlotChangedOnG2(static_cast<uint8_t>(SlotIndex()), version)) return true;
    add_log_line("Patch version differs, received version " + Hex2(version) + ", current patch version is " +
                     Hex2(FPatchVersion),
                 LOGCMD_ERR);
    return false;
  }
  switch (sub) {
    case C_PATCH_DESCR: {
      // The sub-command byte is also the id of the description chunk, so it is given back before
      // the chunk is read.
      reader.StepBack();
      const TG2File* g2 = G2();
      TBoundedStream patchData = reader.Rest();
      // The last argument allows for the page bytes in a patch that comes from the G2; both upload
      // paths pass false.
      std::unique_ptr<TG2FilePatch> fresh = ReadPatchAside(patchData, g2 && g2->LogLevel() == 1, true);
      if (!fresh) return false;
      TakePatch(std::move(fresh));
      // A response has no SenderID, so the G2's own id is used, or 0 without a G2.
      RaisePatchUpdate(G2() != nullptr ? G2()->GetID() : 0);
      return true;
    }
    case R_PATCH_NAME: {
      const std::string name = reader.Name();
      // No zero byte ends a name of 16 characters; the G2 sends one more byte then.
      uint8_t dropped = 0;
      if (name.size() == kG2StringMaxLength) reader.TryByte(dropped);
      SetPatchName(name);
      return true;
    }
    case S_SEL_PARAM: {
      reader.Skip(1);
      const uint8_t location = reader.Byte();
      const uint8_t module = reader.Byte();
      const uint8_t param = reader.Byte();
      if (!CheckFields(location, 0, 0)) return false;
      patch.SelectParameter(location, module, param);
      return true;
    }
    case R_LED_DATA: {
      reader.Skip(1);
      const int count = patch.GetLedListCount();
      // Four LEDs share a byte, and the division rounds up: 5 LEDs need (5 + 3) / 4 = 2 bytes.
      // Asking for them up front catches a short message before the first level is set.
      reader.Need((count + 3) / 4);
      uint8_t leds = 0;
      for (int j = 0; j < count; ++j) {
        // A new byte is fetched at each fourth LED, and the lowest two bits belong to the first of
        // the four. The byte 0xE4 gives levels 0, 1, 2 and 3; LED 5 takes the second byte shifted
        // right by 2.
        if (j % 4 == 0) leds = reader.Byte();
        patch.SetLedLevel(j, static_cast<uint8_t>((leds >> (2 * (j % 4))) & 3));
      }
      return true;
    }
    case R_VOLUME_DATA: {
      const int count = patch.GetMiniVUListCount();
      // Each entry is two bytes, one passed over and then the level, so 3 entries need 6.
      reader.Need(2 * static_cast<int64_t>(count));
      for (int i = 0; i < count; ++i) {
        reader.Skip(1);
        patch.SetMiniVULevel(i, reader.Byte());
      }
      return true;
    }
    case S_SET_PARAM: {
      const TParamChange change = TParamChange::Read(reader);
      // A change reported for module 0 is accepted without being stored. The same command on the
      // sending side has no such exception.
      if (change.Module == 0) return true;
      return StoreParamChange(change);
    }
    case C_CURRENT_NOTE_2:
    case C_PATCH_NOTES:
      // Recognised but not used by the model; returning true keeps these out of the
      // unknown-subcommand log.
      return true;
    case R_RESOURCES_USED:
      reader.Skip(1);
      return true;
    default:
      add_log_line("Unknown subcommand " + Hex2(version) + " " + Hex2(sub), LOGCMD_ERR);
      return false;
  }
}

// --- Acknowledged slot commands

bool TG2MessSlot::ProcessSendMessage(TStream& MemStream, int SenderID) {
  return Guarded(G2(), [&] { return DoProcessSend(MemStream, SenderID); });
}

bool TG2MessSlot::DoProcessSend(TStream& MemStream, int SenderID) {
  TG2MessPatch& patch = GetPatch();
  // Six bytes are the least a command can have: two of length, R, the command byte, the version
  // and one sub-command. Anything shorter is passed over.
  if (MemStream.Size() - MemStream.Position() < 6) {
    MemStream.Seek(0, TSeekOrigin::soEnd);
    return false;
  }
  TMessageReader reader(MemStream);
  reader.Skip(3);  // the length field and R
  // The low four bits tell a system command from a slot command. System commands do not concern
  // the slot, so they are skipped and reported as handled.
  if ((reader.Byte() & 0x0F) == CMD_SYS) {
    reader.ToEnd();
    return true;
  }
  reader.Skip(1);  // the version byte is not compared
  // Start of the sub-commands; comparing later positions with it shows whether the patch handled
  // any of them.
  const int64_t subAt = reader.Position();
  if (patch.ProcessMessage(MemStream, reader.End(), SenderID)) return true;
  // A refused edit must not reach ProcessSlotCommand, which would take it for a command the patch
  // does not know. The rest of the message is dropped.
  if (patch.LastEditRefused()) {
    reader.ToEnd();
    return false;
  }
  // The patch stops after the first sub-command it does not handle.
  if (reader.Position() > subAt)
    reader.StepBack();
  else
    MemStream.SetPosition(subAt);
  // Measured after the step back. With sub-commands starting at 5, a patch that read one unknown
  // id went to 6 and back to 5, so it took nothing; one that first handled four bytes ends at 9.
  const bool patchTookSome = MemStream.Position() > subAt;
  if (ProcessSlotCommand(reader, SenderID)) return true;
  // The G2 took the whole command, and the sub-commands before this one changed the
  // patch: the model cannot follow the rest.
  if (patchTookSome)
    if (TG2Mess* g2 = G2Mess()) g2->PatchOutOfStep(static_cast<uint8_t>(SlotIndex()));
  return false;
}

bool TG2MessSlot::ProcessSlotCommand(TMessageReader& reader, int SenderID) {
  TG2MessPatch& patch = GetPatch();
  TG2MessPerformance& performance = GetPerformance();
  const uint8_t sub = reader.Byte();
  switch (sub) {
    case Q_PATCH_NAME:
    case Q_SELECTED_PARAM:
    case Q_CURRENT_NOTE:
    case Q_PATCH_TEXT:
    case M_UNKNOWN_6:
    case Q_RESOURCES_USED:
      // Questions to the G2 leave the model alone; the answers come in through
      // ProcessResponseMessage.
      reader.ToEnd();
      return true;
    case S_SET_MODE: {
      const uint8_t location = reader.Byte();
      const uint8_t module = reader.Byte();
      const uint8_t param = reader.Byte();
      const uint8_t value = reader.Byte();
      // The rest is dropped before the checks, so a refusal also leaves the stream at its end.
      reader.ToEnd();
      if (location > ltVA) {
        add_log_line("Location index " + std::to_string(location) + " out of range.", LOGCMD_ERR);
        return false;
      }
      if (value >> TModuleRecord::kModeBits != 0) {
        add_log_line("Mode value " + std::to_string(value) + " out of range.", LOGCMD_ERR);
        return false;
      }
      patch.SetModeValue(static_cast<TLocationType>(location), module, param, value);
      // This event is reached through TG2File, so no cast to TG2Mess is needed, unlike the
      // parameter and variation events below.
      if (TG2File* g2 = G2())
        Raise(g2->OnModuleModeChange, g2, SenderID, SlotIndex(), static_cast<TLocationType>(location), module, param,
              value);
      return true;
    }
    case S_SET_PATCH:
      return ApplyUpload(reader, SenderID);
    case Q_PATCH:
      reader.ToEnd();
      // Asking for the patch resets parameters and names at once, ahead of the answer, which
      // DoProcessResponse handles as C_PATCH_DESCR.
      patch.InitParameters();
      patch.InitNames();
      patch.SortLeds();
      // The patch settings have new parameter objects: link the global knobs to them.
      performance.InitKnobs();
      RaisePatchUpdate(SenderID);
      return true;
    case S_SET_PARAM: {
      const TParamChange change = TParamChange::Read(reader);
      reader.ToEnd();
      if (!StoreParamChange(change)) return false;
      // Raised after the store, so a refused change is not announced. A change reported by the G2
      // goes through StoreParamChange alone and does not raise this event here.
      if (TG2Mess* g2 = G2Mess())
        Raise(g2->OnParamChangeMessage, g2, SenderID, SlotIndex(), change.Variation, change.Location, change.Module,
              change.Param, change.Value);
      return true;
    }
    case S_COPY_VARIATION: {
      const uint8_t from = reader.Byte();
      const uint8_t to = reader.Byte();
      // Both indexes are tested before the copy, so one bad index leaves the patch unchanged.
      if (!CheckFields(ltFX, from, 0) || !CheckFields(ltFX, to, 0)) return false;
      patch.CopyVariation(from, to);
      if (TG2Mess* g2 = G2Mess()) Raise(g2->OnCopyVariation, g2, SenderID, SlotIndex(), from, to);
      return true;
    }
    case S_SEL_VARIATION: {
      const uint8_t variation = reader.Byte();
      reader.ToEnd();
      if (!CheckFields(ltFX, variation, 0)) return false;
      patch.SetVariation(variation);
      // Comes after SetVariation, so the patch already has the new variation when the event is
      // raised.
      RaiseVariationChange(SenderID, variation);
      return true;
    }
    default:
      return false;
  }
}

bool TG2MessSlot::ApplyUpload(TMessageReader& aReader, int SenderID) {
  // The three zeros CreateSetPatchMessage writes after the command byte, which ProcessSlotCommand
  // has already read.
  aReader.Skip(3);
  const std::string name = aReader.Name();
  const TG2Mess* g2 = G2Mess();
  TBoundedStream patchData = aReader.Rest();
  std::unique_ptr<TG2FilePatch> fresh = ReadPatchAside(patchData, g2 && g2->LogPatchFileChunks(), false);
  if (!fresh) {
    add_log_line("Patch description chunk expected.", LOGCMD_ERR);
    return false;
  }
  // The name was read first but is set after the patch is in place, so an upload that fails to
  // parse changes neither.
  TakePatch(std::move(fresh));
  SetPatchName(name);
  RaisePatchUpdate(SenderID);
  return true;
}

}  // namespace g2
