/*
 * Splits a line of text into words, picks a branch by the first one and answers with a text and a
 * bool. Queries read the model through WithModel or ask the device for a ready text. Commands that
 * make device messages check their numbers first and then post a task to the session's worker; for
 * them "ok" means that the task was accepted, not that a message came of it. A standard exception
 * on the way becomes a failure reply.
 */
#include "control.h"

#include <sstream>
#include <vector>

#include "device_setup.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "hex_dump.h"
#include "model_bytes.h"
#include "protocol_engine.h"
#include "virtual_device.h"

namespace g2 {

namespace {

// The highest slot number that "retrieved" and "version" accept, one more than the patch slots
// 0-3.
constexpr int kPerfSlot = 4;

// Two digits per byte without separators, so the text is twice as long as the data.
std::string Hex(const TBytes& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) text += HexText(b, 2);
  return text;
}

// The words of a command and their checked numbers.
class TWords {
public:
  // Splits at white space: several blanks count as one, and there is no quoting, so a word cannot
  // hold a blank.
  explicit TWords(const std::string& command) {
    std::istringstream stream(command);
    std::string word;
    while (stream >> word) FWords.push_back(word);
  }
  size_t Count() const { return FWords.size(); }
  // Not range checked: i must be below Count().
  const std::string& operator[](size_t i) const { return FWords[i]; }
  // Word i as a number in [low, high]; fallback when the word is missing and optional.
  bool Number(size_t i, int low, int high, int& value, bool optional = false) const {
    // A missing optional word leaves value untouched, so the caller sets its default beforehand,
    // such as -1 for "not given". An optional word that is there must still be in range.
    if (i >= FWords.size()) return optional;
    return ParseNumber(FWords[i], low, high, value);
  }

private:
  std::vector<std::string> FWords;
};

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& reply, const std::string& reason) {
  reply = reason;
  return false;
}

// Hands a message-making action to the worker of the open session.
bool Send(TVirtualDevice& device, std::string& reply, TDeviceWorker::TTask task) {
  if (!device.PostTask(std::move(task))) return Fail(reply, "the device is not open");
  reply = "ok";
  return true;
}

bool Dump(TVirtualDevice& device, const TWords& w, std::string& reply) {
  if (w.Count() < 2) return Fail(reply, "dump what?");
  const std::string& what = w[1];
  int slot = 0;
  // -1 means that no count was given, which differs from an explicit 0. The model's own count is
  // used then, or the stored bytes as they are for a bank entry.
  int variations = -1;
  const bool perSlot = what == "patch" || what == "patchname";
  int mode = 0, bank = 0, place = 0;
  const bool perPlace = what == "bank";
  if (perSlot && !w.Number(2, 0, NSLOTS - 1, slot)) return Fail(reply, "dump " + what + " SLOT: slot 0-3");
  if (perPlace && (!w.Number(2, 0, TBankStore::kModes - 1, mode) || !w.Number(3, 0, TBankStore::kBanks - 1, bank) ||
                   !w.Number(4, 0, TBankStore::kPlacesPerBank - 1, place)))
    return Fail(reply, "dump bank MODE BANK PLACE: mode 0-1, bank 0-31, place 0-127");
  // The optional count follows the words that name the object: word 2 in "dump performance 8",
  // word 3 in "dump patch 1 8", word 5 in "dump bank 0 2 0 8".
  if (!w.Number(perPlace ? 5 : perSlot ? 3 : 2, 0, 16, variations, true)) return Fail(reply, "variations 0-16");
  // The callback can only return the text, so it reports failure through this captured variable.
  bool known = true;
  // The callback turns what it reads into a string of its own, so no reference into the model
  // outlives the call.
  reply = device.WithModel([&](TVirtualSynth& synth) -> std::string {
    TG2FilePerformance& performance = synth.Performance();
    const auto s = static_cast<uint8_t>(slot);
    if (what == "synth") {
      TBytes record;
      synth.Settings.Write(record);
      return Hex(record);
    }
    if (what == "perfname") return performance.PerformanceName();
    if (what == "perfsettings") return Hex(PerformanceSettingsChunk(performance));
    if (what == "globalknobs") return Hex(GlobalKnobsChunk(performance));
    if (what == "performance")
      return Hex(PerformanceChunks(performance, variations >= 0 ? variations : OwnVariationCount(performance)));
    if (what == "patch")
      return Hex(PatchChunks(synth.Patch(s), variations >= 0 ? variations : OwnVariationCount(synth.Patch(s))));
    if (what == "patchname") return synth.Slot(s).PatchName();
    if (what == "versions") {
      std::string text = std::to_string(synth.PerfVersion);
      for (uint8_t v : synth.SlotVersions) text += " " + std::to_string(v);
      return text;
    }
    if (what == "bank") {
      const TBankEntry* entry =
          synth.Banks.Find(static_cast<uint8_t>(mode), static_cast<uint8_t>(bank), static_cast<uint8_t>(place));
      // An entry with a name but no data counts as nothing stored, since there are no chunks to
      // show.
      if (entry == nullptr || entry->Data.empty()) {
        known = false;
        return "nothing stored at " + std::to_string(mode) + " " + std::to_string(bank) + " " + std::to_string(place);
      }
      // The mode of the entry decides whether its chunks are rewritten as a performance or as a
      // patch.
      return Hex(variations >= 0 ? RewrittenChunks(entry->Data, entry->Mode == PERF_DATA, variations) : entry->Data);
    }
    if (what == "banks") {
      std::string text;
      // One line per entry in the order of the store. The name comes last because it may contain
      // blanks.
      for (const TBankEntry& e : synth.Banks.Entries())
        text += std::to_string(e.Mode) + " " + std::to_string(e.Bank) + " " + std::to_string(e.Patch) + " " +
                std::to_string(e.Category) + " " + e.Name + "\n";
      return text;
    }
    known = false;
    return "unknown dump " + what;
  });
  return known;
}

