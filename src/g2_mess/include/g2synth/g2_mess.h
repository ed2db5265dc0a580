#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_file.h>
#include <g2synth/g2_mess_events.h>
#include <g2synth/g2_message.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2MessPerformance;
class TG2MessSlot;
class TMessageReader;

// Where the next stored-patch list request continues, as the list parser left it.
struct G2SYNTH_EXPORT TNextBankListCmd {
  uint8_t Cmd = 0;
  uint8_t Mode = 0;
  uint8_t Bank = 0;
  uint8_t Patch = 0;
};

// The synth settings as one record, as the settings message carries them; the fields
// of TG2Mess.
struct G2SYNTH_EXPORT TSynthSettingsRecord {
  std::string FSynthName = "G2 Engine";
  uint8_t FMemoryProtect = 0;
  uint8_t FMidiChannelA = 0;
  uint8_t FMidiChannelB = 1;
  uint8_t FMidiChannelC = 2;
  uint8_t FMidiChannelD = 3;
  uint8_t FMidiGlobalChannel = 15;
  uint8_t FSysExID = 16;
  uint8_t FLocalOn = 0;
  uint8_t FProgramChangeReceive = 1;
  uint8_t FProgramChangeSend = 0;
  uint8_t FControllersReceive = 1;
  uint8_t FControllersSend = 1;
  uint8_t FSendClock = 0;
  uint8_t FIgnoreExternalClock = 0;
  uint8_t FTuneCent = 0;
  uint8_t FGlobalOctaveShiftActive = 0;
  uint8_t FGlobalOctaveShift = 0;
  uint8_t FTuneSemi = 0;
  uint8_t FPedalPolarity = 0;
  uint8_t FControlPedalGain = 0;
};

// The synthesizer object of the message layer (TG2File -> TG2Mess -> TG2USB): the
// synth settings, the builders of the system requests, and the two roads into the
// model: ProcessResponseMessage for what the G2 sends and ProcessSendMessage for a
// command the G2 has acknowledged (or a sharing client sent). Builders never change
// the model; an acknowledged command does.
//
// Threads: everything here runs on the thread that owns the model (the user-interface
// thread) and takes no lock, except the log, which any thread may use.
//
// Processors never raise: a message they cannot use is logged (LOGCMD_ERR) and they
// return false, leaving the model as it was (a version report keeps what it stored
// before a bad entry; a list answer keeps the entries before a cut).
class G2SYNTH_EXPORT TG2Mess : public TG2File, private TSynthSettingsRecord {
public:
  TG2Mess();
  ~TG2Mess() override;

  // The performance of this layer (TG2MessPerformance); the component owns it.
  std::unique_ptr<TG2FilePerformance> CreatePerformance() override;
  // The performance typed for this layer; raises "Performance not assigned." when the
  // current one is of another layer.
  TG2MessPerformance& GetPerformance();
  // Slot aSlot (0-3) of the performance; raises "Slot index N out of range." otherwise.
  TG2MessSlot& GetSlot(uint8_t aSlot);

  // --- Synth settings. Setters only change the model and raise the texts of their
  // limits (the field keeps its value); values that come from the G2 are stored as they
  // arrive.

  const std::string& SynthName() const { return FSynthName; }
  // 1 to 16 characters: "Synth name length max 16.", "Invalid synth name.".
  void SetSynthName(const std::string& aValue);
  uint8_t MemoryProtect() const { return FMemoryProtect; }
  void SetMemoryProtect(uint8_t aValue);
  uint8_t MidiChannelA() const { return FMidiChannelA; }
  void SetMidiChannelA(uint8_t aValue);
  uint8_t MidiChannelB() const { return FMidiChannelB; }
  void SetMidiChannelB(uint8_t aValue);
  uint8_t MidiChannelC() const { return FMidiChannelC; }
  void SetMidiChannelC(uint8_t aValue);
  uint8_t MidiChannelD() const { return FMidiChannelD; }
  void SetMidiChannelD(uint8_t aValue);
  uint8_t MidiGlobalChannel() const { return FMidiGlobalChannel; }
  void SetMidiGlobalChannel(uint8_t aValue);
  uint8_t SysExID() const { return FSysExID; }
  void SetSysExID(uint8_t aValue);
  uint8_t LocalOn() const { return FLocalOn; }
  void SetLocalOn(uint8_t aValue);
  uint8_t ProgramChangeReceive() const { return FProgramChangeReceive; }
  void SetProgramChangeReceive(uint8_t aValue);
  uint8_t ProgramChangeSend() const { return FProgramChangeSend; }
  void SetProgramChangeSend(uint8_t aValue);
  uint8_t ControllersReceive() const { return FControllersReceive; }
  void SetControllersReceive(uint8_t aValue);
  uint8_t ControllersSend() const { return FControllersSend; }
  void SetControllersSend(uint8_t aValue);
  uint8_t SendClock() const { return FSendClock; }
  void SetSendClock(uint8_t aValue);
  uint8_t IgnoreExternalClock() const { return FIgnoreExternalClock; }
  void SetIgnoreExternalClock(uint8_t aValue);
  // Two's complement: 0-100 and 156-255 (-100..-1).
  uint8_t TuneCent() const { return FTuneCent; }
  void SetTuneCent(uint8_t aValue);
  uint8_t GlobalOctaveShiftActive() const { return FGlobalOctaveShiftActive; }
  void SetGlobalOctaveShiftActive(uint8_t aValue);
  // Two's complement: 0-2 and 254, 255.
  uint8_t GlobalOctaveShift() const { return FGlobalOctaveShift; }
  void SetGlobalOctaveShift(uint8_t aValue);
  // Two's complement: 0-6 and 250-255.
  uint8_t TuneSemi() const { return FTuneSemi; }
  void SetTuneSemi(uint8_t aValue);
  uint8_t PedalPolarity() const { return FPedalPolarity; }
  void SetPedalPolarity(uint8_t aValue);
  uint8_t ControlPedalGain() const { return FControlPedalGain; }
  void SetControlPedalGain(uint8_t aValue);

