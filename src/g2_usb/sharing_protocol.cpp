/*
 * Converts between sharing units and bytes, and reads one unit at a time from a socket. A unit is
 * a 20-byte header followed by as many payload bytes as its DataSize says. MakeUnit builds one
 * through ProtocolToStream, and ReadUnit takes one apart through StreamToProtocol. The reader
 * depends on starting at a unit boundary, so it consumes the payload even of a unit it does not
 * know.
 */
#include "sharing_protocol.h"

#include <algorithm>
#include <cstring>

namespace g2 {

namespace {

// Shifting byte by byte makes the result independent of the host's byte order: 300 (0x012C) is
// stored as 2C 01 00 00.
void PutLE32(uint8_t* aTarget, uint32_t aValue) {
  for (int i = 0; i < 4; ++i) aTarget[i] = static_cast<uint8_t>(aValue >> (8 * i));
}

uint32_t GetLE32(const uint8_t* aSource) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(aSource[i]) << (8 * i);
  return value;
}

}  // namespace

std::array<uint8_t, static_cast<size_t>(szProtocol)> ProtocolToStream(const TProtocol& aProtocol) {
  std::array<uint8_t, static_cast<size_t>(szProtocol)> bytes{};
  bytes[0] = aProtocol.Command;
  PutLE32(&bytes[4], static_cast<uint32_t>(aProtocol.Sender.ID));
  bytes[8] = aProtocol.Sender.ClientType;
  bytes[12] = aProtocol.MessageType;
  PutLE32(&bytes[16], aProtocol.DataSize);
  return bytes;
}

TProtocol StreamToProtocol(const uint8_t* aBytes) {
  TProtocol protocol;
  // An unknown command byte is kept, so that ReadUnit can still tell the unit is to be skipped.
  protocol.Command = static_cast<TCommand>(aBytes[0]);
  protocol.Sender.ID = static_cast<int32_t>(GetLE32(&aBytes[4]));
  protocol.Sender.ClientType = aBytes[8] == ctVST ? ctVST : ctEditor;
  protocol.MessageType = aBytes[12] == mdtSendMessage ? mdtSendMessage : mdtResponseMessage;
  protocol.DataSize = GetLE32(&aBytes[16]);
  return protocol;
}

std::vector<uint8_t> MakeUnit(TProtocol aProtocol, const uint8_t* aPayload, size_t aSize) {
  aProtocol.DataSize = static_cast<uint32_t>(aSize);
  const std::array<uint8_t, static_cast<size_t>(szProtocol)> header = ProtocolToStream(aProtocol);
  std::vector<uint8_t> unit(header.size() + aSize);
  std::memcpy(unit.data(), header.data(), header.size());
  // With no payload aPayload may be null, which memcpy does not allow even for zero bytes.
  if (aSize > 0) std::memcpy(unit.data() + header.size(), aPayload, aSize);
  return unit;
}

TUnitRead ReadUnit(TTcpSocket& aSocket, TProtocol& aProtocol, std::vector<uint8_t>& aPayload,
                   std::chrono::milliseconds anIdleWait, std::stop_token stop,
                   std::chrono::milliseconds aUnitTimeout) {
  const TTcpResult ready = aSocket.WaitReadable(anIdleWait, stop);
  if (ready.Status == TTcpStatus::tsTimedOut) return TUnitRead::urIdle;
  if (!ready.Ok()) return TUnitRead::urClosed;
  // One deadline covers header and payload together: if the header takes 2000 ms of 5000, the
  // payload has 3000 left. The idle wait before it does not count.
  const auto deadline = std::chrono::steady_clock::now() + aUnitTimeout;
  const auto left = [deadline] {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        deadline - std::chrono::steady_clock::now()));
  };
  uint8_t header[szProtocol];
  if (!aSocket.Read(header, sizeof header, left(), stop).Ok()) return TUnitRead::urClosed;
  aProtocol = StreamToProtocol(header);
  // Checked before the resize, so an announced size cannot cause a larger allocation. The payload
  // stays unread, so the next bytes on the socket are not a header.
  if (aProtocol.DataSize > kMaxDataSize) return TUnitRead::urTooLarge;
  aPayload.resize(aProtocol.DataSize);
  if (aProtocol.DataSize > 0 && !aSocket.Read(aPayload.data(), aPayload.size(), left(), stop).Ok())
    return TUnitRead::urClosed;
  const bool known =
      aProtocol.Command == cmdConnect || aProtocol.Command == cmdDisconnect || aProtocol.Command == cmdSendMessage;
  return known ? TUnitRead::urUnit : TUnitRead::urSkipped;
}

}  // namespace g2
