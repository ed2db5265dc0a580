#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_file.h>
#include <g2synth/g2_file_slot.h>
#include <g2synth/g2_mess_events.h>
#include <g2synth/g2_message.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2Mess;
class TG2MessPatch;
class TG2MessPerformance;
class TMessageReader;

// A slot (A-D) of the message layer: the model slot plus the patch version the G2
// reports for it, the builders of the slot requests and commands, and the processing
// of the G2's answers for the slot and of acknowledged slot commands.
//
// A downloaded or uploaded patch is read into a new patch (CreatePatch) and its contents
// are swapped into the slot's patch only when it was read whole: the slot's patch object
// stays the same for the slot's life. Its modules, parameters and cables are new then:
// OnPatchUpdate names the slot, raised after the change while the former ones still
// exist; they go right after its handlers ran. Made with Construct (the performance's CreateSlot); used on the
// thread that owns the model. Processors never raise (see TG2Mess).
class G2SYNTH_EXPORT TG2MessSlot : public TG2FileSlot {
public:
  TG2MessSlot();
  ~TG2MessSlot() override;

  // The patch of this layer (TG2MessPatch); the slot owns it.
  std::unique_ptr<TG2FilePatch> CreatePatch() override;
  // Raises "Patch in slot unassigned!" when the slot has no patch of this layer.
  TG2MessPatch& GetPatch() const;
  // Raises "Performance not assigned to slot." when the slot has no performance of this layer.
  TG2MessPerformance& GetPerformance() const;
  // The synthesizer object of this layer, or none.
  TG2Mess* G2Mess() const;
  // Writes to the synthesizer object's log, when the slot has one.
  void add_log_line(const std::string& tekst, int log_cmd) const;

  // The patch version last reported by the G2 (0 at creation); slot requests carry it.
  uint8_t PatchVersion() const { return FPatchVersion; }
  void SetPatchVersion(uint8_t aValue) {
    FPatchVersion = aValue;
    FPatchVersionKnown = true;
  }
  // The version is not known (at the start of a connection, until the G2 reports it): messages of the slot that carry
  // a version are passed over without a word meanwhile, since the slot is read anyway.
  void ForgetPatchVersion() { FPatchVersionKnown = false; }
  bool PatchVersionKnown() const { return FPatchVersionKnown; }

  // Makes the contents of aPatch (read aside) the slot's patch: they are swapped into
  // the slot's patch object (which stays the same; the global knobs of the performance on
  // this slot are reset first, the undo stack starts afresh), and the former contents
  // (modules, parameters, cables) go when the events of the message being processed
  // have run (TEventScope; at once outside one). A slot without a patch takes aPatch.
  void TakePatch(std::unique_ptr<TG2FilePatch> aPatch);

  // --- Builders. Each returns a new message owned by the caller. Requests (01 28+s v)
  // and the version query log a header line; the three commands without an answer
  // (01 38+s v) log nothing. Arguments are checked first: a location above 2 raises
  // "Location index N out of range.", a variation the patch does not hold "Variation
  // index N out of range.", a value above 127 "Parameter value N out of range.".

