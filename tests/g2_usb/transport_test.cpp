// The transport against the virtual G2: the start-up, the send queue with its
// time-outs, parameter changes, and the stop. Every wait pumps the transport's own
// dispatcher until a condition holds, with a generous bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "lib_usb_binding.h"
#include "hex_dump.h"
#include "module_list.h"
#include "patch_chunk.h"
#include "patch_notes.h"
#include "patch_settings.h"
#include "scoped_env.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;
// An upper limit for a wait, not a delay: a wait ends as soon as its condition holds, so the full
// time passes only in a failing test.
constexpr std::chrono::seconds kBound{30};

// Sends one text command to the virtual G2 and gives its reply as text. It names the same library
// that SetUp loads for the transport, so tests can inspect and disturb the device behind the
// transport's back.
std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// A final newline gives no extra empty line, and an empty text gives no lines at all.
Lines Split(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The requests the virtual G2 has seen in this session, as its stats list them.
Lines Requests() {
  Lines requests;
  // The space in the prefix matters: it keeps the counter line "requests" out of the list. The 8
  // characters cut off are the prefix itself.
  for (const std::string& line : Split(Control("stats")))
    if (line.rfind("request ", 0) == 0) requests.push_back(line.substr(8));
  return requests;
}

// The stats counter name.
int Stat(const std::string& name) {
  // The space after the name keeps a counter from matching a longer one that begins the same way.
  // A missing counter gives -1, so a check for 0 fails instead of passing by accident.
  for (const std::string& line : Split(Control("stats")))
    if (line.rfind(name + " ", 0) == 0) return std::stoi(line.substr(name.size() + 1));
  return -1;
}

// Two digits for each byte without separators, the form in which the virtual G2 dumps its
// performance, so both can be compared as strings.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += HexText(b, 2);
  return text;
}

// Connects a TG2USB to the virtual G2 and records the events it raises. Work that the transport's
// threads hand over runs on the test's own thread while it pumps, so a test decides when answers
// take effect. A typical test calls StartUp, disturbs the device through Control, pumps until a
// condition holds and then compares the model, the log and the device's statistics.
class Transport : public ::testing::Test {
protected:
  void SetUp() override {
    // The library has to be loaded and the virtual device switched on before FirstG2Device
    // searches for a device at the end of this function.
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    // Without the server role edits are refused and not sent, as the test that switches it off
    // shows.
    G2.SetIsServer(true);
    G2.SetLogLevel(1);
    G2.OnAfterG2Init = [this](TObject*) { ++AfterInitCount; };
    G2.OnUSBActiveChange = [this](TObject*, bool active) { ActiveChanges.push_back(active); };
    G2.OnUSBError = [this](TObject*, int, const std::string&, const std::string&) { ++ErrorCount; };
    G2.OnReceiveResponseMessage = [this](TObject*, TG2ResponseMessage* answer) {
      // A null answer means that the request ended without one. The flag keeps the many
      // completions of the start-up out of the list, so a test sees only those of its own
      // requests.
      if (CountCompletions) Completions.push_back(answer != nullptr);
    };
    G2.SetG2USBDevice(FirstG2Device());
  }
  void TearDown() override {
    // The connection must be closed before the library goes. The fixture's members are destroyed
    // only after TearDown, so the destructor of G2 would come too late for this.
    G2.SetUSBActive(false);
    UnloadUSBLibrary();
  }

