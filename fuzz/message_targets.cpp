// The message layer: what the G2 sends, what a client may send, and the answers the
// model makes up for a client.

#include <set>
#include <span>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_response_reader.h"

namespace g2::fuzz {

namespace {

// Patch files that were seen to load and save again alike. The round trip depends on
// nothing but the bytes and the test definitions, so a file once passed passes again;
// most runs leave most slots as they were, and their files need no second check. At
// most kMaxKnownGood files are kept; past that new ones are checked every time.
constexpr size_t kMaxKnownGood = 256;

std::set<Bytes>& KnownGoodFiles() {
  static std::set<Bytes> files;
  return files;
}

// Every slot's patch, as the model holds it after messages that were applied, saves to
// a patch file that loads and saves again alike. Nothing when none was applied.
void CheckSlotsSave(TG2Mess& host, bool anyApplied) {
  if (!anyApplied) return;
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    Bytes saved;
    try {
      saved = SaveContainer(host.GetSlot(s).GetPatch(), TContainerKind::PatchFile);
    } catch (const EG2Error& e) {
      throw TFuzzFailure("the patch of slot " + std::to_string(s) + " cannot be saved: " + e.what());
    }
    if (KnownGoodFiles().contains(saved)) continue;
    if (!CheckRoundTrip(saved, &host))
      throw TFuzzFailure("the saved patch of slot " + std::to_string(s) + " does not load");
    if (KnownGoodFiles().size() < kMaxKnownGood) KnownGoodFiles().insert(std::move(saved));
  }
}

}  // namespace

int FuzzResponses(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  std::unique_ptr<TG2Mess> host = EmptyHost();
  bool applied = false;
  for (const TRecord& record : SplitRecords(input)) {
    if (!record.Raw) {
      applied |= Receive(*host, record.Data);
      continue;
    }
    // As read from the device: an interrupt packet, then what bulk-in gave.
    const size_t packetSize = std::min(record.Data.size(), TG2ResponseReader::PACKET_SIZE);
    const Bytes packet(record.Data.begin(), record.Data.begin() + static_cast<long>(packetSize));
    const Bytes bulk(record.Data.begin() + static_cast<long>(packetSize), record.Data.end());
    TG2ResponseReader reader(host.get());
    TG2ResponseMessage received;
    if (reader.Take(packet.data(), packet.size(), bulk.empty() ? nullptr : bulk.data(), bulk.size(), received))
      applied |= host->ProcessReceivedMessage(received);
  }
  CheckSlotsSave(*host, applied);
  return 0;
}

int FuzzCommands(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  std::unique_ptr<TG2Mess> host = FilledHost();
  bool anyApplied = false;
  constexpr int kSender = 7;
  for (const Bytes& command : SplitCommands(input, 4)) {
    TG2SendMessage message;
    message.Clear();
    message.Write(command.data(), command.size());
    message.SetPosition(0);
    const bool applied = host->ProcessSendMessage(message, kSender);
    host->CommitSendMessage(message, applied);
    anyApplied |= applied;
  }
  CheckSlotsSave(*host, anyApplied);
  // The model's own undo commands, built from what the commands left, apply too.
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    TG2MessPatch& patch = host->GetSlot(s).GetPatch();
    for (int n = 0; n < TG2MessPatch::MAX_UNDO; ++n) {
      std::unique_ptr<TG2SendMessage> undo = patch.TakeUndoCommand();
      if (!undo) break;
      undo->PrepareForSend();
      undo->SetPosition(0);
      const bool applied = host->ProcessSendMessage(*undo, kSender);
      host->CommitSendMessage(*undo, applied);
      anyApplied |= applied;
    }
  }
  CheckSlotsSave(*host, anyApplied);
  return 0;
}

namespace {

// What the answering model holds, as the performance file it saves to and the versions
// of its performance and slots.
Bytes ModelState(TG2Mess& host) {
  Bytes state = SaveContainer(host.GetPerformance(), TContainerKind::PerformanceFile);
  state.push_back(host.GetPerformance().PerfVersion());
  for (uint8_t s = 0; s < NSLOTS; ++s) state.push_back(host.GetSlot(s).PatchVersion());
  return state;
}

// The answering model, filled once for the process: answers only read the model, which
// every run checks, so each run meets the same model as a fresh one.
TG2Mess& AnsweringHost() {
  static const std::unique_ptr<TG2Mess> host = FilledHost();
  return *host;
}

const Bytes& AnsweringHostState() {
  static const Bytes state = ModelState(AnsweringHost());
  return state;
}

}  // namespace

int FuzzClientAnswers(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  TG2Mess& host = AnsweringHost();
  const Bytes& state = AnsweringHostState();
  std::unique_ptr<TG2Mess> client = EmptyHost();
  for (uint8_t s = 0; s < NSLOTS; ++s) client->GetSlot(s).SetPatchVersion(host.GetSlot(s).PatchVersion());
  bool applied = false;
  bool initialized = false;
  for (const Bytes& command : SplitCommands(input, 2)) {
    TG2SendMessage message;
    message.Clear();
    message.Write(command.data(), command.size());
    message.SetPosition(0);
    std::unique_ptr<TG2ResponseMessage> answer;
    try {
      answer = host.CreateResponseMessage(message, initialized);
    } catch (const EG2Error&) {
      continue;  // a chunk writer's refusal; the server sends nothing
    }
    if (!answer) continue;
    answer->CalcCRC();
    applied |= client->ProcessReceivedMessage(*answer);
  }
  if (ModelState(host) != state) throw TFuzzFailure("answering a client changed the model");
  CheckSlotsSave(*client, applied);
  return 0;
}

}  // namespace g2::fuzz
