/*
 * Holds the synth-wide settings, builds the system messages sent to the G2 and applies incoming
 * ones to the model. A response goes through Guarded to DoProcessResponse, which routes it by
 * command byte to a slot, a notice, a version report or ProcessSystemAnswer. An acknowledged
 * command takes a similar path through DoProcessSend, so that the model follows what was sent, and
 * CommitSendMessage deals with its undo data. The settings record is laid out by
 * AddSetSynthSettingsMessage and parsed by ReadSynthSettings, so those two must change together.
 */
#include "g2_mess.h"

#include "g2_exception.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_string.h"
#include "message_reader.h"
#include "message_support.h"

namespace g2 {

namespace {

// aValue; raises aMessage unless it is at most aMax.
uint8_t CheckMax(uint8_t aValue, uint8_t aMax, const char* aMessage) {
  if (aValue > aMax) throw EG2Error(aMessage);
  return aValue;
}

// aValue; raises aMessage unless it is a two's complement value -aLimit..aLimit.
uint8_t CheckSigned(uint8_t aValue, uint8_t aLimit, const char* aMessage) {
  // With a limit of 2, the bytes 0 to 2 and 254 to 255 pass, and 253 (-3) raises. The subtraction
  // is done as int, so a limit of 0 gives 256 and lets only 0 through.
  if (aValue > aLimit && aValue < 256 - aLimit) throw EG2Error(aMessage);
  return aValue;
}

const char* const kChannelError = "Midi channel must be between 0 and 16.";

}  // namespace

TG2Mess::TG2Mess() = default;

TG2Mess::~TG2Mess() = default;

// GetPerformance relies on this: its cast succeeds because the performance made here is a
// TG2MessPerformance.
std::unique_ptr<TG2FilePerformance> TG2Mess::CreatePerformance() { return Construct<TG2MessPerformance>(); }

TG2MessPerformance& TG2Mess::GetPerformance() {
  // The cast gives null both when no performance is set and when it has another type, so both
  // cases raise the same error. Callers get a reference and need no null check.
  auto* performance = dynamic_cast<TG2MessPerformance*>(Performance());
  if (!performance) throw EG2Error("Performance not assigned.");
  return *performance;
}

TG2MessSlot& TG2Mess::GetSlot(uint8_t aSlot) { return GetPerformance().GetSlot(aSlot); }

// --- Settings

void TG2Mess::SetSynthName(const std::string& aValue) {
  // Both tests come before the assignment, so a rejected name leaves the old one in place. A name
  // of exactly the maximum length is accepted.
  if (aValue.size() > kG2StringMaxLength) throw EG2Error("Synth name length max 16.");
  if (aValue.empty()) throw EG2Error("Invalid synth name.");
  FSynthName = aValue;
}

void TG2Mess::SetMemoryProtect(uint8_t aValue) {
  // CheckMax raises before the field is assigned, so a rejected value leaves the setting as it
  // was. The setters below work the same way.
  FMemoryProtect = CheckMax(aValue, 1, "Memory protect must be 0 or 1.");
}

void TG2Mess::SetMidiChannelA(uint8_t aValue) { FMidiChannelA = CheckMax(aValue, 16, kChannelError); }

void TG2Mess::SetMidiChannelB(uint8_t aValue) { FMidiChannelB = CheckMax(aValue, 16, kChannelError); }

void TG2Mess::SetMidiChannelC(uint8_t aValue) { FMidiChannelC = CheckMax(aValue, 16, kChannelError); }

void TG2Mess::SetMidiChannelD(uint8_t aValue) { FMidiChannelD = CheckMax(aValue, 16, kChannelError); }

void TG2Mess::SetMidiGlobalChannel(uint8_t aValue) {
  FMidiGlobalChannel = CheckMax(aValue, 16, "Global midi channel must be between 0 and 16.");
}

void TG2Mess::SetSysExID(uint8_t aValue) { FSysExID = CheckMax(aValue, 16, "Sysex ID must be between 0 and 16."); }

void TG2Mess::SetLocalOn(uint8_t aValue) { FLocalOn = CheckMax(aValue, 1, "Local on must be 0 or 1."); }

void TG2Mess::SetProgramChangeReceive(uint8_t aValue) {
  FProgramChangeReceive = CheckMax(aValue, 1, "Program change receive must be 0 or 1.");
}

void TG2Mess::SetProgramChangeSend(uint8_t aValue) {
  FProgramChangeSend = CheckMax(aValue, 1, "Program change send must be 0 or 1.");
}

void TG2Mess::SetControllersReceive(uint8_t aValue) {
  FControllersReceive = CheckMax(aValue, 1, "Controllers receive must be 0 or 1.");
}

void TG2Mess::SetControllersSend(uint8_t aValue) {
  FControllersSend = CheckMax(aValue, 1, "Controllers send must be 0 or 1.");
}

void TG2Mess::SetSendClock(uint8_t aValue) { FSendClock = CheckMax(aValue, 1, "Send clock must be 0 or 1."); }

void TG2Mess::SetIgnoreExternalClock(uint8_t aValue) {
  FIgnoreExternalClock = CheckMax(aValue, 1, "Ignore external clock must be 0 or 1.");
}

void TG2Mess::SetTuneCent(uint8_t aValue) {
  // The signed value is kept as its raw byte: -100 is $9C or 156, which is exactly 256 - 100 and
  // passes, while 155 is refused.
  FTuneCent = CheckSigned(aValue, 100, "Tune cent must be between -100 ($9c) and 100 ($64).");
}

void TG2Mess::SetGlobalOctaveShiftActive(uint8_t aValue) {
  FGlobalOctaveShiftActive = CheckMax(aValue, 1, "Global shift active must be 0 or 1.");
}

void TG2Mess::SetGlobalOctaveShift(uint8_t aValue) {
  FGlobalOctaveShift = CheckSigned(aValue, 2, "Global shift active must be between -2 ($FE) or 2 ($02).");
}

void TG2Mess::SetTuneSemi(uint8_t aValue) {
  FTuneSemi = CheckSigned(aValue, 6, "Tune semi must be between -6 ($FA) and 6 ($06).");
}

void TG2Mess::SetPedalPolarity(uint8_t aValue) {
  FPedalPolarity = CheckMax(aValue, 1, "Pedal polarity must be 0 or 1.");
}

void TG2Mess::SetControlPedalGain(uint8_t aValue) {
  FControlPedalGain = CheckMax(aValue, 32, "Control pedal gain must be between 0 and 32.");
}

// --- The settings record

void TG2Mess::AddSetSynthSettingsMessage(TG2Message& SendMessage) {
  // Keeps only the lowest bit and moves it into place: bit(1, 7) is 0x80, bit(1, 5) is 0x20.
  const auto bit = [](uint8_t aValue, int aShift) { return static_cast<uint8_t>((aValue & 1) << aShift); };
  SendMessage.WriteG2String(FSynthName);
  // These 22 bytes follow the name in the order ReadSynthSettings expects, so a field added or
  // moved here needs the same change there. Flags that share a byte are combined with OR: program
  // change receive on and send off gives 0x02.
  const uint8_t record[] = {0x80,
                            0x00,
                            0x00,
                            0x00,
                            bit(FMemoryProtect, 7),
                            FMidiChannelA,
                            FMidiChannelB,
                            FMidiChannelC,
                            FMidiChannelD,
                            FMidiGlobalChannel,
                            FSysExID,
                            bit(FLocalOn, 7),
                            static_cast<uint8_t>(bit(FProgramChangeReceive, 1) | bit(FProgramChangeSend, 0)),
                            static_cast<uint8_t>(bit(FControllersReceive, 1) | bit(FControllersSend, 0)),
                            static_cast<uint8_t>(bit(FSendClock, 6) | bit(FIgnoreExternalClock, 5)),
                            FTuneCent,
                            bit(FGlobalOctaveShiftActive, 7),
                            FGlobalOctaveShift,
                            FTuneSemi,
                            0x00,
                            static_cast<uint8_t>(bit(FPedalPolarity, 7) | 0x40),
                            FControlPedalGain};
  for (uint8_t b : record)
    if (!SendMessage.WriteMessage(b)) throw EG2Error("Write error.");
  // These zero bytes follow the 22 that ReadSynthSettings parses; it stops after the pedal gain
  // and does not ask for them.
  for (int i = 0; i < 16; ++i)
    if (!SendMessage.WriteMessage(0)) throw EG2Error("Write error.");
}

TSynthSettingsRecord TG2Mess::ReadSynthSettings(TMessageReader& aReader) {
  constexpr int kRecordBytes = 22;  // after the name, up to the pedal gain
  // The values go into a separate record, not into the members, so an exception halfway through
  // leaves the current settings untouched.
  TSynthSettingsRecord record;
  record.FSynthName = aReader.Name();
  aReader.Need(kRecordBytes);
  // Passes over the four fixed bytes that AddSetSynthSettingsMessage puts in front of the memory
  // protect flag.
  aReader.Skip(4);
  // Undoes bit(value, 7): 0x80 gives 1, and the lower seven bits are dropped.
  record.FMemoryProtect = aReader.Byte() >> 7;
  record.FMidiChannelA = aReader.Byte();
  record.FMidiChannelB = aReader.Byte();
  record.FMidiChannelC = aReader.Byte();
  record.FMidiChannelD = aReader.Byte();
  record.FMidiGlobalChannel = aReader.Byte();
  record.FSysExID = aReader.Byte();
  record.FLocalOn = aReader.Byte() >> 7;
  // One byte holds two flags, receive in bit 1 and send in bit 0, so 0x02 means receive only.
  uint8_t b = aReader.Byte();
  record.FProgramChangeReceive = (b >> 1) & 1;
  record.FProgramChangeSend = b & 1;
  b = aReader.Byte();
  record.FControllersReceive = (b >> 1) & 1;
  record.FControllersSend = b & 1;
  b = aReader.Byte();
  record.FSendClock = (b >> 6) & 1;
  record.FIgnoreExternalClock = (b >> 5) & 1;
  record.FTuneCent = aReader.Byte();
  record.FGlobalOctaveShiftActive = aReader.Byte() >> 7;
  record.FGlobalOctaveShift = aReader.Byte();
  record.FTuneSemi = aReader.Byte();
  // Passes over the fixed zero between the semitone tuning and the pedal polarity.
  aReader.Skip(1);
  record.FPedalPolarity = aReader.Byte() >> 7;
  record.FControlPedalGain = aReader.Byte();
  return record;
}

// --- Builders

std::unique_ptr<TG2SendMessage> TG2Mess::SystemMessage(const std::string& aLogLine,
                                                       std::initializer_list<uint8_t> aBytes) {
  add_log_line(aLogLine, LOGCMD_HDR);
  // The common head of the system commands; aBytes starts with the subcommand, the byte
  // DoProcessSend switches on once the command is acknowledged.
  auto message = NewSendMessage({MESSAGE_R, CMD_REQ + CMD_SYS, VERSION_SYSTEM});
  for (uint8_t b : aBytes) message->WriteMessage(b);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateInitMessage() {
  add_log_line("Init", LOGCMD_HDR);
  return NewSendMessage({CMD_INIT});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateStartStopCommunicationMessage(uint8_t Stop) {
  // Checked first, so a bad value neither adds a log line nor builds a message.
  CheckMax(Stop, STOP_COMM, "Stop must be 0 or 1.");
  return SystemMessage(Stop != 0 ? "Stop communication" : "Start communication", {S_START_STOP_COM, Stop});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateGetPatchVersionMessage() {
  return SystemMessage("Get patch version, slot $04", {Q_VERSION_CNT, PERFORMANCE_SLOT});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateGetSynthSettingsMessage() {
  return SystemMessage("Synth settings", {Q_SYNTH_SETTINGS});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateSetSynthSettingsMessage() {
  auto message = SystemMessage("Set synth settings", {S_SYNTH_SETTINGS});
  // Sends the settings as the members hold them now, so the setters must run before this.
  // DoProcessSend later reads the same record back from the message.
  AddSetSynthSettingsMessage(*message);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateUnknown1Message() { return SystemMessage("Unknown 1", {M_UNKNOWN_1}); }

std::unique_ptr<TG2SendMessage> TG2Mess::CreateMidiDumpMessage() { return SystemMessage("Midi dump", {S_MIDI_DUMP}); }

std::unique_ptr<TG2SendMessage> TG2Mess::CreateListMessage(uint8_t aMode, uint8_t aBank, uint8_t aPatch,
                                                           const std::vector<std::string>* /*names*/) {
  return SystemMessage("List", {Q_LIST_NAMES, aMode, aBank, aPatch});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateSetModeMessage(uint8_t aMode) {
  return SystemMessage("Set mode", {S_SET_PARAM_MODE, aMode, 0x00});
}

std::unique_ptr<TG2SendMessage> TG2Mess::CreateNoteMessage(uint8_t aNote, uint8_t aOnoff) {
  // The on/off byte goes before the note, the reverse of the parameter order.
  return SystemMessage("Play note", {S_PLAY_NOTE, aOnoff, aNote});
}

// --- What the G2 sends

bool TG2Mess::ProcessReceivedMessage(TG2ResponseMessage& aMessage) {
  // Rewinds the stream, so its current position does not matter. An embedded message starts one
  // byte later, which puts the reader on the byte that DoProcessResponse takes as R.
  aMessage.SetPosition(aMessage.IsEmbedded() ? 1 : 0);
  return ProcessResponseMessage(aMessage, aMessage.Command());
}

void TG2Mess::CommitSendMessage(TG2SendMessage& aMessage, bool aApplied) {
  // A command with neither an undo message nor an undo entry has nothing to settle.
  if (!aMessage.UndoMessage() && aMessage.UndoEntry() == 0) return;
  Guarded(this, [&] {
    // 01 cmd: a slot command addresses slot (cmd & 0x0F) - 8.
    const std::vector<uint8_t>& bytes = aMessage.Bytes();
    // The size test must come first because the command byte is at position 3. Only its low four
    // bits choose the target, so 0x0A there means slot 2; a command for another target is left
    // alone.
    if (bytes.size() < 4 || (bytes[3] & 0x0F) < CMD_SLOT || (bytes[3] & 0x0F) >= CMD_SLOT + NSLOTS) return false;
    TG2MessPatch& patch = GetSlot(static_cast<uint8_t>((bytes[3] & 0x0F) - CMD_SLOT)).GetPatch();
    if (aApplied)
      patch.CommitCommand(aMessage);
    else
      patch.ReleaseCommand(aMessage);
    return true;
  });
}

bool TG2Mess::ProcessResponseMessage(TStream& MemStream, uint8_t /*Param*/) {
  return Guarded(this, [&] { return DoProcessResponse(MemStream); });
}

bool TG2Mess::DoProcessResponse(TStream& MemStream) {
  TMessageReader reader(MemStream);
  const uint8_t R = reader.Byte();
  // An answer that starts with CMD_INIT is complete with that one byte; nothing after it is read.
  if (R == CMD_INIT) return true;
  if (R != MESSAGE_R) {
    add_log_line("Unknown response byte " + Hex2(R), LOGCMD_ERR);
    return false;
  }
  const uint8_t command = reader.Byte();
  // A slot is addressed either by its plain number or with CMD_SLOT added. The mask turns both
  // into the slot index: 0x02 and 0x0A both give 2. The slot carries on in the same stream, after
  // these two bytes.
  if (command <= 0x03 || (command >= CMD_SLOT && command < CMD_SLOT + NSLOTS))
    return GetSlot(command & 0x03).ProcessResponseMessage(MemStream, command);
  if (command == CMD_NOTICE) {
    reader.Skip(1);
    const uint8_t sub = reader.Byte();
    if (sub == N_RETRIEVED) {
      const uint8_t slot = reader.Byte();
      // PERFORMANCE_SLOT is allowed as well, since a retrieve can concern the whole performance
      // and not just one slot.
      if (slot > PERFORMANCE_SLOT) {
        add_log_line("Slot index " + std::to_string(slot) + " out of range.", LOGCMD_ERR);
        return false;
      }
      // The bytes read from this notice give only the slot, so bank and patch are reported as 0.
      // The S_LOAD branch of DoProcessSend raises the same event with both filled in.
      Raise(OnAfterRetrievePatch, this, GetID(), slot, uint8_t{0}, uint8_t{0});
      return true;
    }
    if (sub == N_MIDI_CC) {
      reader.Skip(1);
      const uint8_t controller = reader.Byte();
      Raise(OnMidiCCReceive, this, GetID(), controller);
      return true;
    }
    // Other notices are declined without a log line.
    return false;
  }
  if (command == CMD_SYS) {
    const uint8_t version = reader.Byte();
    // Taken out before a subcommand is read, because a report may hold several and
    // ProcessVersionReport reads them itself.
    if (version == VERSION_REPORT) return ProcessVersionReport(reader, R, command, version);
    const uint8_t sub = reader.Byte();
    return ProcessSystemAnswer(reader, R, command, version, sub);
  }
  add_log_line("Unknown command " + Hex2(R) + " " + Hex2(command), LOGCMD_ERR);
  return false;
}

bool TG2Mess::ProcessSystemAnswer(TMessageReader& aReader, uint8_t R, uint8_t aCommand, uint8_t aVersion,
                                  uint8_t aSub) {
  // An OK or an error completes a command whatever version byte it carries.
  if (aSub == R_ERROR) {
    // The result is true because the message was understood; that the command failed is kept in
    // FErrorMessage, FErrorMessageNo and FLastResponseMessage.
    const uint8_t error = aReader.Byte();
    FErrorMessage = true;
    FErrorMessageNo = error;
    add_log_line("G2 returns error " + Hex2(error) + "!", LOGCMD_ERR);
    FLastResponseMessage = R_ERROR;
    return true;
  }
  if (aSub == R_OK) {
    FLastResponseMessage = R_OK;
    return true;
  }
  TG2MessPerformance& performance = GetPerformance();
  // From here on the answers concern the performance, so one with a version other than the model's
  // is logged and dropped before it can change anything.
  if (aVersion != performance.PerfVersion()) {
    add_log_line("Performance version differs " + Hex2(R) + " " + Hex2(aCommand) + " " + Hex2(aVersion), LOGCMD_ERR);
    return false;
  }
  switch (aSub) {
    case S_SYNTH_SETTINGS:
      AssignSynthSettings(ReadSynthSettings(aReader));
      Raise(OnSynthSettingsUpdate, this, GetID());
      return true;
    case C_PERF_SETTINGS:
    case C_PERF_NAME: {
      // Both answers begin with the name; the reader is then on the bytes after it, which
      // ApplyNameAndSettings takes up.
      const std::string name = aReader.Name();
      performance.ApplyNameAndSettings(aReader, name);
      return true;
    }
    case R_LIST_NAMES:
      return ProcessBankList(aReader);
    case R_UNKNOWN_2:
    case R_UNKNOWN_1:
      return true;
    case C_KNOBS_GLOBAL:
      // Goes back to the subcommand byte, because ApplyGlobalKnobs starts its reading there.
      aReader.StepBack();
      performance.ApplyGlobalKnobs(aReader);
      return true;
    default:
      add_log_line("Unknown subcommand " + Hex2(R) + " " + Hex2(aCommand) + " " + Hex2(aVersion) + " " + Hex2(aSub),
                   LOGCMD_ERR);
      return false;
  }
}

bool TG2Mess::ProcessVersionReport(TMessageReader& aReader, uint8_t R, uint8_t aCommand, uint8_t aVersion) {
  TG2MessPerformance& performance = GetPerformance();
  // A report can string several subcommands together, so this repeats until the stream ends.
  // R_VERSIONS_ALL is the exception and returns at once.
  do {
    const uint8_t sub = aReader.Byte();
    if (sub == R_VERSIONS_ALL) {
      // The performance version, then [unused, slot, version] for each slot; all of it
      // is checked before anything is stored.
      const uint8_t perfVersion = aReader.Byte();
      uint8_t slots[NSLOTS];
      uint8_t versions[NSLOTS];
      for (int i = 0; i < NSLOTS; ++i) {
        aReader.Skip(1);
        slots[i] = aReader.Byte();
        versions[i] = aReader.Byte();
        // The number comes from the message and is used as a slot index below, so it must be
        // tested first.
        if (slots[i] >= NSLOTS) {
          add_log_line("Slot index " + std::to_string(slots[i]) + " out of range.", LOGCMD_ERR);
          return false;
        }
      }
      performance.SetPerfVersion(perfVersion);
      // Each version goes to the slot number sent with it, so the order of the triples in the
      // message does not matter.
      for (int i = 0; i < NSLOTS; ++i) performance.GetSlot(slots[i]).SetPatchVersion(versions[i]);
      return true;
    }
    if (sub == R_SLOT_VERSION || sub == R_SLOT_VERSION_2) {
      const uint8_t slot = aReader.Byte();
      // Stored as soon as it is read, unlike the full report above: an unknown subcommand later in
      // the message leaves the versions before it in place.
      if (slot < NSLOTS)
        performance.GetSlot(slot).SetPatchVersion(aReader.Byte());
      else if (slot == PERFORMANCE_SLOT)
        performance.SetPerfVersion(aReader.Byte());
      // A higher slot number carries no version byte.
    } else {
      add_log_line("Unknown subcommand " + Hex2(R) + " " + Hex2(aCommand) + " " + Hex2(aVersion) + " " + Hex2(sub),
                   LOGCMD_ERR);
      return false;
    }
  } while (!aReader.AtEnd());
  return true;
}

bool TG2Mess::ProcessBankList(TMessageReader& aReader) {
  // The first byte after these four is the mode of the list; bank and patch start at 0 until
  // marker 3 sets them.
  aReader.Skip(4);
  uint8_t mode = aReader.Byte();
  uint8_t bank = 0;
  uint8_t patch = 0;
  std::string name;
  // Stores the marker together with the position reached, so each call must come after the branch
  // has updated mode, bank and patch.
  const auto next = [&](uint8_t aCmd) { NextBankListCmd = {aCmd, mode, bank, patch}; };
  const auto add = [&] {
    // The category byte follows the name however the name ended, so it is read here for both
    // cases. Then patch moves on, giving the next name the next position.
    AddBankEntry(mode, bank, patch, name, aReader.Byte());
    name.clear();
    ++patch;
  };
  uint8_t b = 0;
  // Bytes 0 to 5 are control codes and any other is part of a name. For example 3, 1, 5, "Bass",
  // 0, category, "Lead", 0, category adds Bass at bank 1 patch 5 and Lead at bank 1 patch 6.
  while (aReader.TryByte(b)) {
    switch (b) {
      case 1:
        break;
      case 2:
        next(2);
        return true;
      case 3:
        // Sets the position for the names that follow; unlike markers 2, 4 and 5, this one does
        // not end the message.
        bank = aReader.Byte();
        patch = aReader.Byte();
        next(3);
        break;
      case 4:
        // Moves to the start of the next mode before the position is stored, so NextBankListCmd
        // points at bank 0, patch 0 there.
        ++mode;
        bank = 0;
        patch = 0;
        next(4);
        return true;
      case 5:
        // Stores the position one patch further on and ends this message.
        ++patch;
        next(5);
        return true;
      case 0:
        add();
        break;
      default:
        name += static_cast<char>(b);
        // A name of 16 characters has no zero byte: its category follows at once.
        if (name.size() == kG2StringMaxLength) add();
        break;
    }
  }
  // Running out of bytes is an ordinary end; NextBankListCmd then keeps the value it had.
  return true;
}

void TG2Mess::AddBankEntry(uint8_t aMode, uint8_t aBank, uint8_t aPatch, const std::string& aName, uint8_t aCategory) {
  FBanks.push_back("Category : " + std::to_string(aCategory) + " Mode:" + std::to_string(aMode) +
                   " Bank: " + std::to_string(aBank) + " Patch: " + std::to_string(aPatch) + " " + aName);
  auto item = std::make_unique<TBankItem>();
  item->Mode = aMode;
  item->Bank = aBank;
  item->Patch = aPatch;
  item->PatchName = aName;
  item->Category = aCategory;
  // An entry at mode 0, bank 0, patch 0 marks the start of a new listing, so the old items go
  // first. This must precede the addition, or the new item would be cleared too. The text lines in
  // FBanks are not cleared here.
  if (aMode == 0 && aBank == 0 && aPatch == 0) BankList().Clear();
  BankList().AddBankItem(std::move(item));
}

// --- Acknowledged commands

bool TG2Mess::ProcessSendMessage(TStream& MemStream, int SenderID) {
  return Guarded(this, [&] { return DoProcessSend(MemStream, SenderID); });
}

bool TG2Mess::DoProcessSend(TStream& MemStream, int SenderID) {
  const int64_t start = MemStream.Position();
  // Four bytes are the least needed: two in front, then R and the target. Anything shorter is
  // consumed to its end and refused.
  if (MemStream.Size() - start < 4) {
    MemStream.Seek(0, TSeekOrigin::soEnd);
    return false;
  }
  TMessageReader reader(MemStream);
  // A sent message has two bytes before R that a response does not, so R is the third byte here
  // and the first in DoProcessResponse.
  reader.Skip(2);
  const uint8_t R = reader.Byte();
  if (R == CMD_INIT) {
    reader.ToEnd();
    return true;
  }
  if (R != MESSAGE_R) return false;
  // SystemMessage adds CMD_REQ to the target; the mask leaves the target alone for the comparisons
  // below.
  const uint8_t target = reader.Byte() & 0x0F;
  if (target >= CMD_SLOT && target < CMD_SLOT + NSLOTS) {
    // The slot parses the message from its beginning, including the two leading bytes, so the
    // stream goes back to where this method found it.
    MemStream.SetPosition(start);
    return GetSlot(static_cast<uint8_t>(target - CMD_SLOT)).ProcessSendMessage(MemStream, SenderID);
  }
  if (target != CMD_SYS) return false;
  reader.Skip(1);  // the version byte is not compared
  const uint8_t sub = reader.Byte();
  switch (sub) {
    // These requests carry no values for the model to take; their results come in as separate
    // answers.
    case Q_SYNTH_SETTINGS:
    case Q_VERSION_CNT:
    case M_UNKNOWN_2:
    case Q_GLOBAL_KNOBS:
    case M_UNKNOWN_1:
      return true;
    case S_SYNTH_SETTINGS:
      // The command carries the settings: whoever sent them, the model takes them.
      AssignSynthSettings(ReadSynthSettings(reader));
      // Passes on the sender's ID, where the response path gives this object's own, so a listener
      // can tell whose change it was.
      Raise(OnSynthSettingsUpdate, this, SenderID);
      return true;
    case S_SEL_SLOT:
    case Q_PERF_SETTINGS:
    case C_PERF_SETTINGS:
    case C_PERF_NAME:
    case S_SET_PATCH:
      // The performance is handed the stream at the subcommand byte, not at the start of the
      // message as a slot is.
      reader.StepBack();
      return GetPerformance().ProcessSendMessage(MemStream, SenderID);
    case S_LOAD: {
      const uint8_t slot = reader.Byte();
      const uint8_t bank = reader.Byte();
      const uint8_t patch = reader.Byte();
      // The same limit as for a retrieve notice: the slots and PERFORMANCE_SLOT. It is tested
      // before listeners see the number.
      if (slot > PERFORMANCE_SLOT) {
        add_log_line("Slot index " + std::to_string(slot) + " out of range.", LOGCMD_ERR);
        return false;
      }
      Raise(OnAfterRetrievePatch, this, SenderID, slot, bank, patch);
      return true;
    }
    case S_SAVE:
      reader.ToEnd();
      return true;
    case Q_LIST_NAMES:
      reader.Skip(1);
      return true;
    case S_START_STOP_COM: {
      // The byte that CreateStartStopCommunicationMessage put after the subcommand: 0 starts
      // communication and 1 stops it.
      const uint8_t stop = reader.Byte();
      Raise(OnStartStopCommunication, this, SenderID, stop);
      return true;
    }
    default:
      // An unknown command is still consumed to its end, so the stream is not left in the middle
      // of it.
      reader.ToEnd();
      return false;
  }
}

}  // namespace g2
