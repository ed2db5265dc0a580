/*
 * Decides whether a message from the G2 is the answer to a given request. TRequestMatch::For
 * derives from the request's bytes which command byte and sub-commands its answer may carry, and
 * TAnswerKind::Of reduces an incoming message to the same few bytes. CompletedBy then compares the
 * two, so neither message is needed again. The match also records whether the request may be
 * written a second time and whether its R_OK settles a change.
 */
#include "request_match.h"

#include <initializer_list>

#include "g2_protocol.h"

namespace g2 {

namespace {

constexpr uint8_t kSystemRequest = CMD_REQ + CMD_SYS;  // 0x2C
constexpr uint8_t kVersionReport = 0x40;               // the version byte of a version report
constexpr uint8_t kSystemNotice = 0x04;                // the command byte of the G2's notices
constexpr uint8_t kRetrieveNotice = 0x38;
constexpr uint8_t kVersionsOfAll = 0x1F;
constexpr uint8_t kSlotVersion = 0x36;
constexpr uint8_t kSlotVersion2 = 0x38;
constexpr uint8_t kUnknown1Answer = 0x80;
constexpr uint8_t kUnknown2Answer = 0x1E;

uint8_t ByteAt(const std::vector<uint8_t>& aBytes, size_t aIndex) {
  return aIndex < aBytes.size() ? aBytes[aIndex] : 0;
}

}  // namespace

TAnswerKind TAnswerKind::Of(const TG2ResponseMessage& aMessage) {
  const std::vector<uint8_t>& bytes = aMessage.Bytes();
  TAnswerKind kind;
  if (bytes.empty()) return kind;
  // An embedded message has one more byte in front, which shifts every field by one. Reads past
  // the end give 0, so a short message yields a kind with zeros.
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
  // The request's answers are aSubs; returns the finished match.
  const auto fits = [&match](std::initializer_list<uint8_t> aSubs, bool aRetryable) {
    // The lambda returns a copy of match as it stands, so FCommand and the flags have to be set
    // before it is called.
    for (uint8_t s : aSubs) match.FSubs[match.FSubCount++] = s;
    match.FRetryable = aRetryable;
    return match;
  };
  if (command == kSystemRequest) {
    // Answers carry the target without the request bits: a request with 0x2C is answered with
    // 0x0C, and one for slot B with 0x29 is answered with 0x09.
    match.FCommand = CMD_SYS;
    switch (sub) {
      case Q_VERSION_CNT:
        match.FVersionReport = true;
        return fits({kSlotVersion, kSlotVersion2, kVersionsOfAll}, true);
      case Q_SYNTH_SETTINGS:
        return fits({S_SYNTH_SETTINGS}, true);
      case M_UNKNOWN_1:
        return fits({kUnknown1Answer}, false);
      case Q_LIST_NAMES:
        return fits({R_LIST_NAMES}, true);
      case Q_PERF_SETTINGS:
        return fits({C_PERF_NAME, C_PERF_SETTINGS}, true);
      case M_UNKNOWN_2:
        return fits({kUnknown2Answer}, false);
      case Q_GLOBAL_KNOBS:
        return fits({C_KNOBS_GLOBAL}, true);
      case S_LOAD:
        match.FRetrieveNotice = true;
        return fits({R_OK}, false);
      case S_START_STOP_COM:
        return fits({R_OK}, false);
      default:
        // A sub-command not listed counts as a command that changes something: it is answered by
        // R_OK and is not retryable, since a second write could apply it twice.
        match.FSettles = true;
        return fits({R_OK}, false);
    }
  }
  if ((command & 0xF0) == CMD_REQ && (command & 0x0F) >= CMD_SLOT && (command & 0x0F) < CMD_SLOT + NSLOTS) {
    match.FCommand = command & 0x0F;
    switch (sub) {
      case Q_PATCH:
        return fits({C_PATCH_DESCR}, true);
      case Q_PATCH_NAME:
        return fits({R_PATCH_NAME}, true);
      case Q_CURRENT_NOTE:
        return fits({C_CURRENT_NOTE_2}, true);
      case Q_PATCH_TEXT:
        return fits({C_PATCH_NOTES}, true);
      case Q_RESOURCES_USED:
        return fits({R_RESOURCES_USED}, true);
      case M_UNKNOWN_6:
        return fits({R_OK}, false);
      case Q_SELECTED_PARAM:
        return fits({S_SEL_PARAM}, true);
      default:
        match.FSettles = true;
        return fits({R_OK}, false);
    }
  }
  return match;  // no answer expected
}

bool TRequestMatch::CompletedBy(const TAnswerKind& aAnswer) const {
  if (FInit) return aAnswer.Init;
  if (FCommand == 0 || aAnswer.Init) return false;
  // This has to come before the comparison of command bytes, because the notice carries 0x04 and
  // not the system's 0x0C.
  if (FRetrieveNotice && aAnswer.Command == kSystemNotice && aAnswer.Sub == kRetrieveNotice) return true;
  if (aAnswer.Command != FCommand) return false;
  const bool report = aAnswer.Version == kVersionReport;
  // An error ends the request whatever sub-commands it expects. In a version report the same byte
  // has another meaning, so there it is not read as an error.
  if (aAnswer.Sub == R_ERROR && !report) return true;
  // Keeps version reports and ordinary answers apart: a report completes only the version query,
  // and that query takes no ordinary answer but an error.
  if (report != FVersionReport) return false;
  for (uint8_t i = 0; i < FSubCount; ++i)
    if (FSubs[i] == aAnswer.Sub) return true;
  return false;
}

}  // namespace g2
