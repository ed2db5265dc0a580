#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_message.h"

namespace g2 {

class TG2File;

// What an interrupt packet from the G2 holds, by the low four bits of its byte 0.
enum class TG2PacketKind : uint8_t {
  pkNone,      // neither form: the packet cannot be used
  pkEmbedded,  // low bits 2: a message of up to 13 bytes inside the packet
  pkExtended,  // low bits 1: bytes 1-2 announce N bytes (message and CRC) on bulk-in
};

// The checked parser of what the G2 sends. It turns an interrupt packet, and for an
// extended message the bytes read from bulk-in, into a TG2ResponseMessage for the
// processors, and refuses (with one error line in the log, and an empty message) a
// length below the minimum, a length beyond the bytes actually read and a bad CRC, so
// that no message is handed on whose tail was not read.
//
// A message it hands on ends with its two CRC bytes, in both forms: an extended message
// is the N bytes as read (processed from position 0); an embedded one is the header
// byte, the message and both CRC bytes (processed from position 1). The processors take
// the last two bytes of a buffer as its check bytes.
//
// Holds no state but the log; one thread at a time (the receive thread). The message
// buffer is reused: nothing is allocated once it has grown to the largest message.
class TG2ResponseReader {
public:
  // The size of an interrupt packet.
  static constexpr size_t PACKET_SIZE = 16;

  // aLog (not owned, may be null) receives the refusals; it must outlive the reader.
  explicit TG2ResponseReader(TG2File* aLog = nullptr) : FLog(aLog) {}

  // The kind of the aCount bytes read from interrupt-in; pkNone for an empty read.
  static TG2PacketKind Classify(const uint8_t* aPacket, size_t aCount);
  // The length N that an extended packet announces. False and a log line when fewer than
  // 3 bytes were read or N is below 3 (a message byte and its CRC).
  bool ExtendedLength(const uint8_t* aPacket, size_t aCount, size_t& aLength);
  // Checks an embedded packet of aCount bytes read and copies it into aMessage
  // (position 1). False, a log line and an empty aMessage when the length nibble L is
  // below 4, beyond the bytes read (L + 1 > aCount), or the CRC differs.
  bool TakeEmbedded(const uint8_t* aPacket, size_t aCount, TG2ResponseMessage& aMessage);
  // Checks the aCount bytes read from bulk-in for an extended message announced with
  // aLength bytes and copies them into aMessage (position 0). False, a log line and an
  // empty aMessage when fewer than aLength bytes were read, aLength is below 3, a message
  // other than the init answer has fewer than 2 bytes, or the CRC differs. Bytes read
  // beyond aLength are ignored.
  bool TakeExtended(const uint8_t* aData, size_t aCount, size_t aLength, TG2ResponseMessage& aMessage);
  // Both steps for a caller that holds the whole packet and, for an extended message,
  // the bulk bytes (aBulk may be null with aBulkCount 0 for an embedded packet). False
  // with a log line for a packet of neither kind, and as the two steps above.
  bool Take(const uint8_t* aPacket, size_t aCount, const uint8_t* aBulk, size_t aBulkCount,
            TG2ResponseMessage& aMessage);

private:
  // Logs aText as an error line when there is a log; returns false.
  bool Refuse(TG2ResponseMessage& aMessage, const std::string& aText);
  // Compares the CRC of aCount bytes with the two bytes after them; logs a mismatch.
  bool CheckCrc(const uint8_t* aData, size_t aCount, TG2ResponseMessage& aMessage);

  TG2File* FLog;
};

}  // namespace g2
