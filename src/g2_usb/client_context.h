#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client_send_message.h"
#include "in_flight_limit.h"
#include "tcp_socket.h"
#include "thread_annotations.h"
#include "worker_thread.h"

namespace g2 {

// One accepted connection of the sharing server: its socket, the client's identity
// (as its connect unit declares it), its flags, a bounded outgoing queue drained by a
// writer thread of its own, and the reader thread that the server runs on it.
//
// Identity for the server's rules is ConnectionID (unique per server, never reused),
// not the ID the client declares. Made and owned by TG2Server (shared: a holder may
// keep it a moment after the server dropped it); neither copyable nor movable.
//
// Threads: every member may be called from any thread; Start and Join belong to the
// server's accepting thread. Closing (Close, an overflowing queue, a unit that does not
// go out in time) shuts the socket down, so that both threads end soon; a write that
// fails ends only the writing, and the reader reads what the client sent to its end.
class TClientContext {
public:
  // Outgoing bound: units and bytes waiting for the writer. A unit beyond either closes
  // the connection (a client that stops reading cannot hold the server).
  static constexpr size_t kMaxQueuedUnits = 1024;
  static constexpr size_t kMaxQueuedBytes = size_t{4} << 20;
  // The longest the writer waits for one unit to go out.
  static constexpr std::chrono::milliseconds kWriteTimeout{2000};
  // Commands of this client that are handed on and not yet done; the reader stops
  // reading while this many are.
  static constexpr int kMaxInFlight = 64;

  TClientContext(int aConnectionID, TTcpSocket aSocket);
  TClientContext(const TClientContext&) = delete;
  TClientContext& operator=(const TClientContext&) = delete;
  // Closes and joins both threads.
  ~TClientContext();

  int ConnectionID() const { return FConnectionID; }
  const std::string& PeerAddress() const { return FPeerAddress; }
  uint16_t PeerPort() const { return FPeerPort; }
  // The identity the client declared (zero until its connect unit).
  TClient Client() const;
  void SetClient(const TClient& aClient);
  // The client has started the G2's message stream through the server.
  bool Initialized() const { return FInitialized.load(); }
  void SetInitialized(bool aValue) { FInitialized = aValue; }
  // LED data is due for it at tick count aNow when aDue ticks passed since the last it
  // was sent (none yet: due); true, and aNow counts as its last, when it is due.
  bool TakeLedTurn(uint32_t aNow, uint32_t aDue);

  // Starts the writer, and the reader with aReaderBody (which reads the socket until it
  // closes or stop is requested; the connection closes when it returns).
  void Start(std::function<void(TClientContext&, std::stop_token)> aReaderBody);
  // Sends aUnit (a whole unit): at once, as far as the socket takes it without waiting,
  // when nothing waits for the writer; the rest is queued for the writer. False when the
  // connection is closing, when the write fails or when aUnit would pass the queue's
  // bound: then the connection closes. Never blocks on the socket.
  bool Send(const std::vector<uint8_t>& aUnit);
  // Shuts the connection down; the threads end soon. Idempotent.
  void Close();
  // Nothing more is sent to it (closed, or a write failed).
  bool Closing() const { return FClosing.load(); }
  // Its reader is to stop (Close): also units that arrived whole are no longer read.
  // A connection whose writes failed is read on to its end, so that every unit the
  // client sent whole before it left is carried out.
  bool ReadingEnds() const { return FReadingEnds.load(); }
  // It has sent a whole unit (the reader marks it).
  bool SentUnit() const { return FSentUnit.load(); }
  // When it was accepted.
  std::chrono::steady_clock::time_point ConnectedAt() const { return FConnectedAt; }
  void MarkUnit() { FSentUnit = true; }
  // It was closed because it did not read what was sent to it: its queue overflowed,
  // or a unit did not go out within kWriteTimeout.
  bool Stalled() const { return FStalled.load(); }
  // The reader has returned (the connection is over).
  bool Ended() const { return FReader.Ended(); }
  // Joins both threads (after Close).
  void Join();
  // The socket, for the reader's reads.
  TTcpSocket& Socket() { return FSocket; }

  // Waits (bounded by stop) until fewer than kMaxInFlight commands are in flight and
  // takes one more; the count drops when the returned token goes (any thread). None
  // when stop was requested.
  std::shared_ptr<void> TakeInFlight(std::stop_token stop);
  int InFlight() const;

private:
  void WriteLoop(std::stop_token stop);
  // Shuts the socket down and wakes the writer (FClosing is set or being set).
  void CloseSocket();
  // A write failed (the peer went): nothing more is sent, the reader reads on to the end.
  void EndWrites();

  const int FConnectionID;
  TTcpSocket FSocket;
  const std::string FPeerAddress;
  const uint16_t FPeerPort;
  const std::chrono::steady_clock::time_point FConnectedAt = std::chrono::steady_clock::now();
  mutable TMutex FClientLock;
  TClient FClient GUARDED_BY(FClientLock);
  std::atomic<bool> FInitialized{false};
  std::atomic<uint32_t> FLastLedWrite{0};  // tick count of the last LED data sent; 0 at first
  std::atomic<bool> FClosing{false};
  std::atomic<bool> FStalled{false};
  std::atomic<bool> FReadingEnds{false};
  std::atomic<bool> FSentUnit{false};
  TInFlightLimit FInFlight{kMaxInFlight};

  TMutex FQueueLock;  // also serialises the writes of Send
  std::condition_variable_any FQueueChanged;
  std::deque<std::vector<uint8_t>> FQueue GUARDED_BY(FQueueLock);
  size_t FQueuedBytes GUARDED_BY(FQueueLock) = 0;
  bool FWriting GUARDED_BY(FQueueLock) = false;  // the writer writes a unit outside the lock

  // Declared last: joined before the members above go.
  TWorkerThread FWriter;
  TWorkerThread FReader;
};

}  // namespace g2
