// The message layer end to end: the test host talks to the virtual G2 through the USB
// binding and TG2USB, and the library's model is compared with the device's dumps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "g2_protocol.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "global_knob_list.h"
#include "hex_dump.h"
#include "lib_usb_binding.h"
#include "patch_chunk.h"
#include "sample_files.h"
#include "scoped_env.h"
#include "stream.h"
#include "test_host.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Serializes into memory so that patches can be compared as bytes. aVariations says how many
// variations are written, so two results are comparable only when both were made with the same
// count.
Bytes PatchBytes(TG2FilePatch& aPatch, int aVariations) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPatch.Write(chunk, aVariations);
  return stream.Bytes();
}

// Takes the count the patch itself carries, which is what the device's "dump patch N" is compared
// with when no count is given there.
Bytes OwnPatchBytes(TG2FilePatch& aPatch) { return PatchBytes(aPatch, aPatch.PatchSettings().VariationCount()); }

// The settings chunk alone, without patches or global knobs; PerformanceBytes gives the whole.
Bytes SettingsBytes(TG2FilePerformance& aPerf) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPerf.WriteSettings(chunk);
  return stream.Bytes();
}

// Here the chunk's id is written by hand: the list's Write is followed by WriteChunk with
// C_KNOBS_GLOBAL, a step the other helpers do not need.
Bytes GlobalKnobBytes(TG2FilePerformance& aPerf) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPerf.GlobalKnobList().Write(chunk);
  chunk.WriteChunk(C_KNOBS_GLOBAL);
  return stream.Bytes();
}

// The settings chunk, the four patches and the global knob chunk, as a performance
// file holds them after its two header bytes.
Bytes PerformanceBytes(TG2FilePerformance& aPerf, int aVariations) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPerf.WriteSettings(chunk);
  aPerf.Write(chunk, aVariations);
  return stream.Bytes();
}

// Builds the message that would set the synth settings, without sending it. Its bytes serve as a
// snapshot of the host's settings and have the form of the device's "dump synth".
Bytes SynthRecord(TG2Mess& aG2) {
  TG2Message record;
  aG2.AddSetSynthSettingsMessage(record);
  return record.Bytes();
}

// The first eight bytes of a message in hex, with a blank between bytes, and " ..." when
// it is longer: a request line of the device's statistics.
std::string RequestLine(const Bytes& aMessage) {
  // A message of nine bytes gives its first eight and " ..."; one of exactly eight gives no dots.
  // Both have to agree with the device's own shortening, since the start-up test compares the
  // lines as text.
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < aMessage.size() && i < kShown; ++i) text += (i > 0 ? " " : "") + HexText(aMessage[i], 2);
  return aMessage.size() > kShown ? text + " ..." : text;
}

