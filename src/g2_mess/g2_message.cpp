/*
 * Frames commands for the G2 and finds the command byte in messages of either direction. A send
 * message opens with two placeholder length bytes, gathers sub-messages through Add, and is
 * finished by PrepareForSend, which fills in the length and appends the CRC. A response has no
 * length field, so CalcCRC just appends the check bytes and rewinds.
 */
#include "g2_message.h"

#include <cstring>

#include "crc_g2.h"
#include "g2_protocol.h"
#include "g2_string.h"

namespace g2 {

void TG2Message::WriteG2String(const std::string& aValue) { g2::WriteG2String(*this, aValue); }

TG2SendMessage::TG2SendMessage() {
  WriteByte(0);
  WriteByte(0);
}

uint8_t TG2SendMessage::Command() const {
  if (FData.size() >= 3 && FData[2] == CMD_INIT) return CMD_INIT;
  if (FData.size() >= 4 && (FData[3] >> 4) == (CMD_REQ >> 4)) return FData[3] & 0x0F;
  return 0;
}

bool TG2SendMessage::HasResponse() const {
  if (FData.size() >= 3 && FData[2] == CMD_INIT) return true;
  if (FData.size() >= 4) return (FData[3] >> 4) != (CMD_NO_RESP >> 4);
  return false;
}

void TG2SendMessage::PrepareForSend() {
  if (FData.size() < 2) FData.resize(2);  // the length field, should a builder have cleared it
  // The length counts itself and the CRC: with one message byte, size is 3, the length 5, and the
  // CRC covers that one byte. Call once, since a second call would take the old CRC for message
  // bytes.
  const size_t size = FData.size();
  const size_t frameSize = size + 2;
  FData[0] = static_cast<uint8_t>(frameSize >> 8);
  FData[1] = static_cast<uint8_t>(frameSize);
  const uint16_t crc = CrcG2(0, FData.data() + 2, size - 2);
  SetPosition(static_cast<int64_t>(size));
  WriteByte(static_cast<uint8_t>(crc >> 8));
  WriteByte(static_cast<uint8_t>(crc));
}

void TG2SendMessage::AddToFront(const TG2Message& subMessage) {
  const auto& sub = subMessage.Bytes();
  // FOffset is not advanced, so adding A and then B gives B A, the order an undo needs.
  const size_t offset = std::min(static_cast<size_t>(std::max(FOffset, 0)), FData.size());
  FData.insert(FData.begin() + static_cast<std::ptrdiff_t>(offset), sub.begin(), sub.end());
}

void TG2SendMessage::Add(const TG2Message& subMessage) {
  if (FAddReversed) {
    AddToFront(subMessage);
    return;
  }
  const auto& sub = subMessage.Bytes();
  FData.insert(FData.end(), sub.begin(), sub.end());
}

uint8_t TG2ResponseMessage::Command() const {
  if (FData.empty()) return 0;
  if (FData[0] == CMD_INIT) return CMD_INIT;
  // An embedded message keeps its header byte at index 0, which shifts R and the command up by
  // one.
  if (FData.size() >= 4) return IsEmbedded() ? FData[2] : FData[1];
  return 0;
}

void TG2ResponseMessage::CalcCRC() {
  const uint16_t crc = CrcG2(0, FData.data(), FData.size());
  SetPosition(static_cast<int64_t>(FData.size()));
  WriteByte(static_cast<uint8_t>(crc >> 8));
  WriteByte(static_cast<uint8_t>(crc));
  SetPosition(0);
}

}  // namespace g2
