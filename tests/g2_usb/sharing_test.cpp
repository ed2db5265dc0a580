// Sharing one G2: a server on the virtual G2 and two clients over loopback, each a
// TG2USB on this thread; every wait pumps the three dispatchers until a condition holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_message.h"
#include "sharing_protocol.h"
#include "tcp_socket.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "lib_usb_binding.h"
#include "hex_dump.h"
#include "module_list.h"
#include "patch_chunk.h"
#include "patch_settings.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "sharing_server.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;
// Limit of one PumpUntil call, not of a whole test: a condition that does not come true costs this
// long and then fails the assertion around it.
constexpr std::chrono::seconds kBound{5};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// The requests the virtual G2 has seen in this session (first message bytes, hex).
Lines Requests() { return VirtualG2Requests(VIRTUAL_G2_LIBRARY); }

// The stats counter name.
int Stat(const std::string& name) { return VirtualG2Stat(VIRTUAL_G2_LIBRARY, name); }

// A peer that speaks the sharing units by hand.
struct TRawClient {
  explicit TRawClient(uint16_t aPort) : Socket(TTcpSocket::Connect("127.0.0.1", aPort, std::chrono::seconds(5))) {}
  // Builds a unit with the sender's type chosen per call, so that a test can give one type when it
  // connects and another later. The message type is mdtSendMessage whatever the command is.
  bool SendUnit(TCommand aCommand, TClientType aType, const std::vector<uint8_t>& aPayload) {
    TProtocol protocol = InitProtocol();
    protocol.Command = aCommand;
    protocol.Sender = TClient{7, aType};
    protocol.MessageType = mdtSendMessage;
    const std::vector<uint8_t> unit = MakeUnit(protocol, aPayload.data(), aPayload.size());
    return Socket.Write(unit.data(), unit.size(), std::chrono::seconds(5)).Ok();
  }
  // The next unit within aWait; false when none came or the connection ended.
  bool Read(TProtocol& aProtocol, std::vector<uint8_t>& aPayload, std::chrono::milliseconds aWait) {
    // A time-out and a closed connection look alike here. With a wait of 0 it can be called from a
    // PumpUntil condition without holding up the dispatchers.
    return ReadUnit(Socket, aProtocol, aPayload, aWait, {}) == TUnitRead::urUnit;
  }
  TTcpSocket Socket;
};

// The start of the G2's message stream, as a client sends it (no CRC).
const std::vector<uint8_t> kStartComm{0x00, 0x07, 0x01, 0x2C, 0x41, 0x7D, 0x00};

class Sharing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    for (TG2USB* g2 : {&Server, &Client1, &Client2}) g2->SetLogLevel(1);
    ASSERT_TRUE(StartSharingServer(Server));
    ASSERT_TRUE(PumpUntil([this] { return Server.Initialized() && Server.SendMessageCount() == 0; }));
  }
  void TearDown() override {
    // The tests' handlers may refer to what their bodies held.
    for (TG2USB* client : {&Client1, &Client2}) {
      client->OnUSBActiveChange = nullptr;
      client->OnReceiveResponseMessage = nullptr;
      client->OnParameterChange = nullptr;
      client->SetUSBActive(false);
    }
    Server.SetUSBActive(false);
    UnloadUSBLibrary();
  }

  // Needs a listening server, whose port it reads. USBActive() must hold at once, but
  // Initialized() comes true later, while PumpUntil runs. A failed assertion in here ends this
  // helper and not the calling test.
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
        // Each dispatcher is waited on for at most 1 ms, so an idle one delays the other two only
        // briefly in a round.
        dispatcher.WaitForWork(std::chrono::milliseconds(1));
        dispatcher.RunPending();
      }
    }
    return true;
  }

  // One after the other: during its start-up a client may get the G2's answers to the
  // other's requests for slots whose version it has not read yet, which it refuses.
  void StartBoth() {
    StartClient(Client1, ctEditor);
    ASSERT_TRUE(PumpUntil([this] { return Client1.Initialized(); }));
    StartClient(Client2, ctEditor);
    ASSERT_TRUE(PumpUntil([this] { return Client2.Initialized(); }));
  }

  // The parameter the tests change and watch: slot 0, location ltVA, module 1, parameter 0,
  // variation 0. SendSetParamMessage(ltVA, 1, 0, value, 0) writes the same one.
  static uint8_t Value(TG2USB& aG2) { return aG2.GetSlot(0).GetPatch().GetParameterValue(ltVA, 1, 0, 0); }

  TG2USB Server;
  TG2USB Client1;
  TG2USB Client2;
};