  // Pumps the transport's dispatcher until done() holds.
  bool PumpUntil(const std::function<bool()>& done) {
    // The cast is unchecked and relies on G2 keeping a TQueueDispatcher. Callbacks handed over by
    // the threads run inside this call, so the fixture's counters need no lock.
    return static_cast<TQueueDispatcher&>(G2.Dispatcher()).RunUntil(done, kBound);
  }
  // Waits until done() holds, without running what the threads hand over.
  static bool WaitWithoutPumping(const std::function<bool()>& done) {
    // Fit only for conditions that change without the dispatcher, such as the virtual G2's
    // statistics. A condition on the model or on completions would run into the bound, because
    // nothing is dispatched here.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Starts and waits until the start-up has finished and its last request is answered.
  void StartUp() {
    G2.SetUSBActive(true);
    ASSERT_TRUE(G2.USBActive());
    // Both parts are needed: the transport can count as initialized while its last request is
    // still in the queue, and that request would disturb a test that counts requests.
    ASSERT_TRUE(PumpUntil([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }));
  }
  // Compares whole lines, so the text must include the "ERROR : " prefix where the log has one.
  bool LogHas(const std::string& line) {
    const Lines lines = G2.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The callbacks set in SetUp capture this fixture and write to the members below.
  TG2USB G2;
  int AfterInitCount = 0;
  int ErrorCount = 0;
  std::vector<bool> ActiveChanges;
  bool CountCompletions = false;
  std::vector<bool> Completions;  // of requests after CountCompletions was set; true: with an answer
};

// The requests of a whole start-up: versions pv, v0-v3 as the device reports them.
Lines ExpectedStartUp(int pv, const std::vector<int>& v) {
  const auto h = [](int value) { return HexText(static_cast<uint32_t>(value), 2); };
  // The total is 7 requests before the slots, 9 for each of the 4 slots and 4 after them: 7 + 36 +
  // 4 = 47.
  Lines expected = {"80", "01 2C 41 7D 01", "01 2C 41 35 04", "01 2C 41 02", "01 2C 41 81", "01 2C " + h(pv) + " 10",
                    "01 2C " + h(pv) + " 59"};
  for (int s = 0; s < NSLOTS; ++s) {
    const std::string slot = "01 " + h(0x28 + s) + " " + h(v[s]) + " ";
    // The version query goes to the system and comes first for its slot, since the eight requests
    // after it carry the version that it brings.
    expected.push_back("01 2C 41 35 " + h(s));
    for (const char* request : {"3C", "28", "68", "6E", "71 01", "71 00", "70", "2E"})
      expected.push_back(slot + request);
  }
  expected.push_back("01 2C " + h(pv) + " 5E");
  // The byte after 14 is the mode. With the virtual G2's banks one query for each of the two modes
  // is enough; other contents could need more and change the total.
  expected.push_back("01 2C 41 14 00 00 00");
  expected.push_back("01 2C 41 14 01 00 00");
  expected.push_back("01 2C 41 7D 00");
  return expected;
}

// The start-up's requests with the versions the device reports now.
Lines ExpectedStartUpNow() {
  std::istringstream versions(Control("dump versions"));
  int pv = 0;
  std::vector<int> v(NSLOTS);
  versions >> pv >> v[0] >> v[1] >> v[2] >> v[3];
  return ExpectedStartUp(pv, v);
}

TEST_F(Transport, StartUpSendsThe47RequestsInOrderAndRaisesAfterInitOnce) {
  StartUp();
  const Lines expected = ExpectedStartUpNow();
  ASSERT_EQ(expected.size(), 47u);
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(AfterInitCount, 1);
  EXPECT_EQ(ActiveChanges, std::vector<bool>{true});
  EXPECT_EQ(Stat("violations"), 0);
  EXPECT_EQ(Stat("crc_errors"), 0);
}

// A slot's or the performance's reading started on its own with start communication
// after it: the slot's nine queries, or the performance's settings, the four slots and
// the global knobs, each followed by start communication; the transport's machine stays
// idle.
TEST_F(Transport, AReadingStartedOnItsOwnEndsWithStartCommunication) {
  StartUp();
  const Lines startUp = ExpectedStartUpNow();
  const auto part = [&](size_t aFirst, size_t aCount) {
    Lines lines(startUp.begin() + static_cast<std::ptrdiff_t>(aFirst),
                startUp.begin() + static_cast<std::ptrdiff_t>(aFirst + aCount));
    lines.push_back("01 2C 41 7D 00");
    return lines;
  };
  constexpr size_t kFirstSlot = 7, kPerSlot = 9;
  struct Case {
    const char* What;
    std::function<void()> Start;
    Lines Expected;
  };
  const Case cases[] = {
      {"slot C", [this] { G2.GetSlot(2).USBStartInit(true); }, part(kFirstSlot + 2 * kPerSlot, kPerSlot)},
      {"the performance", [this] { G2.GetPerformance().USBStartInit(true); }, part(5, 2 + 4 * kPerSlot + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const size_t before = Requests().size();
    c.Start();
    ASSERT_TRUE(PumpUntil([&] { return Requests().size() >= before + c.Expected.size() && G2.SendMessageCount() == 0; }));
    const Lines all = Requests();
    EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.Expected);
  }
  EXPECT_EQ(AfterInitCount, 1);
}

// The list phase ends also when the list cannot end: a list query refused, or more
// queries than the 32 banks of the two modes take. The start-up then ends as ever, with
// a line that says why the bank list is incomplete.
TEST_F(Transport, TheListPhaseEndsOnARefusalAndAtItsCap) {
  // 70 patches, listed one per answer: more than 64 queries.
  const std::filesystem::path banks = std::filesystem::path(::testing::TempDir()) / "g2_list_cap";
  std::filesystem::remove_all(banks);
  std::filesystem::create_directories(banks);
  for (int i = 0; i < 70; ++i)
    std::filesystem::copy_file(G2_TEST_DATA_DIR "/../../docs/patch.pch2", banks / ("p" + std::to_string(100 + i) + ".pch2"));
  struct Case {
    const char* Faults;
    bool ManyBanks;
    const char* Line;
    size_t ListQueries;
  };
  const Case cases[] = {
      {"error:14:1", false, "ERROR : Bank list incomplete: the list query failed.", 1},
      {"", true, "ERROR : Bank list incomplete: too many list queries.", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const TScopedEnv faults("G2_VIRTUAL_FAULTS", c.Faults);
    const TScopedEnv entries("G2_VIRTUAL_LIST_ENTRIES", c.ManyBanks ? "1" : "64");
    std::optional<TScopedEnv> bankFolder;
    if (c.ManyBanks) bankFolder.emplace("G2_VIRTUAL_BANKS", banks.string());
    G2.ClearLog();
    AfterInitCount = 0;
    StartUp();
    EXPECT_TRUE(LogHas(c.Line));
    EXPECT_EQ(AfterInitCount, 1);
    const Lines requests = Requests();
    EXPECT_EQ(static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                                [](const std::string& r) { return r.rfind("01 2C 41 14", 0) == 0; })),
              c.ListQueries);
    EXPECT_EQ(requests.back(), "01 2C 41 7D 00");
    G2.SetUSBActive(false);
  }
  std::filesystem::remove_all(banks);
}

// The host's performance data (settings, patches, global knobs) as the device dumps it.
std::string PerformanceHex(TG2USBPerformance& performance, int& variations) {
  variations = 0;
  for (uint8_t s = 0; s < NSLOTS; ++s)
    variations = std::max<int>(variations, performance.GetSlot(s).Patch()->PatchSettings().VariationCount());
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  performance.WriteSettings(chunk);
  performance.Write(chunk, variations);
  return Hex(stream.Bytes());
}

TEST_F(Transport, ModelEqualsTheDeviceAfterStartUp) {
  StartUp();
  TG2USBPerformance& performance = G2.GetPerformance();
  int variations = 0;
  const std::string host = PerformanceHex(performance, variations);
  EXPECT_EQ(host, Control("dump performance " + std::to_string(variations)));
  EXPECT_EQ(performance.PerformanceName(), Control("dump perfname"));
  for (uint8_t s = 0; s < NSLOTS; ++s)
    EXPECT_EQ(performance.GetSlot(s).PatchName(), Control("dump patchname " + std::to_string(s)));

  TSynthSettingsRecord settings = G2.SynthSettings();
  EXPECT_EQ(settings.FSynthName, "Virtual G2");
  std::string banks;
  for (int i = 0; i < G2.BankList().Count(); ++i) {
    const TBankItem& item = G2.BankList().GetBankItem(i);
    banks += std::to_string(item.Mode) + " " + std::to_string(item.Bank) + " " + std::to_string(item.Patch) + " " +
             std::to_string(item.Category) + " " + item.PatchName + "\n";
  }
  EXPECT_EQ(banks, Control("dump banks"));
}

TEST_F(Transport, StopIsLoggedInOrderAndAcknowledged) {
  StartUp();
  const int requests = Stat("requests");
  G2.ClearLog();
  G2.SetUSBActive(false);
  EXPECT_FALSE(G2.USBActive());
  EXPECT_FALSE(G2.Initialized());
  EXPECT_EQ(ActiveChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(Stat("requests"), requests + 1);  // the stop command
  Lines steps;
  for (const std::string& line : G2.LogLines())
    if (line == "Closing connection." || line == "Stop G2 message stream." || line == "Stop send message thread." ||
        line == "Stop receive message thread." || line == "Empty recieve message buffer." ||
        line == "Closing USB Device")
      steps.push_back(line);
  EXPECT_EQ(steps, (Lines{"Closing connection.", "Stop G2 message stream.", "Stop send message thread.",
                          "Stop receive message thread.", "Empty recieve message buffer.", "Closing USB Device"}));
  EXPECT_EQ(G2.LastResponseMessage(), ANSWER_OK);
}

TEST_F(Transport, ReconnectingReadsEverythingAgainWithoutDoublingTheBankList) {
  StartUp();
  const size_t banks = G2.FBanks.size();
  G2.SetUSBActive(true);  // active: stopped first
  ASSERT_TRUE(PumpUntil([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }));
  // The statistics begin again with the new session, so the first start-up and the stop command
  // between the two are not in this count.
  EXPECT_EQ(Requests().size(), 47u);  // a new session of the device
  EXPECT_EQ(G2.FBanks.size(), banks);
  EXPECT_EQ(AfterInitCount, 2);
  EXPECT_EQ(ActiveChanges, (std::vector<bool>{true, false, true}));
}

TEST_F(Transport, StopDuringTheStartUpLeavesNoMachineRunning) {
  G2.SetUSBActive(true);
  ASSERT_TRUE(PumpUntil([] { return Requests().size() >= 20; }));  // in slot 1's reading
  G2.SetUSBActive(false);
  for (uint8_t s = 0; s < NSLOTS; ++s) EXPECT_FALSE(G2.GetSlot(s).InitRunning());
  EXPECT_FALSE(G2.GetPerformance().InitRunning());
  G2.SetUSBActive(true);
  ASSERT_TRUE(PumpUntil([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }));
  EXPECT_EQ(Requests().size(), 47u);
  EXPECT_EQ(AfterInitCount, 1);
}

// Every message with a bulk part comes in many reads: the start-up still ends without
// an error line, and the host holds what the device holds.
TEST_F(Transport, BulkDataInManyReadsGivesTheWholeModel) {
  const TScopedEnv faults("G2_VIRTUAL_FAULTS", "splitbulk:16");
  StartUp();
  EXPECT_GT(Stat("fault splitbulk"), 5);
  const Lines lines = G2.LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ERROR : ", 0) == 0; }), 0);
  int variations = 0;
  const std::string host = PerformanceHex(G2.GetPerformance(), variations);
  EXPECT_EQ(host, Control("dump performance " + std::to_string(variations)));
}

// A frame longer than a bulk write takes goes in pieces of at most 4096 bytes, and the
// device takes it whole: a patch upload with long notes.
TEST_F(Transport, AFrameOfMoreThan4096BytesGoesInPiecesAndArrivesWhole) {
  StartUp();
  TG2USBSlot& slot = G2.GetSlot(0);
  TG2FilePatch& patch = *slot.Patch();
  patch.PatchNotes().SetLines(std::vector<std::string>(300, std::string(30, 'n')));
  const int writes = Stat("bulk_writes");
  CountCompletions = true;
  ASSERT_TRUE(slot.SendSetPatchMessage("Long notes", patch));
  ASSERT_TRUE(PumpUntil([&] { return Completions.size() == 1; }));
  EXPECT_EQ(Completions, std::vector<bool>{true});
  EXPECT_EQ(Stat("largest_write"), 4096);
  EXPECT_GE(Stat("bulk_writes") - writes, 3);  // more than 9,000 bytes
  EXPECT_EQ(Stat("violations"), 0);
  EXPECT_EQ(Control("dump patchname 0"), "Long notes");
  EXPECT_EQ(G2.GetSlot(0).PatchName(), "Long notes");
  EXPECT_EQ(G2.GetSlot(0).Patch()->PatchNotes().GetLines().size(), 300u);
}

TEST_F(Transport, FiftyParameterChangesWhileARequestIsOutstandingLeaveAsOneWrite) {
  StartUp();
  const int commands = Stat("commands");
  const size_t requests = Requests().size();
  TG2USBSlot& slot = G2.GetSlot(0);
  ASSERT_TRUE(slot.SendGetPatchNameMessage());
  // The device has the request; its answer waits for this thread to pump.
  ASSERT_TRUE(WaitWithoutPumping([&] { return Requests().size() == requests + 1; }));
  // The values 0 to 49 all concern the same parameter, so they fall into one record that ends with
  // 49.
  for (uint8_t value = 0; value < 50; ++value) slot.SendSetParamMessage(1, 1, 0, value, 0);
  EXPECT_EQ(slot.ParamUpdBufCount(), 1u);
  // An empty queue alone is not enough, since the parameter frame does not count as a queued
  // message; the device's own command count shows that it arrived.
  ASSERT_TRUE(PumpUntil([&] { return G2.SendMessageCount() == 0 && Stat("commands") > commands; }));
  // One more round of the send thread writes nothing more.
  ASSERT_TRUE(slot.SendGetPatchNameMessage());
  ASSERT_TRUE(PumpUntil([&] { return G2.SendMessageCount() == 0; }));
  // The second name request gave the send thread another chance to write, so a count of one more
  // shows that the buffer was really emptied by the first write.
  EXPECT_EQ(Stat("commands"), commands + 1);
  EXPECT_EQ(Stat("violations"), 0);
}

TEST_F(Transport, ARequestWithoutAnswerFailsAfterItsTimeOutAndTheQueueGoesOn) {
  StartUp();
  G2.SetRequestTimeout(std::chrono::milliseconds(50));
  CountCompletions = true;
  // A request of a kind the G2 does not know: it gets no answer.
  auto unknown = std::make_unique<TG2SendMessage>();
  for (uint8_t b : {0x01, 0x2D, 0x41, 0x02}) unknown->WriteMessage(b);
  const size_t requests = Requests().size();
  ASSERT_TRUE(G2.SendCmdMessage(std::move(unknown)));
  ASSERT_TRUE(G2.SendGetSynthSettingsMessage());
  ASSERT_TRUE(PumpUntil([&] { return Completions.size() == 2; }));
  // The unknown request fails; the one queued behind it is written after it. Whether its
  // answer beats the short time-out on a loaded machine is not the point here.
  EXPECT_FALSE(Completions[0]);
  // The line names what timed out, how long it waited and what may keep an answer away.
  EXPECT_TRUE(LogHas("ERROR : No answer from the G2 in time. Request 01 2D 41 02 failed. A request (01 2D 41 02) "
                     "waited 50 ms: the G2 does not answer a frame it cannot read (a damaged one) and does not "
                     "answer while it is busy or gone."));
  const Lines all = Requests();
  ASSERT_GT(all.size(), requests);
  EXPECT_EQ(all.back(), "01 2C 41 02");
  EXPECT_TRUE(G2.USBActive());
}

TEST_F(Transport, AQueryIsWrittenOnceMoreThenFails) {
  StartUp();
  // The device loses the request and the one written again: neither is ever answered.
  G2.SetRequestTimeout(std::chrono::milliseconds(100));
  ASSERT_EQ(Control("fault noanswer:28:2"), "ok");
  CountCompletions = true;
  const size_t requests = Requests().size();
  ASSERT_TRUE(G2.GetSlot(1).SendGetPatchNameMessage());
  ASSERT_TRUE(PumpUntil([&] { return Completions.size() == 1; }));
  EXPECT_EQ(Completions, std::vector<bool>{false});
  const Lines all = Requests();
  ASSERT_EQ(all.size(), requests + 2);
  EXPECT_EQ(all[requests], all[requests + 1]);
  EXPECT_TRUE(LogHas("ERROR : No answer from the G2 in time, sending the request again."));
  EXPECT_EQ(G2.SendMessageCount(), 0u);
  ASSERT_EQ(Control("fault clear"), "ok");
}

TEST_F(Transport, AFailedClaimIsAFailedStart) {
  SetVirtualG2("1", "", "claim");
  // The device is chosen anew after the virtual G2 was told to fail the claim, and before the
  // start that has to meet this failure.
  G2.SetG2USBDevice(FirstG2Device());
  G2.SetUSBActive(true);
  EXPECT_FALSE(G2.USBActive());
  // The connection never became active, so no change may be raised, neither to active nor back.
  EXPECT_TRUE(ActiveChanges.empty());
  EXPECT_TRUE(LogHas("ERROR : Unable to claim the interface."));
  EXPECT_FALSE(LogHas("starting message threads."));
  const Lines lines = G2.LogLines();
  ASSERT_GE(lines.size(), 3u);
  // The last three lines show that a failed start still releases the interface and closes the
  // handle. The size check before it keeps the iterator arithmetic inside the list.
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"Release USB Interface", "Closing USB Device", "g2udev handle = 0000"}));
}

