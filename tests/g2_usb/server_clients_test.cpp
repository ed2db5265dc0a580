// The sharing server and peers that speak its units by hand: the client events, the
// echo rule with declared IDs that collide, and client commands the G2 cannot answer.
// Every wait pumps the server's dispatcher until a condition holds, with a generous bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "g2_message.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_slot.h"
#include "hostile_peer.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "sharing_server.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{5};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

int RequestCount() {
  std::istringstream stream(Control("stats"));
  for (std::string line; std::getline(stream, line);)
    if (line.rfind("requests ", 0) == 0) return std::stoi(line.substr(9));
  return -1;
}

// A unit of aCommand from a peer that declares aID.
std::vector<uint8_t> UnitFrom(int aID, TCommand aCommand, const std::vector<uint8_t>& aPayload) {
  TProtocol protocol = InitProtocol();
  protocol.Command = aCommand;
  protocol.Sender = TClient{aID, ctEditor};
  protocol.MessageType = mdtSendMessage;
  return MakeUnit(protocol, aPayload.data(), aPayload.size());
}

class ServerClients : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    Server.SetLogLevel(1);
    ASSERT_TRUE(StartSharingServer(Server));
    ASSERT_TRUE(PumpUntil([this] { return Server.Initialized() && Server.SendMessageCount() == 0; }));
  }
  void TearDown() override {
    Server.OnAddClient = nullptr;
    Server.OnDeleteClient = nullptr;
    Server.SetUSBActive(false);
    UnloadUSBLibrary();
  }
  bool PumpUntil(const std::function<bool()>& done) {
    return static_cast<TQueueDispatcher&>(Server.Dispatcher()).RunUntil(done, kBound);
  }
  bool LogHas(const std::string& text) {
    const std::vector<std::string> lines = Server.LogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::string LogTail() {
    const std::vector<std::string> lines = Server.LogLines();
    std::string tail;
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) tail += "\n  " + lines[i];
    return tail;
  }
  uint16_t Port() { return static_cast<uint16_t>(Server.ServerPort()); }

  TG2USB Server;
};

// A peer's coming and going is told on the thread that pumps the server's dispatcher (the
// user-interface thread), once each, with the same connection number.
TEST_F(ServerClients, AddAndDeleteClientComeOnTheUserInterfaceThread) {
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::pair<char, int>> events;
  std::vector<std::thread::id> threads;
  Server.OnAddClient = [&](TObject* sender, int index) {
    EXPECT_EQ(sender, &Server);
    events.emplace_back('+', index);
    threads.push_back(std::this_thread::get_id());
  };
  Server.OnDeleteClient = [&](TObject*, int index) {
    events.emplace_back('-', index);
    threads.push_back(std::this_thread::get_id());
  };
  {
    TPeer peer(Port());
    ASSERT_TRUE(peer.Write(UnitFrom(11, cmdConnect, {})));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 1; }));
  }
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[0].first, '+');
  EXPECT_EQ(events[1], std::make_pair('-', events[0].second));
  for (const std::thread::id& id : threads) EXPECT_EQ(id, ui);
}

// Two peers that declare the same ID (here none, so 0) still hear each other's parameter
// changes: the echo rule follows the connection, not the declared ID.
TEST_F(ServerClients, PeersWithTheSameDeclaredIDHearEachOthersChanges) {
  const std::vector<uint8_t> startComm{0x00, 0x07, 0x01, 0x2C, 0x41, 0x7D, 0x00};
  TPeer a(Port()), b(Port());
  for (TPeer* peer : {&a, &b}) {
    ASSERT_TRUE(peer->Write(UnitFrom(0, cmdSendMessage, startComm)));
    std::vector<uint8_t> payload;
    ASSERT_TRUE(PumpUntil([&] { return peer->Read(payload, std::chrono::milliseconds(0)) == TUnitRead::urUnit; }));
  }
  // Slot A, VA module 1, parameter 0 to 0x21 in variation 0, as a client sends it.
  const std::vector<uint8_t> change{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x21, 0x00};
  ASSERT_TRUE(a.Write(UnitFrom(0, cmdSendMessage, change)));
  const auto heard = [](TPeer& aPeer) {
    std::vector<uint8_t> payload;
    for (int i = 0; i < 50; ++i) {
      const TUnitRead read = aPeer.Read(payload, std::chrono::milliseconds(100));
      if (read == TUnitRead::urClosed) return false;
      if (read == TUnitRead::urUnit && payload.size() >= 11 && payload[5] == 0x40 && payload[9] == 0x21) return true;
    }
    return false;
  };
  // b reads on its own thread while this one pumps the server.
  bool bHeard = false;
  std::thread reader([&] { bHeard = heard(b); });
  ASSERT_TRUE(PumpUntil([&] { return Server.GetSlot(0).GetPatch().GetParameterValue(ltVA, 1, 0, 0) == 0x21; }));
  reader.join();
  EXPECT_TRUE(bHeard);
}

// A client's command of a class that neither asks for an answer nor goes without one
// (command 0, answer expected) is dropped with a line; it never reaches the G2 and
// never sits in the send queue.
TEST_F(ServerClients, AClientsCommandOfAnUnknownClassIsDropped) {
  const int requests = RequestCount();
  TPeer peer(Port());
  ASSERT_TRUE(peer.Write(UnitFrom(12, cmdConnect, {})));
  ASSERT_TRUE(peer.Write(UnitFrom(12, cmdSendMessage, {0x00, 0x06, 0x01, 0x18, 0x00, 0x99})));
  ASSERT_TRUE(PumpUntil([this] { return LogHas("A client's command of an unknown kind is dropped."); }))
      << LogTail();
  EXPECT_EQ(Server.SendMessageCount(), 0u);
  // A request behind it still goes through.
  ASSERT_TRUE(Server.SendGetSynthSettingsMessage());
  ASSERT_TRUE(PumpUntil([this] { return Server.SendMessageCount() == 0; }));
  EXPECT_EQ(RequestCount(), requests + 1);
}

}  // namespace
}  // namespace g2
