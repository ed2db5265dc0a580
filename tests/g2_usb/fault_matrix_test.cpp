// The fault matrix: the virtual G2 misbehaving in each of its ways at each phase of the
// start-up and during an edit, and hostile peers of the sharing server. Every cell ends
// with a log line that names what went wrong, a stop that closes the connection, and a
// new connect that runs the whole start-up. Every wait pumps until a condition holds,
// with a generous bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "g2_file_module.h"
#include "g2_server.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_slot.h"
#include "hostile_peer.h"
#include "lib_usb_binding.h"
#include "module_list.h"
#include "scoped_env.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

constexpr std::chrono::seconds kBound{30};
constexpr std::chrono::milliseconds kLosingTimeout{1000};

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// What the fault switch aName did in this session of the device (its stats line).
int FaultCount(const std::string& aName) {
  std::istringstream stream(Control("stats"));
  for (std::string line; std::getline(stream, line);)
    if (line.rfind("fault " + aName + " ", 0) == 0) return std::stoi(line.substr(aName.size() + 7));
  return -1;
}

// A phase of the G2's start-up, named by the sub-command of its request and the number of
// requests before it (47 in a whole start-up), or an edit after the start-up. Without an
// answer to the init message the start-up cannot go on: it stops, the rest goes on.
struct TPhase {
  const char* Name;
  const char* Sub;
  int Before;
  bool Edit;
  bool Essential = false;
};

const TPhase kPhases[] = {
    {"Init", "80", 0, false, true},   // the init message
    {"Synth", "02", 3, false},        // the synth settings
    {"Performance", "10", 5, false},  // the performance settings
    {"Patch", "3C", 8, false},        // slot A's patch
    {"BankList", "14", 44, false},    // the first list query
    {"Edit", "31", 47, true},         // a module colour after the start-up
};

// A fault of the device: its switch for a phase, the log line (a regular expression)
// that names it, the name of its counter, whether the connection gets over it by itself
// (else it ends, or hangs on, until the stop), and whether the request it takes gets no
// usable answer. A switch that acts from the start on, whatever the phase, is tried once,
// with the edit.
struct TFault {
  const char* Name;
  std::function<std::string(const TPhase&)> Switch;
  std::string Logged;
  const char* Counter;
  bool GetsOver;
  bool LosesAnswer = false;
  bool PerPhase = true;
  bool Quiet = false;  // the log holds no error line
};

std::string Sub(const TPhase& aPhase) { return aPhase.Sub; }
std::string Before(const TPhase& aPhase) { return std::to_string(aPhase.Before); }

// A message the G2 sends on its own, as the log's hex dump shows it: its first bytes,
// after the header byte of an embedded message.
TFault Spurious(const char* aKind, const std::string& aBytes) {
  return {aKind, [aKind](const TPhase& p) { return "spurious:" + Sub(p) + ":" + aKind; },
          "^000000 - ([0-9A-F]{2} )?" + aBytes, "spurious", true};
}

const std::vector<TFault>& Faults() {
  static const std::vector<TFault> faults = {
      {"NoAnswer", [](const TPhase& p) { return "noanswer:" + Sub(p) + ":1"; },
       "^ERROR : No answer from the G2 in time", "noanswer", true, true},
      {"BadCrc", [](const TPhase& p) { return "badcrc:" + Sub(p) + ":1"; }, "^ERROR : Bad crc exp: [0-9A-F]+ act: ",
       "badcrc", true, true},
      {"BadPacket", [](const TPhase& p) { return "badpacket:" + Sub(p) + ":1"; },
       "^RecThread: Message received is not embedded nor extended\\.$", "badpacket", true, true},
      {"Vanish", [](const TPhase& p) { return "vanish-after:" + Before(p); }, "The connection to the G2 is lost\\.$",
       "vanish-after", false},
      {"StalledBulkOut", [](const TPhase& p) { return "stall-bulkout:" + Before(p); }, "^ERROR : The G2 does not take data: writes to it time out\\.$",
       "stall-bulkout", false},
      // Every message with a bulk part in many reads, from the start on: nothing is
      // wrong, so no line names it; the start-up settles without an error line.
      {"SplitBulk", [](const TPhase&) { return std::string("splitbulk:16"); }, "", "splitbulk", true, false, false, true},
      Spurious("knob", "01 0[89AB] [0-9A-F]{2} 40 "),
      Spurious("select", "01 0[89AB] [0-9A-F]{2} 2F 00 "),
      Spurious("midicc", "01 04 00 80 00 01 "),
      Spurious("retrieved", "01 04 00 38 0[0-3] "),
      Spurious("version", "01 0[89AB] 40 36 00 "),
      Spurious("slotok", "01 0[89AB] [0-9A-F]{2} 7F "),
  };
  return faults;
}