// Of a client's start-up only the bank list and the selected parameters are not in the
// server's model.
bool MustReachTheG2(const std::string& aRequest) {
  // Each byte takes three characters, so the fourth starts at index 9: "01 28 00 2E" gives "2E".
  // The length test comes first because substr throws when its start lies past the end.
  return aRequest.rfind("01 2C 41 14", 0) == 0 || (aRequest.size() >= 11 && aRequest.substr(9, 2) == "2E");
}

TEST_F(Sharing, ClientsStartFromTheServersModelAndOnlyWhatItLacksReachesTheG2) {
  const size_t before = Requests().size();
  StartBoth();
  const Lines requests = Requests();
  // With no new requests the loop below would check nothing and the test would pass empty.
  ASSERT_GT(requests.size(), before);
  for (size_t i = before; i < requests.size(); ++i) EXPECT_TRUE(MustReachTheG2(requests[i])) << requests[i];
  for (TG2USB* client : {&Client1, &Client2}) {
    EXPECT_EQ(client->SynthName(), Server.SynthName());
    EXPECT_EQ(client->Performance()->PerformanceName(), Server.Performance()->PerformanceName());
    for (uint8_t s = 0; s < NSLOTS; ++s)
      EXPECT_EQ(client->Performance()->GetSlot(s).PatchName(), Server.Performance()->GetSlot(s).PatchName());
    EXPECT_EQ(Value(*client), Value(Server));
    // A start-up may end well and still have refused a message on the way; such a refusal shows up
    // in the log alone.
    for (const std::string& line : client->LogLines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  }
  EXPECT_EQ(Server.GetClientCount(), 2);
}

}  // namespace
}  // namespace g2

namespace g2 {
namespace {

TEST_F(Sharing, AClientsParameterChangeReachesTheG2AndTheOtherClientOnceAndIsNotEchoed) {
  StartBoth();
  const uint8_t old = Value(Server);
  // Has to differ from the present value, or the wait below would hold before anything was sent:
  // 100 becomes 101, anything else becomes 100.
  const uint8_t fresh = old == 100 ? 101 : 100;
  const int commands = Stat("commands");
  int completions = 0;
  Client1.OnReceiveResponseMessage = [&](TObject*, TG2ResponseMessage* answer) { completions += answer != nullptr; };
  Client1.GetSlot(0).SendSetParamMessage(ltVA, 1, 0, fresh, 0);
  ASSERT_TRUE(PumpUntil([&] { return Value(Client2) == fresh && Value(Server) == fresh; }));
  // A request that goes through the G2: an echo to client 1 would come before its answer.
  ASSERT_TRUE(Client1.GetSlot(0).SendGetSelectedParameterMessage());
  ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
  // Sending does not alter the sender's own model, so the old value shows that no echo was applied
  // to it.
  EXPECT_EQ(Value(Client1), old);
  // One command for the change; the selected-parameter query is not expected to add to this
  // counter.
  EXPECT_EQ(Stat("commands"), commands + 1);
  EXPECT_EQ(Stat("violations"), 0);
}

TEST_F(Sharing, AParameterChangeTheG2DidNotTakeReachesNeitherTheOtherClientNorTheServersModel) {
  StartBoth();
  const uint8_t old = Value(Server);
  const uint8_t lost = old == 100 ? 101 : 100;
  // old, lost and written are three different values: lost is 100 or 101 and written is 110 or
  // 111. An old value of 110 gives 100 and 111.
  const uint8_t written = old == 110 ? 111 : 110;
  std::vector<uint8_t> seen;  // the values client 2 was told of
  Client2.OnParameterChange = [&](TObject*, int, uint8_t slot, uint8_t, TLocationType location, uint8_t module,
                                  uint8_t param, uint8_t value) {
    if (slot == 0 && location == ltVA && module == 1 && param == 0) seen.push_back(value);
  };
  // Counts the log lines that begin with "ERROR". The wait compares with the count taken before
  // the fault, so earlier errors cannot satisfy it.
  const auto errors = [this] {
    const Lines lines = Server.LogLines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("ERROR", 0) == 0; });
  };
  const auto errorsBefore = errors();
  ASSERT_EQ(Control("fault stall-bulkout"), "ok");
  Client1.GetSlot(0).SendSetParamMessage(ltVA, 1, 0, lost, 0);
  // The server logs the write's time-out.
  ASSERT_TRUE(PumpUntil([&] { return errors() > errorsBefore; }));
  // The server's model follows a client's change after the write to the G2 succeeded, so a
  // timed-out write leaves the old value.
  EXPECT_EQ(Value(Server), old);
  ASSERT_EQ(Control("fault clear"), "ok");
  // A change written after it reaches the other client; the lost one would have come first.
  Client1.GetSlot(0).SendSetParamMessage(ltVA, 1, 0, written, 0);
  ASSERT_TRUE(PumpUntil([&] { return Value(Client2) == written && Value(Server) == written; }));
  Client2.OnParameterChange = nullptr;
  EXPECT_EQ(seen, std::vector<uint8_t>{written});
}

