#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "tcp_socket.h"

namespace g2 {

// A listening TCP socket (POSIX, SO_REUSEADDR, non-blocking underneath). Owns its
// descriptor: neither copyable nor movable.
//
// Errors: the constructor raises EG2Error with a clear text; Accept returns a
// TTcpResult and never raises.
//
// Threads: one thread accepts at a time; Close and destruction need that none does
// (an accepting thread ends within its time limit or kStopCheckInterval of a stop).
class TTcpListener {
public:
  // Listens on address (numeric, or a name; "" for every local address) and port; port
  // 0 asks the system for a free port, which Port() then tells. Raises EG2Error
  // "Cannot listen on ADDRESS:PORT: REASON", e.g. REASON "Address already in use" for
  // a port that another socket holds.
  TTcpListener(const std::string& address, uint16_t port, int backlog = 16);
  TTcpListener(const TTcpListener&) = delete;
  TTcpListener& operator=(const TTcpListener&) = delete;
  ~TTcpListener();

  // The port it listens on (the one the system chose when 0 was asked).
  uint16_t Port() const { return FPort; }
  const std::string& Address() const { return FAddress; }
  bool IsOpen() const { return FHandle >= 0; }

  // Waits up to timeout, or until stop is requested, for a connection; on tsOk client
  // holds the new connection. tsTimedOut, tsStopped, or tsError (e.g. out of
  // descriptors: the caller may go on accepting later).
  TTcpResult Accept(TTcpSocket& client, std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Stops listening; connections accepted before stay open.
  void Close();

private:
  int FHandle = -1;
  uint16_t FPort = 0;
  std::string FAddress;
};

}  // namespace g2
