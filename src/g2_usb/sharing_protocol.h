#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "client_send_message.h"
#include "g2_protocol.h"
#include "tcp_socket.h"

namespace g2 {

// What a unit on a sharing connection is. Only cmdConnect, cmdDisconnect and
// cmdSendMessage occur; the others are declared only.
enum TCommand : uint8_t {
  cmdConnect = 0,
  cmdDisconnect = 1,
  cmdGetPerformance = 2,
  cmdSendPerformance = 3,
  cmdGetGlobalKnobs = 4,
  cmdSendGlobalKnobs = 5,
  cmdGetVariationSettings = 6,
  cmdSendVariationSettings = 7,
  cmdSendMessage = 8,
};


// The 20-byte header that starts every unit on a sharing connection, in either
// direction (little-endian): Command (byte 0), Sender.ID (int32 at 4), Sender.ClientType
// (byte 8), MessageType (byte 12), DataSize (uint32 at 16); padding is zero.
struct TProtocol {
  TCommand Command = cmdConnect;
  TClient Sender;
  TMessageDataType MessageType = mdtResponseMessage;
  uint32_t DataSize = 0;
};

// The largest payload: one G2 message. A unit that announces more breaks the connection.
inline constexpr uint32_t kMaxDataSize = 65535;

// A header with every field zero.
inline TProtocol InitProtocol() { return TProtocol{}; }
// The 20 bytes of aProtocol.
std::array<uint8_t, static_cast<size_t>(szProtocol)> ProtocolToStream(const TProtocol& aProtocol);
// The header held by the 20 bytes at aBytes. A client type other than 0 and 1 reads as
// ctEditor; a command byte is kept as it is.
TProtocol StreamToProtocol(const uint8_t* aBytes);
// One whole unit: the header (its DataSize set to aSize) followed by aSize bytes of
// aPayload. Raises nothing; aSize must not exceed kMaxDataSize (the caller's rule).
std::vector<uint8_t> MakeUnit(TProtocol aProtocol, const uint8_t* aPayload, size_t aSize);

// How reading one unit from a sharing connection ended.
enum class TUnitRead {
  urIdle,      // nothing arrived within the idle wait
  urUnit,      // a cmdConnect, cmdDisconnect or cmdSendMessage unit with its payload
  urSkipped,   // a unit of another command; its payload was read and dropped
  urTooLarge,  // the header announced more than kMaxDataSize bytes; nothing more was read
  urClosed,    // the peer closed, an error, a stop, or a unit not complete in time
};

// The longest a unit may take to arrive once its first byte has come: a peer that
// sends slowly cannot hold a reader.
inline constexpr std::chrono::milliseconds kUnitTimeout{5000};

// Waits up to anIdleWait for a unit on aSocket and reads it whole: the header into
// aProtocol and its payload into aPayload (resized to DataSize). Bounded by anIdleWait
// plus aUnitTimeout and by stop. The reading thread alone uses aSocket for reads.
TUnitRead ReadUnit(TTcpSocket& aSocket, TProtocol& aProtocol, std::vector<uint8_t>& aPayload,
                   std::chrono::milliseconds anIdleWait, std::stop_token stop,
                   std::chrono::milliseconds aUnitTimeout = kUnitTimeout);

}  // namespace g2