TEST_F(Transport, ALostDeviceIsReportedAndCleanedUp) {
  StartUp();
  ASSERT_EQ(Control("vanish"), "ok");
  // The loss is noticed while the transport works and is handed over, so it takes effect only
  // while this thread pumps. No call to SetUSBActive is needed to close the connection.
  ASSERT_TRUE(PumpUntil([this] { return !G2.USBActive(); }));
  EXPECT_EQ(ErrorCount, 1);
  EXPECT_EQ(ActiveChanges, (std::vector<bool>{true, false}));
  EXPECT_TRUE(LogHas("ERROR : The connection to the G2 is lost."));
}

TEST_F(Transport, WithoutADeviceACommandChangesTheModelAtOnce) {
  TG2USBPerformance& performance = G2.GetPerformance();
  ASSERT_TRUE(G2.SendSetSynthSettingsMessage());
  ASSERT_NE(performance.PerformanceName(), "Offline");
  EXPECT_TRUE(performance.SendSetPerfNameMessage("Offline"));
  EXPECT_EQ(performance.PerformanceName(), "Offline");
  ASSERT_NE(performance.SelectedSlot(), 2);
  EXPECT_TRUE(performance.SendSelectSlotMessage(2));
  EXPECT_EQ(performance.SelectedSlot(), 2);
  EXPECT_EQ(G2.SendMessageCount(), 0u);
}