// Empty lines are dropped, so a closing newline or an empty answer adds no entry that would upset
// a comparison.
Lines SplitLines(const std::string& aText) {
  Lines lines;
  std::istringstream stream(aText);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The device's list of requests from its statistics, and one of its counters.
Lines StatRequests(const std::string& aStats) {
  Lines requests;
  // The blank is part of the prefix: it keeps a counter line such as "requests 47" out of the
  // list, and substr(8) skips exactly the eight characters of "request ".
  for (const std::string& line : SplitLines(aStats))
    if (line.rfind("request ", 0) == 0) requests.push_back(line.substr(8));
  return requests;
}

// The blank after the name stops a counter from matching a longer name that begins the same way. A
// counter that is not there gives -1, so a check against 0 fails instead of passing unnoticed.
int StatCounter(const std::string& aStats, const std::string& aName) {
  for (const std::string& line : SplitLines(aStats))
    if (line.rfind(aName + " ", 0) == 0) return std::stoi(line.substr(aName.size() + 1));
  return -1;
}

// The host's bank list in the form of the device's "dump banks".
Lines HostBanks(TG2File& aG2) {
  Lines lines;
  for (int i = 0; i < aG2.BankList().Count(); ++i) {
    const TBankItem& item = aG2.BankList().GetBankItem(i);
    lines.push_back(std::to_string(item.Mode) + " " + std::to_string(item.Bank) + " " + std::to_string(item.Patch) +
                    " " + std::to_string(item.Category) + " " + item.PatchName);
  }
  return lines;
}

// Sorts its own copy as text, so two lists can be compared whatever order they came in. Duplicates
// stay, so an entry held twice still shows as a difference.
Lines Sorted(Lines aLines) {
  std::sort(aLines.begin(), aLines.end());
  return aLines;
}

// Runs the host and the virtual G2 in one process: `host` acts through the message layer, while
// `control` asks the device directly for dumps and statistics, so the two sides can be compared
// without trusting the host's own reading. SetUp does not open the connection; each test does that
// through OpenAndStart.
class G2Host : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    control = std::make_unique<TVirtualG2Control>(VIRTUAL_G2_LIBRARY);
    ASSERT_TRUE(control->Loaded());
    host.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
    host.SetLogLevel(1);
  }

  void TearDown() override {
    // The counters are checked only while the connection is up; the check of the log's error lines
    // below is made in either case.
    if (host.USBActive()) {
      // The host wrote one request at a time and every frame arrived whole.
      const std::string stats = control->Run("stats");
      EXPECT_EQ(StatCounter(stats, "crc_errors"), 0) << stats;
      EXPECT_EQ(StatCounter(stats, "violations"), 0) << stats;
      EXPECT_EQ(StatCounter(stats, "overflows"), 0) << stats;
    }
    Lines errors;
    for (const std::string& line : host.LogLines())
      if (line.rfind("ERROR", 0) == 0) errors.push_back(line);
    // Compared as a whole and in order: an unexpected error fails the test, and so does an
    // expected one that never came. A test that provokes an error must fill expectedErrors.
    EXPECT_EQ(errors, expectedErrors);
    // The host is finished and the control released before the library that both use is unloaded.
    host.Done();
    control.reset();
    UnloadUSBLibrary();
  }

  // Kept out of SetUp so that a test can first set the environment for the device, such as
  // G2_VIRTUAL_LIST_ENTRIES or G2_VIRTUAL_PERFORMANCE.
  void OpenAndStart() {
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.StartUp()) << ::testing::PrintToString(host.LogLines());
  }

  // The host's performance and the device's, chunk for chunk, with the names.
  void ExpectPerformanceAsOnDevice() {
    // Asks the host for its model as it stands and sends no request, so a difference is not hidden
    // by a fresh read.
    TG2MessPerformance& performance = host.GetPerformance();
    EXPECT_EQ(performance.PerformanceName(), control->Run("dump perfname"));
    EXPECT_EQ(SettingsBytes(performance), control->Bytes("dump perfsettings"));
    for (uint8_t s = 0; s < NSLOTS; ++s) {
      EXPECT_EQ(OwnPatchBytes(*performance.GetSlot(s).Patch()), control->Bytes("dump patch " + std::to_string(s)))
          << "slot " << int{s};
      EXPECT_EQ(performance.GetSlot(s).PatchName(), control->Run("dump patchname " + std::to_string(s)));
    }
    EXPECT_EQ(GlobalKnobBytes(performance), control->Bytes("dump globalknobs"));
  }

  // The list queries the host wrote.
  std::vector<Bytes> ListQueries() const {
    // The length is tested first, which makes the accesses to m[1] and m[3] valid. A match has the
    // form 01 2C 41 14 followed by three bytes, the first of which is the mode (0 patches, 1
    // performances).
    std::vector<Bytes> queries;
    for (const Bytes& m : host.Sent())
      if (m.size() == 7 && m[1] == 0x2C && m[3] == Q_LIST_NAMES) queries.push_back(m);
    return queries;
  }

  TTestHost host;
  std::unique_ptr<TVirtualG2Control> control;
  Lines expectedErrors;  // the error lines the host's log must hold at the end
};