  // All settings as one record, and all of them at once (unchecked, as from the G2).
  TSynthSettingsRecord SynthSettings() const { return static_cast<const TSynthSettingsRecord&>(*this); }
  void AssignSynthSettings(const TSynthSettingsRecord& aValue) { TSynthSettingsRecord::operator=(aValue); }

  // Set on R_ERROR while the answer is processed; the transport clears it before each
  // command and answer. A program learns how its request ended from the request's
  // outcome (SendCmdMessage's aOnDone, OnRequestEnded), not from this.
  bool ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(bool aValue) { FErrorMessage = aValue; }
  int ErrorMessageNo() const { return FErrorMessageNo; }
  void SetErrorMessageNo(int aValue) { FErrorMessageNo = aValue; }
  // ANSWER_ERROR (0x7E) or ANSWER_OK (0x7F) after such a system answer; the transport clears it.
  uint8_t LastResponseMessage() const { return FLastResponseMessage; }
  void SetLastResponseMessage(uint8_t aValue) { FLastResponseMessage = aValue; }
  // When set, the chunk readers and writers of uploads log their chunks.
  bool LogPatchFileChunks() const { return FLogPatchFileChunks; }
  void SetLogPatchFileChunks(bool aValue) { FLogPatchFileChunks = aValue; }

  // Where the next list request continues; the start-up resets it.
  TNextBankListCmd NextBankListCmd;

  // --- Builders. Each logs one header line and returns a new message owned by the
  // caller (after its two length bytes; PrepareForSend frames it).

  // Appends the settings record: the synth name (a G2 string), then 38 bytes.
  void AddSetSynthSettingsMessage(TG2Message& SendMessage);
  std::unique_ptr<TG2SendMessage> CreateInitMessage();
  // Stop: START_COMM (0) or STOP_COMM (1); raises "Stop must be 0 or 1." otherwise.
  std::unique_ptr<TG2SendMessage> CreateStartStopCommunicationMessage(uint8_t Stop);
  // The version query for the performance (slot 4).
  std::unique_ptr<TG2SendMessage> CreateGetPatchVersionMessage();
  std::unique_ptr<TG2SendMessage> CreateGetSynthSettingsMessage();
  std::unique_ptr<TG2SendMessage> CreateSetSynthSettingsMessage();
  std::unique_ptr<TG2SendMessage> CreateUnknown1Message();
  std::unique_ptr<TG2SendMessage> CreateMidiDumpMessage();
  // names is not used.
  std::unique_ptr<TG2SendMessage> CreateListMessage(uint8_t aMode, uint8_t aBank, uint8_t aPatch,
                                                    const std::vector<std::string>* names = nullptr);
  std::unique_ptr<TG2SendMessage> CreateSetModeMessage(uint8_t aMode);
  std::unique_ptr<TG2SendMessage> CreateNoteMessage(uint8_t aNote, uint8_t aOnoff);

  // --- Processors.

