#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "g2_file_patch.h"
#include "g2_message.h"

namespace g2 {

class TG2MessPerformance;
class TG2MessSlot;

// The patch of the message layer: the model patch plus the undo stack of its edits, the
// LED and VU hooks that a display overrides, and ProcessMessage, which applies the
// editing sub-messages of an acknowledged command.
//
// This is the patch as the slot and performance messages need it. ProcessMessage here
// only files the pending undo and applies nothing; the editing layer replaces it.
// Made with Construct (the slot's CreatePatch). Used on the thread that owns the model.
class TG2MessPatch : public TG2FilePatch {
public:
  // The most messages the undo stack holds before the oldest goes.
  static constexpr int MAX_UNDO = 51;

  TG2MessPatch();
  ~TG2MessPatch() override;

  // The slot and performance of the patch, typed for this layer; both raise "Slot not
  // assigned to patch." when the patch has no slot of this layer (and the performance
  // "Performance not assigned to slot." when the slot has none).
  TG2MessSlot& GetSlot() const;
  TG2MessPerformance& GetPerformance() const;
  // Writes to the synthesizer object's log, when the patch has one.
  void add_log_line(const std::string& tekst, int log_cmd) const;

  // --- Undo.

  // Frees a pending undo message, starts a new one (01 28+s v, added to in reverse from
  // offset 5) and returns a new command with the same three bytes, owned by the caller.
  // Raises "Slot not assigned to patch." without a slot.
  std::unique_ptr<TG2SendMessage> CreatePatchMessage();
  // The undo message of the command built last, or none; owned by the patch.
  TG2SendMessage* UndoMessage() const { return FUndoMessage.get(); }
  // Appends MemStream (the stack owns it); when the stack already holds MAX_UNDO
  // messages, the oldest is freed first.
  void PushUndoStack(std::unique_ptr<TG2SendMessage> MemStream);
  // Removes and returns the newest message (the caller owns it); none when empty.
  std::unique_ptr<TG2SendMessage> PopUndoStack();
  int UndoCount() const { return static_cast<int>(FUndoStack.size()); }

  // --- Hooks for LED and VU displays; nothing here.

  virtual void SetMiniVULevel(int /*Index*/, uint8_t /*aValue*/) {}
  virtual void SetLedLevel(int /*Index*/, uint8_t /*aValue*/) {}
  virtual int GetMiniVUListCount() { return 0; }
  virtual int GetLedListCount() { return 0; }
  // Called before a module is deleted.
  virtual void RemoveFromLedList(TLocationType /*aLocation*/, int /*aModuleIndex*/) {}

  // Applies the editing sub-messages of an acknowledged command, MemStream positioned at
  // the first sub-command (its last two bytes are the check bytes). Here: files the
  // pending undo message on the stack, consumes the first sub-command byte and returns
  // false, so that the slot handles the command. Never raises.
  virtual bool ProcessMessage(TStream& MemStream);

private:
  std::unique_ptr<TG2SendMessage> FUndoMessage;
  std::deque<std::unique_ptr<TG2SendMessage>> FUndoStack;
};

}  // namespace g2
