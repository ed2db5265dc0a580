// What no sharing client can do to the others: a command of a client that closes at
// once is still carried out, requests the G2 leaves unanswered hold the others up by at
// most one round, commands too long to frame are refused before they reach the G2, and
// connections that send nothing do not keep new clients out.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "g2_server.h"
#include "g2_usb.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "hex_dump.h"
#include "hostile_peer.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"
#include "sharing_server.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;
constexpr std::chrono::seconds kBound{30};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

Lines Requests() { return VirtualG2Requests(VIRTUAL_G2_LIBRARY); }
int Stat(const std::string& name) { return VirtualG2Stat(VIRTUAL_G2_LIBRARY, name); }

size_t CountStartingWith(const Lines& aLines, const std::string& aPrefix) {
  return static_cast<size_t>(
      std::count_if(aLines.begin(), aLines.end(), [&](const std::string& line) { return line.rfind(aPrefix, 0) == 0; }));
}

// A command unit as a client sends it: aBody is the message after the length field,
// which holds the size (no CRC).
std::vector<uint8_t> Command(const std::vector<uint8_t>& aBody) {
  std::vector<uint8_t> command(aBody.size() + 2);
  command[0] = static_cast<uint8_t>(command.size() >> 8);
  command[1] = static_cast<uint8_t>(command.size());
  std::copy(aBody.begin(), aBody.end(), command.begin() + 2);
  return command;
}

// A server on the virtual G2, started up, pumped by the test's thread.
class RobustSharing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    Server.SetLogLevel(1);
    ASSERT_TRUE(StartSharingServer(Server));
    ASSERT_TRUE(PumpUntil([this] { return Server.Initialized() && Server.SendMessageCount() == 0; }));
    Port = static_cast<uint16_t>(Server.ServerPort());
    PerfVersion = Server.GetPerformance().PerfVersion();
  }
  void TearDown() override {
    Server.SetUSBActive(false);
    setenv("G2_VIRTUAL_FAULTS", "", 1);
    UnloadUSBLibrary();
  }
  bool PumpUntil(const std::function<bool()>& done) {
    auto& dispatcher = static_cast<TQueueDispatcher&>(Server.Dispatcher());
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      dispatcher.WaitForWork(std::chrono::milliseconds(1));
      dispatcher.RunPending();
    }
    return true;
  }
  // Pumps until aPeer has a unit of the G2's messages that starts with aStart (an
  // embedded one after its packet's header byte).
  bool PumpUntilAnswer(TPeer& aPeer, const std::vector<uint8_t>& aStart) {
    std::vector<uint8_t> payload;
    return PumpUntil([&] {
      if (aPeer.Read(payload, std::chrono::milliseconds(0)) != TUnitRead::urUnit) return false;
      const size_t start = !payload.empty() && (payload[0] & 0x0F) == 2 ? 1 : 0;
      return aPeer.Last.MessageType == mdtResponseMessage && payload.size() >= start + aStart.size() &&
             std::equal(aStart.begin(), aStart.end(), payload.begin() + static_cast<std::ptrdiff_t>(start));
    });
  }
  // Pumps until the server has closed aPeer's connection.
  bool PumpUntilClosed(TPeer& aPeer) {
    std::vector<uint8_t> payload;
    return PumpUntil([&] { return aPeer.Read(payload, std::chrono::milliseconds(0)) == TUnitRead::urClosed; });
  }
  // The server's error lines, for a failure's message.
  std::string ErrorLines() {
    std::string text;
    for (const std::string& line : Server.LogLines())
      if (line.rfind("ERROR", 0) == 0) text += line + "\n";
    return text;
  }
  size_t LogCount(const std::string& aPart) {
    const Lines lines = Server.LogLines();
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(aPart) != std::string::npos; }));
  }
  // The selected-parameter query of slot A, which the server passes to the G2.
  std::vector<uint8_t> SelectedParamQuery() {
    return Command({0x01, 0x28, Server.GetSlot(0).PatchVersion(), Q_SELECTED_PARAM});
  }
  std::vector<uint8_t> SelectedParamAnswer() { return {0x01, 0x08, Server.GetSlot(0).PatchVersion(), S_SEL_PARAM}; }

  TG2USB Server;
  uint16_t Port = 0;
  uint8_t PerfVersion = 0;
};

