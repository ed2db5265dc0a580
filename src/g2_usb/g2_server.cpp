/*
 * Takes in TCP clients, passes their commands to the handlers and sends units back to one or many
 * of them. A socket goes from Accept through Admit into FConnections, or into FWaiting and perhaps
 * FRefused when no place is free; StartConnection then gives it a reader running ReadLoop, and
 * Reap removes it once that reader has ended. FConnections is shared between threads under its
 * lock, while FWaiting and FRefused belong to the accepting loop and have none, so Stop ends that
 * loop before it clears them.
 */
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
  // Joined first: the loop uses FListener, FWaiting and FRefused without a lock. After it,
  // Reap(true) runs on the caller's thread, so OnDisconnect does too.
  FAcceptThread.Stop();
  if (FListener) FListener->Close();
  FListener.reset();
  FPort = 0;
  FRefused.clear();
  FWaiting.clear();
  Reap(true);
}

int TG2Server::ClientCount() const {
  TLock connectionsLock(FConnectionsLock);
  int count = 0;
  for (const auto& context : FConnections)
    if (!context->Closing()) ++count;
  return count;
}

void TG2Server::AcceptLoop(std::stop_token stop) {
  // While clients wait, Accept gives up after 10 ms instead of 100, so that a place that comes
  // free is given out soon.
  constexpr std::chrono::milliseconds kWaitingAcceptWait{10};
  while (!stop.stop_requested()) {
    Reap(false);
    AdmitWaiting();
    DrainRefused();
    TTcpSocket socket;
    const TTcpResult accepted = FListener->Accept(socket, FWaiting.empty() ? kAcceptWait : kWaitingAcceptWait, stop);
    if (!accepted.Ok()) continue;
    Reap(false);  // connections that ended while Accept waited make room first
    AdmitWaiting();
    std::shared_ptr<TClientContext> context;
    // A newcomer tries for a place only when nobody waits, so it cannot overtake. A failed Admit
    // leaves the socket untouched, and it can still be queued or refused below.
    if (FWaiting.empty() && Admit(socket, context)) {
      StartConnection(context);
      continue;
    }
    // Full: it waits a moment for a place (connections that end leave theirs), behind
    // those that came before it.
    if (FWaiting.size() < kMaxConnections)
      FWaiting.push_back(TPending{std::move(socket), std::chrono::steady_clock::now() + kPlaceWait});
    else
      Refuse(std::move(socket));
  }
}

// Works from the front and stops at the first that neither fits nor has run out: all get the same
// kPlaceWait, so those behind it expire no sooner. Admit is tried before the time is checked, so
// one whose time is up still gets a place that is free.
void TG2Server::AdmitWaiting() {
  const auto now = std::chrono::steady_clock::now();
  while (!FWaiting.empty()) {
    std::shared_ptr<TClientContext> context;
    if (Admit(FWaiting.front().Socket, context)) {
      StartConnection(context);
    } else if (now >= FWaiting.front().Until) {
      Refuse(std::move(FWaiting.front().Socket));
    } else {
      return;
    }
    FWaiting.erase(FWaiting.begin());
  }
}

void TG2Server::StartConnection(const std::shared_ptr<TClientContext>& aContext) {
  Log("Client connect : " + aContext->PeerAddress() + ", port : " + std::to_string(aContext->PeerPort()) +
          ", remote host : " + ", type : " + std::to_string(aContext->Client().ClientType),
      LOGCMD_NUL);
  // Reported before its threads start, so that no OnCommand comes for an ID that OnConnect has not
  // announced.
  if (FHandlers.OnConnect) FHandlers.OnConnect(aContext->ConnectionID());
  aContext->Start([this](TClientContext& aContext, std::stop_token aStop) { ReadLoop(aContext, aStop); });
}

