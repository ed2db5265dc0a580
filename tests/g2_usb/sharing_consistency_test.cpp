// Every acknowledged request is done on the G2, and every view agrees with it: a server
// on the virtual G2 and clients over loopback, each a TG2USB on this thread. What the
// device holds is read from its control entry point, never from the server's model.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "hex_dump.h"
#include "lib_usb_binding.h"
#include "patch_chunk.h"
#include "patch_settings.h"
#include "sharing_server.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{10};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// The server and up to two clients, each started on demand; every wait pumps them all.
class Consistency : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    for (TG2USB* g2 : {&Server, &Clients[0], &Clients[1], &Clients[2]}) g2->SetLogLevel(1);
    ASSERT_TRUE(StartSharingServer(Server));
    ASSERT_TRUE(PumpUntil([this] { return Idle(Server); }));
  }
  void TearDown() override {
    for (TG2USB& client : Clients) client.SetUSBActive(false);
    Server.SetUSBActive(false);
    Control("fault clear");
    UnloadUSBLibrary();
  }

  // As a program that does one job waits for the start-up: every request of it ended.
  static bool Idle(TG2USB& aG2) { return aG2.Initialized() && aG2.SendMessageCount() == 0; }

  void StartClient(TG2USB& aClient) {
    aClient.SetIsServer(false);
    aClient.SetHost("127.0.0.1");
    aClient.SetPort(Server.ServerPort());
    aClient.SetUSBActive(true);
    ASSERT_TRUE(aClient.USBActive());
    ASSERT_TRUE(PumpUntil([&] { return Idle(aClient); }));
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (TG2USB* g2 : {&Server, &Clients[0], &Clients[1], &Clients[2]}) {
        auto& dispatcher = static_cast<TQueueDispatcher&>(g2->Dispatcher());
        dispatcher.WaitForWork(std::chrono::milliseconds(1));
        dispatcher.RunPending();
      }
    }
    return true;
  }

  // Sends aMessage through aG2; the outcome once it ended (failed when it did not in time).
  struct TPending {
    bool Done = false;
    TRequestOutcome Outcome;
  };
  std::shared_ptr<TPending> Send(TG2USB& aG2, std::unique_ptr<TG2SendMessage> aMessage) {
    auto pending = std::make_shared<TPending>();
    EXPECT_TRUE(aG2.SendCmdMessage(std::move(aMessage), [pending](const TRequestOutcome& outcome) {
      pending->Outcome = outcome;
      pending->Done = true;
    }));
    return pending;
  }
  TRequestOutcome Request(TG2USB& aG2, std::unique_ptr<TG2SendMessage> aMessage) {
    const std::shared_ptr<TPending> pending = Send(aG2, std::move(aMessage));
    EXPECT_TRUE(PumpUntil([&] { return pending->Done; }));
    return pending->Outcome;
  }

  static std::unique_ptr<TG2SendMessage> PatchUpload(TG2USB& aG2, uint8_t aSlot, const std::string& aName) {
    return aG2.GetSlot(aSlot).CreateSetPatchMessage(aName, aG2.GetSlot(aSlot).GetPatch());
  }
  static std::unique_ptr<TG2SendMessage> PerformanceUpload(TG2USB& aG2, const std::string& aName) {
    return aG2.GetPerformance().CreateSetPerformanceMessage(aName, aG2.GetPerformance());
  }

  // Slot A's patch as aG2's model holds it (chunks, hex), and as the device holds it.
  static std::string View(TG2USB& aG2) {
    TMemoryStream stream;
    TPatchChunk chunk(stream);
    TG2USBPatch& patch = aG2.GetSlot(0).GetPatch();
    patch.Write(chunk, patch.PatchSettings().VariationCount());
    std::string hex;
    for (uint8_t b : stream.Bytes()) hex += HexText(b, 2);
    return hex;
  }
  std::string Device() {
    return Control("dump patch 0 " + std::to_string(Server.GetSlot(0).GetPatch().PatchSettings().VariationCount()));
  }
  // A request of aClient that goes through the G2 has ended: what the server sent this
  // client before its answer has been taken.
  void Barrier(TG2USB& aClient) {
    int before = FBarriers;
    aClient.OnReceiveResponseMessage = [this](TObject*, TG2ResponseMessage*) { ++FBarriers; };
    ASSERT_TRUE(aClient.GetSlot(0).SendGetSelectedParameterMessage());
    ASSERT_TRUE(PumpUntil([&] { return FBarriers > before; }));
    aClient.OnReceiveResponseMessage = nullptr;
  }
  int FBarriers = 0;

  TG2USB Server;
  std::array<TG2USB, 3> Clients;
};

