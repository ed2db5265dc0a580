#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

namespace g2 {

// How a bounded socket operation ended.
enum class TTcpStatus {
  tsOk,        // done: the bytes asked for were moved (ReadSome: at least one)
  tsTimedOut,  // the time limit passed first
  tsClosed,    // the peer closed or reset the connection (or Shutdown was called here)
  tsStopped,   // the caller's stop was requested
  tsError,     // another system error (Error holds errno)
};

// The outcome of a read, write or accept. Count is the number of bytes moved before
// the operation ended, also when it did not end with tsOk.
struct TTcpResult {
  TTcpStatus Status = TTcpStatus::tsOk;
  size_t Count = 0;
  int Error = 0;  // errno behind tsError or tsClosed; 0 when none
  bool Ok() const { return Status == TTcpStatus::tsOk; }
  // A short English text for the log: "Connection timed out", "Connection closed by
  // peer", "Stopped", or the system's text for Error.
  std::string Text() const;
};

// A connected TCP socket (POSIX, non-blocking underneath). Every operation is bounded
// by the time limit it is given and by the caller's stop token (checked at least every
// kStopCheckInterval); a limit of 0 tries once without waiting. Every send uses
// MSG_NOSIGNAL: a peer that has gone gives tsClosed, never SIGPIPE.
//
// Errors: Connect raises EG2Error with a clear text; reads, writes and waits return a
// TTcpResult and never raise.
//
// Threads: one thread may read while another writes, and Shutdown may be called from
// any thread while they do (it ends their waits). Close, moving and destruction need
// that no other thread uses the socket. Owns its descriptor: movable, not copyable.
class TTcpSocket {
public:
  static constexpr std::chrono::milliseconds kStopCheckInterval{50};

  // No socket (IsOpen false).
  TTcpSocket() = default;
  // Takes ownership of the connected descriptor fd and makes it non-blocking.
  explicit TTcpSocket(int fd);
  TTcpSocket(TTcpSocket&& other) noexcept;
  TTcpSocket& operator=(TTcpSocket&& other) noexcept;
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;
  ~TTcpSocket();

  // Connects to host (a numeric address or a name) and port within timeout, trying each
  // address of the name in turn. Raises EG2Error "Cannot connect to HOST:PORT: REASON",
  // REASON being "Connection timed out", "Stopped", the resolver's or the system's text
  // ("Connection refused"). Name look-up itself is the system resolver's and is not
  // bounded by timeout; numeric addresses need none.
  static TTcpSocket Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                            std::stop_token stop = {});

  bool IsOpen() const { return FHandle >= 0; }
  // The descriptor, -1 without one; still owned by this object.
  int Handle() const { return FHandle; }

  // Waits up to timeout until a read would not block (data, or the peer's close):
  // tsOk, tsTimedOut, tsStopped or tsError. Count is 0.
  TTcpResult WaitReadable(std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Reads what has arrived, 1 to size bytes, waiting up to timeout for the first byte.
  TTcpResult ReadSome(void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Reads exactly size bytes; timeout bounds the whole read, so a peer that sends
  // slowly cannot hold the reader. On failure Count bytes were stored in buffer.
  TTcpResult Read(void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Writes all size bytes; timeout bounds the whole write (a peer that stops reading
  // fills its window and the write times out). On failure Count bytes were sent.
  TTcpResult Write(const void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop = {});

  // Shuts both directions down: waiting and later reads and writes end with tsClosed
  // (reads with what the peer sent before). Any thread; the descriptor stays open.
  void Shutdown();
  // Shuts the sending direction down (the peer reads to the end of what was sent);
  // reads go on. Any thread.
  void ShutdownWrite();
  // Closes the descriptor (no-op without one).
  void Close();

  // The peer's numeric address ("127.0.0.1") and port; "" and 0 when unknown.
  std::string PeerAddress() const;
  uint16_t PeerPort() const;
  // The local port of the connection; 0 when unknown.
  uint16_t LocalPort() const;

private:
  int FHandle = -1;
};

}  // namespace g2
