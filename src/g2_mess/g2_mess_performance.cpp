/*
 * Builds the system messages that query, load, store or upload a performance, and applies sent
 * messages and received chunks to the performance held here. The builders share one helper that
 * logs a line and writes the header; some then append chunks to the message it returns. On the
 * processing side the first byte picks a handler, which copies a chunk out of the stream, parses
 * it once into a throwaway object and then reads the same copy into the real performance. An
 * upload collects its settings, patches and knobs this way before the live performance changes, so
 * data that fails to parse leaves it as it was.
 */
#include "g2_mess_performance.h"

#include <array>

#include "g2_exception.h"
#include "g2_file_patch.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_slot.h"
#include "g2_string.h"
#include "global_knob_list.h"
#include "index_check.h"
#include "message_reader.h"
#include "message_support.h"

namespace g2 {

namespace {

// Reads the one chunk of aCopy (made by TMessageReader::TakeChunk) with aRead; its
// chunk log goes to aLog when there is one.
template <class TRead>
void ReadCopy(TMemoryStream& aCopy, TRead&& aRead, TG2File* aLog = nullptr) {
  // A copy is read twice, once as a check and once for real, so the read has to start by rewinding
  // it.
  aCopy.SetPosition(0);
  TPatchChunk chunk(aCopy);
  // Exists from before ReadChunk until aRead has returned, so the log setting covers the whole
  // read; the flag is false when aLog is null.
  const TChunkLog log(aLog, aLog != nullptr, chunk);
  chunk.ReadChunk();
  aRead(chunk);
}

}  // namespace

TG2MessPerformance::TG2MessPerformance() = default;

TG2MessPerformance::~TG2MessPerformance() {
  // A patch that goes leaves the global knobs on its patch-settings parameters pointing
  // at them; the slots go one after the other, so drop every link first.
  for (int i = 0; i < GlobalKnobList().Count(); ++i) GlobalKnobList().GetGlobalKnob(i).SetParameter(nullptr);
}

// Makes the slots TG2MessSlot objects, which is what lets GetSlot below narrow the base class's
// slot.
std::unique_ptr<TG2FileSlot> TG2MessPerformance::CreateSlot() { return Construct<TG2MessSlot>(); }

// The cast is done on a pointer, so a slot of another type gives null and then an EG2Error rather
// than std::bad_cast.
TG2MessSlot& TG2MessPerformance::GetSlot(uint8_t aSlot) const {
  auto* slot = dynamic_cast<TG2MessSlot*>(&TG2FilePerformance::GetSlot(aSlot));
  if (!slot) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  return *slot;
}

// Null when there is no G2 or when it is not a TG2Mess; callers have to test the result before
// using it.
TG2Mess* TG2MessPerformance::G2Mess() const { return dynamic_cast<TG2Mess*>(G2()); }

// Without a G2 the line is dropped, so messages can be built and processed with none attached.
void TG2MessPerformance::add_log_line(const std::string& tekst, int log_cmd) const {
  if (G2()) G2()->add_log_line(tekst, log_cmd);
}

// --- Builders

std::unique_ptr<TG2SendMessage> TG2MessPerformance::SystemMessage(const std::string& aLogLine, uint8_t aVersion,
                                                                  std::initializer_list<uint8_t> aBytes) const {
  // The header is three bytes, the last being the version the caller chose. The aBytes follow in
  // order, and the message stays open for callers that append a name or chunks.
  add_log_line(aLogLine, LOGCMD_HDR);
  auto message = NewSendMessage({MESSAGE_R, CMD_REQ + CMD_SYS, aVersion});
  for (uint8_t b : aBytes) message->WriteMessage(b);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateGetPerfSettingsMessage() {
  return SystemMessage("Performance, settings patch_version " + std::to_string(FPerfVersion), FPerfVersion,
                       {Q_PERF_SETTINGS});
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateUnknown2Message() {
  return SystemMessage("Unknown 2, patch_version " + std::to_string(FPerfVersion), FPerfVersion, {M_UNKNOWN_2});
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateSelectSlotMessage(uint8_t aSlot) {
  CheckIndex(aSlot, NSLOTS, "Slot");
  return SystemMessage("Select slot patch_version " + std::to_string(FPerfVersion) + ", Slot " + std::to_string(aSlot),
                       FPerfVersion, {S_SEL_SLOT, aSlot});
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateRetrieveMessage(uint8_t aSlot, uint8_t aBank,
                                                                          uint8_t aPatch) {
  // The limit is exclusive, so PERFORMANCE_SLOT + 1 lets PERFORMANCE_SLOT itself through: that
  // value means the whole performance instead of one patch. Load and store carry VERSION_SYSTEM,
  // not FPerfVersion.
  CheckIndex(aSlot, PERFORMANCE_SLOT + 1, "Slot");
  const std::string what = aSlot == PERFORMANCE_SLOT ? "Retrieve performance, slot " : "Retreve patch, slot ";
  return SystemMessage(
      what + std::to_string(aSlot) + ", bank " + std::to_string(aBank) + ", patch " + std::to_string(aPatch),
      VERSION_SYSTEM, {S_LOAD, aSlot, aBank, aPatch});
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateStoreMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch) {
  CheckIndex(aSlot, PERFORMANCE_SLOT + 1, "Slot");
  const std::string what = aSlot == PERFORMANCE_SLOT ? "Save performance, slot " : "Save patch, slot ";
  return SystemMessage(
      what + std::to_string(aSlot) + ", bank " + std::to_string(aBank) + ", patch " + std::to_string(aPatch),
      VERSION_SYSTEM, {S_SAVE, aSlot, aBank, aPatch});
}

// After the command byte and three zeros come the name, a prefix byte, C_PERF_NAME, the name
// again, the settings, the patches and the global knobs. ApplyUpload reads the same order back, so
// a change to one needs the same change in the other.
std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateSetPerformanceMessage(const std::string& aPerfName,
                                                                                TG2FilePerformance& aPerf) {
  // A name of more than 16 characters goes cut to 16, as every G2 string does.
  auto message = SystemMessage("Upload performance", VERSION_PERF_UPLOAD, {S_SET_PATCH, 0x00, 0x00, 0x00});
  const TG2Mess* g2 = G2Mess();
  TPatchChunk chunk(*message);
  const TChunkLog log(G2(), g2 && g2->LogPatchFileChunks(), chunk);
  chunk.WriteName(aPerfName);
  chunk.Flush();
  chunk.WriteBits(PERF_UPLOAD_NAME_PREFIX, 8);
  chunk.WriteBits(C_PERF_NAME, 8);
  chunk.WriteName(aPerfName);
  chunk.Flush();
  aPerf.WriteSettings(chunk);
  aPerf.Write(chunk, UPLOAD_VARIATIONS);  // the four patches, then the global knob chunk
  return message;
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateSetPerfSettingsMessage() {
  // No command byte is given: the settings chunk is the whole body, and its id is what
  // DoProcessSend switches on.
  auto message = SystemMessage("Upload performance settings", FPerfVersion, {});
  TPatchChunk chunk(*message);
  WriteSettings(chunk);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateSetPerfNameMessage(const std::string& aPerfName) {
  // The name follows the id byte directly, which is how the C_PERF_NAME case in DoProcessSend
  // reads it.
  auto message = SystemMessage("Performance name", FPerfVersion, {C_PERF_NAME});
  message->WriteG2String(aPerfName);
  return message;
}

std::unique_ptr<TG2SendMessage> TG2MessPerformance::CreateGetGlobalKnobsMessage() {
  return SystemMessage("Global knobs", FPerfVersion, {Q_GLOBAL_KNOBS});
}

// --- Processing

bool TG2MessPerformance::ProcessSendMessage(TStream& MemStream, int SenderID) {
  return Guarded(G2(), [&] { return DoProcessSend(MemStream, SenderID); });
}

// Expects the stream to stand at the command byte, past the header. An unknown command returns
// false after that one byte was read.
bool TG2MessPerformance::DoProcessSend(TStream& MemStream, int SenderID) {
  TMessageReader reader(MemStream);
  switch (reader.Byte()) {
    case S_SEL_SLOT: {
      const uint8_t slot = reader.Byte();
      // A bad slot is answered with a log line and false, so SetSelectedSlotIndex gets 0 to NSLOTS
      // - 1.
      if (slot >= NSLOTS) {
        add_log_line("Slot index " + std::to_string(slot) + " out of range.", LOGCMD_ERR);
        return false;
      }
      SetSelectedSlotIndex(slot);
      return true;
    }
    case Q_PERF_SETTINGS:
      // A request changes nothing in the model; the rest is passed over and the listeners are
      // still told.
      reader.ToEnd();
      RaisePerfSettingsUpdate(SenderID);
      return true;
    case C_PERF_SETTINGS:
      // The command carries the settings: whoever sent them, the model takes them.
      reader.StepBack();
      // The id byte is part of the chunk, hence the step back. This command brings no name, so
      // nullptr is passed and SetPerformanceName is not called.
      ApplySettingsChunk(reader, nullptr);
      RaisePerfSettingsUpdate(SenderID);
      return true;
    case C_PERF_NAME:
      SetPerformanceName(reader.Name());
      return true;
    case S_SET_PATCH:
      ApplyUpload(reader, SenderID);
      return true;
    default:
      return false;
  }
}

// A dry run: malformed data throws here, while the live performance is still untouched. A global
// knob chunk goes into a temporary list that is gone after the statement; other chunks go into
// FScratch, which is made on first use and kept for later checks.
void TG2MessPerformance::CheckPerformanceChunk(TMemoryStream& aCopy) {
  ReadCopy(aCopy, [this](TPatchChunk& aChunk) {
    if (aChunk.FId == C_KNOBS_GLOBAL) {
      TGlobalKnobList().Read(aChunk);
      return;
    }
    // The scratch performance only ever takes settings chunks: it holds nothing else.
    if (!FScratch) FScratch = Construct<TG2FilePerformance>();
    FScratch->Read(aChunk);
  });
}

// Takes the next chunk off the reader, insists on the settings id and runs the check. The caller
// owns the returned copy and reads it again to apply it.
std::unique_ptr<TMemoryStream> TG2MessPerformance::TakeSettingsChunk(TMessageReader& aReader) {
  std::unique_ptr<TMemoryStream> settings = aReader.TakeChunk();
  if (settings->Bytes()[0] != C_PERF_SETTINGS) throw EG2Error("Performance chunk expected");
  CheckPerformanceChunk(*settings);
  return settings;
}

// The name is set after the check and before the settings are read in, so a chunk that fails the
// check changes neither. A null aName leaves the name alone.
void TG2MessPerformance::ApplySettingsChunk(TMessageReader& aReader, const std::string* aName) {
  std::unique_ptr<TMemoryStream> settings = TakeSettingsChunk(aReader);
  if (aName) SetPerformanceName(*aName);
  ReadCopy(*settings, [this](TPatchChunk& aChunk) { Read(aChunk); });
}

void TG2MessPerformance::ApplyNameAndSettings(TMessageReader& aReader, const std::string& aName) {
  ApplySettingsChunk(aReader, &aName);
}

// Works in the same order as ApplySettingsChunk: take, check, apply. G2() is passed to the second
// read, so the chunk is logged when it is applied and not when it is checked.
void TG2MessPerformance::ApplyGlobalKnobs(TMessageReader& aReader) {
  std::unique_ptr<TMemoryStream> knobs = aReader.TakeChunk();
  if (knobs->Bytes()[0] != C_KNOBS_GLOBAL) throw EG2Error("Global knob chunk expected.");
  CheckPerformanceChunk(*knobs);
  ReadCopy(
      *knobs, [this](TPatchChunk& aChunk) { Read(aChunk); }, G2());
}

// Undoes the layout of CreateSetPerformanceMessage. DoProcessSend has already read the command
// byte, so the three bytes skipped first are the zeros after it.
void TG2MessPerformance::ApplyUpload(TMessageReader& aReader, int SenderID) {
  // Everything is read aside first; the performance changes only once all of it was read.
  aReader.Skip(3);
  aReader.Name();  // the name is sent twice; the second one counts
  // The byte written as PERF_UPLOAD_NAME_PREFIX; its value is not compared.
  aReader.Skip(1);
  if (aReader.Byte() != C_PERF_NAME) throw EG2Error("Performance name chunk expected.");
  const std::string name = aReader.Name();
  std::unique_ptr<TMemoryStream> settings = TakeSettingsChunk(aReader);

  const TG2Mess* g2 = G2Mess();
  const bool logChunks = g2 && g2->LogPatchFileChunks();
  std::array<std::unique_ptr<TG2FilePatch>, NSLOTS> patches;
  int patchCount = 0;
  std::unique_ptr<TMemoryStream> knobs;
  uint8_t id = 0;
  // TryByte fails at the end of the data, which ends the loop. The byte is just a peek: it is the
  // chunk's own id, so it is given back before the chunk is read.
  while (aReader.TryByte(id)) {
    aReader.StepBack();
    if (id == C_PATCH_DESCR) {
      // patchCount is also the index of the slot a patch will go to, so patches match slots by
      // their order. A fifth description chunk arrives with patchCount at 4 and is refused before
      // patches[4] is touched.
      if (patchCount >= NSLOTS) throw EG2Error("Performance data holds more than 4 patches.");
      auto& patch = patches[static_cast<size_t>(patchCount)];
      // ReadPatchAside reads one patch up to its notes chunk, and the loop relies on the reader
      // then standing at the next patch or the knobs.
      TBoundedStream patchData = aReader.Rest();
      patch = GetSlot(static_cast<uint8_t>(patchCount)).ReadPatchAside(patchData, logChunks, false);
      if (!patch) throw EG2Error("Error parsing patch data.");
      ++patchCount;
    } else if (id == C_KNOBS_GLOBAL) {
      // A second knob chunk would replace the first, so the last one counts.
      knobs = aReader.TakeChunk();
      CheckPerformanceChunk(*knobs);
    } else {
      aReader.TakeChunk();  // a chunk the upload does not use
    }
  }

  // An upload holds the four patches and the global knobs; one cut short at a chunk's
  // end is refused like one cut inside a chunk.
  if (patchCount < NSLOTS) throw EG2Error("Performance data holds fewer than 4 patches.");
  if (!knobs) throw EG2Error("Global knob chunk expected.");
  // The live performance was not changed before this line, so a throw up to here leaves it as it
  // was. Init goes before the name, patches, settings and knobs so that it cannot undo them.
  Init();
  SetPerformanceName(name);
  // Ownership moves to the slots; the array entries are null afterwards.
  for (int i = 0; i < patchCount; ++i)
    GetSlot(static_cast<uint8_t>(i)).TakePatch(std::move(patches[static_cast<size_t>(i)]));
  ReadCopy(*settings, [this](TPatchChunk& aChunk) { Read(aChunk); });
  // Read links the global knobs, now that every parameter object exists.
  if (knobs) ReadCopy(*knobs, [this](TPatchChunk& aChunk) { Read(aChunk); });
  // A separate loop, so that the update for slot 0 is raised when slots 1 to 3, the settings and
  // the knobs are in place too.
  for (uint8_t i = 0; i < NSLOTS; ++i) {
    GetSlot(i).GetPatch().SortLeds();
    RaisePatchUpdate(SenderID, i);
  }
}

void TG2MessPerformance::RaisePerfSettingsUpdate(int SenderID) {
  if (TG2Mess* g2 = G2Mess()) Raise(g2->OnPerfSettingsUpdate, g2, SenderID, true);
}

// With a TG2Mess the event is raised there, with it as sender; otherwise the slot's own
// OnPatchUpdate is raised, with this performance as sender.
void TG2MessPerformance::RaisePatchUpdate(int SenderID, int aSlot) {
  if (TG2Mess* g2 = G2Mess())
    Raise(g2->OnPatchUpdate, g2, SenderID, aSlot);
  else
    Raise(GetSlot(static_cast<uint8_t>(aSlot)).OnPatchUpdate, this, SenderID, aSlot);
}

}  // namespace g2