struct TDeviceCell {
  const TFault* Fault;
  const TPhase* Phase;
};
// Names the cell in test output (instead of its bytes).
void PrintTo(const TDeviceCell& cell, std::ostream* out) { *out << cell.Fault->Name << " at " << cell.Phase->Name; }

std::vector<TDeviceCell> DeviceCells() {
  std::vector<TDeviceCell> cells;
  for (const TFault& fault : Faults())
    for (const TPhase& phase : kPhases)
      if (fault.PerPhase || phase.Edit) cells.push_back({&fault, &phase});
  return cells;
}

// A server on the virtual G2 (TG2USB on this thread), and a client when a cell needs one.
class FaultMatrix : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    for (TG2USB* g2 : {&G2, &Client}) g2->SetLogLevel(1);
    G2.SetIsServer(true);
    // No answer is lost unless a cell says so: a loaded machine never meets this limit.
    G2.SetRequestTimeout(kBound);
    struct usb_device* device = FirstG2Device();
    ASSERT_NE(device, nullptr);
    G2.SetG2USBDevice(device);
  }
  void TearDown() override {
    Client.SetUSBActive(false);
    G2.SetUSBActive(false);
    UnloadUSBLibrary();
  }

  // Pumps both dispatchers until done() holds.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      PumpOnce();
    }
    return true;
  }
  // Runs what both dispatchers hold (waiting up to 1 ms for each).
  void PumpOnce() {
    for (TG2USB* g2 : {&G2, &Client}) {
      auto& dispatcher = static_cast<TQueueDispatcher&>(g2->Dispatcher());
      dispatcher.WaitForWork(std::chrono::milliseconds(1));
      dispatcher.RunPending();
    }
  }
  static bool Settled(TG2USB& aG2) { return aG2.Initialized() && aG2.SendMessageCount() == 0; }
  static bool LogMatches(TG2USB& aG2, const std::string& aPattern) {
    const std::regex pattern(aPattern);
    const std::vector<std::string> lines = aG2.LogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&pattern](const std::string& line) { return std::regex_search(line, pattern); });
  }
  // The last lines of aG2's log, for a failure message.
  static std::string LogTail(TG2USB& aG2) {
    const std::vector<std::string> lines = aG2.LogLines();
    std::string tail;
    for (size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i) tail += "\n  " + lines[i];
    return tail;
  }
  // Connects anew, without faults, and runs the whole start-up; then stops.
  void ExpectANewConnectWorks() {
    G2.SetUSBActive(true);
    ASSERT_TRUE(G2.USBActive());
    ASSERT_TRUE(PumpUntil([this] { return Settled(G2); }));
    EXPECT_EQ(FaultCount("noanswer"), 0);  // a session without switches
    G2.SetUSBActive(false);
    EXPECT_FALSE(G2.USBActive());
  }

  TG2USB G2;
  TG2USB Client;
};

class DeviceFaults : public FaultMatrix, public ::testing::WithParamInterface<TDeviceCell> {};

