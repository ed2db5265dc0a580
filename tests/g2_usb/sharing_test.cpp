// Sharing one G2: a server on the virtual G2 and two clients over loopback, each a
// TG2USB on this thread; every wait pumps the three dispatchers until a condition holds.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "g2_file_patch.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;
constexpr std::chrono::seconds kBound{5};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// The requests the virtual G2 has seen in this session (first message bytes, hex).
Lines Requests() {
  Lines requests;
  std::istringstream stream(Control("stats"));
  for (std::string line; std::getline(stream, line);)
    if (line.rfind("request ", 0) == 0) requests.push_back(line.substr(8));
  return requests;
}

class Sharing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    for (TG2USB* g2 : {&Server, &Client1, &Client2}) g2->SetLogLevel(1);
    Server.SetIsServer(true);
    Server.SetShareConnection(true);
    Server.SetPort(0);
    std::vector<struct usb_device*> devices;
    GetUSBDeviceList(devices);
    ASSERT_FALSE(devices.empty());
    Server.SetG2USBDevice(devices.front());
    Server.SetUSBActive(true);
    ASSERT_NE(Server.ServerPort(), 0);
    ASSERT_TRUE(PumpUntil([this] { return Server.Initialized() && Server.SendMessageCount() == 0; }));
  }
  void TearDown() override {
    for (TG2USB* client : {&Client1, &Client2}) client->SetUSBActive(false);
    Server.SetUSBActive(false);
    UnloadUSBLibrary();
  }

  void StartClient(TG2USB& aClient, TClientType aType) {
    aClient.SetIsServer(false);
    aClient.SetClientType(aType);
    aClient.SetHost("127.0.0.1");
    aClient.SetPort(Server.ServerPort());
    aClient.SetUSBActive(true);
    ASSERT_TRUE(aClient.USBActive());
  }

  // Pumps the three dispatchers until done() holds.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (TG2USB* g2 : {&Server, &Client1, &Client2}) {
        auto& dispatcher = static_cast<TQueueDispatcher&>(g2->Dispatcher());
        dispatcher.WaitForWork(std::chrono::milliseconds(1));
        dispatcher.RunPending();
      }
    }
    return true;
  }

  static uint8_t Value(TG2USB& aG2) { return aG2.GetSlot(0).GetPatch().GetParameterValue(ltVA, 1, 0, 0); }

  TG2USB Server;
  TG2USB Client1;
  TG2USB Client2;
};

// Of a client's start-up only the bank list and the selected parameters are not in the
// server's model.
bool MustReachTheG2(const std::string& aRequest) {
  return aRequest.rfind("01 2C 41 14", 0) == 0 || (aRequest.size() >= 11 && aRequest.substr(9, 2) == "2E");
}

TEST_F(Sharing, ClientsStartFromTheServersModelAndOnlyWhatItLacksReachesTheG2) {
  const size_t before = Requests().size();
  StartClient(Client1, ctEditor);
  StartClient(Client2, ctEditor);
  const bool started = PumpUntil([this] { return Client1.Initialized() && Client2.Initialized(); });
  if (!started) for (const std::string& l : Client1.LogLines()) std::cerr << "C1 " << l << "\n";
  if (!started) for (const std::string& l : Server.LogLines()) std::cerr << "S " << l << "\n";
  ASSERT_TRUE(started);
  const Lines requests = Requests();
  ASSERT_GT(requests.size(), before);
  for (size_t i = before; i < requests.size(); ++i) EXPECT_TRUE(MustReachTheG2(requests[i])) << requests[i];
  for (TG2USB* client : {&Client1, &Client2}) {
    EXPECT_EQ(client->SynthName(), Server.SynthName());
    EXPECT_EQ(client->Performance()->PerformanceName(), Server.Performance()->PerformanceName());
    for (uint8_t s = 0; s < NSLOTS; ++s)
      EXPECT_EQ(client->Performance()->GetSlot(s).PatchName(), Server.Performance()->GetSlot(s).PatchName());
    EXPECT_EQ(Value(*client), Value(Server));
  }
  EXPECT_EQ(Server.GetClientCount(), 2);
}

}  // namespace
}  // namespace g2
