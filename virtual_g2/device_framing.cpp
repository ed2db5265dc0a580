/*
 * Puts length fields and CRCs around messages and checks the CRC of host frames. The CRC covers
 * the message alone, not the length field or the zero padding.
 */
#include "device_framing.h"

#include "crc_g2.h"

namespace g2 {

namespace {
constexpr uint8_t kEmbedded = 0x02;
constexpr uint8_t kExtended = 0x01;

void AppendCrc(TBytes& bytes, const uint8_t* data, size_t size) {
  const uint16_t crc = CrcG2(0, data, size);
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
}
}  // namespace

bool HostFrameCrcMatches(const TBytes& frame) {
  // Without this test n - 4 would wrap around for a frame shorter than 4 bytes.
  if (frame.size() < kMinHostFrame) return false;
  const size_t n = frame.size();
  return CrcG2(0, frame.data() + 2, n - 4) == BigEndian16(frame.data() + n - 2);
}

TBytes HostFrame(const TBytes& message) {
  // This length counts itself, the message and the CRC: 3 message bytes give 7.
  const size_t n = message.size() + 4;
  TBytes frame{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
  frame.insert(frame.end(), message.begin(), message.end());
  AppendCrc(frame, message.data(), message.size());
  return frame;
}

TBytes WithCrc(const TBytes& message) {
  TBytes bytes = message;
  AppendCrc(bytes, message.data(), message.size());
  return bytes;
}

TBytes EmbeddedPacket(const TBytes& message) {
  // A 13-byte message gives L = 15, byte 0 = F2 and exactly 16 bytes. One byte more would overflow
  // the four bits of L, and resize would cut the CRC.
  const size_t l = message.size() + 2;
  TBytes packet{static_cast<uint8_t>(l << 4 | kEmbedded)};
  packet.insert(packet.end(), message.begin(), message.end());
  AppendCrc(packet, message.data(), message.size());
  packet.resize(kInterruptPacketSize, 0);
  return packet;
}

TBytes ExtendedAnnouncement(size_t messageSize) {
  const size_t n = messageSize + 2;
  TBytes packet{kExtended, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
  packet.resize(kInterruptPacketSize, 0);
  return packet;
}

}  // namespace g2
