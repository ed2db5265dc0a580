/*
 * Checks TCP sockets and listeners over real loopback connections, with the kernel's own queues,
 * buffers and resets. The fixture owns a listener on a port the system picks; ConnectPair makes a
 * client and its accepted end, and Send and Receive move short texts between them. Failures to
 * listen or connect arrive as exceptions and are compared by text, while accepting, reading and
 * writing report a status and a byte count. Waits that should succeed get the long limit, and
 * those meant to run out get milliseconds.
 */
#include "tcp_socket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "g2_exception.h"
#include "tcp_listener.h"

namespace g2 {
namespace {

using namespace std::chrono_literals;

// A generous limit for waits that end on a condition; reached only when a test fails.
constexpr auto kLongWait = 10s;

// An empty result means that no EG2Error was raised; exceptions of other types pass through to the
// test.
std::string ErrorTextOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EG2Error& e) {
    return e.what();
  }
  return "";
}

// A listener on a free loopback port.
class TcpTest : public ::testing::Test {
protected:
  // A connection to the listener and its accepted end.
  struct TPair {
    TTcpSocket Client, Server;
  };
  TPair ConnectPair() {
    TPair pair;
    // One thread is enough: the kernel completes the handshake for a listening port, so Connect
    // returns before Accept is called.
    pair.Client = TTcpSocket::Connect("127.0.0.1", FListener.Port(), kLongWait);
    const TTcpResult accepted = FListener.Accept(pair.Server, kLongWait);
    EXPECT_TRUE(accepted.Ok()) << accepted.Text();
    return pair;
  }
  static void Send(TTcpSocket& socket, const std::string& text) {
    const TTcpResult result = socket.Write(text.data(), text.size(), kLongWait);
    // A failed ASSERT leaves only this helper, not the calling test. It also needs a void
    // function, which is why Receive uses EXPECT.
    ASSERT_TRUE(result.Ok()) << result.Text();
  }
  static std::string Receive(TTcpSocket& socket, size_t size) {
    std::string text(size, '\0');
    const TTcpResult result = socket.Read(text.data(), size, kLongWait);
    EXPECT_TRUE(result.Ok()) << result.Text();
    // After a short read this drops the unfilled zeros, so a comparison shows only what arrived.
    return text.substr(0, result.Count);
  }

  // GoogleTest builds a new fixture for each test, so a test may close its listener without
  // affecting the others.
  TTcpListener FListener{"127.0.0.1", 0};
};

