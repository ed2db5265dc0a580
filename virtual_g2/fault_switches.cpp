/*
 * Parses and stores the switches that make the virtual device misbehave, and builds the messages
 * and packets they distort. Set turns a comma list into entries through Parse, and Take matches an
 * entry to a frame, uses up a turn and counts it. TakeRequest collects the matches in a plan,
 * whose answer faults then steer FrameMessage. The switches for vanishing, stalling and splitting
 * are only looked up with Find, which uses and counts nothing; Count is there for their acts. The
 * order of the entries matters, because the first match wins.
 */
#include "fault_switches.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "device_setup.h"
#include "g2_protocol.h"
#include "g2_file_patch.h"
#include "protocol_engine.h"
#include "virtual_synth.h"

namespace g2 {

namespace {

constexpr int kAnySub = -1;
constexpr int kUnlimited = -1;
constexpr int kMaxTurns = 1000000;
constexpr int kMaxPieces = 64;
constexpr uint8_t kNotAPacket = 0x03;  // a low nibble that is neither embedded (2) nor extended (1)
constexpr uint8_t kMidiController = 1;

// Indexed by TFaultKind: Parse and Clear cast a position in this table back to the kind, so the
// order must follow the enum.
constexpr const char* kNames[kFaultKinds] = {"noanswer", "badcrc", "nobulk", "shortbulk", "badpacket",
                                             "error", "spurious", "splitbulk", "vanish-after", "stall-bulkout",
                                             "losecommand"};

struct TSpuriousName {
  const char* Name;
  TSpuriousKind Kind;
};
// None has no entry, so a text that asks for it is refused.
constexpr TSpuriousName kSpuriousNames[] = {
    {"knob", TSpuriousKind::Knob},           {"select", TSpuriousKind::Select},
    {"midicc", TSpuriousKind::MidiCC},       {"retrieved", TSpuriousKind::Retrieved},
    {"version", TSpuriousKind::Version},     {"slotok", TSpuriousKind::SlotOk},
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields no part after a final separator, so it is added here: "error:" gives "error"
  // and an empty part, which ParseSub then refuses.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "*" for every request, else a sub-command in two hex digits.
bool ParseSub(const std::string& text, int& sub) {
  if (text == "*") {
    sub = kAnySub;
    return true;
  }
  // With both characters known to be hex digits, stoi cannot throw; "2c" gives 44. The casts
  // matter because isxdigit is undefined for negative char values.
  if (text.size() != 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
      !std::isxdigit(static_cast<unsigned char>(text[1])))
    return false;
  sub = std::stoi(text, nullptr, 16);
  return true;
}

// The sub-command that the switches match a request by: 0x80 for the init message, the
// byte after the version byte otherwise; -2 (matched by "*" only) when there is none.
// Whether the kind takes frames by sub-command (several of it may be active).
bool TakesFrames(TFaultKind kind) { return kind <= fkSpurious || kind == fkLoseCommand; }

}  // namespace

int TFaultSwitches::SubCommand(const TBytes& frame) {
  constexpr size_t kSubAt = 5;
  if (frame.size() > 2 && frame[2] == CMD_INIT) return CMD_INIT;
  // Byte 5 counts only when two more bytes follow it, so 8 bytes is the minimum and a 7-byte frame
  // gives -2. That value differs from kAnySub and from every two-digit sub-command.
  return frame.size() >= kSubAt + 3 ? frame[kSubAt] : -2;
}

const char* FaultName(TFaultKind kind) { return kind < kFaultKinds ? kNames[kind] : "?"; }

TFramedMessage FrameMessage(const TBytes& message, const TAnswerFaults& faults, int pieces) {
  TFramedMessage framed;
  if (message.empty()) return framed;
  // NoBulk forces even a short message into the extended form, since an embedded one has no bulk
  // data to withhold.
  const bool embedded = message.size() <= kMaxEmbeddedMessage && message[0] != CMD_INIT && !faults.NoBulk;
  if (embedded) {
    framed.Interrupt = EmbeddedPacket(message);
    if (faults.BadCrc) {
      // For a message of 5 bytes l is 7 and the CRC is at bytes 6 and 7, because byte 0 precedes
      // the message. Inverting all bits makes sure both bytes are wrong.
      const size_t l = message.size() + 2;  // the CRC is at bytes L-1 and L
      framed.Interrupt[l - 1] ^= 0xFF;
      framed.Interrupt[l] ^= 0xFF;
    }
  } else {
    // The announcement is made from the full message size before any fault is applied, so with
    // ShortBulk the host is told of more than it receives.
    framed.Interrupt = ExtendedAnnouncement(message.size());
    if (!faults.NoBulk && !faults.BadPacket) {
      TBytes data = WithCrc(message);
      if (faults.BadCrc) {
        data[data.size() - 2] ^= 0xFF;
        data[data.size() - 1] ^= 0xFF;
      }
      // The half rounds down, 11 bytes to 5, and the CRC at the end goes with the cut. As the
      // message is not empty at least one byte stays, which the clamp below needs for a valid
      // range.
      if (faults.ShortBulk) data.resize(data.size() / 2);
      const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(pieces, 1)), 1, data.size());
      size_t at = 0;
      for (size_t i = 0; i < count; ++i) {
        // The remainder goes to the first pieces, one byte each: 10 bytes in 4 pieces give 3, 3, 2
        // and 2.
        const size_t size = data.size() / count + (i < data.size() % count ? 1 : 0);
        framed.Bulk.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
      }
    }
  }
  // Only the low nibble is replaced: 0x52 becomes 0x53.
  if (faults.BadPacket) framed.Interrupt[0] = static_cast<uint8_t>((framed.Interrupt[0] & 0xF0) | kNotAPacket);
  return framed;
}