// In each change, counted from 0, byte 6 is the location, byte 9 the value and byte 10 the
// variation. The first has 0x80 as its value, the second location 0x03, the third variation 0x0A;
// the fourth is in range throughout.
TEST_F(Sharing, ParameterChangesOutOfRangeNeverReachTheG2) {
  TRawClient raw(static_cast<uint16_t>(Server.ServerPort()));
  const int commands = Stat("commands");
  // value 128, location 3, variation 10: each dropped; then one in range.
  for (const std::vector<uint8_t>& change :
       {std::vector<uint8_t>{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x80, 0x00},
        std::vector<uint8_t>{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x03, 0x01, 0x00, 0x10, 0x00},
        std::vector<uint8_t>{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x10, 0x0A},
        std::vector<uint8_t>{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x11, 0x00}})
    ASSERT_TRUE(raw.SendUnit(cmdSendMessage, ctEditor, change));
  // The valid change goes last on the same connection, so once 0x11 is in the model the three
  // before it have been dealt with. Without it, a count taken too early would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return Value(Server) == 0x11; }));
  EXPECT_EQ(Stat("commands"), commands + 1);
}

// The device sends its LED and VU data (a message per slot and kind, eight in all) every
// 100 ms; an editor gets it at most once per 500 ms interval (450 ms counts as due), a
// plug-in never. The bound below is reached by the clock alone: whatever the machine's
// load, every message the editor reads was sent after the test began.
TEST_F(Sharing, LedDataReachesAnEditorOncePerIntervalButNeverAPlugIn) {
  constexpr int kPerBurst = 8;
  constexpr auto kDue = std::chrono::milliseconds(450);
  constexpr auto kWatched = std::chrono::milliseconds(1500);
  ASSERT_EQ(Server.TimerBroadcastLedMessages(), 500);
  TRawClient editor(static_cast<uint16_t>(Server.ServerPort()));
  TRawClient plugIn(static_cast<uint16_t>(Server.ServerPort()));
  const auto begin = std::chrono::steady_clock::now();
  for (TRawClient* raw : {&editor, &plugIn}) {
    ASSERT_TRUE(raw->SendUnit(cmdConnect, raw == &editor ? ctEditor : ctVST, {}));
    ASSERT_TRUE(raw->SendUnit(cmdSendMessage, ctEditor, kStartComm));
  }
  ASSERT_EQ(Control("led 100"), "ok");
  const auto countLed = [](TRawClient& aRaw, int& aLed, int& anOk) {
    TProtocol protocol;
    std::vector<uint8_t> payload;
    while (aRaw.Read(protocol, payload, std::chrono::milliseconds(0))) {
      TG2ResponseMessage message;
      message.Write(payload.data(), payload.size());
      if (message.IsLedData()) ++aLed;
      if (payload.size() >= 4 && payload[0] == 0x01 && payload[3] == 0x7F) ++anOk;
    }
  };
  int editorLed = 0, editorOk = 0, plugInLed = 0, plugInOk = 0;
  const auto watchedFor = [&] { return std::chrono::steady_clock::now() - begin; };
  ASSERT_TRUE(PumpUntil([&] {
    countLed(editor, editorLed, editorOk);
    countLed(plugIn, plugInLed, plugInOk);
    return editorLed >= 2 && plugInOk == 1 && watchedFor() >= kWatched;
  }));
  const auto watched = watchedFor();
  countLed(editor, editorLed, editorOk);
  ASSERT_EQ(Control("led 0"), "ok");
  // Sent every time, 1.5 s of the stream would be some 120 messages.
  const int bound = kPerBurst * static_cast<int>(watched / kDue + 1);
  EXPECT_LE(editorLed, bound) << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(watched).count() << " ms";
  EXPECT_EQ(editorOk, 1);
  EXPECT_EQ(plugInLed, 0);
}