// fault [list] | fault clear [NAME] | fault SWITCH[,SWITCH...] (words are joined by commas)
bool Fault(TVirtualDevice& device, const TWords& w, std::string& reply) {
  if (w.Count() == 1 || (w.Count() == 2 && w[1] == "list")) {
    reply = device.FaultSwitchesText();
    return true;
  }
  if (w[1] == "clear") {
    if (w.Count() > 3) return Fail(reply, "fault clear [NAME]");
    if (!device.ClearFaultSwitches(w.Count() == 3 ? w[2] : "")) return Fail(reply, "unknown fault switch " + w[2]);
    reply = "ok";
    return true;
  }
  std::string text;
  // Blanks and commas separate switches alike: the words "a,b" and "c" become "a,b,c".
  for (size_t i = 1; i < w.Count(); ++i) text += (i > 1 ? "," : "") + w[i];
  std::string error;
  if (!device.SetFaultSwitches(text, error)) return Fail(reply, error);
  reply = "ok";
  return true;
}

bool Run(TVirtualDevice& device, const TWords& w, std::string& reply) {
  if (w.Count() == 0) return Fail(reply, "empty command");
  const std::string& verb = w[0];
  // The defaults for optional words: f = -1 stands for a variation that was not given. The tasks
  // below capture these numbers by value, so they do not depend on the locals of Run.
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = -1;
  if (verb == "stats") {
    reply = device.Stats().Text();
    return true;
  }
  if (verb == "dump") return Dump(device, w, reply);
  if (verb == "replay") {
    reply = device.ReplayText();
    return true;
  }
  if (verb == "vanish") {
    if (!device.Vanish()) return Fail(reply, "the device is not open");
    reply = "ok";
    return true;
  }
  if (verb == "fault") return Fault(device, w, reply);
  if (verb == "knob") {
    if (!w.Number(1, 0, NSLOTS - 1, a) || !w.Number(2, 0, 2, b) || !w.Number(3, 0, 255, c) ||
        !w.Number(4, 0, 255, d) || !w.Number(5, 0, 127, e) || !w.Number(6, 0, 15, f, true))
      return Fail(reply, "knob SLOT LOCATION MODULE PARAM VALUE [VARIATION]");
    return Send(device, reply, [=](TProtocolEngine& engine) -> std::vector<TBytes> {
      TBytes message;
      // Without a VARIATION word the active variation is looked up inside the task, so it is the
      // one active when the task runs, not when the command was read.
      const auto variation = static_cast<uint8_t>(f >= 0 ? f : engine.ActiveVariation(static_cast<uint8_t>(a)));
      // When the engine refuses the turn, the task yields no message; the reply has no part in
      // that, as it depends only on the task being accepted.
      if (!engine.KnobTurn(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                           static_cast<uint8_t>(d), static_cast<uint8_t>(e), variation, message))
        return {};
      return {message};
    });
  }
  if (verb == "select") {
    if (!w.Number(1, 0, NSLOTS - 1, a) || !w.Number(2, 0, 2, b) || !w.Number(3, 0, 255, c) || !w.Number(4, 0, 255, d))
      return Fail(reply, "select SLOT LOCATION MODULE PARAM");
    return Send(device, reply, [=](TProtocolEngine& engine) -> std::vector<TBytes> {
      TBytes message;
      // As with "knob", a selection that the engine refuses yields an empty list of messages.
      if (!engine.SelectedParameter(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                                    static_cast<uint8_t>(d), message))
        return {};
      return {message};
    });
  }
  if (verb == "midicc") {
    if (!w.Number(1, 0, 127, a)) return Fail(reply, "midicc CONTROLLER");
    return Send(device, reply, [=](TProtocolEngine&) -> std::vector<TBytes> {
      return {TProtocolEngine::MidiCCNotice(static_cast<uint8_t>(a))};
    });
  }
  if (verb == "retrieved") {
    if (!w.Number(1, 0, kPerfSlot, a)) return Fail(reply, "retrieved SLOT");
    return Send(device, reply, [=](TProtocolEngine&) -> std::vector<TBytes> {
      return {TProtocolEngine::RetrieveNotice(static_cast<uint8_t>(a))};
    });
  }
  if (verb == "version") {
    if (!w.Number(1, 0, kPerfSlot, a) || !w.Number(2, 0, 255, b, true)) return Fail(reply, "version SLOT [VERSION]");
    // Taken from the word count because 0 is a valid version, so b = 0 cannot tell whether one was
    // given.
    const bool set = w.Count() > 2;
    return Send(device, reply, [=](TProtocolEngine& engine) -> std::vector<TBytes> {
      const auto slot = static_cast<uint8_t>(a);
      // The new version has to be set before the report is built from the engine's state. Without
      // a VERSION word the report is made with nothing changed.
      if (set) engine.SetVersion(slot, static_cast<uint8_t>(b));
      TBytes message;
      if (!engine.VersionReport(slot, message)) return {};
      return {message};
    });
  }
  if (verb == "latency" || verb == "led") {
    // Both verbs share this check: 0 to 60000 milliseconds.
    if (!w.Number(1, 0, TDeviceSetup::kMaxDelayMs, a)) return Fail(reply, verb + " MILLISECONDS");
    if (!(verb == "latency" ? device.SetLatency(a) : device.SetLedPeriod(a))) return Fail(reply, "the device is not open");
    reply = "ok";
    return true;
  }
  if (verb == "listentries" || verb == "strict") {
    // The two verbs differ only in range and target: "listentries" takes 1 to 4096, "strict" takes
    // 0 or 1.
    const bool entries = verb == "listentries";
    if (!w.Number(1, entries ? 1 : 0, entries ? TDeviceSetup::kMaxListEntries : 1, a))
      return Fail(reply, entries ? "listentries 1-4096" : "strict 0|1");
    // Written straight into the model instead of through a worker task, so there is no "not open"
    // reply here.
    device.WithModel([&](TVirtualSynth& synth) {
      if (entries)
        synth.ListEntries = a;
      else
        synth.StrictVersions = a != 0;
    });
    reply = "ok";
    return true;
  }
  return Fail(reply, "unknown command " + verb);
}

}  // namespace

bool RunControlCommand(TVirtualDevice& device, const std::string& command, std::string& reply) {
  try {
    // The words are split inside the try block, so an exception from there is turned into a reply
    // too.
    return Run(device, TWords(command), reply);
  } catch (const std::exception& error) {
    return Fail(reply, error.what());
  }
}

}  // namespace g2