TEST_F(RobustSharing, TheCommandOfAClientThatClosesAtOnceIsCarriedOutEveryTime) {
  constexpr int kRuns = 200;
  const size_t before = CountStartingWith(Requests(), "01 2C");
  int accepted = 0;
  Server.OnAddClient = [&accepted](TObject*, int) { ++accepted; };
  for (int run = 0; run < kRuns; ++run) {
    {
      TPeer peer(Port);
      char name[8];
      snprintf(name, sizeof name, "N%03d", run);
      std::vector<uint8_t> body{0x01, 0x2C, PerfVersion, C_PERF_NAME, 0, 0, 0, 0, 0};
      std::copy(name, name + 4, body.begin() + 4);
      ASSERT_TRUE(peer.Write(Unit(cmdConnect, {})));
      ASSERT_TRUE(peer.Write(Unit(cmdSendMessage, Command(body))));
      // The peer closes here, before anything came back.
    }
    // One run after the other, as a script run again and again: the server has taken
    // the connection (it need not have read the command yet).
    ASSERT_TRUE(PumpUntil([&accepted, run] { return accepted == run + 1; }));
  }
  Server.OnAddClient = nullptr;
  const std::string prefix = "01 2C " + HexText(PerfVersion, 2) + " 29 ";
  ASSERT_TRUE(PumpUntil([&] { return CountStartingWith(Requests(), prefix) == kRuns; }))
      << CountStartingWith(Requests(), prefix) << " carried out; the server's errors:\n" << ErrorLines();
  // Each name once (clients that overlap may come in another order).
  std::set<std::string> names;
  for (const std::string& request : Requests())
    if (request.rfind(prefix, 0) == 0) names.insert(request.substr(prefix.size(), 11));
  EXPECT_EQ(names.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(CountStartingWith(Requests(), "01 2C") - before, static_cast<size_t>(kRuns));
  EXPECT_EQ(Stat("violations"), 0);
}

TEST_F(RobustSharing, RequestsTheG2DoesNotAnswerAreRefusedAtTheDoor) {
  const size_t before = Requests().size();
  {
    TPeer hostile(Port);
    // Another R, a command byte that names no target, a sub-command the G2 does not take.
    const std::vector<std::vector<uint8_t>> unanswerable{
        {0x02, 0x2C, 0x41, Q_SYNTH_SETTINGS}, {0x01, 0x2D, 0x41, Q_SYNTH_SETTINGS}, {0x01, 0x2C, 0x41, 0x99}};
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(hostile.Write(Unit(cmdSendMessage, Command(unanswerable[i % 3]))));
  }
  ASSERT_TRUE(PumpUntil([this] { return LogCount("A client's request the G2 does not answer is refused") == 100; }));
  TPeer good(Port);
  ASSERT_TRUE(good.Write(Unit(cmdSendMessage, SelectedParamQuery())));
  ASSERT_TRUE(PumpUntilAnswer(good, SelectedParamAnswer()));
  EXPECT_EQ(Requests().size(), before + 1);  // only the good client's
}

TEST_F(RobustSharing, QueriesTheG2LeavesUnansweredHoldAnotherClientUpOneRoundAtMost) {
  Server.SetRequestTimeout(std::chrono::milliseconds(100));
  ASSERT_EQ(Control("fault noanswer:14"), "ok");
  const std::vector<uint8_t> listQuery = Command({0x01, 0x2C, 0x41, Q_LIST_NAMES, 0x00, 0x00, 0x00});
  TPeer stays(Port);
  auto leaves = std::make_unique<TPeer>(Port);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(stays.Write(Unit(cmdSendMessage, listQuery)));
    ASSERT_TRUE(leaves->Write(Unit(cmdSendMessage, listQuery)));
  }
  const std::string listPrefix = "01 2C 41 14";
  // As many as the two may have in flight are queued (or failed already) before the
  // good client asks.
  ASSERT_TRUE(PumpUntil([&] {
    return Server.SendMessageCount() + LogCount("No answer from the G2 in time. Request " + listPrefix) >=
           2 * TClientContext::kMaxInFlight;
  }));
  leaves.reset();
  TPeer good(Port);
  const size_t writtenBefore = CountStartingWith(Requests(), listPrefix);
  ASSERT_TRUE(good.Write(Unit(cmdSendMessage, SelectedParamQuery())));
  ASSERT_TRUE(PumpUntilAnswer(good, SelectedParamAnswer()));
  // Ahead of it: the one being written and at most one of each other connection, each
  // written twice (once more after its time-out).
  const Lines requests = Requests();
  const std::string goodPrefix = "01 28 " + HexText(Server.GetSlot(0).PatchVersion(), 2) + " 2E";
  const auto goodAt = std::find_if(requests.rbegin(), requests.rend(),
                                   [&](const std::string& line) { return line.rfind(goodPrefix, 0) == 0; });
  ASSERT_NE(goodAt, requests.rend());
  const size_t writtenAhead =
      CountStartingWith(Lines(requests.begin(), goodAt.base() - 1), listPrefix) - writtenBefore;
  EXPECT_LE(writtenAhead, 6u);
  // The one that stays is closed after three in a row; what the two left is gone.
  EXPECT_TRUE(PumpUntilClosed(stays));
  ASSERT_TRUE(PumpUntil([this] { return Server.SendMessageCount() == 0; }));
  EXPECT_LE(CountStartingWith(Requests(), listPrefix), 16u);
  EXPECT_EQ(LogCount("3 requests in a row got no answer from the G2; disconnected."), 1u);
  ASSERT_TRUE(good.Write(Unit(cmdSendMessage, SelectedParamQuery())));
  ASSERT_TRUE(PumpUntilAnswer(good, SelectedParamAnswer()));
  const auto start = std::chrono::steady_clock::now();
  Server.SetUSBActive(false);
  const auto stopMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("stop_ms", static_cast<int>(stopMs));
  EXPECT_FALSE(Server.USBActive());
}