TEST_P(DeviceFaults, AreLoggedAndAStopAndANewConnectWork) {
  const TFault& fault = *GetParam().Fault;
  const TPhase& phase = *GetParam().Phase;
  // Where the fault loses an answer, the host must give up on it: longer than the receive
  // thread waits for the bulk part of a message, and far longer than an answer takes.
  if (fault.LosesAnswer) G2.SetRequestTimeout(kLosingTimeout);
  {
    // The device reads its switches when it is opened.
    const TScopedEnv faults("G2_VIRTUAL_FAULTS", fault.Switch(phase));
    G2.SetUSBActive(true);
  }
  ASSERT_TRUE(G2.USBActive());
  if (phase.Edit) {
    ASSERT_TRUE(PumpUntil([this] { return Settled(G2); }));
    const TModuleList& modules = G2.GetSlot(0).GetPatch().GetModuleList(ltVA);
    ASSERT_GT(modules.Count(), 0);
    const TG2FileModule& module = *modules.Items(0);
    ASSERT_TRUE(G2.GetSlot(0).GetPatch().MessSetModuleColor(ltVA, module.ModuleIndex(),
                                                             static_cast<uint8_t>((module.ModuleColor() + 1) % 25)));
  }
  ASSERT_TRUE(PumpUntil([&] { return FaultCount(fault.Counter) > 0 && LogMatches(G2, fault.Logged); }))
      << "fault count " << FaultCount(fault.Counter) << ", log line " << fault.Logged << LogTail(G2);
  // The one lost answer is behind; the requests that follow get theirs.
  G2.SetRequestTimeout(kBound);
  if (fault.GetsOver && fault.LosesAnswer && phase.Essential) {
    // The start-up stops with a line that says so; the connection stays for the stop.
    ASSERT_TRUE(PumpUntil([this] { return LogMatches(G2, "^ERROR : .*; the start-up stops\\.$"); })) << LogTail(G2);
    EXPECT_FALSE(G2.Initialized());
  } else if (fault.GetsOver) {
    ASSERT_TRUE(PumpUntil([this] { return Settled(G2) || !G2.USBActive(); })) << LogTail(G2);
    EXPECT_TRUE(Settled(G2)) << "the connection ended" << LogTail(G2);
    if (fault.Quiet) {
      EXPECT_FALSE(LogMatches(G2, "^ERROR : ")) << LogTail(G2);
    }
  }
  G2.SetUSBActive(false);
  EXPECT_FALSE(G2.USBActive());
  EXPECT_FALSE(G2.Initialized());
  EXPECT_EQ(G2.SendMessageCount(), 0u);
  ExpectANewConnectWorks();
}

INSTANTIATE_TEST_SUITE_P(EachFaultAtEachPhase, DeviceFaults, ::testing::ValuesIn(DeviceCells()),
                         [](const ::testing::TestParamInfo<TDeviceCell>& info) {
                           return std::string(info.param.Fault->Name) + "At" + info.param.Phase->Name;
                         });

// A hostile peer of the sharing server: what it does (with the server's port, a place
// for the peers that must stay connected until the server has logged what they did, and
// a pump of the server's dispatcher), and the server's log line that names it.
using TPeers = std::vector<std::unique_ptr<TPeer>>;
struct THostileCell {
  const char* Name;
  std::function<void(uint16_t aPort, TPeers& aKept, const std::function<void()>& aPump)> Act;
  const char* Logged;
};
void PrintTo(const THostileCell& cell, std::ostream* out) { *out << cell.Name; }

// The start of the G2's message stream and the query of slot A's patch, as a client
// sends them (no CRC).
const std::vector<uint8_t> kStartComm{0x00, 0x07, 0x01, 0x2C, 0x41, 0x7D, 0x00};
const std::vector<uint8_t> kPatchQuery{0x00, 0x05, 0x01, 0x28, 0x00, 0x3C};

