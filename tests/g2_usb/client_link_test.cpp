// A client TG2USB against a sharing server played by hand on a loopback socket: the
// request time-out, which answers complete a request, a server that stalls inside a unit,
// and one that announces more than a message holds. Every wait pumps the client's
// dispatcher until a condition holds, with a generous bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "g2_message.h"
#include "g2_usb.h"
#include "g2_usb_slot.h"
#include "hostile_peer.h"
#include "queue_dispatcher.h"
#include "sharing_protocol.h"
#include "tcp_listener.h"
#include "tcp_socket.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{20};
using Bytes = std::vector<uint8_t>;

class ClientLink : public ::testing::Test {
protected:
  void SetUp() override {
    Client.SetLogLevel(1);
    Client.SetIsServer(false);
    Client.SetHost("127.0.0.1");
    Client.SetPort(Listener.Port());
    Client.OnReceiveResponseMessage = [this](TObject*, TG2ResponseMessage* answer) {
      Completions.push_back(answer != nullptr ? answer->Bytes() : Bytes{});
    };
    Client.OnUSBActiveChange = [this](TObject*, bool active) { ActiveChanges.push_back(active); };
  }
  void TearDown() override {
    Client.OnReceiveResponseMessage = nullptr;
    Client.OnUSBActiveChange = nullptr;
    Client.SetUSBActive(false);
  }
  // Connects the client and takes its connection on the server's side; the client's
  // connect record and its first request (the init message) are read.
  void Connect() {
    Client.SetUSBActive(true);
    ASSERT_TRUE(Client.USBActive());
    ASSERT_TRUE(Listener.Accept(Peer, kBound).Ok());
    ASSERT_TRUE(NextUnit());
    ASSERT_EQ(Last.Command, cmdConnect);
    ClientID = Last.Sender.ID;
    ASSERT_TRUE(NextUnit());
    ASSERT_EQ(Payload, (Bytes{0x00, 0x03, 0x80}));  // the init message, without CRC
  }
  bool PumpUntil(const std::function<bool()>& done) {
    return static_cast<TQueueDispatcher&>(Client.Dispatcher()).RunUntil(done, kBound);
  }
  // The next unit the client sends, pumping the client meanwhile.
  bool NextUnit() {
    return PumpUntil([this] { return ReadUnit(Peer, Last, Payload, std::chrono::milliseconds(1), {}) == TUnitRead::urUnit; });
  }
  // The unit of a message of the G2 as the server passes it to the client, with its CRC.
  static Bytes MessageUnit(const Bytes& aMessage, int aSenderID) {
    TG2ResponseMessage message;
    message.Write(aMessage.data(), aMessage.size());
    message.CalcCRC();
    TProtocol protocol = InitProtocol();
    protocol.Command = cmdSendMessage;
    protocol.Sender = TClient{aSenderID, ctEditor};
    protocol.MessageType = mdtResponseMessage;
    return MakeUnit(protocol, message.Bytes().data(), message.Bytes().size());
  }
  bool SendMessage(const Bytes& aMessage, int aSenderID) {
    const Bytes unit = MessageUnit(aMessage, aSenderID);
    return Peer.Write(unit.data(), unit.size(), std::chrono::seconds(5)).Ok();
  }
  bool LogHas(const std::string& text) {
    const std::vector<std::string> lines = Client.LogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  TTcpListener Listener{"127.0.0.1", 0};
  TTcpSocket Peer;
  TProtocol Last;
  Bytes Payload;
  int ClientID = 0;
  TG2USB Client;
  std::vector<Bytes> Completions;  // the answer that completed each request; empty: failed
  std::vector<bool> ActiveChanges;
};

// A server that never answers: the request fails after the client's time-out, with its
// line, and the start-up stops.
TEST_F(ClientLink, ARequestTheServerNeverAnswersFailsAtTheTimeOut) {
  Client.SetRequestTimeout(std::chrono::milliseconds(200));
  Connect();
  ASSERT_TRUE(PumpUntil([this] { return !Completions.empty(); }));
  EXPECT_TRUE(Completions[0].empty());
  EXPECT_TRUE(LogHas("No answer from the server in time; the request failed."));
  EXPECT_FALSE(Client.Initialized());
  EXPECT_TRUE(Client.USBActive());  // the connection stays for the stop
}

// Only the answer of the client's own request completes it: a notice of the G2, and an
// answer of the right kind for another client, go by.
TEST_F(ClientLink, OnlyTheClientsOwnAnswerOfTheRightKindCompletesItsRequest) {
  Connect();
  const Bytes initAnswer{0x80, 0x00};
  ASSERT_TRUE(SendMessage({0x01, 0x04, 0x00, 0x38, 0x00}, ClientID));  // slot A retrieved
  ASSERT_TRUE(SendMessage(initAnswer, ClientID + 1));
  ASSERT_TRUE(SendMessage(initAnswer, ClientID));
  ASSERT_TRUE(PumpUntil([this] { return !Completions.empty(); }));
  ASSERT_FALSE(Completions[0].empty());
  EXPECT_EQ(Completions[0][0], 0x80);
  // The start-up goes on with its next request.
  ASSERT_TRUE(NextUnit());
  EXPECT_EQ(Bytes(Payload.begin() + 2, Payload.end()), (Bytes{0x01, 0x2C, 0x41, 0x7D, 0x01}));
  EXPECT_EQ(Completions.size(), 1u);
}

// A server that stops inside a unit holds the client's read side, never its writes: a
// parameter change still goes out, and the unit, once it is whole, is taken as ever.
TEST_F(ClientLink, AServerStalledInsideAUnitDoesNotHoldTheClientsWrites) {
  Connect();
  // A version report of slot A (5), then the first bytes of another one (6). Once the
  // first is in the model, the read thread has gone on into the second.
  ASSERT_TRUE(SendMessage({0x01, 0x0C, 0x40, 0x36, 0x00, 0x05}, 0));
  const Bytes second = MessageUnit({0x01, 0x0C, 0x40, 0x36, 0x00, 0x06}, 0);
  const size_t cut = szProtocol + 3;
  ASSERT_TRUE(Peer.Write(second.data(), cut, std::chrono::seconds(5)).Ok());
  ASSERT_TRUE(PumpUntil([this] { return Client.GetSlot(0).PatchVersion() == 5; }));
  Client.GetSlot(0).SendSetParamMessage(1, 1, 0, 0x22, 0);
  ASSERT_TRUE(NextUnit());
  EXPECT_EQ(Bytes(Payload.begin() + 2, Payload.end()), (Bytes{0x01, 0x38, 0x05, 0x40, 0x01, 0x01, 0x00, 0x22, 0x00}));
  // The rest of the unit: the connection is still there to take it.
  ASSERT_TRUE(Peer.Write(second.data() + cut, second.size() - cut, std::chrono::seconds(5)).Ok());
  ASSERT_TRUE(PumpUntil([this] { return Client.GetSlot(0).PatchVersion() == 6 || !Client.USBActive(); }));
  EXPECT_TRUE(Client.USBActive());
  EXPECT_EQ(Client.GetSlot(0).PatchVersion(), 6);
}

// The read thread hands each unit on without waiting for the user-interface thread: with
// nobody pumping, it reads a hundred units and sees the server close after them; once
// pumped, the units are processed in order before the loss.
TEST_F(ClientLink, TheReadThreadHandsUnitsOnWithoutWaitingForTheUserInterfaceThread) {
  Connect();
  const uint8_t before = Client.GetSlot(0).PatchVersion();
  constexpr uint8_t kUnits = 100;
  for (uint8_t version = 1; version <= kUnits; ++version)
    ASSERT_TRUE(SendMessage({0x01, 0x0C, 0x40, 0x36, 0x00, version}, 0));
  Peer.Shutdown();
  // Not pumped: only the read thread can tell that the link went.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (Client.USBActive() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(Client.USBActive());
  EXPECT_EQ(Client.GetSlot(0).PatchVersion(), before) << "nothing is processed off the user-interface thread";
  ASSERT_TRUE(PumpUntil([this] { return ActiveChanges.size() >= 2; }));
  EXPECT_EQ(Client.GetSlot(0).PatchVersion(), kUnits);
  EXPECT_TRUE(LogHas("The connection to the server is lost."));
}

// An empty command is refused with its line; the next command is the first the server
// gets after the start-up's.
TEST_F(ClientLink, AnEmptyCommandIsNotSent) {
  Connect();
  EXPECT_FALSE(Client.SendCmdMessage(std::make_unique<TG2SendMessage>()));
  EXPECT_TRUE(LogHas("ERROR : An empty command is not sent."));
  Client.GetSlot(0).SendSetParamMessage(1, 1, 0, 0x23, 0);
  ASSERT_TRUE(NextUnit());
  EXPECT_EQ(Payload.back(), 0x00);
  EXPECT_EQ(Payload[Payload.size() - 2], 0x23);
}

// A unit that announces more than a message holds ends the connection: the client says
// so and is no longer active; nothing is allocated for it.
TEST_F(ClientLink, AServerThatAnnouncesTooMuchIsLeft) {
  Connect();
  const Bytes header = OversizedUnitHeader();
  ASSERT_TRUE(Peer.Write(header.data(), header.size(), std::chrono::seconds(5)).Ok());
  // The link is down as soon as its reader gives up; the log line and the stop follow on
  // the user-interface thread.
  ASSERT_TRUE(PumpUntil([this] { return ActiveChanges.size() >= 2; }));
  EXPECT_FALSE(Client.USBActive());
  EXPECT_TRUE(LogHas("The connection to the server is lost."));
  EXPECT_EQ(ActiveChanges, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace g2
