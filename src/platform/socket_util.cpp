/*
 * Gives socket code a wait with a deadline and a stop request, name lookup, and readable errors
 * and addresses. The functions keep no state of their own: a failed wait hands back errno through
 * its error argument, a failed lookup hands back text. WaitForEvents only reports that a
 * descriptor is worth trying, so the caller repeats its own call afterwards.
 */
#include "socket_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace g2::socket_util {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, in buffer or in static storage.
  return strerror_r(error, buffer, sizeof buffer);
}

TTcpStatus WaitForEvents(int fd, short events, TClock::time_point deadline, const std::stop_token& stop, int& error) {
  for (bool first = true;; first = false) {
    if (stop.stop_requested()) return TTcpStatus::tsStopped;
    const auto now = TClock::now();
    if (!first && now >= deadline) return TTcpStatus::tsTimedOut;
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of spinning with 0; a deadline
    // already past gives 0.
    auto slice = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(0));
    if (stop.stop_possible()) slice = std::min(slice, TTcpSocket::kStopCheckInterval);
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(slice.count()));
    // error is written only with tsError; a poll ended by a signal or an expired slice goes round
    // again.
    if (ready > 0) return TTcpStatus::tsOk;  // also POLLERR/POLLHUP: the next call tells which
    if (ready < 0 && errno != EINTR) {
      error = errno;
      return TTcpStatus::tsError;
    }
  }
}

TAddrInfoList Resolve(const std::string& host, uint16_t port, bool passive, std::string& errorText) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int result = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (result != 0) {
    // For EAI_SYSTEM the cause is in errno; other codes have their own text.
    errorText = result == EAI_SYSTEM ? SystemErrorText(errno) : gai_strerror(result);
    return nullptr;
  }
  return TAddrInfoList(list);
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

uint16_t AddressPort(const sockaddr* address) {
  // Ports are stored in network byte order: bytes 0x1F 0x90 give 8080.
  if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  return 0;
}

}  // namespace g2::socket_util