// A command without sub-command (its two length bytes alone, or nothing) is refused
// with its line, before anything is queued or applied (the client's: client_link_test).
TEST_F(Transport, AnEmptyCommandIsRefused) {
  StartUp();
  const int requests = static_cast<int>(Requests().size());
  EXPECT_FALSE(G2.SendCmdMessage(std::make_unique<TG2SendMessage>()));
  EXPECT_FALSE(G2.SendCmdMessage(nullptr));
  EXPECT_TRUE(LogHas("ERROR : An empty command is not sent."));
  EXPECT_EQ(G2.SendMessageCount(), 0u);
  ASSERT_TRUE(G2.SendGetSynthSettingsMessage());
  ASSERT_TRUE(PumpUntil([this] { return G2.SendMessageCount() == 0; }));
  EXPECT_EQ(static_cast<int>(Requests().size()), requests + 1);
}

// The virtual G2 misbehaving in each of its ways.
struct TFaultCase {
  const char* Faults;  // G2_VIRTUAL_FAULTS
  const char* Logged;  // a log line holds this
  bool StartUpEnds;    // the start-up runs to its end (else it is stopped once the line is there)
  bool Errors = true;  // the log holds error lines
};

// Transport already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TransportFaults : public Transport, public ::testing::WithParamInterface<TFaultCase> {
protected:
  bool LogHolds(const std::string& text) {
    const Lines lines = G2.LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      // An empty text asks for any error line, recognized by its prefix. Any other text may stand
      // anywhere in a line, as log lines also hold changing parts such as versions.
      return text.empty() ? line.rfind("ERROR : ", 0) == 0 : line.find(text) != std::string::npos;
    });
  }
};

