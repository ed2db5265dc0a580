#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2synth_export.h>
#include <g2synth/stream.h>

namespace g2 {

// A growable byte buffer with a read/write position, holding one message.
class G2SYNTH_EXPORT TG2Message : public TMemoryStream {
public:
  // Writes one byte at the position; true when it was written.
  bool WriteMessage(uint8_t value) { return WriteByte(value); }
  // Writes aValue as a G2 string (at most 16 characters, zero-terminated when shorter).
  // Raises "Write error." when a byte cannot be written.
  void WriteG2String(const std::string& aValue);
};

// An outgoing command. It starts with two zero bytes, the placeholder of the length
// field; builders write the message after them and the transport frames it with
// PrepareForSend: length (big-endian, whole frame), message, CRC (big-endian).
class G2SYNTH_EXPORT TG2SendMessage : public TG2Message {
public:
  // The longest command before framing (its length field included, no CRC): the
  // frame's 16-bit length counts the two CRC bytes as well, so a longer one cannot be
  // framed.
  static constexpr size_t kMaxUnframedSize = 65533;

  TG2SendMessage();

  // The answer to wait for: 0x80 for the init message, the target (0x08-0x0B for a
  // slot, 0x0C for the system) of a request, else 0.
  uint8_t Command() const;
  // Whether the G2 answers this command.
  bool HasResponse() const;
  // Fills the length field and appends the CRC of everything after it. Each call
  // appends two more bytes; the position ends at the end.
  void PrepareForSend();
  // Inserts all bytes of subMessage at Offset (which does not advance); the position is kept.
  void AddToFront(const TG2Message& subMessage);
  // AddToFront when AddReversed, else appends subMessage; the position is kept.
  void Add(const TG2Message& subMessage);

  bool AddReversed() const { return FAddReversed; }
  void SetAddReversed(bool value) { FAddReversed = value; }
  int Offset() const { return FOffset; }
  void SetOffset(int value) { FOffset = value; }

  // The undo of an editing command: it travels with the command and goes onto its
  // patch's undo stack only when the G2 has acknowledged the command. Owned; may be none.
  TG2SendMessage* UndoMessage() const { return FUndoMessage.get(); }
  void SetUndoMessage(std::unique_ptr<TG2SendMessage> aUndo) { FUndoMessage = std::move(aUndo); }
  std::unique_ptr<TG2SendMessage> TakeUndoMessage() { return std::move(FUndoMessage); }
  // For an undo being sent: the undo-stack entry it carries out, removed from the stack
  // when the G2 has acknowledged it; 0 for any other command.
  uint64_t UndoEntry() const { return FUndoEntry; }
  void SetUndoEntry(uint64_t aValue) { FUndoEntry = aValue; }

private:
  bool FAddReversed = false;
  int FOffset = 0;
  std::unique_ptr<TG2SendMessage> FUndoMessage;
  uint64_t FUndoEntry = 0;
};

// An incoming message: an extended message (message bytes then CRC) or an embedded
// interrupt packet (byte 0 holds 2 in its low four bits and the length in its high ones).
class G2SYNTH_EXPORT TG2ResponseMessage : public TG2Message {
public:
  // The command byte (0x80 for the init answer), 0 for too short a message.
  uint8_t Command() const;
  bool IsEmbedded() const { return !FData.empty() && (FData[0] & 0x0F) == 2; }
  // LED data: Command below 4 (also true for too short a message).
  bool IsLedData() const { return Command() < 4; }
  // Appends the CRC of the whole buffer; the position becomes 0.
  void CalcCRC();
};

}  // namespace g2
