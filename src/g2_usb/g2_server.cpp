#include "g2_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "g2_consts.h"
#include "tick_count.h"

namespace g2 {

namespace {
constexpr std::chrono::milliseconds kAcceptWait{100};
constexpr std::chrono::milliseconds kIdleRead{100};
// Connection IDs are unique in the process, so that nothing kept for a connection that
// went can be taken for a later one.
std::atomic<int> gNextConnectionID{0};
}  // namespace

TG2Server::TG2Server(THandlers aHandlers) : FHandlers(std::move(aHandlers)) {}

TG2Server::~TG2Server() { Stop(); }

void TG2Server::Log(const std::string& aLine, int aLogCmd) const {
  if (FHandlers.Log) FHandlers.Log(aLine, aLogCmd);
}

void TG2Server::Start(const std::string& anAddress, uint16_t aPort) {
  // Connects that wait for the accepting thread: as many as the system allows, so that
  // a burst of them is not dropped (a dropped connect is tried again only after a second).
  FListener = std::make_unique<TTcpListener>(anAddress, aPort, SOMAXCONN);
  FPort = FListener->Port();
  FAcceptThread.Start([this](std::stop_token stop) { AcceptLoop(stop); });
}

void TG2Server::Stop() {
  FAcceptThread.Stop();
  if (FListener) FListener->Close();
  FListener.reset();
  FPort = 0;
  Reap(true);
}

int TG2Server::ClientCount() const {
  std::scoped_lock connectionsLock(FConnectionsLock);
  int count = 0;
  for (const auto& context : FConnections)
    if (!context->Closing()) ++count;
  return count;
}

void TG2Server::AcceptLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    Reap(false);
    TTcpSocket socket;
    const TTcpResult accepted = FListener->Accept(socket, kAcceptWait, stop);
    if (!accepted.Ok()) continue;
    Reap(false);  // connections that ended while Accept waited make room first
    std::shared_ptr<TClientContext> context;
    {
      std::scoped_lock connectionsLock(FConnectionsLock);
      if (FConnections.size() >= kMaxConnections) {
        Log("Too many clients, connection from " + socket.PeerAddress() + " refused.", LOGCMD_ERR);
        continue;  // the socket closes here
      }
      context = std::make_shared<TClientContext>(++gNextConnectionID, std::move(socket));
      FConnections.push_back(context);
    }
    Log("Client connect : " + context->PeerAddress() + ", port : " + std::to_string(context->PeerPort()) +
            ", remote host : " + ", type : " + std::to_string(context->Client().ClientType),
        LOGCMD_NUL);
    if (FHandlers.OnConnect) FHandlers.OnConnect(context->ConnectionID());
    context->Start([this](TClientContext& aContext, std::stop_token aStop) { ReadLoop(aContext, aStop); });
  }
}