TEST_F(Consistency, EveryUploadAcknowledgedThroughTheServerIsOnTheG2) {
  TG2USB& client = Clients[0];
  for (int round = 0; round < 100; ++round) {
    // Now and then as `g2ctl upload --client` does it: connect, wait for the start-up,
    // upload at once.
    if (round % 10 == 0) {
      client.SetUSBActive(false);
      StartClient(client);
    }
    const std::string perf = "Perf " + std::to_string(round);
    ASSERT_TRUE(Request(client, PerformanceUpload(client, perf)).Acknowledged()) << round;
    ASSERT_EQ(Control("dump perfname"), perf) << round;
    const auto slot = static_cast<uint8_t>(round % NSLOTS);
    const std::string patch = "Patch " + std::to_string(round);
    ASSERT_TRUE(Request(client, PatchUpload(client, slot, patch)).Acknowledged()) << round;
    ASSERT_EQ(Control("dump patchname " + std::to_string(slot)), patch) << round;
  }
}

TEST_F(Consistency, UploadsOfTwoClientsAtOnceAllReachTheG2) {
  for (uint8_t c = 0; c < 2; ++c) StartClient(Clients[c]);
  for (int round = 0; round < 50; ++round) {
    std::array<std::shared_ptr<TPending>, 2> pending;
    for (uint8_t c = 0; c < 2; ++c)
      pending[c] = Send(Clients[c], PatchUpload(Clients[c], c, "C" + std::to_string(c) + " " + std::to_string(round)));
    for (uint8_t c = 0; c < 2; ++c) {
      ASSERT_TRUE(PumpUntil([&] { return pending[c]->Done; }));
      ASSERT_TRUE(pending[c]->Outcome.Acknowledged()) << round;
      // Only this client writes this slot: the device holds this upload.
      EXPECT_EQ(Control("dump patchname " + std::to_string(c)), "C" + std::to_string(c) + " " + std::to_string(round));
    }
  }
}

uint8_t Value(TG2USB& aG2) { return aG2.GetSlot(0).GetPatch().GetParameterValue(ltVA, 1, 0, 0); }

// Two clients change one parameter at the same moment (and, every other time, a knob is
// turned on the G2 between the two): once the changes stop, both views, the server's
// model and the device hold the same value, whichever change the server wrote last.
TEST_F(Consistency, AfterChangesOfOneParameterAtOnceEveryViewHoldsWhatTheG2Holds) {
  for (uint8_t c = 0; c < 2; ++c) StartClient(Clients[c]);
  ASSERT_EQ(View(Server), Device());
  for (int trial = 0; trial < 200; ++trial) {
    const auto first = static_cast<uint8_t>(trial % 100);
    Clients[trial % 2].GetSlot(0).SendSetParamMessage(ltVA, 1, 0, first, 0);
    if (trial % 4 >= 2) {
      ASSERT_EQ(Control("knob 0 1 1 0 " + std::to_string(first + 14) + " 0"), "ok");
    }
    Clients[1 - trial % 2].GetSlot(0).SendSetParamMessage(ltVA, 1, 0, static_cast<uint8_t>(first + 7), 0);
    for (int round = 0; round < 2; ++round)
      for (uint8_t c = 0; c < 2; ++c) Barrier(Clients[c]);
    const std::string device = Device();
    EXPECT_EQ(View(Server), device) << trial;
    for (uint8_t c = 0; c < 2; ++c) EXPECT_EQ(View(Clients[c]), device) << trial;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "values " << int(Value(Server)) << " " << int(Value(Clients[0])) << " " << int(Value(Clients[1]));
      return;
    }
  }
}

