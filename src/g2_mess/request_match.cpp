#include "request_match.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "g2_protocol.h"

namespace g2 {

namespace {

constexpr uint8_t kSystemRequest = CMD_REQ + CMD_SYS;  // 0x2C

// What completes one kind of request, besides an error answer: its answers'
// sub-commands, and how the transport treats it.
struct TRequestKind {
  uint8_t Sub;                     // the request's sub-command
  std::array<uint8_t, 3> Answers;  // the answers' sub-commands that fit (0: none)
  bool Retryable;                  // a query: sending it twice is harmless
  bool VersionReport;              // answered by a version report (version VERSION_REPORT)
  bool RetrieveNotice;             // a retrieve notice (01 04 00 38 s) also completes it
};

// A query answered by aAnswers.
constexpr TRequestKind Query(uint8_t aSub, std::array<uint8_t, 3> aAnswers) {
  return {aSub, aAnswers, true, false, false};
}
// A message the G2 answers with one other message, but that is no query.
constexpr TRequestKind Answered(uint8_t aSub, uint8_t aAnswer) { return {aSub, {aAnswer}, false, false, false}; }
// A command the G2 acknowledges with R_OK, at once (it changes nothing the model keeps).
constexpr TRequestKind Acknowledged(uint8_t aSub) { return {aSub, {R_OK}, false, false, false}; }

// The requests to the system (command 0x2C) that are not plain commands. Every other
// system command is acknowledged with R_OK and settles (TRequestMatch::Settles).
constexpr TRequestKind kSystemRequests[] = {
    {Q_VERSION_CNT, {R_SLOT_VERSION, R_SLOT_VERSION_2, R_VERSIONS_ALL}, true, true, false},
    Query(Q_SYNTH_SETTINGS, {S_SYNTH_SETTINGS}),
    Query(Q_LIST_NAMES, {R_LIST_NAMES}),
    Query(Q_PERF_SETTINGS, {C_PERF_NAME, C_PERF_SETTINGS}),
    Query(Q_GLOBAL_KNOBS, {C_KNOBS_GLOBAL}),
    Answered(M_UNKNOWN_1, R_UNKNOWN_1),
    Answered(M_UNKNOWN_2, R_UNKNOWN_2),
    // A retrieve: the G2 says R_OK, or tells of the retrieve with a notice first.
    {S_LOAD, {R_OK}, false, false, true},
    Acknowledged(S_START_STOP_COM),
};

// The requests to a slot (command 0x28 + slot) that are not plain commands; every other
// slot command is acknowledged with R_OK and settles.
constexpr TRequestKind kSlotRequests[] = {
    Query(Q_PATCH, {C_PATCH_DESCR}),
    Query(Q_PATCH_NAME, {R_PATCH_NAME}),
    Query(Q_CURRENT_NOTE, {C_CURRENT_NOTE_2}),
    Query(Q_PATCH_TEXT, {C_PATCH_NOTES}),
    Query(Q_RESOURCES_USED, {R_RESOURCES_USED}),
    Query(Q_SELECTED_PARAM, {S_SEL_PARAM}),
    Acknowledged(M_UNKNOWN_6),
};

// The sub-commands of the requests and commands that a program sends to the G2.
constexpr uint8_t kRequestSubs[] = {
    Q_SYNTH_SETTINGS, S_SYNTH_SETTINGS, S_SEL_SLOT, S_LOAD, S_SAVE, S_CLEAR, Q_PERF_SETTINGS, C_PERF_SETTINGS,
    Q_LIST_NAMES, S_ASS_GLOBAL_KNOB, S_DEASS_GLOB_KNOB, S_SEL_GLOBAL_PAGE, C_PATCH_DESCR, S_ASSIGN_MIDICC,
    S_DEASSIGN_MIDICC, S_ASSIGN_KNOB, S_DEASSIGN_KNOB, Q_PATCH_NAME, C_PERF_NAME, S_SET_UPRATE, S_SET_MODE,
    S_SEL_PARAM_PAGE, Q_SELECTED_PARAM, S_SEL_PARAM, S_ADD_MODULE, S_SET_MODULE_COLOR, S_DEL_MODULE,
    S_SET_MODULE_LABEL, S_MOV_MODULE, Q_VERSION_CNT, S_SET_PATCH, Q_PATCH, S_MIDI_DUMP, S_SET_PARAM_MODE,
    S_SET_PARAM, S_SET_PARAM_LABEL, S_SET_MORPH_RANGE, S_COPY_VARIATION, C_MODULE_LIST, C_PARAM_LIST, S_ADD_CABLE,
    S_DEL_CABLE, C_CABLE_LIST, S_CABLE_COLOR, S_CTRL_SNAPSHOT, S_PLAY_NOTE, M_UNKNOWN_2, C_MODULE_NAMES,
    C_PARAM_NAMES, Q_GLOBAL_KNOBS, C_KNOBS_GLOBAL, C_CONTROLLERS, C_KNOBS, C_MORPH_PARAM, Q_CURRENT_NOTE,
    C_CURRENT_NOTE_2, S_SEL_VARIATION, Q_PATCH_TEXT, C_PATCH_NOTES, M_UNKNOWN_6, Q_RESOURCES_USED,
    S_START_STOP_COM, M_UNKNOWN_1};

template <size_t N>
const TRequestKind* Find(const TRequestKind (&aKinds)[N], uint8_t aSub) {
  const auto found = std::find_if(std::begin(aKinds), std::end(aKinds),
                                  [aSub](const TRequestKind& aKind) { return aKind.Sub == aSub; });
  return found == std::end(aKinds) ? nullptr : found;
}

uint8_t ByteAt(const std::vector<uint8_t>& aBytes, size_t aIndex) {
  return aIndex < aBytes.size() ? aBytes[aIndex] : 0;
}

}  // namespace

bool IsG2SubCommand(uint8_t aSub) {
  return std::find(std::begin(kRequestSubs), std::end(kRequestSubs), aSub) != std::end(kRequestSubs);
}

TAnswerKind TAnswerKind::Of(const TG2ResponseMessage& aMessage) {
  const std::vector<uint8_t>& bytes = aMessage.Bytes();
  TAnswerKind kind;
  if (bytes.empty()) return kind;
  const size_t start = aMessage.IsEmbedded() ? 1 : 0;
  if (ByteAt(bytes, start) == CMD_INIT) {
    kind.Init = true;
    kind.Command = CMD_INIT;
    return kind;
  }
  kind.Command = ByteAt(bytes, start + 1);
  kind.Version = ByteAt(bytes, start + 2);
  kind.Sub = ByteAt(bytes, start + 3);
  return kind;
}

TRequestMatch TRequestMatch::For(const TG2SendMessage& aMessage) {
  const std::vector<uint8_t>& bytes = aMessage.Bytes();
  TRequestMatch match;
  if (ByteAt(bytes, 2) == CMD_INIT) {
    match.FInit = true;
    return match;
  }
  const uint8_t command = ByteAt(bytes, 3);
  const uint8_t sub = ByteAt(bytes, 5);
  const TRequestKind* kind = nullptr;
  if (command == kSystemRequest) {
    match.FCommand = CMD_SYS;
    kind = Find(kSystemRequests, sub);
  } else if ((command & 0xF0) == CMD_REQ && (command & 0x0F) >= CMD_SLOT && (command & 0x0F) < CMD_SLOT + NSLOTS) {
    match.FCommand = command & 0x0F;
    kind = Find(kSlotRequests, sub);
  } else {
    return match;  // no answer expected
  }
  if (kind == nullptr) {
    match.FSettles = true;
    match.FSubs[match.FSubCount++] = R_OK;
    return match;
  }
  for (uint8_t answer : kind->Answers)
    if (answer != 0) match.FSubs[match.FSubCount++] = answer;
  match.FRetryable = kind->Retryable;
  match.FVersionReport = kind->VersionReport;
  match.FRetrieveNotice = kind->RetrieveNotice;
  return match;
}

bool TRequestMatch::CompletedBy(const TAnswerKind& aAnswer) const {
  if (FInit) return aAnswer.Init;
  if (FCommand == 0 || aAnswer.Init) return false;
  if (FRetrieveNotice && aAnswer.Command == CMD_NOTICE && aAnswer.Sub == N_RETRIEVED) return true;
  if (aAnswer.Command != FCommand) return false;
  const bool report = aAnswer.Version == VERSION_REPORT;
  if (aAnswer.Sub == R_ERROR && !report) return true;
  if (report != FVersionReport) return false;
  for (uint8_t i = 0; i < FSubCount; ++i)
    if (FSubs[i] == aAnswer.Sub) return true;
  return false;
}

}  // namespace g2