// Each fault ends in a log line that names it, without a hang, and a stop afterwards
// leaves the connection closed.
TEST_P(TransportFaults, IsLoggedAndEndsAndTheStopCloses) {
  const TFaultCase& c = GetParam();
  // Must be set before the transport is started, since the faults are meant to strike during the
  // start-up.
  const TScopedEnv faults("G2_VIRTUAL_FAULTS", c.Faults);
  // Longer than the receive thread waits for the bulk part of a message, so that a
  // message cut short is over before the request is written again.
  G2.SetRequestTimeout(std::chrono::milliseconds(1200));
  G2.SetUSBActive(true);
  ASSERT_TRUE(G2.USBActive());
  if (c.StartUpEnds) {
    ASSERT_TRUE(PumpUntil([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }));
    EXPECT_EQ(AfterInitCount, 1);
    // Works both ways: a fault that costs an answer must leave an error line, and one that is
    // merely unusual, such as split reads, must leave none.
    EXPECT_EQ(LogHolds(""), c.Errors) << "error lines";
  }
  ASSERT_TRUE(PumpUntil([&] { return LogHolds(c.Logged); })) << c.Logged;
  G2.SetUSBActive(false);
  EXPECT_FALSE(G2.USBActive());
  EXPECT_FALSE(G2.Initialized());
  EXPECT_EQ(G2.SendMessageCount(), 0u);
  // Every stop raises the change, also one after a lost connection's own stop.
  ASSERT_GE(ActiveChanges.size(), 2u);
  EXPECT_TRUE(ActiveChanges.front());
  EXPECT_FALSE(ActiveChanges.back());
}