// The G2 sends a slot's R_OK of its own just before it refuses an upload to that slot.
TEST_F(Consistency, ARefusalAfterAnUnaskedOkFailsTheUploadAndChangesNoModel) {
  StartClient(Clients[0]);
  const std::string before = Control("dump patchname 0");
  ASSERT_EQ(Control("fault spurious:37:slotok,error:37"), "ok");
  for (TG2USB* g2 : {&Server, &Clients[0]}) {
    const TRequestOutcome outcome = Request(*g2, PatchUpload(*g2, 0, "Refused"));
    EXPECT_EQ(outcome.Kind, TRequestOutcome::TKind::rkRefused);
    EXPECT_EQ(outcome.ErrorNo, 7);
    EXPECT_EQ(Control("dump patchname 0"), before);
    for (TG2USB* view : {&Server, &Clients[0]}) EXPECT_EQ(view->GetSlot(0).PatchName(), before);
  }
  // Without the refusal, the unasked R_OK before the real one is harmless.
  ASSERT_EQ(Control("fault clear error"), "ok");
  EXPECT_TRUE(Request(Clients[0], PatchUpload(Clients[0], 0, "Taken")).Acknowledged());
  EXPECT_EQ(Control("dump patchname 0"), "Taken");
  EXPECT_TRUE(PumpUntil([this] { return Server.GetSlot(0).PatchName() == "Taken"; }));
}

// Two clients start (as a backup does) while a third uploads performances and knobs are
// turned on the device: no error line, and each ends with what the device holds.
TEST_F(Consistency, ClientsThatStartWhileAnotherUploadsEndWithTheDevicesStateAndNoError) {
  TG2USB& uploader = Clients[2];
  StartClient(uploader);
  for (int round = 0; round < 12; ++round) {
    for (uint8_t c = 0; c < 2; ++c) {
      Clients[c].SetUSBActive(false);
      Clients[c].ClearLog();
      Clients[c].SetIsServer(false);
      Clients[c].SetHost("127.0.0.1");
      Clients[c].SetPort(Server.ServerPort());
      Clients[c].SetUSBActive(true);
    }
    // The upload comes at another point of their start-ups each round, and a knob is
    // turned on the device meanwhile.
    int pumps = 0;
    ASSERT_TRUE(PumpUntil([&] { return ++pumps > round * 3; }));
    ASSERT_EQ(Control("knob " + std::to_string(round % NSLOTS) + " 1 1 0 " + std::to_string(round)), "ok");
    const std::shared_ptr<TPending> upload = Send(uploader, PerformanceUpload(uploader, "Round " + std::to_string(round)));
    ASSERT_TRUE(PumpUntil([&] { return upload->Done && Idle(Clients[0]) && Idle(Clients[1]); }));
    ASSERT_TRUE(upload->Outcome.Acknowledged());
    for (uint8_t c = 0; c < 2; ++c) {
      Barrier(Clients[c]);
      EXPECT_EQ(Clients[c].GetPerformance().PerformanceName(), Control("dump perfname")) << round;
      for (uint8_t s = 0; s < NSLOTS; ++s)
        EXPECT_EQ(Clients[c].GetSlot(s).PatchName(), Control("dump patchname " + std::to_string(s))) << round;
      EXPECT_EQ(View(Clients[c]), Device()) << round;
      for (const std::string& line : Clients[c].LogLines()) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    }
  }
}

TEST_F(Consistency, AClientOfAServerThatLostTheG2HearsWhy) {
  StartClient(Clients[0]);
  EXPECT_TRUE(Clients[0].ServerGoodbye().empty());
  ASSERT_EQ(Control("vanish"), "ok");
  ASSERT_TRUE(PumpUntil([this] { return !Clients[0].USBActive(); }));
  EXPECT_FALSE(Server.USBActive());
  EXPECT_EQ(Clients[0].ServerGoodbye().rfind("the server lost the G2 (", 0), 0u) << Clients[0].ServerGoodbye();
  const std::vector<std::string> lines = Clients[0].LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR : The server stopped sharing the G2: " + Clients[0].ServerGoodbye()),
            lines.end());
}

}  // namespace
}  // namespace g2
