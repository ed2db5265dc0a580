/*
 * Runs one client connection over two flags: FConnected gates Send, and FStopping tells a wanted
 * end from a loss. Connect must come before Start, since the read loop uses the socket at once. A
 * failed write does not report the loss itself; it shuts the socket down so that ReadLoop ends and
 * calls OnLost from there.
 */
#include "g2_client_link.h"

namespace g2 {

TG2ClientLink::TG2ClientLink(THandlers aHandlers) : FHandlers(std::move(aHandlers)) {}

TG2ClientLink::~TG2ClientLink() { Stop(); }

void TG2ClientLink::Connect(const std::string& aHost, uint16_t aPort, std::chrono::milliseconds aTimeout) {
  FSocket = TTcpSocket::Connect(aHost, aPort, aTimeout);
  FConnected = true;
}

void TG2ClientLink::Start() {
  FReadThread.Start([this](std::stop_token stop) { ReadLoop(stop); });
}

bool TG2ClientLink::Send(const std::vector<uint8_t>& aUnit) {
  if (!FConnected.load()) return false;
  TLock writeLock(FWriteLock);
  if (FSocket.Write(aUnit.data(), aUnit.size(), kWriteTimeout).Ok()) return true;
  FConnected = false;
  FSocket.Shutdown();  // the read thread sees the end and reports it
  return false;
}

std::string TG2ClientLink::ServerText() const {
  TLock serverTextLock(FServerTextLock);
  return FServerText;
}

void TG2ClientLink::Stop() {
  // Set before the shutdown, because the shutdown wakes the read loop, which must find the flag
  // set or it could report the stop as a loss.
  FStopping = true;
  FConnected = false;
  if (FSocket.IsOpen()) FSocket.Shutdown();
  FReadThread.Stop();
}

void TG2ClientLink::ReadLoop(std::stop_token stop) {
  TProtocol protocol;
  std::vector<uint8_t> payload;
  while (!stop.stop_requested()) {
    if (FHandlers.OnTick) FHandlers.OnTick();
    const TUnitRead read = ReadUnit(FSocket, protocol, payload, kReadWait, stop);
    if (read == TUnitRead::urIdle || read == TUnitRead::urSkipped) continue;
    if (read == TUnitRead::urUnit) {
      if (protocol.Command == cmdDisconnect && !payload.empty()) {
        // The server says why it closes; printable text only, at most one line's worth.
        std::string text;
        for (size_t i = 0; i < payload.size() && text.size() < 200; ++i)
          text += payload[i] >= 0x20 && payload[i] < 0x7F ? static_cast<char>(payload[i]) : '?';
        TLock serverTextLock(FServerTextLock);
        FServerText = text;
        // Reading goes on after the goodbye: the end of the connection, not this unit, leads to
        // OnLost, and by then ServerText is filled.
        continue;
      }
      if (protocol.Command != cmdSendMessage) continue;
      FServed = true;
      if (FHandlers.OnUnit && !FHandlers.OnUnit(protocol, payload, stop)) return;
      continue;
    }
    break;  // closed, broken, or a unit too large
  }
  FConnected = false;
  if (!stop.stop_requested() && !FStopping.load() && FHandlers.OnLost) FHandlers.OnLost();
}

}  // namespace g2
