/*
 * Moves bytes over a non-blocking TCP descriptor and turns system results into a status, a byte
 * count and an errno value. Reads and writes share one loop, which tries the system call first and
 * waits for the descriptor only when the call would block. Connecting walks the resolved addresses
 * under one deadline and gives back the first socket that connects. The descriptor is the object's
 * only state, with -1 meaning none, and a move hands it over so that one object closes it.
 */
#include "tcp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "g2_exception.h"
#include "socket_util.h"

namespace g2 {

using namespace socket_util;

namespace {

// After a local shutdown of the sending side, send fails with EPIPE too, so that case also counts
// as closed.
bool IsPeerGone(int error) { return error == EPIPE || error == ECONNRESET || error == ENOTCONN; }

TTcpResult Failure(TTcpStatus status, size_t count, int error = 0) { return TTcpResult{status, count, error}; }

// The result of a failed recv or send: the peer's end, or another error.
TTcpResult TransferError(size_t count, int error) {
  return Failure(IsPeerGone(error) ? TTcpStatus::tsClosed : TTcpStatus::tsError, count, error);
}

void ConfigureConnected(int fd) {
  // The old flags are read first so that setting O_NONBLOCK keeps them. If fcntl fails, reads and
  // writes still don't block, since they pass MSG_DONTWAIT.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Each Write is a whole unit of the protocol: send it at once, not after an ACK.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Moves bytes with move(done), which moves from offset done on and returns what recv or
// send returns, until size bytes are moved (whole) or at least one (not whole), waiting
// for events on fd in between, up to deadline.
template <class TMove>
TTcpResult Transfer(int fd, short events, size_t size, bool whole, TClock::time_point deadline,
                    const std::stop_token& stop, TMove move) {
  // For a size of 10 with 4 bytes arriving first, count becomes 4. A whole transfer then asks for
  // the other 6 from offset 4, while ReadSome ends with tsOk and 4. A size of 0 gives tsOk without
  // a system call.
  size_t count = 0;
  while (count < size) {
    const ssize_t moved = move(count);
    if (moved > 0) {
      count += static_cast<size_t>(moved);
      if (!whole) break;
      continue;
    }
    // The loop never asks for 0 bytes, so 0 from recv means the peer ended its stream. Error stays
    // 0, which Text uses to tell this from a reset.
    if (moved == 0) return Failure(TTcpStatus::tsClosed, count);
    // A signal interrupted the call before it moved anything, so it is simply tried again.
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TransferError(count, errno);
    int error = 0;
    const TTcpStatus status = WaitForEvents(fd, events, deadline, stop, error);
    if (status != TTcpStatus::tsOk) return Failure(status, count, error);
  }
  return TTcpResult{TTcpStatus::tsOk, count, 0};
}

// The local (peer false) or remote address of a socket; false when there is none.
bool SocketAddress(int fd, bool peer, sockaddr_storage& address) {
  // The call reads length as the room available, so it must be set beforehand.
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  return fd >= 0 && (peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length)) == 0;
}

}  // namespace

std::string TTcpResult::Text() const {
  switch (Status) {
    case TTcpStatus::tsOk:
      return "OK";
    case TTcpStatus::tsTimedOut:
      return "Connection timed out";
    case TTcpStatus::tsStopped:
      return "Stopped";
    case TTcpStatus::tsClosed:
      // A close that carries an errno value, such as ECONNRESET, gets the system's text below.
      if (Error == 0) return "Connection closed by peer";
      break;
    case TTcpStatus::tsError:
      break;
  }
  return SystemErrorText(Error);
}

TTcpSocket::TTcpSocket(int fd) : FHandle(fd) {
  if (FHandle >= 0) ConfigureConnected(FHandle);
}

TTcpSocket::TTcpSocket(TTcpSocket&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}

TTcpSocket& TTcpSocket::operator=(TTcpSocket&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
  }
  return *this;
}

TTcpSocket::~TTcpSocket() { Close(); }

