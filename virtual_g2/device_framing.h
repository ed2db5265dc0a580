#pragma once

// The frames of the G2's USB protocol as the device writes and checks them: the host's
// bulk-out frames ([N hi][N lo] message [CRC hi][CRC lo], N the whole frame) and the
// device's two answer forms, embedded in one 16-byte interrupt packet or announced by
// an interrupt packet and sent on bulk-in. The CRC is the G2's CRC-16 from 0.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace g2 {

using TBytes = std::vector<uint8_t>;

// The CRC at the end of every frame and answer.
inline constexpr size_t kCrcSize = 2;
// The shortest host frame: the length field, the init byte and the CRC.
inline constexpr size_t kMinHostFrame = 5;
// Bytes of an interrupt packet.
inline constexpr size_t kInterruptPacketSize = 16;
// The longest message that fits into an interrupt packet with its CRC.
inline constexpr size_t kMaxEmbeddedMessage = 13;
// The longest message of an extended answer: its length field counts message and CRC.
inline constexpr size_t kMaxExtendedMessage = 0xFFFF - 2;

// The big-endian 16-bit value at bytes.
inline uint16_t BigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// Whether the CRC at the end of a host frame matches bytes 2 to N-3; false for a frame
// shorter than kMinHostFrame.
bool HostFrameCrcMatches(const TBytes& frame);
// A host frame around message: the length field, the message and its CRC.
TBytes HostFrame(const TBytes& message);
// message followed by its CRC, high byte first.
TBytes WithCrc(const TBytes& message);
// The interrupt packet that carries message (at most kMaxEmbeddedMessage bytes): byte 0
// holds (L << 4) | 2 with L the message length + 2, then the message and its CRC, then
// zeros up to 16 bytes.
TBytes EmbeddedPacket(const TBytes& message);
// The interrupt packet that announces an extended answer of messageSize bytes: 0x01,
// then N = messageSize + 2 big-endian, then zeros up to 16 bytes.
TBytes ExtendedAnnouncement(size_t messageSize);

}  // namespace g2