TBytes SpuriousMessage(TSpuriousKind kind, uint8_t slot, TProtocolEngine& engine, TVirtualSynth& synth) {
  TBytes message;
  if (slot >= NSLOTS) return message;
  const TParamAddress& selected = synth.Selected[slot];
  switch (kind) {
    case TSpuriousKind::Knob: {
      const uint8_t variation = engine.ActiveVariation(slot);
      const uint8_t value = synth.Patch(slot).GetParameterValue(static_cast<TLocationType>(selected.Location),
                                                                selected.Module, selected.Param, variation);
      // A failed engine call leaves the message empty, which the worker takes as nothing to send;
      // the other kinds below do the same.
      if (!engine.KnobTurn(slot, selected.Location, selected.Module, selected.Param, value, variation, message))
        message.clear();
      break;
    }
    case TSpuriousKind::Select:
      if (!engine.SelectedParameter(slot, selected.Location, selected.Module, selected.Param, message)) message.clear();
      break;
    case TSpuriousKind::MidiCC: message = TProtocolEngine::MidiCCNotice(kMidiController); break;
    case TSpuriousKind::Retrieved: message = TProtocolEngine::RetrieveNotice(slot); break;
    case TSpuriousKind::Version:
      if (!engine.VersionReport(slot, message)) message.clear();
      break;
    case TSpuriousKind::SlotOk: message = engine.SlotOk(slot); break;
    case TSpuriousKind::None: break;
  }
  return message;
}

bool TFaultSwitches::Parse(const std::string& text, TSwitch& fault, std::string& error) {
  const std::vector<std::string> parts = Split(text, ':');
  // Filled in advance so that every false return carries a reason; the text means nothing when
  // Parse returns true.
  error = "fault switch \"" + text + "\" is not understood";
  if (parts.empty()) return false;
  const auto* name = std::find(std::begin(kNames), std::end(kNames), parts[0]);
  if (name == std::end(kNames)) return false;
  fault.Kind = static_cast<TFaultKind>(name - std::begin(kNames));
  fault.Text = text;
  const auto number = [&](size_t i, int low, int high, int& value) {
    return i < parts.size() && ParseNumber(parts[i], low, high, value);
  };
  switch (fault.Kind) {
    case fkSplitBulk:
      // The number is required and starts at 2, because one piece is the normal case.
      return parts.size() == 2 && number(1, 2, kMaxPieces, fault.Number);
    case fkVanishAfter:
      return parts.size() == 2 && number(1, 0, kMaxTurns, fault.Number);
    case fkStallBulkOut:
      // Without a number the count stays 0, so the stall begins before any request was taken.
      return parts.size() == 1 || (parts.size() == 2 && number(1, 0, kMaxTurns, fault.Number));
    case fkSpurious: {
      // Sub-command and message name are required, turns are optional: "spurious:*:knob:3" matches
      // every request and has 3 turns.
      if (parts.size() < 3 || parts.size() > 4 || !ParseSub(parts[1], fault.Sub)) return false;
      const auto* kind = std::find_if(std::begin(kSpuriousNames), std::end(kSpuriousNames),
                                      [&](const TSpuriousName& n) { return parts[2] == n.Name; });
      if (kind == std::end(kSpuriousNames)) return false;
      fault.Spurious = kind->Kind;
      return parts.size() == 3 || number(3, 1, kMaxTurns, fault.Remaining);
    }
    default:
      // "badcrc" alone takes every request without limit; "badcrc:2c:2" takes two requests with
      // sub-command 0x2C.
      if (parts.size() > 3) return false;
      if (parts.size() > 1 && !ParseSub(parts[1], fault.Sub)) return false;
      return parts.size() < 3 || number(2, 1, kMaxTurns, fault.Remaining);
  }
}

