/*
 * Opens a listening socket on the first resolved address that works and hands out connections from
 * it. The constructor either ends with an open handle and its real port or raises. Accept tries to
 * take a connection before it waits, and each successful wait leads to another try.
 */
#include "tcp_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "g2_exception.h"
#include "socket_util.h"

namespace g2 {

using namespace socket_util;

TTcpListener::TTcpListener(const std::string& address, uint16_t port, int backlog) : FAddress(address) {
  const std::string target = (address.empty() ? std::string("*") : address) + ":" + std::to_string(port);
  std::string reason;
  // If nothing resolves, the loop is skipped and this reason is reported; otherwise the last
  // address's failure is.
  TAddrInfoList addresses = Resolve(address, port, true, reason);
  for (const addrinfo* entry = addresses.get(); entry; entry = entry->ai_next) {
    const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) {
      reason = SystemErrorText(errno);
      continue;
    }
    const int on = 1;
    // The chain stops at the first failure, so errno below belongs to the call that failed.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(fd, entry->ai_addr, entry->ai_addrlen) == 0 && ::listen(fd, backlog) == 0) {
      sockaddr_storage bound{};
      socklen_t length = sizeof bound;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        FHandle = fd;
        FPort = AddressPort(reinterpret_cast<const sockaddr*>(&bound));
        return;
      }
    }
    // Taken before close, which may change errno.
    reason = SystemErrorText(errno);
    ::close(fd);
  }
  throw EG2Error("Cannot listen on " + target + ": " + reason);
}

TTcpListener::~TTcpListener() { Close(); }

TTcpResult TTcpListener::Accept(TTcpSocket& client, std::chrono::milliseconds timeout, std::stop_token stop) {
  const auto deadline = DeadlineAfter(timeout);
  for (;;) {
    const int fd = ::accept4(FHandle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // The move assignment closes whatever connection client held before.
      client = TTcpSocket(fd);
      return {};
    }
    // A connection that went before it was taken, or a signal: take the next one.
    if (errno == ECONNABORTED || errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TTcpResult{TTcpStatus::tsError, 0, errno};
    int error = 0;
    const TTcpStatus status = WaitForEvents(FHandle, POLLIN, deadline, stop, error);
    // After tsOk accept4 runs again; if the connection has vanished by then, it reports EAGAIN and
    // the wait resumes with the same deadline.
    if (status != TTcpStatus::tsOk) return TTcpResult{status, 0, error};
  }
}

void TTcpListener::Close() {
  if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
}

}  // namespace g2