// Decides and inserts under one hold of the lock, and moves from aSocket only once a place is
// certain. With 16 open, one of them silent, and 16 in the list, the new one becomes the 17th
// entry and the silent one is closed; with 32 in the list, closing ones included, even a silent
// one does not help.
bool TG2Server::Admit(TTcpSocket& aSocket, std::shared_ptr<TClientContext>& aContext) {
  std::shared_ptr<TClientContext> silent;
  const auto now = std::chrono::steady_clock::now();
  {
    TLock connectionsLock(FConnectionsLock);
    size_t open = 0;
    for (const auto& context : FConnections)
      if (!context->Closing()) {
        ++open;
        // The list is in connect order. One that has sent something not read yet, or
        // that came only a moment ago, is not silent.
        if (!silent && !context->SentUnit() && now - context->ConnectedAt() >= kSilentAfter &&
            context->Socket().WaitReadable(std::chrono::milliseconds(0)).Status == TTcpStatus::tsTimedOut)
          silent = context;
      }
    // Connections being closed hold their threads a moment longer: they count too, up
    // to a second set of places.
    if (FConnections.size() >= 2 * kMaxConnections || (open >= kMaxConnections && !silent)) return false;
    if (open < kMaxConnections) silent.reset();
    // Counting up before use makes the first ID 1, which leaves 0 to mean no connection in
    // BroadcastSend.
    aContext = std::make_shared<TClientContext>(++gNextConnectionID, std::move(aSocket));
    FConnections.push_back(aContext);
  }
  if (silent) {
    Log("Client " + silent->PeerAddress() + " has sent nothing; closed to make room for a new connection.",
        LOGCMD_ERR);
    silent->Close();
  }
  return true;
}