// The 47 requests of a start-up with the device's default content, built from the
// versions the device reports.
std::vector<Bytes> ExpectedStartUp(const std::string& aVersions) {
  // The device reports five numbers separated by blanks: the performance's version, then those of
  // slots 0 to 3.
  std::istringstream stream(aVersions);
  int pv = 0;
  int v[NSLOTS] = {};
  stream >> pv >> v[0] >> v[1] >> v[2] >> v[3];
  const auto b = [](int x) { return static_cast<uint8_t>(x); };
  // Seven requests come before the slots, nine follow for each of the four slots and four close
  // the list: 7 + 4 * 9 + 4 = 47. The third byte is either the fixed 0x41 or the version of the
  // part that is addressed.
  std::vector<Bytes> requests = {{0x80},
                                 {0x01, 0x2C, 0x41, 0x7D, 0x01},
                                 {0x01, 0x2C, 0x41, 0x35, 0x04},
                                 {0x01, 0x2C, 0x41, 0x02},
                                 {0x01, 0x2C, 0x41, 0x81},
                                 {0x01, 0x2C, b(pv), 0x10},
                                 {0x01, 0x2C, b(pv), 0x59}};
  for (int s = 0; s < NSLOTS; ++s) {
    // Slots 0 to 3 are addressed as 0x28 to 0x2B. For slot 1 the tail {0x71, 0x01} thus becomes 01
    // 29, the slot's version, 71 01.
    const uint8_t c = b(0x28 + s);
    requests.push_back({0x01, 0x2C, 0x41, 0x35, b(s)});
    for (const Bytes& tail : std::vector<Bytes>{{0x3C}, {0x28}, {0x68}, {0x6E}, {0x71, 0x01}, {0x71, 0x00}, {0x70}, {0x2E}}) {
      Bytes request{0x01, c, b(v[s])};
      request.insert(request.end(), tail.begin(), tail.end());
      requests.push_back(request);
    }
  }
  requests.push_back({0x01, 0x2C, b(pv), 0x5E});
  // One list query per mode is enough for the default content; with smaller answers there are more
  // of them, as the bank list tests count.
  requests.push_back({0x01, 0x2C, 0x41, 0x14, 0x00, 0x00, 0x00});
  requests.push_back({0x01, 0x2C, 0x41, 0x14, 0x01, 0x00, 0x00});
  requests.push_back({0x01, 0x2C, 0x41, 0x7D, 0x00});
  return requests;
}

TEST_F(G2Host, StartUpSendsTheRequestsInOrderAndLeavesTheModelEqualToTheDevice) {
  OpenAndStart();
  // The versions are read after the start-up, so they must still be the ones the host was given
  // and used during it.
  const std::vector<Bytes> expected = ExpectedStartUp(control->Run("dump versions"));
  ASSERT_EQ(expected.size(), 47u);
  EXPECT_EQ(host.Sent(), expected);
  // The device saw the same requests in the same order.
  Lines written;
  // Shortened in the same way as the device's statistics, so here only the first eight bytes of a
  // request count; the comparison above covers all of them.
  for (const Bytes& m : host.Sent()) written.push_back(RequestLine(m));
  EXPECT_EQ(StatRequests(control->Run("stats")), written);

  EXPECT_EQ(SynthRecord(host), control->Bytes("dump synth"));
  EXPECT_EQ(host.SynthName(), "Virtual G2");
  ExpectPerformanceAsOnDevice();
}

// Entries per list answer, and the list queries a start-up needs then. The device holds
// mode 0: bank 0 places 0-3 and 5, bank 2 place 0; mode 1: bank 0 places 0 and 1. It
// never cuts before place 0 of a bank, so with one entry per answer place 5 and bank 2
// place 0 come in one answer.
struct ListCase {
  int Entries;
  // Counted over both modes. With 4 entries: places 0-3, then place 5 with bank 2 place 0, then
  // the two performances, which makes 3. With 1 entry: four answers for places 0-3, one for the
  // joined pair and two for the performances, which makes 7.
  size_t Queries;
};

class G2HostBankList : public G2Host, public ::testing::WithParamInterface<ListCase> {};

TEST_P(G2HostBankList, HoldsEveryEntryOfTheDeviceExactlyOnce) {
  // Has to stand before OpenAndStart, because the bank list is read during the start-up.
  TScopedEnv entries("G2_VIRTUAL_LIST_ENTRIES", std::to_string(GetParam().Entries));
  OpenAndStart();
  EXPECT_EQ(Sorted(HostBanks(host)), Sorted(SplitLines(control->Run("dump banks"))));
  bool fullLength = false;
  // A name of 16 characters has no closing zero byte (see G2StringSize), so the reader must find
  // its end by length. Without such an entry in the device's content this case would go untested.
  for (int i = 0; i < host.BankList().Count(); ++i) fullLength |= host.BankList().GetBankItem(i).PatchName.size() == 16;
  EXPECT_TRUE(fullLength) << "no name of 16 characters";

  const std::vector<Bytes> queries = ListQueries();
  EXPECT_EQ(queries.size(), GetParam().Queries);
  // The 47 start-up requests less their two list queries leave 45 that do not depend on the answer
  // size; with one entry per answer the total is 45 + 7 = 52.
  EXPECT_EQ(host.Sent().size(), 45 + queries.size());
  EXPECT_EQ(queries.front(), (Bytes{0x01, 0x2C, 0x41, 0x14, 0x00, 0x00, 0x00}));
  EXPECT_EQ(queries.back()[4], 1) << "the last query asks for performances";
}