bool TFaultSwitches::Set(const std::string& text, std::string& error) {
  // Everything is parsed into this list before FSwitches is touched, which makes the call all or
  // nothing. Blank items are skipped, so a trailing comma does no harm.
  std::vector<TSwitch> added;
  for (const std::string& part : Split(text, ',')) {
    const std::string item = Trimmed(part);
    if (item.empty()) continue;
    TSwitch fault;
    if (!Parse(item, fault, error)) return false;
    added.push_back(fault);
  }
  for (TSwitch& fault : added) {
    // Kinds matched by sub-command pile up: "error:2c,error:28" keeps both. Of the others one
    // entry remains: after "splitbulk:2,splitbulk:4" only the 4 is left.
    if (!TakesFrames(fault.Kind))
      std::erase_if(FSwitches, [&](const TSwitch& s) { return s.Kind == fault.Kind; });
    FSwitches.push_back(std::move(fault));
  }
  return true;
}

bool TFaultSwitches::Clear(const std::string& name) {
  const auto* found = std::find(std::begin(kNames), std::end(kNames), name);
  if (found == std::end(kNames)) return false;
  const auto kind = static_cast<TFaultKind>(found - std::begin(kNames));
  std::erase_if(FSwitches, [&](const TSwitch& s) { return s.Kind == kind; });
  return true;
}

std::string TFaultSwitches::Text() const {
  std::string text;
  for (const TSwitch& fault : FSwitches) text += (text.empty() ? "" : ",") + fault.Text;
  return text;
}

bool TFaultSwitches::Take(TFaultKind kind, int sub, TSwitch* taken) {
  for (TSwitch& fault : FSwitches) {
    // A spent switch has 0 turns and is passed over, not removed, so a later one can step in: with
    // "error:2c:1,error:*:1" the first 0x2C request uses the first entry and the second request
    // the other.
    if (fault.Kind != kind || fault.Remaining == 0 || (fault.Sub != kAnySub && fault.Sub != sub)) continue;
    // An unlimited switch holds -1 and must not be counted down.
    if (fault.Remaining > 0) --fault.Remaining;
    ++FCounts[kind];
    if (taken != nullptr) *taken = fault;
    return true;
  }
  return false;
}

// Ignores sub-command and turns. The pointer goes stale as soon as FSwitches changes.
const TFaultSwitches::TSwitch* TFaultSwitches::Find(TFaultKind kind) const {
  for (const TSwitch& fault : FSwitches)
    if (fault.Kind == kind) return &fault;
  return nullptr;
}

TRequestPlan TFaultSwitches::TakeRequest(const TBytes& frame) {
  TRequestPlan plan;
  const int sub = SubCommand(frame);
  // Checked first, with an early return, so that a dropped request uses no turns of the other
  // switches.
  if (Take(fkNoAnswer, sub)) {
    plan.Drop = true;
    return plan;
  }
  TAnswerFaults& answer = plan.Answer;
  // Each kind is taken on its own, so one request can use a turn of several switches, even where
  // one hides another, as NoBulk does ShortBulk.
  answer.BadCrc = Take(fkBadCrc, sub);
  answer.NoBulk = Take(fkNoBulk, sub);
  answer.ShortBulk = Take(fkShortBulk, sub);
  answer.BadPacket = Take(fkBadPacket, sub);
  answer.Error = Take(fkError, sub);
  TSwitch spurious;
  if (Take(fkSpurious, sub, &spurious)) answer.Spurious = spurious.Spurious;
  return plan;
}

bool TFaultSwitches::Vanishes(int requests) const {
  const TSwitch* fault = Find(fkVanishAfter);
  // With "vanish-after:3" this is false after 2 requests and true from 3 on.
  return fault != nullptr && requests >= fault->Number;
}

bool TFaultSwitches::StallsBulkOut(int requests) const {
  const TSwitch* fault = Find(fkStallBulkOut);
  return fault != nullptr && requests >= fault->Number;
}

int TFaultSwitches::BulkPieces() const {
  const TSwitch* fault = Find(fkSplitBulk);
  return fault != nullptr ? fault->Number : 1;
}

}  // namespace g2