  std::unique_ptr<TG2SendMessage> CreateGetPatchVersionMessage();
  std::unique_ptr<TG2SendMessage> CreatePatchNotesMessage();
  std::unique_ptr<TG2SendMessage> CreateSendControllerSnapshotMessage();
  std::unique_ptr<TG2SendMessage> CreateResourceTableMessage(uint8_t aLocation);
  std::unique_ptr<TG2SendMessage> CreateGetPatchNameMessage();
  std::unique_ptr<TG2SendMessage> CreateCurrentNoteMessage();
  std::unique_ptr<TG2SendMessage> CreateUnknown6Message();
  std::unique_ptr<TG2SendMessage> CreateGetSelectedParameterMessage();
  std::unique_ptr<TG2SendMessage> CreateGetPatchMessage();
  // The upload: 01 28+s 53 37 00 00 00, aPatchName as a G2 string (cut to 16), then
  // aPatch's chunk sequence with 10 variations. Variations added to aPatch to reach 10
  // stay in it; nothing else changes before the acknowledgement.
  std::unique_ptr<TG2SendMessage> CreateSetPatchMessage(const std::string& aPatchName, TG2FilePatch& aPatch);
  std::unique_ptr<TG2SendMessage> CreateSelectVariationMessage(uint8_t aVariationIndex);
  std::unique_ptr<TG2SendMessage> CreateCopyVariationMessage(uint8_t aFromVariation, uint8_t aToVariation);
  // A mode belongs to a module: locations 0 and 1 only.
  std::unique_ptr<TG2SendMessage> CreateSetModeMessage(int aLocation, int aModule, int aParam, int aValue);
  std::unique_ptr<TG2SendMessage> CreateSetParamMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                                        uint8_t aValue, uint8_t aVariation);
  std::unique_ptr<TG2SendMessage> CreateSelParamMessage(int aLocation, int aModule, int aParam);
  // Also raises "Morph index N out of range." from 8 and "Negative flag must be 0 or 1.".
  std::unique_ptr<TG2SendMessage> CreateSetMorphMessage(uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                                        uint8_t aMorph, uint8_t aValue, uint8_t aNegative,
                                                        uint8_t aVariation);

  // --- Processors.

  // An answer for this slot, positioned after its command byte (Param, not used); the
  // last two bytes of the stream are the check bytes. True when understood and applied.
  virtual bool ProcessResponseMessage(TStream& MemStream, uint8_t Param);
  // A whole acknowledged slot command (framed: length, message, CRC), positioned at its
  // first length byte; SenderID is its originator. True when applied.
  virtual bool ProcessSendMessage(TStream& MemStream, int SenderID);

  // --- Answers made up from the model for a sharing client's query (see
  // TG2Mess::CreateResponseMessage); each is a new message owned by the caller, without
  // length and CRC: 01 08+s v, then the sub-command and its data.

  // ClientMessage positioned after its command byte: the answer to a slot query, none
  // for anything else or a command cut short. The selected-parameter query is not
  // answered here: the G2 holds the selection.
  std::unique_ptr<TG2ResponseMessage> CreateResponseMessage(TG2SendMessage& ClientMessage);
  // The patch's chunk sequence with its own variation count.
  std::unique_ptr<TG2ResponseMessage> CreateGetPatchResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateGetPatchNameResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateCurrentNoteResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreatePatchTextResponseMessage();
  std::unique_ptr<TG2ResponseMessage> CreateResourcesUsedResponseMessage(uint8_t aLocation);
  std::unique_ptr<TG2ResponseMessage> CreateOkResponseMessage();

  // Raised by the patch when one of its modules is deleted (besides the synthesizer's).
  TDeleteModuleEvent OnDeleteModule;
  // Raised instead of the synthesizer's events when the slot has no synthesizer object.
  TPatchUpdateEvent OnPatchUpdate;
  TVariationChangeEvent OnVariationChange;

  // Reads a patch at aStream's position, up to its notes chunk or the end of aStream
  // (which ends where the patch data may end: a message's check bytes lie beyond it,
  // see TMessageReader::Rest), into a new patch of this slot's kind (given the
  // synthesizer object for its definitions, but not linked to the slot) and returns it;
  // none, with just that chunk read, when the first chunk is not the description.
  // aSkipPage skips a page selection (2D and its byte) after the description, as the
  // G2's patch answer has it; aLogChunks logs the chunks. Raises the chunk and patch
  // readers' errors; the slot does not change.
  std::unique_ptr<TG2FilePatch> ReadPatchAside(TStream& aStream, bool aLogChunks, bool aSkipPage);

private:
  bool DoProcessResponse(TStream& MemStream);
  bool DoProcessSend(TStream& MemStream, int SenderID);
  // The slot's own sub-command at the reader (one the patch does not handle) and what
  // follows it. False when it is unknown or refused.
  bool ProcessSlotCommand(TMessageReader& reader, int SenderID);
  // The patch upload of an acknowledged command, from its three unused bytes on.
  bool ApplyUpload(TMessageReader& aReader, int SenderID);
  // The fields of a parameter change: location, module, parameter, value, variation.
  struct TParamChange {
    TLocationType Location = ltFX;
    uint8_t Module = 0;
    uint8_t Param = 0;
    uint8_t Value = 0;
    uint8_t Variation = 0;
    static TParamChange Read(TMessageReader& aReader);
  };
  // Checks aChange (CheckFields) and stores its value in the patch; false when refused.
  bool StoreParamChange(const TParamChange& aChange);
  // Checks the location, variation and value fields of a message; logs and returns
  // false for one out of range.
  bool CheckFields(uint8_t aLocation, int aVariation, int aValue);
  int VariationCount() const;
  void RaisePatchUpdate(int SenderID);
  void RaiseVariationChange(int SenderID, int aVariation);
  // A new message 01 aCommand v aBytes...
  std::unique_ptr<TG2SendMessage> SlotMessage(uint8_t aClass, std::initializer_list<uint8_t> aBytes) const;
  // A new request 01 28+s v aBytes..., logged with aLogLine.
  std::unique_ptr<TG2SendMessage> Request(const std::string& aLogLine, std::initializer_list<uint8_t> aBytes) const;
  // ", slot " s ", patch_version " v, the end of most log lines.
  std::string SlotAndVersion() const;

  uint8_t FPatchVersion = 0;
  bool FPatchVersionKnown = true;  // false from a start-up of the connection until reported
};

}  // namespace g2
