// Hostile peers against the sharing server: units that lie about their size, units of
// other commands, garbage, a client that stops reading, abrupt disconnects, and
// commands cut short. Each leaves the well-behaved client served with nothing lost.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "g2_server.h"
#include "g2_usb.h"
#include "hostile_peer.h"
#include "queue_dispatcher.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{30};

// A server whose clients' commands are answered with their own bytes; a command "B"
// makes it send a large message to every client instead.
class HostileUnits : public ::testing::Test {
protected:
  static constexpr size_t kLarge = 60000;

  void SetUp() override {
    TG2Server::THandlers handlers;
    handlers.OnCommand = [this](int aConnectionID, const TProtocol& aProtocol, std::vector<uint8_t> aPayload,
                                std::shared_ptr<void>) {
      if (aPayload == std::vector<uint8_t>{'B'})
        Server->BroadcastResponse(std::vector<uint8_t>(kLarge, 0x55), false, 500, aProtocol.Sender);
      else
        Server->SendResponseTo(aConnectionID, aProtocol.Sender, aPayload);
      return true;
    };
    Server = std::make_unique<TG2Server>(std::move(handlers));
    Server->Start("127.0.0.1", 0);
    Good = std::make_unique<TPeer>(Server->Port());
  }

  // The well-behaved client still gets its answer.
  void ExpectGoodServed() {
    const std::vector<uint8_t> command{0x00, 0x03, 0x80};
    ASSERT_TRUE(Good->Write(Unit(cmdSendMessage, command)));
    std::vector<uint8_t> answer;
    ASSERT_EQ(Good->Read(answer), TUnitRead::urUnit);
    EXPECT_EQ(answer, command);
  }
  bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done())
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

  std::unique_ptr<TG2Server> Server;
  std::unique_ptr<TPeer> Good;
};

TEST_F(HostileUnits, AnOversizedUnitClosesItsConnectionOnly) {
  TPeer hostile(Server->Port());
  ASSERT_TRUE(hostile.Write(OversizedUnitHeader()));
  EXPECT_TRUE(hostile.ClosedByServer());
  ExpectGoodServed();
}

TEST_F(HostileUnits, UnitsOfOtherCommandsAreReadWholeAndDropped) {
  TPeer hostile(Server->Port());
  // A unit of command 5 whose payload would read as a header announcing a huge size.
  std::vector<uint8_t> payload = Unit(cmdSendMessage, {});
  payload[16] = payload[17] = payload[18] = payload[19] = 0xFF;
  ASSERT_TRUE(hostile.Write(Unit(cmdSendGlobalKnobs, payload)));
  ASSERT_TRUE(hostile.Write(Unit(cmdSendMessage, {0x01, 0x02})));
  std::vector<uint8_t> answer;
  ASSERT_EQ(hostile.Read(answer), TUnitRead::urUnit);
  EXPECT_EQ(answer, (std::vector<uint8_t>{0x01, 0x02}));
  ExpectGoodServed();
}

TEST_F(HostileUnits, GarbageAndAThousandMalformedUnitsLeaveTheOthersServed) {
  {
    TPeer garbage(Server->Port());
    garbage.Write(GarbageBytes());  // the server may close it before all of it went
    EXPECT_TRUE(garbage.ClosedByServer());
  }
  TPeer malformed(Server->Port());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(malformed.Write(Unit(static_cast<TCommand>(9 + i % 200), {0xAA, 0xBB})));
  ASSERT_TRUE(malformed.Write(Unit(cmdSendMessage, {0x07})));
  std::vector<uint8_t> answer;
  ASSERT_EQ(malformed.Read(answer), TUnitRead::urUnit);
  EXPECT_EQ(answer, std::vector<uint8_t>{0x07});
  ExpectGoodServed();
}