INSTANTIATE_TEST_SUITE_P(
    EverySwitch, TransportFaults,
    ::testing::Values(
        TFaultCase{"noanswer:3C:2", "No answer from the G2 in time. Request 01 28 ", true},
        TFaultCase{"badcrc:28:1", "Bad crc exp: ", true},
        TFaultCase{"nobulk:3C:1", "Timeout reading extended message.", true},
        TFaultCase{"shortbulk:3C:1", "Timeout reading extended message.", true},
        TFaultCase{"badpacket:28:1", "RecThread: Message received is not embedded nor extended.", true},
        TFaultCase{"error:3C:1", "G2 returns error 07!", true},
        // The knob turned on the G2 before the patch comes is read as such (slot A,
        // version 2) and completes nothing.
        TFaultCase{"spurious:3C:knob", " 01 08 02 40 ", true, false},
        TFaultCase{"vanish-after:20", "The connection to the G2 is lost.", false},
        TFaultCase{"stall-bulkout:10", "Timeout sending message", false}));
// The first module of a location of a patch, or none.
const TG2FileModule* FirstModule(const TG2FilePatch& aPatch, TLocationType aLocation) {
  const TModuleList& modules = aPatch.GetModuleList(aLocation);
  return modules.Count() > 0 ? modules.Items(0) : nullptr;
}