  // An answer of the G2, positioned at its byte R; the last two bytes of the stream are
  // the message's check bytes (see TG2ResponseReader). Param is not used. True when the
  // answer was understood and applied.
  virtual bool ProcessResponseMessage(TStream& MemStream, uint8_t Param);
  // A whole acknowledged command (length field, message, CRC: as PrepareForSend frames
  // it), positioned at its first length byte; SenderID is its originator. True when it
  // was understood and applied.
  virtual bool ProcessSendMessage(TStream& MemStream, int SenderID);
  // A message from TG2ResponseReader: processed from position 1 when embedded, else 0.
  bool ProcessReceivedMessage(TG2ResponseMessage& aMessage);
  // The end of an editing command's life, for the patch of the slot it addresses:
  // applied (its undo goes onto the undo stack, and the undo entry it carried out goes)
  // or not (its undo is dropped, the entry may be sent again). Nothing for a command of
  // no slot. Never raises.
  void CommitSendMessage(TG2SendMessage& aMessage, bool aApplied);
  // Called when the G2 took an editing command that the model of slot aSlot could not
  // follow; nothing here. The transport downloads that slot's patch again.
  virtual void PatchOutOfStep(uint8_t /*aSlot*/) {}
  // Called when a message of the G2 shows that slot aSlot holds version aVersion, not the
  // model's (another program changed it). True when that is taken care of (a transport
  // takes the version and reads the slot again); false here: the message is refused.
  virtual bool SlotChangedOnG2(uint8_t /*aSlot*/, uint8_t /*aVersion*/) { return false; }

  // --- Answers made up from the model for a sharing client's query.

  // The answer the G2 would give to ClientMessage (a whole command as a client sent it,
  // from its first length byte, without CRC), built from the model; none when the
  // command is not such a query, is cut short, or names a slot out of range. A
  // start/stop of the message stream sets Initialized (start: true, stop: false) and
  // is answered with OK. The answer carries no length and no CRC (CalcCRC adds it);
  // the caller owns it. Reads the model only; raises the chunk writers' errors.
  std::unique_ptr<TG2ResponseMessage> CreateResponseMessage(TG2SendMessage& ClientMessage, bool& Initialized);
  // The single answers: 80; 01 0C 40 36 aSlot version (the performance's for aSlot 4);
  // 01 0C 00 7F; 01 0C pv 03 settings; 01 0C pv 80; 01 0C pv 29 name settings-chunk;
  // 01 0C pv 1E; 01 0C pv global-knob-chunk.
  std::unique_ptr<TG2ResponseMessage> CreateInitResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateVersionCounterResponseMessage(uint8_t aSlot);
  std::unique_ptr<TG2ResponseMessage> CreateOkResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateSynthSettingsResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateUnknown1ResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreatePerfSettingsResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateUnknown2ResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateGetGlobalKnobsResponseMessage();

  // --- Events (see g2_mess_events.h).
  TMidiCCRecieveEvent OnMidiCCReceive;
  TAfterRetrievePatch OnAfterRetrievePatch;
  TSynthSettingsUpdateEvent OnSynthSettingsUpdate;
  TStartStopCommunicationEvent OnStartStopCommunication;
  TPerfSettingsUpdateEvent OnPerfSettingsUpdate;
  TPatchUpdateEvent OnPatchUpdate;
  TVariationChangeEvent OnVariationChange;
  TCopyVariationEvent OnCopyVariation;
  TParamChangeMessEvent OnParamChangeMessage;
  TSelectParamPageEvent OnSelectParamPage;
  TSetModuleLabelEvent OnSetModuleLabel;
  TSetParamLabelEvent OnSetParamLabel;

  // Reads the settings record at aReader's position; raises "Message too short." before
  // anything is taken when it is cut.
  static TSynthSettingsRecord ReadSynthSettings(TMessageReader& aReader);

private:
  bool DoProcessResponse(TStream& MemStream);
  bool DoProcessSend(TStream& MemStream, int SenderID);
  bool ProcessSystemAnswer(TMessageReader& aReader, uint8_t R, uint8_t aCommand, uint8_t aVersion, uint8_t aSub);
  bool ProcessVersionReport(TMessageReader& aReader, uint8_t R, uint8_t aCommand, uint8_t aVersion);
  bool ProcessBankList(TMessageReader& aReader);
  void AddBankEntry(uint8_t aMode, uint8_t aBank, uint8_t aPatch, const std::string& aName, uint8_t aCategory);
  // A new message 01 2C 41 aBytes..., logged with aLogLine.
  std::unique_ptr<TG2SendMessage> SystemMessage(const std::string& aLogLine, std::initializer_list<uint8_t> aBytes);

  bool FErrorMessage = false;
  int FErrorMessageNo = 0;
  uint8_t FLastResponseMessage = 0;
  bool FLogPatchFileChunks = false;
};

}  // namespace g2