TEST_F(HostileUnits, AClientThatStopsReadingIsClosedAndTheOthersGetEverything) {
  TPeer stalled(Server->Port());
  ASSERT_TRUE(WaitUntil([this] { return Server->ClientCount() == 2; }));
  // Each "B" sends kLarge bytes to both; the stalled client reads nothing.
  constexpr int kBroadcasts = 400;
  int received = 0;
  std::vector<uint8_t> payload;
  // The good client reads each broadcast before it asks for the next, so that only the
  // stalled one falls behind, however slowly this machine runs.
  for (int i = 0; i < kBroadcasts; ++i) {
    ASSERT_TRUE(Good->Write(Unit(cmdSendMessage, {'B'})));
    while (received <= i && Good->Read(payload) == TUnitRead::urUnit) ++received;
  }
  EXPECT_EQ(received, kBroadcasts);
  EXPECT_TRUE(WaitUntil([this] { return Server->ClientCount() == 1; }));
  ExpectGoodServed();
}

TEST_F(HostileUnits, AHundredAbruptDisconnectsLeaveNoConnectionBehind) {
  for (int i = 0; i < 100; ++i) {
    TPeer abrupt(Server->Port());
    const std::vector<uint8_t> unit = Unit(cmdSendMessage, {0x01, 0x02, 0x03});
    abrupt.Write(std::vector<uint8_t>(unit.begin(), unit.begin() + 1 + i % (unit.size() - 1)));
  }
  EXPECT_TRUE(WaitUntil([this] { return Server->ClientCount() == 1; }));
  ExpectGoodServed();
}

// Commands cut short, or naming what does not exist, reach a G2 server without a
// device (which answers from its model and applies the rest itself).
TEST(HostileCommands, CommandsCutShortAreDroppedAndTheServerAnswersTheNextQuery) {
  TG2USB g2;
  g2.SetIsServer(true);
  g2.SetShareConnection(true);
  g2.SetPort(0);
  g2.SetUSBActive(true);
  ASSERT_NE(g2.ServerPort(), 0);
  TPeer peer(static_cast<uint16_t>(g2.ServerPort()));
  const std::vector<std::vector<uint8_t>> shortCommands{
      {0x00},
      {0x00, 0x03, 0x01},
      {0x00, 0x04, 0x01, 0x2C},
      {0x00, 0x05, 0x01, 0x2C, 0x41},
      {0x00, 0x06, 0x01, 0x2C, 0x41, 0x35},
      {0x00, 0x07, 0x01, 0x2C, 0x41, 0x35, 0x09},
      {0x00, 0x05, 0x01, 0x28, 0x00},
      {0x00, 0x06, 0x01, 0x2B, 0x00, 0x71},
      {0x00, 0x08, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01},
      {0x00, 0x0B, 0x01, 0x3F, 0x00, 0x40, 0x01, 0x01, 0x00, 0x10, 0x00},
      {0x00, 0x06, 0x01, 0x2E, 0x00, 0x3C},
  };
  for (int round = 0; round < 100; ++round)
    for (const auto& command : shortCommands) ASSERT_TRUE(peer.Write(Unit(cmdSendMessage, command)));
  // The version query of the performance: 01 0C 40 36 04 pv and the CRC.
  ASSERT_TRUE(peer.Write(Unit(cmdSendMessage, {0x00, 0x06, 0x01, 0x2C, 0x41, 0x35, 0x04})));
  auto& dispatcher = static_cast<TQueueDispatcher&>(g2.Dispatcher());
  std::vector<uint8_t> answer;
  TUnitRead read = TUnitRead::urIdle;
  ASSERT_TRUE(dispatcher.RunUntil(
      [&] {
        // Commands the model took come back as send messages; the answer is a response.
        read = peer.Read(answer, std::chrono::milliseconds(0));
        return read != TUnitRead::urIdle && !(read == TUnitRead::urUnit && peer.Last.MessageType == mdtSendMessage);
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kBound)));
  ASSERT_EQ(read, TUnitRead::urUnit);
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(answer.begin(), answer.begin() + 6),
            (std::vector<uint8_t>{0x01, 0x0C, 0x40, 0x36, 0x04, 0x00}));
  g2.SetUSBActive(false);
}

}  // namespace
}  // namespace g2
