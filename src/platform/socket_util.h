#pragma once

// Helpers shared by TTcpSocket and TTcpListener; not part of the platform's interface.

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "tcp_socket.h"

namespace g2::socket_util {

using TClock = std::chrono::steady_clock;

// The system's text for errno value error ("Connection refused"); thread-safe.
std::string SystemErrorText(int error);

// Waits until fd has one of events, deadline passes, or stop is requested, polling in
// slices of at most TTcpSocket::kStopCheckInterval while a stop is possible. Polls at
// least once, also when deadline has passed. tsOk, tsTimedOut, tsStopped or tsError
// (error then holds errno).
TTcpStatus WaitForEvents(int fd, short events, TClock::time_point deadline, const std::stop_token& stop, int& error);

// The deadline timeout from now.
inline TClock::time_point DeadlineAfter(std::chrono::milliseconds timeout) { return TClock::now() + timeout; }

struct TAddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using TAddrInfoList = std::unique_ptr<addrinfo, TAddrInfoFree>;

// The stream-socket addresses of host and port (host "" with passive: every local
// address). Empty with errorText set when the name does not resolve.
TAddrInfoList Resolve(const std::string& host, uint16_t port, bool passive, std::string& errorText);

// The numeric address and the port of a socket address; "" and 0 for other families.
std::string AddressText(const sockaddr* address);
uint16_t AddressPort(const sockaddr* address);

}  // namespace g2::socket_util
