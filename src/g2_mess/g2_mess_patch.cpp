#include "g2_mess_patch.h"

#include "g2_exception.h"
#include "g2_file.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "message_reader.h"
#include "message_support.h"

namespace g2 {

namespace {
constexpr int kUndoOffset = 5;  // two length bytes and the three header bytes
}  // namespace

TG2MessPatch::TG2MessPatch() = default;

TG2MessPatch::~TG2MessPatch() = default;

TG2MessSlot& TG2MessPatch::GetSlot() const {
  auto* slot = dynamic_cast<TG2MessSlot*>(Slot());
  if (!slot) throw EG2Error("Slot not assigned to patch.");
  return *slot;
}

TG2MessPerformance& TG2MessPatch::GetPerformance() const { return GetSlot().GetPerformance(); }

void TG2MessPatch::add_log_line(const std::string& tekst, int log_cmd) const {
  if (G2()) G2()->add_log_line(tekst, log_cmd);
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreatePatchMessage() {
  const TG2MessSlot& slot = GetSlot();
  const auto command = static_cast<uint8_t>(CMD_REQ + CMD_SLOT + slot.SlotIndex());
  FUndoMessage = NewSendMessage({0x01, command, slot.PatchVersion()});
  FUndoMessage->SetAddReversed(true);
  FUndoMessage->SetOffset(kUndoOffset);
  return NewSendMessage({0x01, command, slot.PatchVersion()});
}

void TG2MessPatch::PushUndoStack(std::unique_ptr<TG2SendMessage> MemStream) {
  if (!MemStream) return;
  if (UndoCount() >= MAX_UNDO) FUndoStack.pop_front();
  FUndoStack.push_back(std::move(MemStream));
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::PopUndoStack() {
  if (FUndoStack.empty()) return nullptr;
  std::unique_ptr<TG2SendMessage> message = std::move(FUndoStack.back());
  FUndoStack.pop_back();
  return message;
}

bool TG2MessPatch::ProcessMessage(TStream& MemStream) {
  if (FUndoMessage) PushUndoStack(std::move(FUndoMessage));
  TMessageReader reader(MemStream);
  uint8_t sub = 0;
  reader.TryByte(sub);
  return false;
}

}  // namespace g2