TEST_F(Sharing, AClientLearnsThatTheServerWentAndStops) {
  StartClient(Client1, ctEditor);
  ASSERT_TRUE(PumpUntil([this] { return Client1.Initialized(); }));
  std::vector<bool> changes;
  // Set after the start, so the client's own activation is not among the recorded changes.
  Client1.OnUSBActiveChange = [&](TObject*, bool active) { changes.push_back(active); };
  Server.SetUSBActive(false);
  ASSERT_TRUE(PumpUntil([&] { return !changes.empty(); }));
  EXPECT_FALSE(Client1.USBActive());
  // Exactly one change: a repeated report of the same loss would make this fail.
  EXPECT_EQ(changes, std::vector<bool>{false});
  const Lines lines = Client1.LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR : The connection to the server is lost."), lines.end());
}

TEST_F(Sharing, APortInUseIsAFailedStartThatLeavesTheDeviceAlone) {
  TG2USB second;
  second.SetLogLevel(1);
  second.SetIsServer(true);
  second.SetShareConnection(true);
  second.SetPort(Server.ServerPort());
  second.SetG2USBDevice(Server.G2USBDevice());
  second.SetUSBActive(true);
  // Checked without pumping: the failed start is known as soon as SetUSBActive(true) returns.
  EXPECT_FALSE(second.USBActive());
  const Lines lines = second.LogLines();
  const std::string error =
      "ERROR : Cannot listen on 127.0.0.1:" + std::to_string(Server.ServerPort()) + ": Address already in use";
  EXPECT_NE(std::find(lines.begin(), lines.end(), error), lines.end());
  // Listening is tried before the device is opened. Were it the other way round, the second
  // instance would disturb the G2 that the first one is using.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "initializing usb."), lines.end());
  EXPECT_TRUE(Server.USBActive());
}

TEST_F(Sharing, AClientThatGoesWithRequestsQueuedLeavesTheOthersServed) {
  StartClient(Client1, ctEditor);
  ASSERT_TRUE(PumpUntil([this] { return Client1.Initialized(); }));
  {
    TRawClient raw(static_cast<uint16_t>(Server.ServerPort()));
    // Selected-parameter queries of slot 0 go to the G2.
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(raw.SendUnit(cmdSendMessage, ctEditor, {0x00, 0x05, 0x01, 0x28, 0x00, 0x2E}));
    // Leaves the block while at least one request is still waiting, so the connection ends with
    // work outstanding in its name.
    ASSERT_TRUE(PumpUntil([this] { return Server.SendMessageCount() > 0; }));
  }  // gone, its requests in the queue
  int completions = 0;
  Client1.OnReceiveResponseMessage = [&](TObject*, TG2ResponseMessage* answer) { completions += answer != nullptr; };
  // Asks about slot 1, while the departed client asked about slot 0, so this request is not one of
  // those left behind.
  ASSERT_TRUE(Client1.GetSlot(1).SendGetSelectedParameterMessage());
  ASSERT_TRUE(PumpUntil([&] { return completions == 1 && Server.GetClientCount() == 1; }));
  EXPECT_TRUE(Client1.USBActive());
}


