/*
 * Turns each host frame into a change of, or a look at, the virtual synth's model and builds the
 * message bytes that go back. Handle strips the frame and routes it by its command byte to System,
 * Slot or SlotCommand, and these share the model, versions and selections held in FSynth. A
 * request yields an answer even when it is refused, while a slot command yields only a flag or a
 * violation. Uploaded chunk data is parsed into a scratch object before the model is touched, and
 * edits go through TPatchEditor. The remaining methods build the messages that the device side
 * sends on its own, such as knob turns, version reports and LED data.
 */
#include "protocol_engine.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>

#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "device_strings.h"
#include "model_bytes.h"
#include "patch_editor.h"
#include "virtual_synth.h"

namespace g2 {

namespace {

constexpr uint8_t kReply = 0x01;            // byte R of every message but the init answer
constexpr uint8_t kSystemVersion = 0x41;    // the version byte of the synth-level requests
constexpr uint8_t kReportVersion = 0x40;    // the version byte of version reports
constexpr uint8_t kPerformanceUpload = 0x42;
constexpr uint8_t kPatchUpload = 0x53;
constexpr uint8_t kVersionReport = 0x36;
constexpr uint8_t kSystemNotice = 0x04;
constexpr uint8_t kRetrieved = 0x38;
constexpr uint8_t kMidiCC = 0x80;
constexpr uint8_t kUnknown1Answer = 0x80;
constexpr uint8_t kUnknown2Answer = 0x1E;
// A command byte is a direction flag joined with a target flag. For the slot kinds the slot number
// sits in the low bits, so each kind spans NSLOTS consecutive values starting at its constant.
constexpr uint8_t kSystemRequest = CMD_REQ | CMD_SYS;
constexpr uint8_t kSystemAnswer = CMD_RESP | CMD_SYS;
constexpr uint8_t kSlotRequest = CMD_REQ | CMD_SLOT;
constexpr uint8_t kSlotCommand = CMD_NO_RESP | CMD_SLOT;
constexpr uint8_t kPerfSlot = 4;  // slot number of the performance in loads, stores and reports
constexpr size_t kUploadGap = 3;  // the three bytes after an upload's sub-command
constexpr uint8_t kPerfNameMark = 0x29;
constexpr uint8_t kMaxValue = 127;

// The slot is OR-ed in here but recovered by subtraction in Handle, which agrees only while the
// low bits of the base value are clear and slot is below NSLOTS.
uint8_t SlotAnswer(uint8_t slot) { return static_cast<uint8_t>(CMD_RESP | CMD_SLOT | slot); }

// Refusals with an error code pass through here too: a request that fails is still a request that
// got its answer.
TEngineResult Answer(TBytes message) {
  TEngineResult result;
  result.Request = true;
  result.Messages.push_back(std::move(message));
  return result;
}

// For frames that get no message at all: malformed ones, unknown command bytes and slot commands
// that cannot be applied.
TEngineResult Violation() {
  TEngineResult result;
  result.Violation = true;
  return result;
}

TBytes Join(TBytes head, const TBytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The message bytes of a frame from message offset on, without the CRC that closes the
// frame: the model's chunk readers read to the end of what they are given.
TBytes FromMessageOffset(const TBytes& frame, size_t offset) {
  // The two bytes ahead of the message shift every offset by 2, so message offset 3 is frame byte
  // 5. The clamp to end makes an offset past the message give an empty result instead of a
  // reversed iterator range.
  const size_t end = frame.size() - kCrcSize;
  return TBytes(frame.begin() + static_cast<std::ptrdiff_t>(std::min(2 + offset, end)),
                frame.begin() + static_cast<std::ptrdiff_t>(end));
}

// Reads one chunk sequence from data into a new object (a dry run that leaves the model
// as it is); false when it does not parse or does not start with firstChunk.
template <typename TModel, typename TRead>
bool Parses(const TBytes& data, uint8_t firstChunk, TRead read) {
  // Two nested try blocks with different jobs: the outer one turns a failure to read the first
  // chunk or to build the scratch object into false, the inner one lets the clean-up below run
  // after a failed read.
  try {
    TMemoryStream stream(data);
    TPatchChunk chunk(stream);
    chunk.ReadChunk();
    // Checked before the scratch object is built, so data of the wrong kind costs no model
    // construction.
    if (chunk.FId != firstChunk) return false;
    std::unique_ptr<TModel> scratch = Construct<TModel>();
    bool parsed = true;
    try {
      read(*scratch, chunk);
    } catch (const std::exception&) {
      parsed = false;
    }
    // Runs whether or not the read succeeded, while the scratch performance still exists.
    // Returning straight from the inner catch would skip it.
    if constexpr (std::is_same_v<TModel, TG2FilePerformance>) UnlinkGlobalKnobs(*scratch);
    return parsed;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Slot commands are not requests, so they give false here; IsCommand recognises those. The size is
// checked again before the command byte because an init message is complete without one.
bool TProtocolEngine::IsRequest(const TBytes& frame) {
  if (frame.size() < kMinHostFrame) return false;
  if (frame[2] == CMD_INIT) return true;
  if (frame[2] != kReply || frame.size() < kMinHostFrame + 1) return false;
  return frame[3] == kSystemRequest || (frame[3] >= kSlotRequest && frame[3] < kSlotRequest + NSLOTS);
}

// Gives -1 for everything that is not a slot request, init and synth-level requests included.
// Refusal relies on that to choose between a slot error and a system error.
int TProtocolEngine::RequestSlot(const TBytes& frame) {
  if (frame.size() <= kMinHostFrame || frame[2] != kReply) return -1;
  return frame[3] >= kSlotRequest && frame[3] < kSlotRequest + NSLOTS ? frame[3] - kSlotRequest : -1;
}

bool TProtocolEngine::IsCommand(const TBytes& frame) {
  return frame.size() > kMinHostFrame && frame[2] == kReply && frame[3] >= kSlotCommand &&
         frame[3] < kSlotCommand + NSLOTS;
}

// Fields are read from message, where byte 0 is the first after the frame's two leading bytes. The
// whole frame is passed along as well, because the upload paths cut their chunk data out of it
// with FromMessageOffset.
TEngineResult TProtocolEngine::Handle(const TBytes& frame) {
  if (frame.size() < kMinHostFrame) return Violation();
  const TBytes message(frame.begin() + 2, frame.end() - 2);
  // Must come before the test for two bytes, since an init message may be a single byte and does
  // not start with kReply.
  if (message[0] == CMD_INIT) return Answer({CMD_INIT, 0x00});
  if (message[0] != kReply || message.size() < 2) return Violation();
  const uint8_t command = message[1];
  if (command == kSystemRequest) return System(message, frame);
  if (command >= kSlotRequest && command < kSlotRequest + NSLOTS)
    return Slot(static_cast<uint8_t>(command - kSlotRequest), message, frame);
  if (command >= kSlotCommand && command < kSlotCommand + NSLOTS)
    return SlotCommand(static_cast<uint8_t>(command - kSlotCommand), message);
  return Violation();
}

void TProtocolEngine::NewPatchInSlot(uint8_t slot) {
  // The global knobs on the slot's former patch go with it.
  TG2FilePerformance& performance = FSynth.Performance();
  // Call this after the new patch has been read, as Load and UploadPatch do: InitSlot drops the
  // slot's assignments, then InitKnobs links the knobs that remain to the parameter objects that
  // now exist.
  performance.GlobalKnobList().InitSlot(slot);
  performance.InitKnobs();
}

TBytes TProtocolEngine::SystemOk() const { return {kReply, kSystemAnswer, FSynth.PerfVersion, R_OK}; }

TBytes TProtocolEngine::SystemError(uint8_t code) const {
  return {kReply, kSystemAnswer, FSynth.PerfVersion, R_ERROR, code};
}

TBytes TProtocolEngine::SlotOk(uint8_t slot) const { return {kReply, SlotAnswer(slot), FSynth.SlotVersions[slot], R_OK}; }

TBytes TProtocolEngine::SlotError(uint8_t slot, uint8_t code) const {
  return {kReply, SlotAnswer(slot), FSynth.SlotVersions[slot], R_ERROR, code};
}

// Builds an error answer from the raw frame alone, without handling it, so that the error is
// addressed to the slot the host asked, or to the synth when no slot is named.
TBytes TProtocolEngine::Refusal(const TBytes& frame, uint8_t code) const {
  const int slot = RequestSlot(frame);
  return slot >= 0 ? SlotError(static_cast<uint8_t>(slot), code) : SystemError(code);
}

// In m, byte 2 is the version, byte 3 the sub-command and the arguments start at byte 4. args
// counts those that are there, and a case must check it before it reads m[4] or beyond.
TEngineResult TProtocolEngine::System(const TBytes& m, const TBytes& frame) {
  if (m.size() < 4) return Answer(SystemError(deBadArgument));
  const uint8_t version = m[2];
  const uint8_t sub = m[3];
  const size_t args = m.size() - 4;
  const uint8_t pv = FSynth.PerfVersion;
  TG2FilePerformance& performance = FSynth.Performance();
  // Synth-level requests carry 0x41, performance requests the performance version.
  auto wrong = [&](uint8_t expected) { return FSynth.StrictVersions && version != expected; };
  // A sub-command missing from this list is expected to carry kSystemVersion. With StrictVersions
  // on, a new performance request left out of it would be refused with deWrongVersion before the
  // switch sees it.
  const bool perfRequest = sub == Q_PERF_SETTINGS || sub == M_UNKNOWN_2 || sub == S_SEL_SLOT ||
                           sub == C_PERF_SETTINGS || sub == C_PERF_NAME || sub == Q_GLOBAL_KNOBS;
  // An upload carries a fixed marker in the version byte instead of a version, so it is checked
  // even when StrictVersions is off.
  if (sub == S_SET_PATCH) {
    if (version != kPerformanceUpload) return Answer(SystemError(deWrongVersion));
  } else if (wrong(perfRequest ? pv : kSystemVersion)) {
    return Answer(SystemError(deWrongVersion));
  }
  switch (sub) {
    case Q_SYNTH_SETTINGS: {
      TBytes answer{kReply, kSystemAnswer, pv, S_SYNTH_SETTINGS};
      FSynth.Settings.Write(answer);
      return Answer(answer);
    }
    case S_SYNTH_SETTINGS:
      return Answer(FSynth.Settings.Read(m.data(), m.size(), 4) ? SystemOk() : SystemError(deBadArgument));
    case Q_VERSION_CNT:
      // Values 0 to 3 name slots and 4 the performance: 2 reports SlotVersions[2], while 4 reports
      // pv. Anything higher is refused before it can be used as an index.
      if (args < 1 || m[4] > kPerfSlot) return Answer(SystemError(deBadArgument));
      return Answer({kReply, kSystemAnswer, kReportVersion, kVersionReport, m[4],
                     m[4] == kPerfSlot ? pv : FSynth.SlotVersions[m[4]]});
    case M_UNKNOWN_1:
      return Answer({kReply, kSystemAnswer, pv, kUnknown1Answer});
    case S_START_STOP_COM:
      if (args < 1 || m[4] > STOP_COMM) return Answer(SystemError(deBadArgument));
      FSynth.Streaming = m[4] == START_COMM;
      // Version 0, as the G2 answers before the host knows any version.
      return Answer({kReply, kSystemAnswer, 0x00, R_OK});
    case Q_LIST_NAMES:
      if (args < 3 || m[4] >= TBankStore::kModes) return Answer(SystemError(deBadArgument));
      return Answer(Join({kReply, kSystemAnswer, pv, R_LIST_NAMES},
                         FSynth.Banks.ListBody(m[4], m[5], m[6], FSynth.ListEntries)));
    case S_SET_PARAM_MODE:
      if (args < 1) return Answer(SystemError(deBadArgument));
      FSynth.ParamMode = m[4];
      return Answer(SystemOk());
    // Acknowledged without any change to the model, like S_PLAY_NOTE below, which only has its
    // arguments checked.
    case S_MIDI_DUMP:
      return Answer(SystemOk());
    case S_PLAY_NOTE:
      return Answer(args < 2 || m[5] > kMaxValue ? SystemError(deBadArgument) : SystemOk());
    case S_LOAD:
    case S_SAVE:
      // Both take the same three arguments: slot (4 for the performance), bank and patch. They
      // differ on success, where Load answers with a retrieve notice and Store with a plain OK.
      if (args < 3 || m[4] > kPerfSlot) return Answer(SystemError(deBadArgument));
      return Answer(sub == S_LOAD ? Load(m[4], m[5], m[6]) : Store(m[4], m[5], m[6]));
    case Q_PERF_SETTINGS: {
      // The name goes out as a bare string behind its id, with no chunk length, and the settings
      // chunk follows directly.
      TBytes answer{kReply, kSystemAnswer, pv, C_PERF_NAME};
      AppendG2String(answer, performance.PerformanceName());
      return Answer(Join(answer, PerformanceSettingsChunk(performance)));
    }
    case M_UNKNOWN_2:
      return Answer({kReply, kSystemAnswer, pv, kUnknown2Answer});
    case S_SEL_SLOT:
      if (args < 1 || m[4] >= NSLOTS) return Answer(SystemError(deBadArgument));
      performance.SetSelectedSlotIndex(m[4]);
      return Answer(SystemOk());
    case C_PERF_SETTINGS:
      return Answer(ReadPerformanceSettings(frame));
    case C_PERF_NAME: {
      // The string starts right after the sub-command. ReadG2String fails on a name it cannot
      // read, and the performance then keeps its old one.
      size_t position = 4;
      std::string name;
      if (!ReadG2String(m.data(), m.size(), position, name)) return Answer(SystemError(deBadArgument));
      performance.SetPerformanceName(name);
      return Answer(SystemOk());
    }
    case Q_GLOBAL_KNOBS:
      return Answer(Join({kReply, kSystemAnswer, pv}, GlobalKnobsChunk(performance)));
    case S_SET_PATCH:
      return Answer(UploadPerformance(m, frame));
    default:
      return Answer(SystemError(deUnknownCommand));
  }
}

TBytes TProtocolEngine::ReadPerformanceSettings(const TBytes& frame) {
  // The settings chunk starts at the sub-command: its id stands there.
  const TBytes data = FromMessageOffset(frame, 3);
  auto read = [](TG2FilePerformance& performance, TPatchChunk& chunk) { performance.Read(chunk); };
  // The dry run comes first because a read that threw halfway would leave the live performance
  // partly changed. The second read uses the same lambda on the same bytes. Unlike an upload it
  // does not call Init, so the chunk is read over the performance as it stands.
  if (!Parses<TG2FilePerformance>(data, C_PERF_SETTINGS, read)) return SystemError(deBadData);
  TMemoryStream stream(data);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  read(FSynth.Performance(), chunk);
  return SystemOk();
}

TBytes TProtocolEngine::UploadPerformance(const TBytes& m, const TBytes& frame) {
  // 37 00 00 00, the name, 1A 29, the name again, then the settings chunk and the rest.
  size_t position = 4 + kUploadGap;
  std::string name;
  if (m.size() < position || !ReadG2String(m.data(), m.size(), position, name) || m.size() < position + 2 ||
      m[position + 1] != kPerfNameMark)
    return SystemError(deBadData);
  // Steps over the two mark bytes, of which only the second was compared. After the next string,
  // position is where the chunk sequence starts.
  position += 2;
  if (!ReadG2String(m.data(), m.size(), position, name)) return SystemError(deBadData);
  const TBytes data = FromMessageOffset(frame, position);
  // An upload replaces the whole performance, hence Init before Read. Keeping both in one lambda
  // makes the scratch object and the live one go through the same steps.
  auto read = [](TG2FilePerformance& performance, TPatchChunk& chunk) {
    performance.Init();
    performance.Read(chunk);
  };
  if (!Parses<TG2FilePerformance>(data, C_PERF_SETTINGS, read)) return SystemError(deBadData);
  TG2FilePerformance& performance = FSynth.Performance();
  TMemoryStream stream(data);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  read(performance, chunk);
  // The name travels outside the chunks, and it is set after the read because that begins with
  // Init.
  performance.SetPerformanceName(name);
  return SystemOk();
}

TBytes TProtocolEngine::Load(uint8_t slot, uint8_t bank, uint8_t patch) {
  const uint8_t mode = slot == kPerfSlot ? PERF_DATA : PATCH_DATA;
  const TBankEntry* entry = FSynth.Banks.Find(mode, bank, patch);
  // An entry that exists but holds no data counts as nothing stored, so the model is not touched
  // for it.
  if (entry == nullptr || entry->Data.empty()) return SystemError(deNothingStored);
  try {
    if (slot == kPerfSlot) {
      LoadChunks(FSynth.Performance(), entry->Data);
      FSynth.Performance().SetPerformanceName(entry->Name);
    } else {
      LoadChunks(FSynth.Patch(slot), entry->Data);
      FSynth.Slot(slot).SetPatchName(entry->Name);
      // Needed only on the patch path: the global knobs belong to the performance, which stays in
      // place while one of its patches is exchanged.
      NewPatchInSlot(slot);
    }
  } catch (const std::exception&) {
    return SystemError(deBadData);
  }
  return RetrieveNotice(slot);
}

// Bank and patch are not checked here; a false from Put becomes deBadArgument. The slot must be 0
// to 4, which System has checked. Only a patch sets a category, taken from its description.
TBytes TProtocolEngine::Store(uint8_t slot, uint8_t bank, uint8_t patch) {
  TBankEntry entry;
  entry.Bank = bank;
  entry.Patch = patch;
  if (slot == kPerfSlot) {
    TG2FilePerformance& performance = FSynth.Performance();
    entry.Mode = PERF_DATA;
    entry.Name = performance.PerformanceName();
    entry.Data = PerformanceChunks(performance, OwnVariationCount(performance));
  } else {
    TG2FilePatch& source = FSynth.Patch(slot);
    entry.Mode = PATCH_DATA;
    entry.Name = FSynth.Slot(slot).PatchName();
    entry.Category = source.PatchDescription().Category();
    entry.Data = PatchChunks(source, OwnVariationCount(source));
  }
  return FSynth.Banks.Put(std::move(entry)) ? SystemOk() : SystemError(deBadArgument);
}

TEngineResult TProtocolEngine::Slot(uint8_t slot, const TBytes& m, const TBytes& frame) {
  if (m.size() < 4) return Answer(SlotError(slot, deBadArgument));
  const uint8_t version = m[2];
  const uint8_t sub = m[3];
  const size_t args = m.size() - 4;
  const uint8_t v = FSynth.SlotVersions[slot];
  if (sub == S_SET_PATCH) {
    if (version != kPatchUpload) return Answer(SlotError(slot, deWrongVersion));
    return Answer(UploadPatch(slot, m, frame));
  }
  // Comes ahead of the editing branch, so with StrictVersions on an edit based on another version
  // of the patch is refused before it changes anything.
  if (FSynth.StrictVersions && version != v) return Answer(SlotError(slot, deWrongVersion));
  // IsEditing also accepts chunk ids, so a message whose sub-command is such an id is an edit and
  // does not reach the switch below. No argument count is needed here, as the editor checks the
  // length of each sub-message itself.
  if (TPatchEditor::IsEditing(sub)) {
    // An editing command: its sub-messages from the sub-command on, all or none.
    const uint8_t code = TPatchEditor(FSynth, slot).Apply(m.data() + 3, m.size() - 3);
    return Answer(code == 0 ? SlotOk(slot) : SlotError(slot, code));
  }
  TG2FilePatch& patch = FSynth.Patch(slot);
  const int variations = OwnVariationCount(patch);
  const TBytes head{kReply, SlotAnswer(slot), v};
  switch (sub) {
    case Q_PATCH:
      return Answer(PatchAnswer(slot));
    case Q_PATCH_NAME: {
      TBytes answer = Join(head, {R_PATCH_NAME});
      AppendG2String(answer, FSynth.Slot(slot).PatchName());
      return Answer(answer);
    }
    case Q_CURRENT_NOTE:
      return Answer(Join(head, OneChunk(C_CURRENT_NOTE_2, [&](TPatchChunk& c) { patch.CurrentNote().Write(c); })));
    case Q_PATCH_TEXT:
      return Answer(Join(head, OneChunk(C_PATCH_NOTES, [&](TPatchChunk& c) { patch.PatchNotes().Write(c); })));
    case Q_RESOURCES_USED: {
      if (args < 1 || m[4] > LOCATION_VA) return Answer(SlotError(slot, deBadArgument));
      // A stand-in for the G2's resource table: the modules and cables of the location.
      const TG2FilePatchPart& part = *patch.GetPatchPart(m[4]);
      return Answer(Join(head, {R_RESOURCES_USED, m[4], static_cast<uint8_t>(part.ModuleList().Count()),
                                static_cast<uint8_t>(part.CableList().Count())}));
    }
    case M_UNKNOWN_6:
      return Answer(SlotOk(slot));
    // Returns the address last stored by an S_SEL_PARAM command or by SelectedParameter, laid out
    // as in that command, with a zero byte ahead of the location.
    case Q_SELECTED_PARAM: {
      const TParamAddress& selected = FSynth.Selected[slot];
      return Answer(Join(head, {S_SEL_PARAM, 0x00, selected.Location, selected.Module, selected.Param}));
    }
    case S_SEL_VARIATION:
      if (args < 1 || m[4] >= variations) return Answer(SlotError(slot, deBadArgument));
      patch.SetVariation(m[4]);
      return Answer(SlotOk(slot));
    case S_COPY_VARIATION:
      if (args < 2 || m[4] >= variations || m[5] >= variations) return Answer(SlotError(slot, deBadArgument));
      patch.CopyVariation(m[4], m[5]);
      return Answer(SlotOk(slot));
    case S_CTRL_SNAPSHOT:
      return Answer(SlotOk(slot));
    default:
      return Answer(SlotError(slot, deUnknownCommand));
  }
}

TBytes TProtocolEngine::PatchAnswer(uint8_t slot) {
  TG2FilePatch& patch = FSynth.Patch(slot);
  TBytes chunks = PatchChunks(patch, OwnVariationCount(patch));
  // Slot B's answer carries the parameter page after the description chunk, as the
  // G2's answers may; the host skips "2D page" there.
  constexpr uint8_t kPageSlot = 1;
  if (slot == kPageSlot && chunks.size() >= 3) {
    // A chunk is an id byte, a 16-bit big-endian length and the body. A description body of 16
    // bytes therefore ends at offset 3 + 16 = 19, and the page bytes go in there, ahead of the
    // next chunk.
    const size_t afterDescription = 3 + BigEndian16(chunks.data() + 1);
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(afterDescription),
                  {S_SEL_PARAM_PAGE, FSynth.ParamPage[slot]});
  }
  TBytes answer = Join({kReply, SlotAnswer(slot), FSynth.SlotVersions[slot]}, chunks);
  // Measured on the finished answer, with head and page bytes included. Too long a patch yields an
  // error answer rather than a truncated one.
  if (answer.size() > kMaxExtendedMessage) return SlotError(slot, deTooLong);
  return answer;
}

TBytes TProtocolEngine::UploadPatch(uint8_t slot, const TBytes& m, const TBytes& frame) {
  // 37 00 00 00, the name, then the patch's chunk sequence.
  size_t position = 4 + kUploadGap;
  std::string name;
  if (m.size() < position || !ReadG2String(m.data(), m.size(), position, name)) return SlotError(slot, deBadData);
  const TBytes data = FromMessageOffset(frame, position);
  auto read = [](TG2FilePatch& patch, TPatchChunk& chunk) {
    patch.Init();
    patch.Read(chunk);
  };
  if (!Parses<TG2FilePatch>(data, C_PATCH_DESCR, read)) return SlotError(slot, deBadData);
  TMemoryStream stream(data);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  read(FSynth.Patch(slot), chunk);
  FSynth.Slot(slot).SetPatchName(name);
  // Has to follow the read above, which replaces the contents that the slot's global knobs were
  // assigned to.
  NewPatchInSlot(slot);
  return SlotOk(slot);
}

// A slot command gets no answer, so no error code can be returned: a stale version, a bad length
// or a refused edit all end as a violation. Success returns applied, to which no message is added.
TEngineResult TProtocolEngine::SlotCommand(uint8_t slot, const TBytes& m) {
  if (m.size() < 4 || (FSynth.StrictVersions && m[2] != FSynth.SlotVersions[slot])) return Violation();
  const uint8_t sub = m[3];
  const size_t args = m.size() - 4;
  TEngineResult applied;
  applied.Command = true;
  constexpr size_t kParamArgs = 5;  // loc mod par val var
  constexpr size_t kMorphArgs = 7;  // loc mod par morph val neg var
  constexpr size_t kSelectArgs = 4;  // 00 loc mod par
  switch (sub) {
    // The argument count must match exactly. Apply works through to the end of its data, so
    // surplus bytes would be taken for further sub-messages of an editing command.
    case S_SET_PARAM:
    case S_SET_MORPH_RANGE:
      // One change, applied as the same sub-message of an editing command is.
      if (args != (sub == S_SET_PARAM ? kParamArgs : kMorphArgs) ||
          TPatchEditor(FSynth, slot).Apply(m.data() + 3, m.size() - 3) != 0)
        return Violation();
      return applied;
    case S_SEL_PARAM:
      // The first argument, m[4], is skipped. Four arguments make m at least 8 bytes long, which
      // covers m[7]. Only the location is checked against a range; module and parameter are kept
      // as sent.
      if (args < kSelectArgs || m[5] > LOCATION_PATCH_SETTINGS) return Violation();
      FSynth.Selected[slot] = {m[5], m[6], m[7]};
      return applied;
    default:
      return Violation();
  }
}

// Changes the patch as if the knob had been turned on the device, and fills message with the
// S_SET_PARAM that tells the host. On false, message is left as it was. The slot test must stay
// first, since the last test already looks up the slot's patch.
bool TProtocolEngine::KnobTurn(uint8_t slot, uint8_t location, uint8_t module, uint8_t param, uint8_t value,
                               uint8_t variation, TBytes& message) {
  if (slot >= NSLOTS || location > LOCATION_PATCH_SETTINGS || value > kMaxValue ||
      variation >= OwnVariationCount(FSynth.Patch(slot)))
    return false;
  // Mind the order: the call takes variation before value, while the message below carries value
  // before variation.
  FSynth.Patch(slot).SetParamInPatch(static_cast<TLocationType>(location), module, param, variation, value);
  message = {kReply, SlotAnswer(slot), FSynth.SlotVersions[slot], S_SET_PARAM, location, module, param, value, variation};
  return true;
}

bool TProtocolEngine::SelectedParameter(uint8_t slot, uint8_t location, uint8_t module, uint8_t param,
                                        TBytes& message) {
  if (slot >= NSLOTS || location > LOCATION_PATCH_SETTINGS) return false;
  FSynth.Selected[slot] = {location, module, param};
  message = {kReply, SlotAnswer(slot), FSynth.SlotVersions[slot], S_SEL_PARAM, 0x00, location, module, param};
  return true;
}

// The performance is reported at synth level with its number 4 in the message. A slot is named by
// the command byte instead, and the byte where the number would stand is 0.
bool TProtocolEngine::VersionReport(uint8_t slot, TBytes& message) {
  if (slot > kPerfSlot) return false;
  if (slot == kPerfSlot)
    message = {kReply, kSystemAnswer, kReportVersion, kVersionReport, kPerfSlot, FSynth.PerfVersion};
  else
    message = {kReply, SlotAnswer(slot), kReportVersion, kVersionReport, 0x00, FSynth.SlotVersions[slot]};
  return true;
}

uint8_t TProtocolEngine::ActiveVariation(uint8_t slot) const {
  return slot < NSLOTS ? FSynth.Patch(slot).GetActiveVariation() : 0;
}

// Loads, uploads and edits here leave the versions alone; this is where they change. The new value
// shows in later answers and is what StrictVersions compares against. A slot above 4 is ignored.
void TProtocolEngine::SetVersion(uint8_t slot, uint8_t version) {
  if (slot == kPerfSlot)
    FSynth.PerfVersion = version;
  else if (slot < NSLOTS)
    FSynth.SlotVersions[slot] = version;
}

TBytes TProtocolEngine::MidiCCNotice(uint8_t controller) {
  return {kReply, kSystemNotice, 0x00, kMidiCC, 0x00, controller};
}

TBytes TProtocolEngine::RetrieveNotice(uint8_t slot) { return {kReply, kSystemNotice, 0x00, kRetrieved, slot}; }

// Gives two messages per slot, LED data and then volume data, with values computed from tick so
// that they change from round to round. Only modules of the VA location count towards the LEDs.
// The second byte is the bare slot number, not the SlotAnswer value used for answers.
std::vector<TBytes> TProtocolEngine::StreamRound(unsigned tick) {
  std::vector<TBytes> messages;
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    const TModuleList& modules = FSynth.Patch(s).GetModuleList(ltVA);
    int leds = 0;
    for (int i = 0; i < modules.Count(); ++i) leds += modules.Items(i)->IsLed();
    const uint8_t v = FSynth.SlotVersions[s];
    TBytes led{kReply, s, v, R_LED_DATA, 0x00};
    // One byte serves four LEDs, rounded up: 5 LEDs give (5 + 3) / 4 = 2 bytes. The i == 0 test
    // sends one byte even without LEDs. The product is cut to 8 bits, so tick 10 gives 270 - 256 =
    // 14 in the first byte.
    for (int i = 0; i < (leds + 3) / 4 || i == 0; ++i) led.push_back(static_cast<uint8_t>((tick + static_cast<unsigned>(i)) * 0x1B));
    TBytes vu{kReply, s, v, R_VOLUME_DATA};
    // Adds an index and a level for each LED, or a single pair when there are none. The modulo
    // keeps levels within 0 to 127: tick 20 at index 1 gives 141 % 128 = 13.
    for (int i = 0; i < leds || i == 0; ++i) vu.insert(vu.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>((tick * 7 + static_cast<unsigned>(i)) % 128)});
    messages.push_back(std::move(led));
    messages.push_back(std::move(vu));
  }
  return messages;
}

}  // namespace g2