void TG2Server::Refuse(TTcpSocket aSocket) {
  Log("Too many clients, connection from " + aSocket.PeerAddress() + " refused.", LOGCMD_ERR);
  constexpr size_t kMaxRefused = 16;
  constexpr std::chrono::milliseconds kRefusedLinger{1000};
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdDisconnect;
  const std::string text = kServerFullText;
  const std::vector<uint8_t> unit =
      MakeUnit(protocol, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // A new connection's socket takes these few bytes at once.
  if (!aSocket.Write(unit.data(), unit.size(), std::chrono::milliseconds(0)).Ok() || FRefused.size() >= kMaxRefused)
    return;  // closed here
  // Only the sending side ends: the client can read the text and then the end, while DrainRefused
  // goes on reading from it for about kRefusedLinger.
  aSocket.ShutdownWrite();
  FRefused.push_back(TPending{std::move(aSocket), std::chrono::steady_clock::now() + kRefusedLinger});
}

void TG2Server::DrainRefused() {
  uint8_t scratch[4096];
  const auto now = std::chrono::steady_clock::now();
  for (auto it = FRefused.begin(); it != FRefused.end();) {
    TTcpResult read;
    do read = it->Socket.ReadSome(scratch, sizeof scratch, std::chrono::milliseconds(0));
    while (read.Ok());
    // With a wait of zero, timed out only means that nothing is there now, so the entry stays
    // until its time; any other status is the end or a failure.
    if (read.Status != TTcpStatus::tsTimedOut || now >= it->Until)
      it = FRefused.erase(it);  // its socket closes
    else
      ++it;
  }
}

// Moves the pointers out under the lock and joins without it, since a reader still in OnCommand
// may need that lock, for instance through SendResponseTo, and would never end. OnDisconnect comes
// after Join, so no command of that ID follows it, and by then ConnectionInfo no longer finds the
// ID.
void TG2Server::Reap(bool anAll) {
  std::vector<std::shared_ptr<TClientContext>> gone;
  {
    TLock connectionsLock(FConnectionsLock);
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
  // The first whole unit must come by this time.
  const std::chrono::milliseconds firstUnitTimeout{FFirstUnitTimeoutMs.load()};
  const auto firstUnitBy = std::chrono::steady_clock::now() + firstUnitTimeout;
  while (!stop.stop_requested() && !aContext.ReadingEnds()) {
    std::chrono::milliseconds idleWait = kIdleRead;
    std::chrono::milliseconds unitTimeout = kUnitTimeout;
    // Until the first whole unit, both waits are cut to the time left, so bytes that trickle in
    // cannot stretch the deadline. At 2950 of 3000 ms, left is 50: the idle wait drops from 100 to
    // 50 and a unit begun now has 50 ms to arrive. The cast drops fractions, so less than 1 ms
    // left counts as none.
    if (!aContext.SentUnit()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(firstUnitBy - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) {
        Log("Client " + aContext.PeerAddress() + " sent no whole unit within " +
                std::to_string(firstUnitTimeout.count()) + " ms of connecting; disconnected.",
            LOGCMD_ERR);
        return;
      }
      idleWait = std::min(idleWait, left);
      unitTimeout = left;
    }
    const TUnitRead read = ReadUnit(aContext.Socket(), protocol, payload, idleWait, stop, unitTimeout);
    // A skipped unit counts too: it ends the first-unit deadline and keeps Admit from treating the
    // client as silent.
    if (read == TUnitRead::urUnit || read == TUnitRead::urSkipped) aContext.MarkUnit();
    switch (read) {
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
      // Only logged; reading goes on until the connection itself ends.
      Log("<disconnected> " + std::to_string(protocol.Sender.ID), LOGCMD_NUL);
    } else if (!payload.empty()) {
      // Holds back reading while too many commands are in flight; null means no slot was given,
      // and the reader ends.
      std::shared_ptr<void> inFlight = aContext.TakeInFlight(stop);
      if (!inFlight) return;
      if (!FHandlers.OnCommand ||
          !FHandlers.OnCommand(aContext.ConnectionID(), protocol, std::move(payload), std::move(inFlight)))
        Log("A command of client " + aContext.PeerAddress() + " could not be taken; dropped.", LOGCMD_ERR);
      // A moved-from vector has no defined content; clearing it gives the next ReadUnit an empty
      // one.
      payload.clear();
    }
  }
}

// The returned pointer keeps the context alive for the caller even if Reap drops it from the list
// meanwhile.
std::shared_ptr<TClientContext> TG2Server::Find(int aConnectionID) const {
  TLock connectionsLock(FConnectionsLock);
  for (const auto& context : FConnections)
    if (context->ConnectionID() == aConnectionID && !context->Closing()) return context;
  return nullptr;
}

// Copies the whole list, connections being closed included.
std::vector<std::shared_ptr<TClientContext>> TG2Server::Open() const {
  TLock connectionsLock(FConnectionsLock);
  return FConnections;
}

std::optional<TG2Server::TConnectionInfo> TG2Server::ConnectionInfo(int aConnectionID) const {
  const std::shared_ptr<TClientContext> context = Find(aConnectionID);
  if (!context) return std::nullopt;
  return TConnectionInfo{context->Client(), context->Initialized(), context->PeerAddress()};
}

bool TG2Server::SetInitialized(int aConnectionID, bool aValue) {
  const std::shared_ptr<TClientContext> context = Find(aConnectionID);
  if (!context) return false;
  context->SetInitialized(aValue);
  return true;
}

std::optional<std::string> TG2Server::CloseConnection(int aConnectionID) {
  const std::shared_ptr<TClientContext> context = Find(aConnectionID);
  if (!context) return std::nullopt;
  context->Close();
  return context->PeerAddress();
}

bool TG2Server::SendResponseTo(int aConnectionID, const TClient& aSender, const std::vector<uint8_t>& aPayload) {
  const std::shared_ptr<TClientContext> context = Find(aConnectionID);
  if (!context) return false;
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  protocol.Sender = aSender;
  protocol.MessageType = mdtResponseMessage;
  return context->Send(MakeUnit(protocol, aPayload.data(), aPayload.size()));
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
  for (const auto& context : Open()) {
    if (anIsLed) {
      if (context->Client().ClientType == ctVST || !context->Initialized()) continue;
      // Asked last, so that a client filtered out above does not use up a turn. Messages other
      // than LED data skip both tests and go to the whole list.
      if (!context->TakeLedTurn(now, due)) continue;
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
  for (const auto& context : Open()) {
    // A command with an answer also goes back to its sender. 0 skips nobody, as no connection has
    // that ID.
    if (!aHasResponse && aFromConnection != 0 && context->ConnectionID() == aFromConnection) continue;
    context->Send(unit);
  }
}

void TG2Server::BroadcastGoodbye(const std::string& aReason) {
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdDisconnect;
  // Cut to what a unit may hold: a larger announcement would make the client's reader end the
  // connection without the reason.
  const size_t size = std::min<size_t>(aReason.size(), kMaxDataSize);
  const std::vector<uint8_t> unit = MakeUnit(protocol, reinterpret_cast<const uint8_t*>(aReason.data()), size);
  for (const auto& context : Open()) context->Send(unit);
}

}  // namespace g2