// The chunks of slot A's patch as aG2 holds them.
std::vector<uint8_t> PatchBytes(TG2USB& aG2) {
  // Serialises the patch with its own number of variations, which lets whole models be compared
  // byte by byte.
  TG2USBPatch& patch = aG2.GetSlot(0).GetPatch();
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  patch.Write(chunk, patch.PatchSettings().VariationCount());
  return stream.Bytes();
}

// Two digits a byte with nothing between, the form of the control dump, so the two can be compared
// as strings.
std::string HexOf(const std::vector<uint8_t>& aBytes) {
  std::string text;
  for (uint8_t b : aBytes) text += HexText(b, 2);
  return text;
}

// The device's slot A, as its control entry point dumps it.
std::string DevicePatchHex(TG2USB& aServer) {
  // The count comes from the server's model, so the dump covers as many variations as
  // PatchBytes(Server) does.
  const int variations = aServer.GetSlot(0).GetPatch().PatchSettings().VariationCount();
  return Control("dump patch 0 " + std::to_string(variations));
}

TEST_F(Sharing, AnEditFromOneClientChangesEveryModelAlikeAndItsUndoRestoresThemAll) {
  StartBoth();
  const std::vector<uint8_t> original = PatchBytes(Server);
  ASSERT_EQ(PatchBytes(Client1), original);
  ASSERT_EQ(PatchBytes(Client2), original);
  TG2USBPatch& patch = Client2.GetSlot(0).GetPatch();
  const TModuleList& modules = patch.GetModuleList(ltVA);
  ASSERT_GT(modules.Count(), 0);
  // Takes whichever module is first in the list instead of assuming an index; the assertion above
  // makes sure there is one.
  const uint8_t module = modules.Items(0)->ModuleIndex();
  const auto labelled = [module](TG2USB& g2) { return g2.GetSlot(0).GetPatch().GetModuleLabel(ltVA, module) == "Shared"; };

  ASSERT_TRUE(patch.MessSetModuleLabel(ltVA, module, "Shared"));
  // The undo count belongs to client 2, which made the edit. Waiting for it too makes sure that
  // the undo sent further down has something to undo.
  ASSERT_TRUE(PumpUntil([&] { return labelled(Server) && labelled(Client1) && labelled(Client2) && patch.UndoCount() == 1; }));
  const std::vector<uint8_t> edited = PatchBytes(Server);
  // Without this, the comparisons that follow would also pass if the label had changed no bytes at
  // all.
  EXPECT_NE(edited, original);
  EXPECT_EQ(PatchBytes(Client1), edited);
  EXPECT_EQ(PatchBytes(Client2), edited);
  EXPECT_EQ(DevicePatchHex(Server), HexOf(edited));

  ASSERT_TRUE(patch.SendUndoMessage());
  // Compares all bytes and not just the label, so an undo that left some other trace in one of the
  // models would time out here.
  ASSERT_TRUE(PumpUntil([&] {
    return patch.UndoCount() == 0 && PatchBytes(Server) == original && PatchBytes(Client1) == original &&
           PatchBytes(Client2) == original;
  }));
  EXPECT_EQ(DevicePatchHex(Server), HexOf(original));
  EXPECT_EQ(Stat("violations"), 0);
}

}  // namespace
}  // namespace g2

namespace g2 {
namespace {

// The log lines of aG2 that contain aText.
long LinesWith(TG2USB& aG2, const std::string& aText) {
  const Lines lines = aG2.LogLines();
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(aText) != std::string::npos; });
}