INSTANTIATE_TEST_SUITE_P(EntriesPerAnswer, G2HostBankList,
                         ::testing::Values(ListCase{64, 2}, ListCase{4, 3}, ListCase{1, 7}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                           return std::to_string(info.param.Entries);
                         });

TEST_F(G2Host, ARealSizePerformanceFileComesBackByteForByte) {
  std::unique_ptr<TG2File> g2 = SampleG2();
  std::unique_ptr<TG2FilePerformance> source = MakeSamplePerformance(*g2, 40);
  // The device names the performance after its file.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("g2_host_" + std::to_string(getpid()));
  // The process id in the folder's name keeps test processes that run at the same time apart.
  std::filesystem::create_directories(folder);
  const std::string fileName = (folder / "Big Performance.prf2").string();
  {
    // The block ends the stream's lifetime before the file is read again below.
    TFileStream file(fileName, TFileMode::fmCreate);
    source->SaveToFile(file);
  }
  TMemoryStream saved;
  saved.LoadFromFile(fileName);
  const Bytes& file = saved.Bytes();
  // After the text header and its zero byte: version and type, the chunks, the CRC.
  const auto data = std::find(file.begin(), file.end(), 0) + 3;
  // Makes sure the range copied next is neither empty nor reversed; the last two bytes, the CRC,
  // are left out of it.
  ASSERT_LT(data, file.end() - 2);
  const Bytes chunks(data, file.end() - 2);

  TScopedEnv performance("G2_VIRTUAL_PERFORMANCE", fileName);
  OpenAndStart();
  // The start-up is over and the host has its copy, so the file is no longer needed.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(host.GetPerformance().PerformanceName(), "Big Performance");
  EXPECT_GE(host.GetPerformance().GetSlot(0).Patch()->GetModuleList(LOCATION_VA).Count(), 40);
  // The host's model, written out again, must equal the file's chunks, so nothing may be lost or
  // reordered on the way from file to device to host.
  EXPECT_EQ(PerformanceBytes(host.GetPerformance(), NVARIATIONS), chunks);
  ExpectPerformanceAsOnDevice();
}

TEST_F(G2Host, SettingsChangesAreAcknowledgedAndReadBack) {
  OpenAndStart();
  host.SetSynthName("Edited Synth");
  host.SetMidiChannelB(9);
  host.SetTuneCent(156);
  host.SetGlobalOctaveShift(254);
  // Taken before the request, as the state that both the device and the later read must reproduce.
  const Bytes record = SynthRecord(host);
  EXPECT_TRUE(host.Request(host.CreateSetSynthSettingsMessage()).Ok());
  EXPECT_EQ(control->Bytes("dump synth"), record);
  // Overwrites the host's settings with defaults. Otherwise the comparison after the read would
  // pass even if the answer were ignored.
  host.AssignSynthSettings(TSynthSettingsRecord{});
  EXPECT_TRUE(host.Request(host.CreateGetSynthSettingsMessage()).Ok());
  EXPECT_EQ(SynthRecord(host), record);

  TG2MessPerformance& performance = host.GetPerformance();
  performance.SetMasterClock(77);
  performance.GetSlot(3).SetKeyboardRangeFrom(5);
  const Bytes settings = SettingsBytes(performance);
  EXPECT_TRUE(host.Request(performance.CreateSetPerfSettingsMessage()).Ok());
  EXPECT_TRUE(host.Request(performance.CreateSetPerfNameMessage("Edited Perf")).Ok());
  EXPECT_EQ(performance.PerformanceName(), "Edited Perf");  // taken when acknowledged
  EXPECT_EQ(control->Bytes("dump perfsettings"), settings);
  // Clock and name are spoiled on the host alone. The one settings request that follows must
  // restore both, so its answer is expected to bring the name as well.
  performance.SetMasterClock(120);
  performance.SetPerformanceName("");
  EXPECT_TRUE(host.Request(performance.CreateGetPerfSettingsMessage()).Ok());
  EXPECT_EQ(SettingsBytes(performance), settings);
  EXPECT_EQ(performance.PerformanceName(), "Edited Perf");
}

