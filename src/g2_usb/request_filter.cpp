#include "request_filter.h"

#include <algorithm>
#include <iterator>

#include "g2_protocol.h"
#include "g2_message.h"
#include "hex_dump.h"

namespace g2 {

namespace {

constexpr uint8_t kCommandR = 0x01;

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
  if (aCommand[2] == CMD_INIT) return "";
  if (aCommand[2] != kCommandR) return "R " + HexText(aCommand[2], 2) + " is not that of a request";
  if (aCommand.size() < 6) return "too short";
  const uint8_t target = aCommand[3] & 0x0F;
  if (target != CMD_SYS && (target < CMD_SLOT || target >= CMD_SLOT + NSLOTS))
    return "command byte " + HexText(aCommand[3], 2) + " names no slot nor the system";
  const uint8_t sub = aCommand[5];
  if (std::find(std::begin(kRequestSubs), std::end(kRequestSubs), sub) == std::end(kRequestSubs))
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
