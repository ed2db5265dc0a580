// The message layer: what the G2 sends, what a client may send, and the answers the
// model makes up for a client.

#include <span>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_slot.h"
#include "g2_response_reader.h"

namespace g2::fuzz {

namespace {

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
    if (!CheckRoundTrip(saved, &host))
      throw TFuzzFailure("the saved patch of slot " + std::to_string(s) + " does not load");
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

int FuzzClientAnswers(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  std::unique_ptr<TG2Mess> host = FilledHost();
  std::unique_ptr<TG2Mess> client = EmptyHost();
  for (uint8_t s = 0; s < NSLOTS; ++s) client->GetSlot(s).SetPatchVersion(host->GetSlot(s).PatchVersion());
  bool applied = false;
  bool initialized = false;
  for (const Bytes& command : SplitCommands(input, 2)) {
    TG2SendMessage message;
    message.Clear();
    message.Write(command.data(), command.size());
    message.SetPosition(0);
    std::unique_ptr<TG2ResponseMessage> answer;
    try {
      answer = host->CreateResponseMessage(message, initialized);
    } catch (const EG2Error&) {
      continue;  // a chunk writer's refusal; the server sends nothing
    }
    if (!answer) continue;
    answer->CalcCRC();
    applied |= client->ProcessReceivedMessage(*answer);
  }
  CheckSlotsSave(*client, applied);
  return 0;
}

}  // namespace g2::fuzz
