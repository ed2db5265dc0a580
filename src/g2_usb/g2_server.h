#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_context.h"
#include "sharing_protocol.h"
#include "tcp_listener.h"
#include "thread_annotations.h"
#include "worker_thread.h"

namespace g2 {

// The sharing server: listens on a TCP port, accepts up to kMaxConnections clients
// (each a TClientContext with a reader and a writer thread of its own), reads their
// units and hands the commands on, and sends units to them: to one client, or to all
// by the broadcasting rules. It knows nothing of the G2; the transport (TG2USB) gives
// it handlers.
//
// Bounds: a unit that announces more than kMaxDataSize bytes, or that does not arrive
// whole within kUnitTimeout, closes its connection, and so does a connection that sends
// no whole unit within kFirstUnitTimeout of its connect; when all kMaxConnections
// places are taken, a new connection takes the place of the oldest one that has sent
// nothing in kSilentAfter, else it waits up to kPlaceWait for a place (a burst of clients that come
// and go is not turned away) and is then refused with a disconnect unit that says the
// server is full (kServerFullText) and closed; units of other commands are read
// and dropped (logged once per connection); a client with kMaxInFlight commands in
// flight is not read until one is done; a client whose outgoing queue overflows, or
// that takes no unit within the write time-out, is closed with a log line that says it
// does not read. Connections that are over no longer count towards kMaxConnections when
// the next one comes. Nothing a client does reaches another client's connection.
//
// Threads: the accepting thread (connects, and the disconnects of connections that
// ended), one reader and one writer per connection; Start, Stop and the destructor
// belong to the owner's thread, the rest to any thread. The connection list's lock is
// held only to look at the list: units go out, and a connection is closed, with a copy of
// its pointer and no list lock held.
class TG2Server {
public:
  static constexpr size_t kMaxConnections = 16;
  // The longest a new connection may take to send its first whole unit.
  static constexpr std::chrono::milliseconds kFirstUnitTimeout{3000};
  // The payload of the disconnect unit that refuses a connection to a full server.
  static constexpr const char* kServerFullText = "The server is full (16 clients).";

  struct THandlers {
    // A log line (text, LOGCMD_*); any thread.
    std::function<void(const std::string&, int)> Log;
    // A client's command: its connection, the unit's header and payload, and the
    // in-flight token to keep until the command is done. Runs on the connection's
    // reader thread and must not block; false: it could not be taken (dropped).
    std::function<bool(int aConnectionID, const TProtocol&, std::vector<uint8_t>, std::shared_ptr<void>)> OnCommand;
    // A connection came or went (after its threads ended); the accepting thread.
    std::function<void(int aConnectionID)> OnConnect;
    std::function<void(int aConnectionID)> OnDisconnect;
  };

  explicit TG2Server(THandlers aHandlers);
  TG2Server(const TG2Server&) = delete;
  TG2Server& operator=(const TG2Server&) = delete;
  // Stop.
  ~TG2Server();

  // Listens on anAddress:aPort (0: a free port) and starts accepting. Raises EG2Error
  // "Cannot listen on ADDRESS:PORT: REASON" (e.g. the port in use).
  void Start(const std::string& anAddress, uint16_t aPort);
  // Closes the port and every connection (running OnDisconnect for each) and joins
  // every thread. Idempotent.
  void Stop();
  // The port listened on; 0 when not listening.
  uint16_t Port() const { return FPort.load(); }
  // The first-unit deadline of connections accepted from now on (kFirstUnitTimeout by
  // default). Any thread.
  void SetFirstUnitTimeout(std::chrono::milliseconds aTimeout) { FFirstUnitTimeoutMs = aTimeout.count(); }
  // Connections accepted and not yet over.
  int ClientCount() const;