// A command is as long as its unit's payload; the G2's frame holds 65,533 bytes of it.
struct TLongCommand {
  size_t Size;
  bool FromClient;
  bool Framed;  // it fits a frame and reaches the G2 whole
};

class LongCommands : public RobustSharing, public ::testing::WithParamInterface<TLongCommand> {};

TEST_P(LongCommands, AreFramedWholeOrRefusedAndTheLinkStaysUsable) {
  const TLongCommand& cell = GetParam();
  // A patch upload of slot B whose chunks are all zero: the G2 reads the frame and refuses it.
  std::vector<uint8_t> command(cell.Size, 0x00);
  command[0] = static_cast<uint8_t>(cell.Size >> 8);
  command[1] = static_cast<uint8_t>(cell.Size);
  command[2] = 0x01, command[3] = 0x29, command[4] = 0x53, command[5] = S_SET_PATCH;
  const size_t requests = Requests().size();
  TPeer other(Port);
  if (cell.FromClient) {
    TPeer sender(Port);
    ASSERT_TRUE(sender.Write(Unit(cmdSendMessage, command)));
    if (cell.Framed) {
      ASSERT_TRUE(PumpUntilAnswer(sender, {0x01, 0x09}));
    }
  } else {
    auto message = std::make_unique<TG2SendMessage>();
    message->Clear();
    message->Write(command.data(), command.size());
    EXPECT_EQ(Server.SendCmdMessage(std::move(message)), cell.Framed);
  }
  if (cell.Framed) {
    ASSERT_TRUE(PumpUntil([&] { return Server.SendMessageCount() == 0 && Requests().size() == requests + 1; }));
    EXPECT_EQ(Requests().back().substr(0, 11), "01 29 53 37");
  } else {
    ASSERT_TRUE(PumpUntil([&] { return LogCount("bytes long; a message to the G2 holds at most 65533") == 1; }));
  }
  // Right after, another client's parameter change and request reach the G2.
  const int commands = Stat("commands");
  ASSERT_TRUE(other.Write(Unit(cmdSendMessage, Command({0x01, 0x38, Server.GetSlot(0).PatchVersion(), S_SET_PARAM,
                                                        0x01, 0x01, 0x00, 0x21, 0x00}))));
  ASSERT_TRUE(other.Write(Unit(cmdSendMessage, SelectedParamQuery())));
  ASSERT_TRUE(PumpUntilAnswer(other, SelectedParamAnswer()));
  EXPECT_EQ(Stat("commands"), commands + 1);
  EXPECT_EQ(Requests().size(), requests + (cell.Framed ? 2 : 1));
  EXPECT_EQ(Stat("crc_errors"), 0);
  EXPECT_EQ(Stat("violations"), 0);
}