TEST_F(G2Host, UploadsAreAcknowledgedAndADownloadGivesThemBack) {
  OpenAndStart();
  std::unique_ptr<TG2File> g2 = SampleG2();

  std::unique_ptr<TG2FilePatch> patch = MakeSamplePatch(*g2, 12);
  EXPECT_TRUE(host.Request(host.GetSlot(1).CreateSetPatchMessage("Uploaded Patch", *patch)).Ok());
  // Ten variations, because that is what the slot holds after an upload on either side: the next
  // two checks use the slot's own count and the device's plain dump.
  const Bytes patchBytes = PatchBytes(*patch, 10);
  EXPECT_EQ(OwnPatchBytes(*host.GetSlot(1).Patch()), patchBytes);
  EXPECT_EQ(control->Bytes("dump patch 1"), patchBytes);
  // Empties the host's slot and its name, so that what is found after ReadSlot can only have come
  // from the device.
  host.GetSlot(1).Patch()->Init();
  host.GetSlot(1).SetPatchName("");
  ASSERT_TRUE(host.ReadSlot(1));
  EXPECT_EQ(OwnPatchBytes(*host.GetSlot(1).Patch()), patchBytes);
  EXPECT_EQ(host.GetSlot(1).PatchName(), "Uploaded Patch");

  std::unique_ptr<TG2FilePerformance> perf = MakeSamplePerformance(*g2, 8);
  EXPECT_TRUE(host.Request(host.GetPerformance().CreateSetPerformanceMessage("Uploaded Perf", *perf)).Ok());
  // The sample is written with ten variations to match "dump performance 10"; both sides must use
  // the same count.
  const Bytes perfBytes = PerformanceBytes(*perf, 10);
  EXPECT_EQ(PerformanceBytes(host.GetPerformance(), 10), perfBytes);
  EXPECT_EQ(control->Bytes("dump performance 10"), perfBytes);
  // As with the patch above: the model is cleared first, so the comparison below tests the
  // download and not what the upload left behind.
  host.GetPerformance().Init();
  host.GetPerformance().SetPerformanceName("");
  ASSERT_TRUE(host.ReadPerformance());
  EXPECT_EQ(PerformanceBytes(host.GetPerformance(), 10), perfBytes);
  EXPECT_EQ(host.GetPerformance().PerformanceName(), "Uploaded Perf");
  ExpectPerformanceAsOnDevice();
}

// An upload the device refuses, made from a good one by changing one byte of the
// message (offsets count from the message's first byte, after the length field).
struct RefusedCase {
  const char* Label;
  // True changes a performance upload, false a patch upload into slot 0.
  bool Performance;
  size_t (*Offset)(const std::string& aName);  // the byte to change
  // Must differ from the byte it replaces, or the upload stays good and is not refused.
  uint8_t Value;
  int Error;  // the device's error code
};

// The bytes a name takes in a message: a shorter one is closed by one more byte, one of 16
// characters is not. "Refused" takes 7 + 1 = 8.
size_t G2StringSize(const std::string& aName) { return aName.size() + (aName.size() < 16 ? 1 : 0); }

class G2HostRefusedUploads : public G2Host, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(G2HostRefusedUploads, ChangeNothingOnEitherSide) {
  const RefusedCase& c = GetParam();
  OpenAndStart();
  // Contents and names are recorded on both sides before the upload, since a refusal must leave
  // each of them as it was.
  const Bytes hostBefore = PerformanceBytes(host.GetPerformance(), NVARIATIONS);
  const std::string hostName = host.GetPerformance().PerformanceName();
  const std::string slotName = host.GetSlot(0).PatchName();
  const Bytes deviceBefore = control->Bytes("dump performance");
  const std::string deviceName = control->Run("dump perfname");