  // Sends aPayload as a response unit (mdtResponseMessage) with sender aSender to the
  // connection aConnectionID; false when it is gone or closing.
  bool SendResponseTo(int aConnectionID, const TClient& aSender, const std::vector<uint8_t>& aPayload);
  // Sends a message of the G2 to the clients. LED data (anIsLed) goes only to editor
  // clients that started the stream, at most once per aLedInterval ms each. The header's
  // sender is aRequester: the client whose request the message answers (zero for none).
  void BroadcastResponse(const std::vector<uint8_t>& aPayload, bool anIsLed, uint32_t aLedInterval,
                         const TClient& aRequester);
  // Sends an executed command (mdtSendMessage, sender aSender) to the clients; the
  // connection it came from (aFromConnection, 0: none) is skipped for a command
  // without answer.
  void BroadcastSend(const std::vector<uint8_t>& aPayload, const TClient& aSender, int aFromConnection,
                     bool aHasResponse);
  // Tells every client why the server stops sharing (a disconnect unit whose payload is
  // aReason as text), before Stop closes the connections.
  void BroadcastGoodbye(const std::string& aReason);
  // What the server knows of a connection, copied out of the list.
  struct TConnectionInfo {
    TClient Client;            // as its connect unit declared it
    bool Initialized = false;  // it started the G2's message stream through the server
    std::string PeerAddress;
  };
  // The connection aConnectionID; none when it is gone or closing.
  std::optional<TConnectionInfo> ConnectionInfo(int aConnectionID) const;
  // Marks whether connection aConnectionID started the message stream; false when it
  // is gone or closing.
  bool SetInitialized(int aConnectionID, bool aValue);
  // Closes connection aConnectionID; its peer address, none when it was gone already.
  std::optional<std::string> CloseConnection(int aConnectionID);

private:
  // A connection not taken in (yet), with a time limit: one that waits for a place, or
  // a refused one, which is told why and read to its end (so that the close does not
  // reset what it was told).
  struct TPending {
    TTcpSocket Socket;
    std::chrono::steady_clock::time_point Until;
  };

  void AcceptLoop(std::stop_token stop);
  // Admits the connections that wait for a place while there is room; refuses those
  // that waited kPlaceWait.
  void AdmitWaiting();
  // Logs a new connection, reports it and starts its threads.
  void StartConnection(const std::shared_ptr<TClientContext>& aContext);
  // Takes aSocket into the list, making room as the bounds above say; false: full.
  bool Admit(TTcpSocket& aSocket, std::shared_ptr<TClientContext>& aContext);
  void Refuse(TTcpSocket aSocket);
  // Reads and drops what refused connections sent; closes those at their end or time.
  void DrainRefused();
  void ReadLoop(TClientContext& aContext, std::stop_token stop);
  // Removes the connections whose reader ended, joins them and reports them.
  void Reap(bool anAll);
  void Log(const std::string& aLine, int aLogCmd) const;
  // The connection aConnectionID when it is open; none otherwise. The list lock is held
  // only while it is looked up.
  std::shared_ptr<TClientContext> Find(int aConnectionID) const;
  // The open connections now, so that units go out without the list lock held.
  std::vector<std::shared_ptr<TClientContext>> Open() const;

  THandlers FHandlers;
  std::unique_ptr<TTcpListener> FListener;  // the owner's and the accepting thread's
  std::atomic<uint16_t> FPort{0};
  std::atomic<int64_t> FFirstUnitTimeoutMs{kFirstUnitTimeout.count()};
  mutable TMutex FConnectionsLock;
  std::vector<std::shared_ptr<TClientContext>> FConnections GUARDED_BY(FConnectionsLock);
  std::vector<TPending> FRefused;  // the accepting thread's
  // Connections that came while the server was full, in order; the accepting thread's.
  std::vector<TPending> FWaiting;
  static constexpr std::chrono::milliseconds kPlaceWait{1000};
  // A connection that has sent no whole unit this long after its connect may lose its
  // place to a new one.
  static constexpr std::chrono::milliseconds kSilentAfter{500};
  TWorkerThread FAcceptThread;  // declared last: joined before the members above go
};

}  // namespace g2