void TG2Server::Reap(bool anAll) {
  std::vector<std::shared_ptr<TClientContext>> gone;
  {
    std::scoped_lock connectionsLock(FConnectionsLock);
    for (auto it = FConnections.begin(); it != FConnections.end();) {
      if (anAll || (*it)->Ended()) {
        gone.push_back(std::move(*it));
        it = FConnections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& context : gone) {
    context->Close();
    context->Join();
    if (context->Stalled()) Log("Client " + context->PeerAddress() + " does not read; disconnected.", LOGCMD_ERR);
    Log("Client disconnect : " + context->PeerAddress(), LOGCMD_NUL);
    if (FHandlers.OnDisconnect) FHandlers.OnDisconnect(context->ConnectionID());
  }
}

void TG2Server::ReadLoop(TClientContext& aContext, std::stop_token stop) {
  TProtocol protocol;
  std::vector<uint8_t> payload;
  bool skipped = false;  // logged once per connection, however many come
  while (!stop.stop_requested() && !aContext.Closing()) {
    switch (ReadUnit(aContext.Socket(), protocol, payload, kIdleRead, stop)) {
      case TUnitRead::urIdle:
        continue;
      case TUnitRead::urSkipped:
        if (!std::exchange(skipped, true))
          Log("Client " + aContext.PeerAddress() + " sends units of unknown commands; they are dropped.", LOGCMD_ERR);
        continue;
      case TUnitRead::urClosed:
        return;
      case TUnitRead::urTooLarge:
        Log("Client " + aContext.PeerAddress() + " announced " + std::to_string(protocol.DataSize) +
                " bytes, more than a message holds; disconnected.",
            LOGCMD_ERR);
        return;
      case TUnitRead::urUnit:
        break;
    }
    if (protocol.Command == cmdConnect) {
      Log("<connected> : " + std::to_string(protocol.Sender.ID), LOGCMD_NUL);
      aContext.SetClient(protocol.Sender);
    } else if (protocol.Command == cmdDisconnect) {
      Log("<disconnected> " + std::to_string(protocol.Sender.ID), LOGCMD_NUL);
    } else if (!payload.empty()) {
      std::shared_ptr<void> inFlight = aContext.TakeInFlight(stop);
      if (!inFlight) return;
      if (!FHandlers.OnCommand ||
          !FHandlers.OnCommand(aContext.ConnectionID(), protocol, std::move(payload), std::move(inFlight)))
        Log("A command of client " + aContext.PeerAddress() + " could not be taken; dropped.", LOGCMD_ERR);
      payload.clear();
    }
  }
}

bool TG2Server::WithConnection(int aConnectionID, const std::function<void(TClientContext&)>& aAction) {
  std::scoped_lock connectionsLock(FConnectionsLock);
  for (const auto& context : FConnections)
    if (context->ConnectionID() == aConnectionID && !context->Closing()) {
      aAction(*context);
      return true;
    }
  return false;
}

bool TG2Server::SendResponseTo(int aConnectionID, const TClient& aSender, const std::vector<uint8_t>& aPayload) {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  protocol.Sender = aSender;
  protocol.MessageType = mdtResponseMessage;
  bool sent = false;
  WithConnection(aConnectionID, [&](TClientContext& aContext) {
    sent = aContext.Send(MakeUnit(protocol, aPayload.data(), aPayload.size()));
  });
  return sent;
}

void TG2Server::BroadcastResponse(const std::vector<uint8_t>& aPayload, bool anIsLed, uint32_t aLedInterval,
                                  const TClient& aRequester) {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  protocol.Sender = aRequester;
  protocol.MessageType = mdtResponseMessage;
  const std::vector<uint8_t> unit = MakeUnit(protocol, aPayload.data(), aPayload.size());
  // LED data within a tenth of the interval counts as due, so that a stream that comes
  // every 100 ms reaches a client every 500 ms rather than every 600.
  const uint32_t due = aLedInterval - aLedInterval / 10;
  const uint32_t now = GetTickCount();
  std::scoped_lock connectionsLock(FConnectionsLock);
  for (const auto& context : FConnections) {
    if (anIsLed) {
      if (context->Client().ClientType == ctVST || !context->Initialized()) continue;
      if (now - context->LastWrite.load() < due) continue;
      context->LastWrite = now;
    }
    context->Send(unit);
  }
}

void TG2Server::BroadcastSend(const std::vector<uint8_t>& aPayload, const TClient& aSender, int aFromConnection,
                              bool aHasResponse) {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  protocol.Sender = aSender;
  protocol.MessageType = mdtSendMessage;
  const std::vector<uint8_t> unit = MakeUnit(protocol, aPayload.data(), aPayload.size());
  std::scoped_lock connectionsLock(FConnectionsLock);
  for (const auto& context : FConnections) {
    if (!aHasResponse && aFromConnection != 0 && context->ConnectionID() == aFromConnection) continue;
    context->Send(unit);
  }
}

void TG2Server::BroadcastGoodbye(const std::string& aReason) {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdDisconnect;
  const size_t size = std::min<size_t>(aReason.size(), kMaxDataSize);
  const std::vector<uint8_t> unit = MakeUnit(protocol, reinterpret_cast<const uint8_t*>(aReason.data()), size);
  std::scoped_lock connectionsLock(FConnectionsLock);
  for (const auto& context : FConnections) context->Send(unit);
}

}  // namespace g2