TEST_F(Transport, AnEditThatTheG2RefusesOrLeavesUnansweredChangesNeitherTheModelNorTheUndoStack) {
  StartUp();
  TG2USBPatch& patch = G2.GetSlot(0).GetPatch();
  const TG2FileModule* module = FirstModule(patch, ltVA);
  ASSERT_NE(module, nullptr);
  const uint8_t color = module->ModuleColor();
  for (const char* fault : {"error:31", "noanswer:31"}) {
    SCOPED_TRACE(fault);
    // A short time-out only where no answer ever comes: the refusal may take its time.
    G2.SetRequestTimeout(fault[0] == 'n' ? std::chrono::milliseconds(50) : std::chrono::milliseconds(kBound));
    ASSERT_EQ(Control(std::string("fault ") + fault), "ok");
    ASSERT_TRUE(patch.MessSetModuleColor(ltVA, module->ModuleIndex(), static_cast<uint8_t>((color + 1) % 25)));
    ASSERT_TRUE(PumpUntil([this] { return G2.SendMessageCount() == 0; }));
    EXPECT_EQ(module->ModuleColor(), color);
    EXPECT_EQ(patch.UndoCount(), 0);
    ASSERT_EQ(Control("fault clear"), "ok");
  }
}

TEST_F(Transport, AnUndoStillWaitingForItsAnswerWhenTheDeviceGoesCanBeSentAgain) {
  StartUp();
  TG2USBPatch& patch = G2.GetSlot(0).GetPatch();
  const TG2FileModule* module = FirstModule(patch, ltVA);
  ASSERT_NE(module, nullptr);
  const uint8_t color = module->ModuleColor();
  ASSERT_TRUE(patch.MessSetModuleColor(ltVA, module->ModuleIndex(), static_cast<uint8_t>((color + 1) % 25)));
  // The edit must be acknowledged and on the undo stack before the fault is set, or the fault
  // would hit the edit instead of its undo.
  ASSERT_TRUE(PumpUntil([&] { return patch.UndoCount() == 1; }));
  ASSERT_EQ(Control("fault noanswer:31"), "ok");
  const size_t requests = Requests().size();
  ASSERT_TRUE(patch.SendUndoMessage());
  ASSERT_TRUE(PumpUntil([&] { return Requests().size() > requests; }));  // the G2 has it and stays silent
  ASSERT_EQ(Control("vanish"), "ok");
  ASSERT_TRUE(PumpUntil([this] { return !G2.USBActive(); }));
  // Without a device the undo applies at once.
  EXPECT_EQ(patch.UndoCount(), 1);
  ASSERT_TRUE(patch.SendUndoMessage());
  EXPECT_EQ(module->ModuleColor(), color);
  EXPECT_EQ(patch.UndoCount(), 0);
}