TTcpSocket TTcpSocket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                               std::stop_token stop) {
  const std::string target = host + ":" + std::to_string(port);
  std::string reason;
  TAddrInfoList addresses = Resolve(host, port, false, reason);
  // Taken after the look-up, so name resolution uses up none of the timeout. All addresses share
  // this deadline.
  const auto deadline = DeadlineAfter(timeout);
  for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
    TTcpSocket socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address->ai_protocol));
    if (!socket.IsOpen()) {
      // The constructor makes no system call for -1, so errno is still the one from socket().
      reason = SystemErrorText(errno);
      continue;
    }
    int error = 0;
    if (::connect(socket.FHandle, address->ai_addr, address->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        // EINPROGRESS is no failure; left in place, it would be reported as one after a successful
        // wait.
        error = 0;
        const TTcpStatus status = WaitForEvents(socket.FHandle, POLLOUT, deadline, stop, error);
        if (status == TTcpStatus::tsStopped) throw EG2Error("Cannot connect to " + target + ": Stopped");
        if (status == TTcpStatus::tsTimedOut) {
          reason = TTcpResult{TTcpStatus::tsTimedOut}.Text();
          // Later addresses are still tried, each with at least one poll. The loop's socket closes
          // itself on continue.
          continue;
        }
        if (status == TTcpStatus::tsOk) {
          socklen_t length = sizeof error;
          // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
          if (getsockopt(socket.FHandle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
      }
    }
    if (error == 0) return socket;
    reason = SystemErrorText(error);
  }
  // The reason is the last address's failure, or the resolver's text when there was no address.
  throw EG2Error("Cannot connect to " + target + ": " + reason);
}

TTcpResult TTcpSocket::WaitReadable(std::chrono::milliseconds timeout, std::stop_token stop) {
  int error = 0;
  const TTcpStatus status = WaitForEvents(FHandle, POLLIN, DeadlineAfter(timeout), stop, error);
  return TTcpResult{status, 0, error};
}

TTcpResult TTcpSocket::ReadSome(void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop) {
  auto* bytes = static_cast<char*>(buffer);
  return Transfer(FHandle, POLLIN, size, false, DeadlineAfter(timeout), stop,
                  [&](size_t done) { return ::recv(FHandle, bytes + done, size - done, MSG_DONTWAIT); });
}

TTcpResult TTcpSocket::Read(void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop) {
  auto* bytes = static_cast<char*>(buffer);
  return Transfer(FHandle, POLLIN, size, true, DeadlineAfter(timeout), stop,
                  [&](size_t done) { return ::recv(FHandle, bytes + done, size - done, MSG_DONTWAIT); });
}

TTcpResult TTcpSocket::Write(const void* buffer, size_t size, std::chrono::milliseconds timeout, std::stop_token stop) {
  const auto* bytes = static_cast<const char*>(buffer);
  return Transfer(FHandle, POLLOUT, size, true, DeadlineAfter(timeout), stop, [&](size_t done) {
    return ::send(FHandle, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

void TTcpSocket::Shutdown() {
  // FHandle is left alone, so threads still using the descriptor keep a valid number.
  if (FHandle >= 0) ::shutdown(FHandle, SHUT_RDWR);
}

void TTcpSocket::ShutdownWrite() {
  if (FHandle >= 0) ::shutdown(FHandle, SHUT_WR);
}

void TTcpSocket::Close() {
  // FHandle becomes -1 before close runs, so a second Close does nothing.
  if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
}

std::string TTcpSocket::PeerAddress() const {
  sockaddr_storage address{};
  return SocketAddress(FHandle, true, address) ? AddressText(reinterpret_cast<const sockaddr*>(&address)) : "";
}

uint16_t TTcpSocket::PeerPort() const {
  sockaddr_storage address{};
  return SocketAddress(FHandle, true, address) ? AddressPort(reinterpret_cast<const sockaddr*>(&address)) : 0;
}

uint16_t TTcpSocket::LocalPort() const {
  sockaddr_storage address{};
  return SocketAddress(FHandle, false, address) ? AddressPort(reinterpret_cast<const sockaddr*>(&address)) : 0;
}

}  // namespace g2
