// The answers made up from the model for a sharing client's queries.

#include "g2_file_patch.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "message_support.h"

namespace g2 {

namespace {

// Builds an answer from its fixed leading bytes, in the order given. Callers that have more to
// send append it to the returned message afterwards, so the header bytes belong in this call.
std::unique_ptr<TG2ResponseMessage> NewAnswer(std::initializer_list<uint8_t> aBytes) {
  auto answer = std::make_unique<TG2ResponseMessage>();
  for (uint8_t b : aBytes) answer->WriteMessage(b);
  return answer;
}

// Reads the next byte of a client's command into aValue; false at its end.
bool Next(TStream& aStream, uint8_t& aValue) { return aStream.ReadByte(aValue); }

}  // namespace

// Dispatches in steps: two length bytes are passed over, the third byte tells an init request from
// a normal message, and the low half of the command byte picks a slot or the system. Null means
// that there is no answer to give: the command is cut short, has an unexpected value or is not one
// handled here.
std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateResponseMessage(TG2SendMessage& ClientMessage, bool& Initialized) {
  ClientMessage.SetPosition(0);
  uint8_t sizeHi = 0, sizeLo = 0, R = 0, command = 0, version = 0, sub = 0;
  if (!Next(ClientMessage, sizeHi) || !Next(ClientMessage, sizeLo) || !Next(ClientMessage, R)) return nullptr;
  if (R == CMD_INIT) return CreateInitResponseMessage();
  if (R != MESSAGE_R || !Next(ClientMessage, command)) return nullptr;
  // The result is unsigned: a low half below CMD_SLOT wraps to a large number and so fails the
  // slot test below, where a negative number would have passed it and been used as an index.
  const auto target = static_cast<uint8_t>((command & 0x0F) - CMD_SLOT);
  // The stream now stands just behind the command byte. The slot reads the version and the
  // sub-command itself, so neither may be consumed before this call.
  if (target < NSLOTS) return GetSlot(target).CreateResponseMessage(ClientMessage);
  if (target != CMD_SYS - CMD_SLOT) return nullptr;
  // The client's version byte is read only to reach the sub-command; it is not compared with the
  // model's version.
  if (!Next(ClientMessage, version) || !Next(ClientMessage, sub)) return nullptr;
  switch (sub) {
    case Q_SYNTH_SETTINGS:
      return CreateSynthSettingsResponseMessage();
    case Q_PERF_SETTINGS:
      return CreatePerfSettingsResponseMessage();
    case Q_VERSION_CNT: {
      uint8_t slot = 0;
      // PERFORMANCE_SLOT itself is allowed, so a client can ask for the performance's version as
      // well as a slot's.
      if (!Next(ClientMessage, slot) || slot > PERFORMANCE_SLOT) return nullptr;
      return CreateVersionCounterResponseMessage(slot);
    }
    case M_UNKNOWN_2:
      return CreateUnknown2ResponseMessage();
    case Q_GLOBAL_KNOBS:
      return CreateGetGlobalKnobsResponseMessage();
    case S_START_STOP_COM: {
      uint8_t stop = 0;
      if (!Next(ClientMessage, stop) || (stop != START_COMM && stop != STOP_COMM)) return nullptr;
      // The caller's flag changes only on a valid start or stop. Other commands, and a stop byte
      // with another value, leave it as it was.
      Initialized = stop == START_COMM;
      return CreateOkResponseMessage();
    }
    case M_UNKNOWN_1:
      return CreateUnknown1ResponseMessage();
    default:
      return nullptr;
  }
}

std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateInitResponseMessage() { return NewAnswer({CMD_INIT}); }

// Slot numbers from NSLOTS up are answered with the performance's version, lower ones with the
// version of that slot's patch. The number asked for is echoed in front of the version, so the
// client can tell which counter it got.
std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateVersionCounterResponseMessage(uint8_t aSlot) {
  TG2MessPerformance& performance = GetPerformance();
  const uint8_t version = aSlot >= NSLOTS ? performance.PerfVersion() : performance.GetSlot(aSlot).PatchVersion();
  return NewAnswer({MESSAGE_R, CMD_SYS, VERSION_REPORT, R_SLOT_VERSION, aSlot, version});
}

// The G2 acknowledges the start and stop of its message stream with version 0.
std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateOkResponseMessage() { return NewAnswer({MESSAGE_R, CMD_SYS, 0x00, R_OK}); }

// The header goes in first; AddSetSynthSettingsMessage then appends the settings to the same
// message.
std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateSynthSettingsResponseMessage() {
  auto answer = NewAnswer({MESSAGE_R, CMD_SYS, GetPerformance().PerfVersion(), S_SYNTH_SETTINGS});
  AddSetSynthSettingsMessage(*answer);
  return answer;
}

std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateUnknown1ResponseMessage() {
  return NewAnswer({MESSAGE_R, CMD_SYS, GetPerformance().PerfVersion(), R_UNKNOWN_1});
}

std::unique_ptr<TG2ResponseMessage> TG2Mess::CreatePerfSettingsResponseMessage() {
  TG2MessPerformance& performance = GetPerformance();
  auto answer = NewAnswer({MESSAGE_R, CMD_SYS, performance.PerfVersion(), C_PERF_NAME});
  // The name has to be written before the settings: both go to the end of the same message, and
  // the name follows its C_PERF_NAME byte directly.
  answer->WriteG2String(performance.PerformanceName());
  TPatchChunk chunk(*answer);
  performance.WriteSettings(chunk);
  return answer;
}

std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateUnknown2ResponseMessage() {
  return NewAnswer({MESSAGE_R, CMD_SYS, GetPerformance().PerfVersion(), R_UNKNOWN_2});
}

std::unique_ptr<TG2ResponseMessage> TG2Mess::CreateGetGlobalKnobsResponseMessage() {
  TG2MessPerformance& performance = GetPerformance();
  // No sub-command byte is added after the version here: what WriteGlobalKnobs writes comes
  // directly behind it.
  auto answer = NewAnswer({MESSAGE_R, CMD_SYS, performance.PerfVersion()});
  TPatchChunk chunk(*answer);
  performance.WriteGlobalKnobs(chunk);
  return answer;
}

// --- Slot answers

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateResponseMessage(TG2SendMessage& ClientMessage) {
  // Reading goes on where TG2Mess::CreateResponseMessage stopped. As there, the version byte is
  // stepped over without being checked.
  uint8_t version = 0, sub = 0;
  if (!Next(ClientMessage, version) || !Next(ClientMessage, sub)) return nullptr;
  switch (sub) {
    case Q_PATCH_NAME:
      return CreateGetPatchNameResponseMessage();
    case Q_PATCH:
      return CreateGetPatchResponseMessage();
    case Q_CURRENT_NOTE:
      return CreateCurrentNoteResponseMessage();
    case Q_PATCH_TEXT:
      return CreatePatchTextResponseMessage();
    case M_UNKNOWN_6:
      return CreateOkResponseMessage();
    case Q_RESOURCES_USED: {
      uint8_t location = 0;
      // The location is not range-checked, just echoed in the answer; a command that ends before
      // it gets no answer.
      if (!Next(ClientMessage, location)) return nullptr;
      return CreateResourcesUsedResponseMessage(location);
    }
    default:
      return nullptr;
  }
}

// As with the global knobs, the patch data follows the version byte with no sub-command byte
// between them. The slot's variation count is handed to the patch's writer.
std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateGetPatchResponseMessage() {
  auto answer = NewAnswer({MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion});
  TPatchChunk chunk(*answer);
  GetPatch().Write(chunk, VariationCount());
  return answer;
}

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateGetPatchNameResponseMessage() {
  auto answer = NewAnswer({MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion, R_PATCH_NAME});
  answer->WriteG2String(PatchName());
  return answer;
}

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateCurrentNoteResponseMessage() {
  return NewAnswer({MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion, C_CURRENT_NOTE_2});
}

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreatePatchTextResponseMessage() {
  return NewAnswer({MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion, C_PATCH_NOTES});
}

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateResourcesUsedResponseMessage(uint8_t aLocation) {
  return NewAnswer(
      {MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion, R_RESOURCES_USED, aLocation});
}

std::unique_ptr<TG2ResponseMessage> TG2MessSlot::CreateOkResponseMessage() {
  return NewAnswer({MESSAGE_R, static_cast<uint8_t>(CMD_SLOT + SlotIndex()), FPatchVersion, R_OK});
}

}  // namespace g2