  std::unique_ptr<TG2File> g2 = SampleG2();
  std::unique_ptr<TG2FilePerformance> perf = MakeSamplePerformance(*g2, 5);
  const std::string name = "Refused";
  std::unique_ptr<TG2SendMessage> upload =
      c.Performance ? host.GetPerformance().CreateSetPerformanceMessage(name, *perf)
                    : host.GetSlot(0).CreateSetPatchMessage(name, *perf->GetSlot(0).Patch());
  // The 2 skips the length field in front of the message. For "PatchWithCutChunk" the offset is 7
  // + 8 + 1 = 16, so index 18 is changed: seven bytes of head, eight of name, the chunk's id, then
  // its length.
  upload->Memory()[2 + c.Offset(name)] = c.Value;
  const TExchange exchange = host.Request(std::move(upload));
  // A refusal is still an answer: the exchange completes, but the host must not take the upload
  // into its model.
  EXPECT_TRUE(exchange.Completed);
  EXPECT_TRUE(exchange.Refused);
  EXPECT_FALSE(exchange.Applied);
  EXPECT_EQ(host.ErrorMessageNo(), c.Error);
  // The host logs the refusal, and TearDown accepts exactly this line; for error 4 it ends in
  // "error 04!".
  expectedErrors = {"ERROR : G2 returns error " + HexText(c.Error, 2) + "!"};

  EXPECT_EQ(PerformanceBytes(host.GetPerformance(), NVARIATIONS), hostBefore);
  EXPECT_EQ(host.GetPerformance().PerformanceName(), hostName);
  EXPECT_EQ(host.GetSlot(0).PatchName(), slotName);
  EXPECT_EQ(control->Bytes("dump performance"), deviceBefore);
  EXPECT_EQ(control->Run("dump perfname"), deviceName);
  ExpectPerformanceAsOnDevice();
}

INSTANTIATE_TEST_SUITE_P(
    Corruptions, G2HostRefusedUploads,
    ::testing::Values(
        // 01 28 53 37 00 00 00 name 21 ...: the upload's version byte.
        RefusedCase{"PatchWithWrongVersion", false, [](const std::string&) -> size_t { return 2; }, 0x54, 0x01},
        // The description chunk's length, far beyond the message.
        RefusedCase{"PatchWithCutChunk", false, [](const std::string& n) { return 7 + G2StringSize(n) + 1; }, 0xFF,
                    0x04},
        // 01 2C 42 37 00 00 00 name 1A 29 name ...: the name mark.
        RefusedCase{"PerformanceWithoutNameMark", true, [](const std::string& n) { return 7 + G2StringSize(n) + 1; },
                    0x28, 0x04},
        RefusedCase{"PerformanceWithWrongVersion", true, [](const std::string&) -> size_t { return 2; }, 0x41, 0x01}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Label); });

// A slot command and the change it makes: made from the host's slot 0, the first VA
// module with a parameter and a mode. A command without answer changes the host's
// model before it goes, as an editor does; the others change it when acknowledged.
struct SlotCommandCase {
  const char* Label;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
  // slot and the index of the module the test has picked.
  std::unique_ptr<TG2SendMessage> (*Make)(TG2MessSlot& aSlot, uint8_t aModule);
};

class G2HostSlotCommands : public G2Host, public ::testing::WithParamInterface<SlotCommandCase> {};