const THostileCell kHostileCells[] = {
    {"OversizedUnit", [](uint16_t port, auto&, auto&) {
       TPeer peer(port);
       ASSERT_TRUE(peer.Write(OversizedUnitHeader()));
       EXPECT_TRUE(peer.ClosedByServer());
     },
     "announced 4294967280 bytes, more than a message holds; disconnected\\.$"},
    {"Garbage", [](uint16_t port, auto&, auto&) {
       TPeer peer(port);
       peer.Write(GarbageBytes());  // the server may close it before all of it went
       EXPECT_TRUE(peer.ClosedByServer());
     },
     "more than a message holds; disconnected\\.$"},
    {"UnitsOfOtherCommands", [](uint16_t port, auto&, auto&) {
       TPeer peer(port);
       for (int i = 0; i < 100; ++i) ASSERT_TRUE(peer.Write(Unit(static_cast<TCommand>(9 + i), {0xAA, 0xBB})));
     },
     "sends units of unknown commands; they are dropped\\.$"},
    {"CommandCutShort", [](uint16_t port, TPeers& kept, auto&) {
       // The version query without its slot byte.
       kept.push_back(std::make_unique<TPeer>(port));
       ASSERT_TRUE(kept.back()->Write(Unit(cmdSendMessage, {0x00, 0x06, 0x01, 0x2C, 0x41, 0x35})));
     },
     "^ERROR : G2 returns error 03!$"},
    {"AbruptDisconnect", [](uint16_t port, auto&, auto&) {
       TPeer peer(port);
       const std::vector<uint8_t> unit = Unit(cmdSendMessage, kStartComm);
       ASSERT_TRUE(peer.Write(std::vector<uint8_t>(unit.begin(), unit.begin() + 9)));
     },
     "^Client disconnect : 127\\.0\\.0\\.1$"},
    {"TooManyClients", [](uint16_t port, TPeers& kept, auto& pump) {
       // Sixteen clients that have been answered take every place.
       for (size_t i = 0; i < TG2Server::kMaxConnections; ++i) {
         kept.push_back(std::make_unique<TPeer>(port));
         ASSERT_TRUE(kept.back()->Write(Unit(cmdSendMessage, kPatchQuery)));
         std::vector<uint8_t> answer;
         TUnitRead read = TUnitRead::urIdle;
         for (int tries = 0; tries < 3000 && read == TUnitRead::urIdle; ++tries) {
           pump();
           read = kept.back()->Read(answer, std::chrono::milliseconds(10));
         }
         ASSERT_EQ(read, TUnitRead::urUnit);
       }
       // The next one is told why it is closed.
       TPeer refused(port);
       std::vector<uint8_t> text;
       ASSERT_EQ(refused.Read(text), TUnitRead::urUnit);
       EXPECT_EQ(refused.Last.Command, cmdDisconnect);
       EXPECT_EQ(std::string(text.begin(), text.end()), TG2Server::kServerFullText);
       EXPECT_TRUE(refused.ClosedByServer());
     },
     "^ERROR : Too many clients, connection from 127\\.0\\.0\\.1 refused\\.$"},
    {"ClientThatStopsReading", [](uint16_t port, auto&, auto& pump) {
       TPeer peer(port);
       ASSERT_TRUE(peer.Write(Unit(cmdSendMessage, kStartComm)));
       // Patch queries answered from the model until the server gives up on the peer.
       bool closed = false;
       for (int i = 0; i < 100000 && !closed; ++i) {
         closed = !peer.Write(Unit(cmdSendMessage, kPatchQuery));
         if (i % 64 == 63) pump();
       }
       EXPECT_TRUE(closed || peer.ClosedByServer());
     },
     "does not read; disconnected\\.$"},
};

class HostilePeers : public FaultMatrix, public ::testing::WithParamInterface<THostileCell> {};

TEST_P(HostilePeers, AreLoggedAndANewClientIsServed) {
  const THostileCell& cell = GetParam();
  G2.SetShareConnection(true);
  G2.SetPort(0);
  G2.SetUSBActive(true);
  ASSERT_NE(G2.ServerPort(), 0);
  ASSERT_TRUE(PumpUntil([this] { return Settled(G2); }));
  const auto port = static_cast<uint16_t>(G2.ServerPort());
  TPeers kept;
  cell.Act(port, kept, [this] { PumpOnce(); });
  ASSERT_TRUE(PumpUntil([&] { return LogMatches(G2, cell.Logged); })) << cell.Logged << LogTail(G2);
  kept.clear();
  ASSERT_TRUE(PumpUntil([this] { return G2.GetClientCount() == 0; }));
  Client.SetIsServer(false);
  Client.SetHost("127.0.0.1");
  Client.SetPort(port);
  Client.SetUSBActive(true);
  ASSERT_TRUE(Client.USBActive());
  ASSERT_TRUE(PumpUntil([this] { return Client.Initialized() && Client.SendMessageCount() == 0; }))
      << LogTail(G2) << LogTail(Client);
  Client.SetUSBActive(false);
  G2.SetUSBActive(false);
  EXPECT_FALSE(G2.USBActive());
  ExpectANewConnectWorks();
}

INSTANTIATE_TEST_SUITE_P(EachHostilePeer, HostilePeers, ::testing::ValuesIn(kHostileCells),
                         [](const ::testing::TestParamInfo<THostileCell>& info) { return info.param.Name; });

}  // namespace
}  // namespace g2
