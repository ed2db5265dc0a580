/*
 * Judges whether a client's request may go to the G2 and words requests for log lines. The checks
 * and names read one layout: length in bytes 0 and 1, R or init in byte 2, target in the low four
 * bits of byte 3, sub-command in byte 5. No state is kept between calls, and a short message gives
 * a refusal or a general name, not a read past its end.
 */
#include "request_filter.h"

#include "g2_protocol.h"
#include "g2_message.h"
#include "hex_dump.h"
#include "request_match.h"

namespace g2 {

namespace {

// Shows at most eight bytes, indexes 2 to 9, leaving out the length field and, with aFramed, the
// two CRC bytes. A framed message of 14 bytes has end 12, so eight bytes and the dots appear.
std::string FirstBytes(const std::vector<uint8_t>& aMessage, bool aFramed) {
  const size_t end = aFramed && aMessage.size() >= 2 ? aMessage.size() - 2 : aMessage.size();
  std::string text;
  for (size_t i = 2; i < end && i < 10; ++i) text += (i > 2 ? " " : "") + HexText(aMessage[i], 2);
  if (end > 10) text += " ...";
  return text;
}

}  // namespace

std::string ClientRequestRefusal(const std::vector<uint8_t>& aCommand) {
  if (aCommand.size() < 3) return "too short";
  // Init is accepted on byte 2 alone, so it has to be tested before six bytes are demanded.
  if (aCommand[2] == CMD_INIT) return "";
  if (aCommand[2] != MESSAGE_R) return "R " + HexText(aCommand[2], 2) + " is not that of a request";
  if (aCommand.size() < 6) return "too short";
  const uint8_t target = aCommand[3] & 0x0F;
  if (target != CMD_SYS && (target < CMD_SLOT || target >= CMD_SLOT + NSLOTS))
    return "command byte " + HexText(aCommand[3], 2) + " names no slot nor the system";
  const uint8_t sub = aCommand[5];
  if (!IsG2SubCommand(sub))
    return "sub-command " + HexText(sub, 2) + " is not one the G2 takes";
  return "";
}

std::string TooLongCommandText(size_t aSize) {
  return "The command is " + std::to_string(aSize) + " bytes long; a message to the G2 holds at most " +
         std::to_string(TG2SendMessage::kMaxUnframedSize) + " (its 16-bit length counts the CRC too)";
}

std::string DescribeRequest(const std::vector<uint8_t>& aMessage, bool aFramed) {
  const auto at = [&aMessage](size_t i) { return i < aMessage.size() ? aMessage[i] : uint8_t{0}; };
  std::string name = "a request";
  if (at(2) == CMD_INIT) {
    name = "the init message";
  } else {
    const uint8_t target = at(3) & 0x0F;
    const bool slot = target >= CMD_SLOT && target < CMD_SLOT + NSLOTS;
    // Byte 3 of 0x29 gives target 9, one above CMD_SLOT, hence the letter B.
    const std::string of = slot ? std::string(" of slot ") + static_cast<char>('A' + target - CMD_SLOT) : "";
    switch (slot || target == CMD_SYS ? at(5) : 0) {
      case S_SET_PATCH: name = slot ? "the patch upload" + of : "the performance upload"; break;
      case Q_PATCH: name = "the patch query" + of; break;
      case Q_PATCH_NAME: name = "the patch name query" + of; break;
      case C_PERF_NAME: name = "the performance name"; break;
      case Q_PERF_SETTINGS: name = "the performance query"; break;
      case Q_LIST_NAMES: name = "the bank list query"; break;
      case Q_SYNTH_SETTINGS: name = "the synth settings query"; break;
      case Q_VERSION_CNT: name = "the version query"; break;
      case S_START_STOP_COM: name = "the start or stop of the message stream"; break;
      default: name = slot ? "a command" + of : "a request"; break;
    }
  }
  return name + " (" + FirstBytes(aMessage, aFramed) + ")";
}

}  // namespace g2