TEST_F(TcpTest, PortZeroGivesAFreePortThatServesTwoConnections) {
  ASSERT_NE(FListener.Port(), 0);
  TPair first = ConnectPair();
  TPair second = ConnectPair();
  for (TPair* pair : {&first, &second}) {
    EXPECT_EQ(pair->Server.PeerPort(), pair->Client.LocalPort());
    EXPECT_EQ(pair->Server.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(pair->Client.PeerPort(), FListener.Port());
  }
  // Sent in the reverse order of connecting, so that mixed-up connections would show in the texts.
  Send(second.Client, "to two");
  Send(first.Client, "to one");
  EXPECT_EQ(Receive(first.Server, 6), "to one");
  EXPECT_EQ(Receive(second.Server, 6), "to two");
  Send(first.Server, "back");
  EXPECT_EQ(Receive(first.Client, 4), "back");
}

TEST_F(TcpTest, APortInUseIsAClearError) {
  const std::string port = std::to_string(FListener.Port());
  EXPECT_EQ(ErrorTextOf([&] { TTcpListener second("127.0.0.1", FListener.Port()); }),
            "Cannot listen on 127.0.0.1:" + port + ": Address already in use");
  // A documentation address that no local interface has.
  EXPECT_EQ(ErrorTextOf([] { TTcpListener elsewhere("192.0.2.1", 0); }),
            "Cannot listen on 192.0.2.1:0: Cannot assign requested address");
}

TEST_F(TcpTest, ConnectingToAPortWithoutListenerFails) {
  // Read before Close, because the number is still needed for the attempt and the expected text.
  const uint16_t port = FListener.Port();
  FListener.Close();
  EXPECT_EQ(ErrorTextOf([&] { TTcpSocket::Connect("127.0.0.1", port, kLongWait); }),
            "Cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

// A listener that never accepts has a full queue after a few connections; the system
// then ignores further connection requests, and connect must give up at its limit. How
// many connections the queue holds is the kernel's choice: a kernel that answers them
// all leaves nothing to test here.
TEST(Tcp, ConnectGivesUpAtItsTimeLimitWhenNobodyAnswers) {
  TTcpListener silent("127.0.0.1", 0, 1);
  std::vector<TTcpSocket> queued;
  std::string error;
  // A successful attempt leaves the text empty and the loop goes on; the first failure ends it.
  for (int attempt = 0; attempt < 64 && error.empty(); ++attempt)
    error = ErrorTextOf([&] { queued.push_back(TTcpSocket::Connect("127.0.0.1", silent.Port(), 100ms)); });
  if (error.empty()) GTEST_SKIP() << "the system took 64 connections that nobody accepts";
  EXPECT_EQ(error, "Cannot connect to 127.0.0.1:" + std::to_string(silent.Port()) + ": Connection timed out");
}

TEST_F(TcpTest, ConnectAndAcceptEndOnAStopRequest) {
  std::stop_source stop;
  // Requested before the call, so Accept has to notice a stop that already happened and no second
  // thread is needed.
  stop.request_stop();
  TTcpSocket client;
  EXPECT_EQ(FListener.Accept(client, kLongWait, stop.get_token()).Status, TTcpStatus::tsStopped);
  EXPECT_EQ(FListener.Accept(client, 1ms).Status, TTcpStatus::tsTimedOut);
  EXPECT_FALSE(client.IsOpen());
}

TEST_F(TcpTest, AReadEndsAtItsTimeLimitWithWhatArrived) {
  TPair pair = ConnectPair();
  char buffer[4];
  TTcpResult result = pair.Client.Read(buffer, 4, 20ms);
  EXPECT_EQ(result.Status, TTcpStatus::tsTimedOut);
  EXPECT_EQ(result.Count, 0u);
  EXPECT_EQ(pair.Client.WaitReadable(1ms).Status, TTcpStatus::tsTimedOut);

  Send(pair.Server, "ab");
  EXPECT_EQ(pair.Client.WaitReadable(kLongWait).Status, TTcpStatus::tsOk);
  // Read waits for the full size: with two of four bytes there it runs out of time, yet still
  // hands over those two and counts them.
  result = pair.Client.Read(buffer, 4, 20ms);
  EXPECT_EQ(result.Status, TTcpStatus::tsTimedOut);
  EXPECT_EQ(result.Count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab");

  Send(pair.Server, "cde");
  result = pair.Client.ReadSome(buffer, 4, kLongWait);
  EXPECT_TRUE(result.Ok());
  // ReadSome may return before the whole text is there, so only a prefix is compared: a count of 2
  // expects "cd". Starting at "c" also shows that "ab" was consumed.
  EXPECT_EQ(std::string(buffer, result.Count), std::string("cde").substr(0, result.Count));
}

TEST_F(TcpTest, AWaitingReadEndsOnAStopRequestOrAShutdownFromAnotherThread) {
  TPair pair = ConnectPair();
  struct TCase {
    bool ByStop;
    TTcpStatus Expected;
  };
  // The stop comes first because it leaves the connection usable; a shutdown ends it for good.
  for (const TCase c : {TCase{true, TTcpStatus::tsStopped}, TCase{false, TTcpStatus::tsClosed}}) {
    std::stop_source stop;
    std::optional<TTcpStatus> status;
    std::thread reader([&] {
      char byte;
      // With an hour's limit, a timeout cannot be what ends the read. The main thread need not
      // wait for the read to begin, since a stop or shutdown made earlier still holds.
      status = pair.Client.Read(&byte, 1, std::chrono::hours(1), stop.get_token()).Status;
    });
    if (c.ByStop)
      stop.request_stop();
    else
      pair.Client.Shutdown();
    reader.join();  // returns by the stop or the shutdown only
    // The reader thread writes the status without a lock; join makes it visible here.
    EXPECT_EQ(status, c.Expected);
  }
}

TEST_F(TcpTest, ThePeersCloseEndsAReadWithClosed) {
  TPair pair = ConnectPair();
  Send(pair.Server, "x");
  pair.Server.Close();
  char buffer[2];
  // The byte sent before the close is still delivered, so the result is closed with a count of 1,
  // not 0.
  const TTcpResult result = pair.Client.Read(buffer, 2, kLongWait);
  EXPECT_EQ(result.Status, TTcpStatus::tsClosed);
  EXPECT_EQ(result.Count, 1u);
  EXPECT_EQ(result.Text(), "Connection closed by peer");
}

TEST_F(TcpTest, AWriteToAPeerThatStopsReadingEndsAtItsTimeLimit) {
  TPair pair = ConnectPair();
  const std::vector<char> block(1 << 20, 'x');
  TTcpResult result;
  // Nobody reads, so the blocks of 1 MiB fill the buffers of both ends until a write stalls; 64
  // MiB is the most offered.
  for (int i = 0; i < 64 && result.Ok(); ++i) result = pair.Client.Write(block.data(), block.size(), 50ms);
  EXPECT_EQ(result.Status, TTcpStatus::tsTimedOut);
  EXPECT_LT(result.Count, block.size());
}

// Without MSG_NOSIGNAL the write would raise SIGPIPE, which ends the process.
TEST_F(TcpTest, APeerThatClosesDuringAWriteGivesAnErrorNotSigpipe) {
  // The default action is set explicitly, since an inherited "ignore" would hide a raised signal;
  // the former handler is put back at the end.
  auto* previous = std::signal(SIGPIPE, SIG_DFL);
  TPair pair = ConnectPair();
  pair.Server.Close();
  const std::vector<char> block(1 << 16, 'x');
  TTcpResult result;
  // The first writes may succeed, as the kernel accepts data before the peer's reset arrives.
  // Timing then decides between EPIPE and ECONNRESET.
  for (int i = 0; i < 1000 && result.Ok(); ++i) result = pair.Client.Write(block.data(), block.size(), kLongWait);
  EXPECT_EQ(result.Status, TTcpStatus::tsClosed);
  EXPECT_TRUE(result.Error == EPIPE || result.Error == ECONNRESET) << result.Text();
  std::signal(SIGPIPE, previous);
}

TEST_F(TcpTest, ASocketMovesItsDescriptorAndClosesItOnce) {
  TPair pair = ConnectPair();
  const int handle = pair.Client.Handle();
  TTcpSocket moved(std::move(pair.Client));
  EXPECT_FALSE(pair.Client.IsOpen());
  EXPECT_EQ(moved.Handle(), handle);
  // Assigning an empty socket must close the held descriptor; the server's read below confirms it
  // by seeing the connection end.
  moved = TTcpSocket();
  EXPECT_FALSE(moved.IsOpen());
  char byte;
  EXPECT_EQ(pair.Server.Read(&byte, 1, kLongWait).Status, TTcpStatus::tsClosed);
}

}  // namespace
}  // namespace g2
