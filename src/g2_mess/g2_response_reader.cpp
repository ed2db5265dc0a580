/*
 * Turns raw packets from the G2 into checked response messages. Take classifies the interrupt
 * packet by its low four bits, then either unpacks the message inside it or reads the announced
 * length and checks the separate bulk bytes against it. Both paths verify lengths before the CRC
 * and fill the caller's message last, so a refusal leaves that message empty.
 */
#include "g2_response_reader.h"

#include <string>

#include "crc_g2.h"
#include "g2_protocol.h"
#include "g2_file.h"
#include "hex_dump.h"

namespace g2 {

namespace {

// The smallest embedded length: a message of R and a command byte, then its CRC.
constexpr size_t kMinEmbeddedLength = 4;
// The smallest extended length: one message byte (the init answer) and its CRC.
constexpr size_t kMinExtendedLength = 3;
// Other extended messages hold at least R and a command byte.
constexpr size_t kMinExtendedMessage = 2;

// Upper-case hexadecimal with at least two digits: 3C, 1A2B.
std::string CrcText(uint16_t aValue) { return HexText(aValue, aValue > 0xFF ? 4 : 2); }

}  // namespace

TG2PacketKind TG2ResponseReader::Classify(const uint8_t* aPacket, size_t aCount) {
  if (aCount == 0) return TG2PacketKind::pkNone;
  switch (aPacket[0] & 0x0F) {
    case 1:
      return TG2PacketKind::pkExtended;
    case 2:
      return TG2PacketKind::pkEmbedded;
    default:
      return TG2PacketKind::pkNone;
  }
}

// Clearing first keeps a reused buffer from still showing the previous message after a refusal.
bool TG2ResponseReader::Refuse(TG2ResponseMessage& aMessage, const std::string& aText) {
  aMessage.Clear();
  if (FLog) FLog->add_log_line(aText, LOGCMD_ERR);
  return false;
}

bool TG2ResponseReader::CheckCrc(const uint8_t* aData, size_t aCount, TG2ResponseMessage& aMessage) {
  const uint16_t expected = CrcG2(0, aData, aCount);
  // Reads two bytes past aCount, high byte first, so the caller must already have checked that
  // aCount + 2 bytes are there.
  const auto actual = static_cast<uint16_t>(aData[aCount] << 8 | aData[aCount + 1]);
  if (expected == actual) return true;
  return Refuse(aMessage, "Bad crc exp: " + CrcText(expected) + " act: " + CrcText(actual));
}

bool TG2ResponseReader::ExtendedLength(const uint8_t* aPacket, size_t aCount, size_t& aLength) {
  // There is no caller's message to clear here, so Refuse gets a throwaway one.
  TG2ResponseMessage none;
  if (aCount < 3) return Refuse(none, "Extended message header too short: " + std::to_string(aCount) + " bytes.");
  // Big-endian: bytes 01 01 2C announce 300 bytes. aLength is set even when the minimum check
  // below then refuses it.
  aLength = static_cast<size_t>(aPacket[1]) << 8 | aPacket[2];
  if (aLength < kMinExtendedLength)
    return Refuse(none, "Extended message too short: length " + std::to_string(aLength) + ".");
  return true;
}

bool TG2ResponseReader::TakeEmbedded(const uint8_t* aPacket, size_t aCount, TG2ResponseMessage& aMessage) {
  if (aCount == 0) return Refuse(aMessage, "Embedded message too short: length 0.");
  // The high nibble counts the bytes after the header. For 52, L is 5: six bytes must have been
  // read, the message is bytes 1 to 3 and the CRC bytes 4 and 5. The largest L, 15, just fills a
  // 16-byte packet.
  const size_t length = aPacket[0] >> 4;
  if (length < kMinEmbeddedLength)
    return Refuse(aMessage, "Embedded message too short: length " + std::to_string(length) + ".");
  if (length + 1 > aCount)
    return Refuse(aMessage, "Embedded message length " + std::to_string(length) + " beyond the " +
                                std::to_string(aCount) + " bytes read.");
  // The message is bytes 1 .. L-2, its CRC bytes L-1 and L.
  if (!CheckCrc(aPacket + 1, length - 2, aMessage)) return false;
  aMessage.Clear();
  aMessage.Write(aPacket, length + 1);
  aMessage.SetPosition(1);
  return true;
}

bool TG2ResponseReader::TakeExtended(const uint8_t* aData, size_t aCount, size_t aLength,
                                     TG2ResponseMessage& aMessage) {
  // Repeated from ExtendedLength because callers may pass a length of their own; below 2, the
  // subtraction that gives messageSize would wrap around.
  if (aLength < kMinExtendedLength)
    return Refuse(aMessage, "Extended message too short: length " + std::to_string(aLength) + ".");
  if (aCount < aLength)
    return Refuse(aMessage, "Extended message cut short: " + std::to_string(aCount) + " of " + std::to_string(aLength) +
                                " bytes read.");
  const size_t messageSize = aLength - 2;
  // A length of 3 leaves one message byte, which is accepted only for the init answer.
  if (messageSize < kMinExtendedMessage && aData[0] != CMD_INIT)
    return Refuse(aMessage, "Extended message too short: length " + std::to_string(aLength) + ".");
  if (!CheckCrc(aData, messageSize, aMessage)) return false;
  aMessage.Clear();
  aMessage.Write(aData, aLength);
  aMessage.SetPosition(0);
  return true;
}

bool TG2ResponseReader::Take(const uint8_t* aPacket, size_t aCount, const uint8_t* aBulk, size_t aBulkCount,
                             TG2ResponseMessage& aMessage) {
  switch (Classify(aPacket, aCount)) {
    case TG2PacketKind::pkEmbedded:
      return TakeEmbedded(aPacket, aCount, aMessage);
    case TG2PacketKind::pkExtended: {
      size_t length = 0;
      if (!ExtendedLength(aPacket, aCount, length)) {
        // ExtendedLength cleared only its own temporary, so the caller's message is emptied here.
        aMessage.Clear();
        return false;
      }
      // A null aBulk counts as 0 bytes and is refused as cut short before any byte is read through
      // it.
      return TakeExtended(aBulk, aBulk ? aBulkCount : 0, length, aMessage);
    }
    default:
      return Refuse(aMessage, "Message received is not embedded nor extended.");
  }
}

}  // namespace g2