TEST_F(Sharing, AnEventHandlerThatThrowsChangesNothingOfTheAppliedCommand) {
  StartClient(Client1, ctEditor);
  ASSERT_TRUE(PumpUntil([this] { return Client1.Initialized(); }));
  TG2USBPatch& patch = Server.GetSlot(0).GetPatch();
  const uint8_t module = patch.GetModuleList(ltVA).Items(0)->ModuleIndex();
  const int undoBefore = patch.UndoCount();
  // What the handler saw: the label applied and its undo filed before it ran.
  std::string labelSeen;
  int undoSeen = -1;
  Server.OnSetModuleLabel = [&](TObject*, int, int, TLocationType, int) {
    labelSeen = patch.GetModuleLabel(ltVA, module);
    undoSeen = patch.UndoCount();
    throw std::runtime_error("the handler broke");
  };
  const auto labelled = [module](TG2USB& g2) { return g2.GetSlot(0).GetPatch().GetModuleLabel(ltVA, module) == "Thrown"; };
  ASSERT_TRUE(patch.MessSetModuleLabel(ltVA, module, "Thrown"));
  ASSERT_TRUE(PumpUntil([&] { return labelled(Server) && labelled(Client1) && Server.SendMessageCount() == 0; }));
  Server.OnSetModuleLabel = nullptr;
  EXPECT_EQ(labelSeen, "Thrown");
  EXPECT_EQ(undoSeen, undoBefore + 1);
  EXPECT_EQ(patch.UndoCount(), undoBefore + 1);
  EXPECT_EQ(LinesWith(Server, "Event handler failed: the handler broke"), 1);
  EXPECT_EQ(LinesWith(Server, "not processed"), 0);
  EXPECT_EQ(DevicePatchHex(Server), HexOf(PatchBytes(Server)));
  // The undo filed is the label's: it brings the old one back everywhere.
  ASSERT_TRUE(patch.SendUndoMessage());
  ASSERT_TRUE(PumpUntil([&] { return !labelled(Server) && !labelled(Client1) && patch.UndoCount() == undoBefore; }));
}

TEST_F(Sharing, AThrowingHandlerOfAKnobTurnOnTheG2LeavesTheMessageProcessed) {
  StartClient(Client1, ctEditor);
  ASSERT_TRUE(PumpUntil([this] { return Client1.Initialized(); }));
  const uint8_t turned = Value(Server) == 90 ? 91 : 90;
  Server.OnParameterChange = [](TObject*, int, uint8_t, uint8_t, TLocationType, uint8_t, uint8_t, uint8_t) {
    throw std::runtime_error("the knob handler broke");
  };
  ASSERT_EQ(Control("knob 0 1 1 0 " + std::to_string(turned) + " 0"), "ok");
  ASSERT_TRUE(PumpUntil([&] { return Value(Server) == turned && Value(Client1) == turned; }));
  Server.OnParameterChange = nullptr;
  EXPECT_EQ(LinesWith(Server, "Event handler failed: the knob handler broke"), 1);
  EXPECT_EQ(LinesWith(Server, "not processed"), 0);
}

TEST_F(Sharing, AParameterChangeWhoseWriteFailsLeavesNeitherTheModelNorTheUndoStack) {
  TG2USBPatch& patch = Server.GetSlot(0).GetPatch();
  // An edit before it keeps its undo.
  const uint8_t module = patch.GetModuleList(ltVA).Items(0)->ModuleIndex();
  ASSERT_TRUE(patch.MessSetModuleColor(ltVA, module, 3));
  ASSERT_TRUE(PumpUntil([&] { return Server.SendMessageCount() == 0 && patch.UndoCount() == 1; }));
  const std::vector<uint8_t> before = PatchBytes(Server);
  // The patch volume (patch settings, section 2, parameter 0) in variation 0.
  const auto volume = [&patch] { return patch.GetParameterValue(ltPatch, 2, 0, 0); };
  const uint8_t old = volume();
  const uint8_t lost = old == 100 ? 101 : 100;
  const int downloads = Stat("requests");
  ASSERT_EQ(Control("fault losecommand:40:1"), "ok");
  patch.SetParamValue(ltPatch, 2, 0, 0, lost);
  EXPECT_EQ(volume(), lost);  // the model takes the change at once
  ASSERT_TRUE(PumpUntil([&] {
    return LinesWith(Server, "out of step") == 1 && Server.SendMessageCount() == 0 && volume() == old;
  }));
  EXPECT_EQ(Stat("fault losecommand"), 1);
  EXPECT_GT(Stat("requests"), downloads);  // the patch came again from the G2
  EXPECT_EQ(PatchBytes(Server), before);
  EXPECT_EQ(DevicePatchHex(Server), HexOf(before));
  // The undo stack does not hold the lost change (a download starts it afresh).
  EXPECT_EQ(patch.UndoCount(), 0);
  EXPECT_FALSE(patch.SendUndoMessage());
  EXPECT_EQ(&Server.GetSlot(0).GetPatch(), &patch);
}

}  // namespace
}  // namespace g2
