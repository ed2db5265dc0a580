// The units of a sharing connection, read from a socket as the server reads them.

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sharing_protocol.h"

namespace g2::fuzz {

namespace {

// Writes everything to fd (blocking) and closes it; stops when the reader has closed.
void WriteAll(int fd, const Bytes& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int FuzzSharingUnits(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw TFuzzFailure("no socket pair");
  TTcpSocket reading(fds[0]);
  std::jthread writer(WriteAll, fds[1], std::cref(input));
  TProtocol protocol;
  Bytes payload;
  size_t units = 0;
  for (;;) {
    const TUnitRead read = ReadUnit(reading, protocol, payload, std::chrono::milliseconds(1000), {});
    if (read == TUnitRead::urClosed || read == TUnitRead::urTooLarge) break;
    if (read == TUnitRead::urIdle) throw TFuzzFailure("the reader waits although every byte was sent");
    if (++units > size / szProtocol) throw TFuzzFailure("more units read than the bytes hold");
    if (payload.size() != protocol.DataSize || payload.size() > kMaxDataSize)
      throw TFuzzFailure("a payload of another size than its header announced");
    // The unit made again from what was read reads the same.
    const Bytes unit = MakeUnit(protocol, payload.data(), payload.size());
    const TProtocol again = StreamToProtocol(unit.data());
    if (again.Command != protocol.Command || again.Sender.ID != protocol.Sender.ID ||
        again.Sender.ClientType != protocol.Sender.ClientType || again.MessageType != protocol.MessageType ||
        again.DataSize != payload.size() || unit.size() != szProtocol + payload.size())
      throw TFuzzFailure("a unit made from a header read differs from it");
  }
  reading = TTcpSocket();  // a writer still sending gets an error and ends
  return 0;
}

}  // namespace g2::fuzz