TEST_P(G2HostSlotCommands, LeaveTheSlotEqualOnBothSides) {
  OpenAndStart();
  TG2MessSlot& slot = host.GetSlot(0);
  const TModuleList& modules = slot.Patch()->GetModuleList(LOCATION_VA);
  const TG2FileModule* module = nullptr;
  // Stops at the first module that has both a parameter and a mode, so that the same module serves
  // every command in the table.
  for (int i = 0; i < modules.Count() && module == nullptr; ++i)
    if (modules.Items(i)->ParameterCount() > 0 && modules.Items(i)->ModeCount() > 0) module = modules.Items(i);
  ASSERT_NE(module, nullptr);
  const Bytes before = control->Bytes("dump patch 0");

  const TExchange exchange = host.Request(GetParam().Make(slot, module->ModuleIndex()));
  EXPECT_TRUE(exchange.Ok());
  // A request after it: the device has taken the command when this is answered.
  EXPECT_TRUE(host.Request(slot.CreateUnknown6Message()).Ok());
  const Bytes after = control->Bytes("dump patch 0");
  // Guards against an empty success: if the command did nothing, host and device would still be
  // equal below.
  EXPECT_NE(after, before) << "the command changed nothing";
  EXPECT_EQ(OwnPatchBytes(*slot.Patch()), after);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, G2HostSlotCommands,
    ::testing::Values(
        SlotCommandCase{"SelectVariation",
                        [](TG2MessSlot& s, uint8_t) { return s.CreateSelectVariationMessage(3); }},
        SlotCommandCase{"CopyVariation", [](TG2MessSlot& s, uint8_t) { return s.CreateCopyVariationMessage(0, 4); }},
        SlotCommandCase{"SetMode",
                        [](TG2MessSlot& s, uint8_t m) {
                          // Picks a value other than the present one: 0 becomes 1, anything else
                          // becomes 0. Setting the same mode again would fail the test's check for
                          // a change.
                          const uint8_t old = s.Patch()->GetModeValue(ltVA, m, 0);
                          return s.CreateSetModeMessage(LOCATION_VA, m, 0, old == 0 ? 1 : 0);
                        }},
        SlotCommandCase{"SetParam",
                        [](TG2MessSlot& s, uint8_t m) {
                          TG2FilePatch& patch = *s.Patch();
                          const uint8_t var = patch.GetActiveVariation();
                          // Adding 50 modulo 128 stays within 0 to 127 and differs from the old
                          // value: 20 gives 70, 100 gives 22.
                          const auto value = static_cast<uint8_t>((patch.GetParameterValue(ltVA, m, 0, var) + 50) % 128);
                          // Changes the host's model first, because this command has no answer on
                          // which the model could be updated.
                          patch.SetParamInPatch(ltVA, m, 0, var, value);
                          return s.CreateSetParamMessage(LOCATION_VA, m, 0, value, var);
                        }}),
    [](const ::testing::TestParamInfo<SlotCommandCase>& info) { return std::string(info.param.Label); });

TEST_F(G2Host, AKnobTurnedOnTheDeviceRaisesTheParameterChange) {
  OpenAndStart();
  TG2FilePatch& patch = *host.GetSlot(2).Patch();
  const TModuleList& modules = patch.GetModuleList(LOCATION_VA);
  const TG2FileModule* module = nullptr;
  for (int i = 0; i < modules.Count() && module == nullptr; ++i)
    if (modules.Items(i)->ParameterCount() > 1) module = modules.Items(i);
  ASSERT_NE(module, nullptr);
  const uint8_t index = module->ModuleIndex();
  const uint8_t variation = patch.GetActiveVariation();
  // Parameter 1 is used, hence the search for a module with more than one. The new value differs
  // from the old and stays below 128: 110 gives 143 - 128 = 15.
  const auto value = static_cast<uint8_t>((patch.GetParameterValue(ltVA, index, 1, variation) + 33) % 128);

  struct Change {
    uint8_t Slot, Variation;
    TLocationType Location;
    uint8_t Module, Param, Value;
    // Compares all six fields at once, so one check covers the whole event.
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> changes;
  host.OnParameterChange = [&](TObject*, int, uint8_t slot, uint8_t var, TLocationType location, uint8_t mod,
                               uint8_t par, uint8_t val) { changes.push_back({slot, var, location, mod, par, val}); };
  // The arguments follow the order of Change: slot, location, module, parameter, value. No
  // variation is given; the event is expected to name the active one.
  EXPECT_EQ(control->Run("knob 2 1 " + std::to_string(index) + " 1 " + std::to_string(value)), "ok");
  // The device sends this message unasked, so no request is waiting for it and the test has to
  // fetch it itself.
  ASSERT_TRUE(host.ReceiveOne());
  ASSERT_EQ(changes.size(), 1u);
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE((changes[0] == Change{2, variation, ltVA, index, 1, value}));
  // The event alone is not enough: the host's model must hold the new value too, and the whole
  // patch must still match the device's.
  EXPECT_EQ(patch.GetParameterValue(ltVA, index, 1, variation), value);
  EXPECT_EQ(OwnPatchBytes(*host.GetSlot(2).Patch()), control->Bytes("dump patch 2"));
}

}  // namespace
}  // namespace g2
