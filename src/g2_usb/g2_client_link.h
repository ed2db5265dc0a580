#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sharing_protocol.h"
#include "tcp_socket.h"
#include "thread_annotations.h"
#include "worker_thread.h"

namespace g2 {

// A client's connection to a sharing server: the socket, a read thread that reads the
// server's units, and writes of whole units. Reads and writes are serialised apart
// (only writes share a lock), so a server that stalls in the middle of a unit cannot
// block the writer. A unit that announces more than kMaxDataSize bytes, or that does
// not arrive whole within kUnitTimeout, ends the connection; a disconnect unit from the
// server carries why it closes the connection (ServerText: it is full, or it lost the
// G2); units of other commands are read and dropped.
//
// Threads: Connect, Start and Stop belong to the owner's thread; Send and Connected to
// any thread; the handlers run on the read thread.
class TG2ClientLink {
public:
  struct THandlers {
    // A cmdSendMessage unit (header and payload; the payload may be taken). Must not
    // block beyond a bounded wait. Returns false when the read thread is to end (a stop,
    // or the owner takes no more units).
    std::function<bool(const TProtocol&, std::vector<uint8_t>&, std::stop_token)> OnUnit;
    // Called about every kReadWait while the link runs (time-outs of the owner).
    std::function<void()> OnTick;
    // The server closed the connection or it broke (not after Stop).
    std::function<void()> OnLost;
  };

  static constexpr std::chrono::milliseconds kReadWait{50};
  static constexpr std::chrono::milliseconds kWriteTimeout{2000};

  explicit TG2ClientLink(THandlers aHandlers);
  TG2ClientLink(const TG2ClientLink&) = delete;
  TG2ClientLink& operator=(const TG2ClientLink&) = delete;
  // Stop.
  ~TG2ClientLink();

  // Connects to aHost:aPort within aTimeout; raises EG2Error "Cannot connect to
  // HOST:PORT: REASON".
  void Connect(const std::string& aHost, uint16_t aPort, std::chrono::milliseconds aTimeout);
  // Starts the read thread.
  void Start();
  // Writes aUnit whole under the write lock; false (and the link ends) when it fails,
  // false at once when not connected.
  bool Send(const std::vector<uint8_t>& aUnit);
  // Connected and not lost.
  bool Connected() const { return FConnected.load(); }
  // Why the server closes the connection: the text of its disconnect unit, made
  // printable (e.g. that it is full, or that it lost the G2); empty when it sent none.
  // Any thread.
  std::string ServerText() const;
  // Whether the server sent any message unit: a server that closes before one refused
  // the connection, a server that closes after one stopped sharing. Any thread.
  bool Served() const { return FServed.load(); }
  // Shuts the connection down and joins the read thread. Idempotent.
  void Stop();

private:
  void ReadLoop(std::stop_token stop);

  THandlers FHandlers;
  TTcpSocket FSocket;
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FStopping{false};
  TMutex FWriteLock;  // serialises writes of units
  std::atomic<bool> FServed{false};
  mutable TMutex FServerTextLock;
  std::string FServerText GUARDED_BY(FServerTextLock);
  TWorkerThread FReadThread;  // declared last
};

}  // namespace g2
