#pragma once

// A peer of the sharing server that speaks its units by hand, for tests that play a
// hostile client: units that lie about their size, units of other commands, garbage,
// a client that stops reading, abrupt disconnects, commands cut short.

#include <chrono>
#include <cstdint>
#include <vector>

#include "sharing_protocol.h"
#include "tcp_socket.h"

namespace g2 {

// A whole unit of aCommand carrying aPayload, as a client sends it.
inline std::vector<uint8_t> Unit(TCommand aCommand, const std::vector<uint8_t>& aPayload) {
  TProtocol protocol = InitProtocol();
  protocol.Command = aCommand;
  protocol.MessageType = mdtSendMessage;
  return MakeUnit(protocol, aPayload.data(), aPayload.size());
}

// A unit header of the send-message command that announces 0xFFFFFFF0 bytes.
inline std::vector<uint8_t> OversizedUnitHeader() {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  std::vector<uint8_t> header = MakeUnit(protocol, nullptr, 0);
  header[16] = 0xF0, header[17] = header[18] = header[19] = 0xFF;
  return header;
}

// 4096 bytes that read as no unit.
inline std::vector<uint8_t> GarbageBytes() {
  std::vector<uint8_t> bytes(4096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

// A TCP connection to a sharing server on 127.0.0.1; every wait is bounded.
struct TPeer {
  static constexpr std::chrono::seconds kCloseBound{30};

  explicit TPeer(uint16_t aPort) : Socket(TTcpSocket::Connect("127.0.0.1", aPort, std::chrono::seconds(5))) {}
  bool Write(const std::vector<uint8_t>& aBytes) {
    return Socket.Write(aBytes.data(), aBytes.size(), std::chrono::seconds(5)).Ok();
  }
  TUnitRead Read(std::vector<uint8_t>& aPayload, std::chrono::milliseconds aWait = std::chrono::seconds(5)) {
    return ReadUnit(Socket, Last, aPayload, aWait, {});
  }
  // The connection ends (the server closed it) within kCloseBound.
  bool ClosedByServer() {
    std::vector<uint8_t> payload;
    const auto deadline = std::chrono::steady_clock::now() + kCloseBound;
    while (std::chrono::steady_clock::now() < deadline) {
      const TUnitRead read = Read(payload, std::chrono::milliseconds(100));
      if (read == TUnitRead::urClosed) return true;
    }
    return false;
  }
  TTcpSocket Socket;
  TProtocol Last;  // the header of the unit read last
};

}  // namespace g2