INSTANTIATE_TEST_SUITE_P(BySize, LongCommands,
                         ::testing::Values(TLongCommand{65533, true, true}, TLongCommand{65534, true, false},
                                           TLongCommand{65535, true, false}, TLongCommand{65533, false, true},
                                           TLongCommand{65534, false, false}));

TEST_F(RobustSharing, SixteenSilentConnectionsDoNotKeepANewClientOut) {
  std::vector<std::unique_ptr<TPeer>> silent;
  for (size_t i = 0; i < TG2Server::kMaxConnections; ++i) silent.push_back(std::make_unique<TPeer>(Port));
  ASSERT_TRUE(PumpUntil([this] { return Server.GetClientCount() == static_cast<int>(TG2Server::kMaxConnections); }));
  TG2USB client;
  client.SetIsServer(false);
  client.SetHost("127.0.0.1");
  client.SetPort(Port);
  client.SetUSBActive(true);
  ASSERT_TRUE(client.USBActive());
  auto& dispatcher = static_cast<TQueueDispatcher&>(client.Dispatcher());
  ASSERT_TRUE(PumpUntil([&] {
    dispatcher.RunPending();
    return client.Initialized();
  }));
  EXPECT_TRUE(PumpUntilClosed(*silent.front()));
  EXPECT_EQ(LogCount("has sent nothing; closed to make room for a new connection."), 1u);
  client.SetUSBActive(false);
}

// The server alone: a connection that sends no whole unit in time is closed.
TEST(SilentConnection, IsClosedWhenNoWholeUnitCameInTime) {
  TG2Server::THandlers handlers;
  TG2Server* server = nullptr;
  handlers.OnCommand = [&server](int aConnectionID, const TProtocol& aProtocol, std::vector<uint8_t> aPayload,
                                 std::shared_ptr<void>) {
    return server->SendResponseTo(aConnectionID, aProtocol.Sender, aPayload);
  };
  TG2Server instance(std::move(handlers));
  server = &instance;
  instance.SetFirstUnitTimeout(std::chrono::milliseconds(200));
  instance.Start("127.0.0.1", 0);
  TPeer nothing(instance.Port());
  TPeer halfHeader(instance.Port());
  ASSERT_TRUE(halfHeader.Write(std::vector<uint8_t>(10, 0x08)));
  TPeer talks(instance.Port());
  ASSERT_TRUE(talks.Write(Unit(cmdConnect, {})));
  EXPECT_TRUE(nothing.ClosedByServer());
  EXPECT_TRUE(halfHeader.ClosedByServer());
  // The one that spoke stays and is answered.
  ASSERT_TRUE(talks.Write(Unit(cmdSendMessage, {0x00, 0x03, 0x80})));
  std::vector<uint8_t> answer;
  ASSERT_EQ(talks.Read(answer), TUnitRead::urUnit);
  EXPECT_EQ(answer, (std::vector<uint8_t>{0x00, 0x03, 0x80}));
}

}  // namespace
}  // namespace g2