TEST_F(Transport, AnEditThatIsNotSentLeavesTheUndoStackAsItWas) {
  G2.SetIsServer(false);
  TG2USBPatch& patch = G2.GetSlot(0).GetPatch();
  // With the server role off the edit returns false. Nothing was changed, so nothing may be
  // recorded, and the undo below has nothing to send.
  EXPECT_FALSE(patch.MessSetPatchNotes({"never sent"}));
  EXPECT_EQ(patch.UndoCount(), 0);
  EXPECT_FALSE(patch.SendUndoMessage());
}

TEST_F(Transport, WithoutADeviceAnEditAndItsUndoApplyAtOnce) {
  TG2USBPatch& patch = G2.GetSlot(1).GetPatch();
  // A copy of the lines, taken before the edit, to compare with after the undo.
  const std::vector<std::string> notes = patch.PatchNotes().GetLines();
  ASSERT_TRUE(patch.MessSetPatchNotes({"edited"}));
  EXPECT_EQ(patch.PatchNotes().GetLines(), std::vector<std::string>{"edited"});
  ASSERT_EQ(patch.UndoCount(), 1);
  ASSERT_TRUE(patch.SendUndoMessage());
  EXPECT_EQ(patch.PatchNotes().GetLines(), notes);
  EXPECT_EQ(patch.UndoCount(), 0);
  // A parameter value is checked, stored and recorded; its undo sets it back.
  patch.InitParameters();
  const uint8_t volume = patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0);
  // Flipping one low bit and then the other gives two values that differ from the start value and
  // from each other: 100 gives 101, then 102.
  patch.SetParamValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, static_cast<uint8_t>(volume ^ 1));
  patch.SetParamValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, static_cast<uint8_t>(volume ^ 2));
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0), volume ^ 2);
  // Two changes of the same parameter in a row share one undo entry, and that entry goes back to
  // the value before the first of them, not to the one in between.
  ASSERT_EQ(patch.UndoCount(), 1);
  ASSERT_TRUE(patch.SendUndoMessage());
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0), volume);
}

TEST_F(Transport, AValueOrADeassignmentThatCannotBeMadeIsRefusedBeforeAnythingIsQueued) {
  TG2USBPatch& patch = G2.GetSlot(1).GetPatch();
  // The buffer may already hold records, so the count is compared with this one and not with zero.
  const size_t recorded = G2.GetSlot(1).ParamUpdBufCount();
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { patch.SetParamValue(ltFX, 99, 0, 0, 5); }, "Parameter 0 of module 99 not found."},
      {[&] { patch.SetParamValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 200); }, "Parameter value 200 out of range."},
      {[&] { patch.SetParamValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 40, 1); }, "Variation index 40 out of range."},
      {[&] { patch.MessDeAssignKnob(120); }, "Knob 120 not found."},
      {[&] { patch.MessDeassignMidiCC(9); }, "Controller 09 not found."},
      {[&] { patch.MessDeassignGlobalKnob(200); }, "Knob 200 not found."},
  };
  for (const auto& [action, error] : cases) {
    // Stays empty when the action raises nothing, so a missing exception fails the comparison. An
    // exception of another type is not caught here and fails the test too.
    std::string raised;
    try {
      action();
    } catch (const EG2Error& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, error);
  }
  // The checks run before anything is stored: a refused value leaves no record waiting to be sent
  // and no undo entry for a change that never happened.
  EXPECT_EQ(G2.GetSlot(1).ParamUpdBufCount(), recorded);
  EXPECT_EQ(patch.UndoCount(), 0);
}

TEST_F(Transport, APatchOutOfStepIsDownloadedAgain) {
  StartUp();
  const size_t requests = Requests().size();
  G2.PatchOutOfStep(2);
  // Waits for exactly one more request, so the patch is fetched once and the rest of the slot is
  // not read again.
  ASSERT_TRUE(PumpUntil([&] { return G2.SendMessageCount() == 0 && Requests().size() == requests + 1; }));
  // The command byte is 28 plus the slot, so slot 2 gives 2A; the version is the one that the
  // model holds for the slot after the download.
  EXPECT_EQ(Requests().back(), "01 2A " + HexText(G2.GetSlot(2).PatchVersion(), 2) + " 3C");
}

}  // namespace
}  // namespace g2
