// The largest patch and performance that one upload message can carry, and a
// performance of 64,000 bytes, go to the virtual G2 directly and through a sharing server: the
// device holds what was sent (its own dump, not a host's model), and a backup read back
// through the transport gives the file's data again. One byte more is refused before
// anything is sent, and the next request goes through.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "g2.h"
#include "g2_usb.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "hex_dump.h"
#include "lib_usb_binding.h"
#include "patch_chunk.h"
#include "queue_dispatcher.h"
#include "sample_files.h"
#include "sharing_server.h"
#include "virtual_g2_control.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr std::chrono::seconds kBound{30};
constexpr uint8_t kSlot = 1;  // patches go to slot B
constexpr size_t kMaxMessage = TG2SendMessage::kMaxUnframedSize;

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

std::string Hex(const Bytes& aBytes) {
  std::string hex;
  for (uint8_t b : aBytes) hex += HexText(b, 2);
  return hex;
}

// "" when the two are the same, else where they first differ (a short message: the data
// are tens of kilobytes).
std::string Difference(const std::string& aHex, const std::string& aExpectedHex) {
  if (aHex == aExpectedHex) return "";
  const auto at = std::mismatch(aHex.begin(), aHex.end(), aExpectedHex.begin(), aExpectedHex.end());
  const auto offset = static_cast<size_t>(at.first - aHex.begin()) / 2;
  return std::to_string(aHex.size() / 2) + " bytes instead of " + std::to_string(aExpectedHex.size() / 2) +
         ", the first difference at byte " + std::to_string(offset) + ": " + aHex.substr(offset * 2, 16) +
         " instead of " + aExpectedHex.substr(offset * 2, 16);
}

// A container file's data: after the text header and its zero byte, the version and
// type bytes, the chunks and the CRC.
Bytes FileData(const Bytes& aFile) {
  const auto end = std::find(aFile.begin(), aFile.end(), 0);
  return end == aFile.end() ? Bytes{} : Bytes(end + 1, aFile.end());
}
// The chunks alone, as the device dumps them.
Bytes FileChunks(const Bytes& aFile) {
  const Bytes data = FileData(aFile);
  return data.size() < 4 ? Bytes{} : Bytes(data.begin() + 2, data.end() - 2);
}

// A patch or a performance built with the model's own calls: sample modules (values in
// every variation, cables, knobs, controllers, labels) in each location, and notes.
struct TContent {
  std::unique_ptr<TG2File> G2 = SampleG2();
  std::unique_ptr<TG2FilePatch> Patch;
  std::unique_ptr<TG2FilePerformance> Performance;

  int Modules;
  size_t Notes;

  TContent(bool aPerformance, int aModules, size_t aNotes) : Modules(aModules), Notes(aNotes) {
    if (aPerformance) {
      Performance = MakeSamplePerformance(*G2, aModules);
      Performance->SetPerformanceName("Largest perf");
    } else {
      Patch = MakeSamplePatch(*G2, aModules);
    }
    if (aNotes > 0) PatchOf().PatchNotes().SetLines({std::string(aNotes, 'n')});
  }
  TG2FilePatch& PatchOf() { return Patch ? *Patch : *Performance->GetSlot(0).Patch(); }
  TG2FileDataStream& Data() { return Patch ? static_cast<TG2FileDataStream&>(*Patch) : *Performance; }
  Bytes File() {
    return SaveContainer(Data(), Patch ? TContainerKind::PatchFile : TContainerKind::PerformanceFile);
  }
  std::unique_ptr<TG2SendMessage> Upload(TG2USB& aG2) {
    if (Patch) return aG2.GetSlot(kSlot).CreateSetPatchMessage("Largest patch", *Patch);
    return aG2.GetPerformance().CreateSetPerformanceMessage(Performance->PerformanceName(), *Performance);
  }
};

// What is grown, and the size of the upload message it is grown to.
struct TLargeCase {
  const char* Name;
  bool Performance;
  size_t Target;
};

const TLargeCase kCases[] = {
    {"LargestPatch", false, kMaxMessage},
    {"LargestPerformance", true, kMaxMessage},
    {"Performance64KB", true, 64000},
};

class LargeUploads : public ::testing::TestWithParam<std::tuple<TLargeCase, bool>> {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    for (TG2USB* g2 : All) g2->SetLogLevel(1);
    if (ThroughServer()) {
      ASSERT_TRUE(StartSharingServer(Server));
      ASSERT_TRUE(PumpUntil([this] { return Idle(Server); }));
    }
  }
  void TearDown() override {
    for (TG2USB* g2 : All) g2->SetUSBActive(false);
    UnloadUSBLibrary();
  }
  const TLargeCase& Case() const { return std::get<0>(GetParam()); }
  bool ThroughServer() const { return std::get<1>(GetParam()); }

  static bool Idle(TG2USB& aG2) { return aG2.Initialized() && aG2.SendMessageCount() == 0; }

  // Starts aG2 on the device, or as a client of the server, and waits for its start-up.
  void Start(TG2USB& aG2) {
    if (ThroughServer()) {
      aG2.SetIsServer(false);
      aG2.SetHost("127.0.0.1");
      aG2.SetPort(Server.ServerPort());
      aG2.SetUSBActive(true);
    } else {
      struct usb_device* device = FirstG2Device();
      ASSERT_NE(device, nullptr);
      aG2.SetIsServer(true);
      aG2.SetG2USBDevice(device);
      aG2.SetUSBActive(true);
    }
    ASSERT_TRUE(aG2.USBActive());
    ASSERT_TRUE(PumpUntil([&] { return Idle(aG2); }));
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (TG2USB* g2 : All) {
        auto& dispatcher = static_cast<TQueueDispatcher&>(g2->Dispatcher());
        dispatcher.WaitForWork(std::chrono::milliseconds(1));
        dispatcher.RunPending();
      }
    }
    return true;
  }

  // How aMessage ended; failed with "not taken" when aG2 does not take it.
  TRequestOutcome Request(TG2USB& aG2, std::unique_ptr<TG2SendMessage> aMessage) {
    auto done = std::make_shared<std::optional<TRequestOutcome>>();
    if (!aG2.SendCmdMessage(std::move(aMessage), [done](const TRequestOutcome& outcome) { *done = outcome; }))
      return TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, "not taken"};
    EXPECT_TRUE(PumpUntil([&] { return done->has_value(); }));
    return done->value_or(TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, "no end in time"});
  }

  // The size of the upload message aG2 makes of aContent.
  static size_t SizeOf(TContent& aContent, TG2USB& aG2) { return static_cast<size_t>(aContent.Upload(aG2)->Size()); }
  // The content grown to aSize: as many modules as fit, then notes for the bytes that
  // remain.
  std::unique_ptr<TContent> Grown(TG2USB& aG2, size_t aSize) {
    const int most = Case().Performance ? 255 - NSLOTS : 255;
    int low = 1, high = most;
    while (low < high) {  // the most modules that leave room for a line of notes
      const int mid = (low + high + 1) / 2;
      TContent content(Case().Performance, mid, 0);
      if (SizeOf(content, aG2) + 64 < aSize)
        low = mid;
      else
        high = mid - 1;
    }
    TContent bare(Case().Performance, low, 0);
    const size_t base = SizeOf(bare, aG2);
    // A line of notes of n characters adds n bytes and a fixed overhead once.
    TContent one(Case().Performance, low, 1);
    const size_t overhead = SizeOf(one, aG2) - base - 1;
    auto grown = std::make_unique<TContent>(Case().Performance, low, aSize - base - overhead);
    EXPECT_EQ(SizeOf(*grown, aG2), aSize) << low << " modules";
    RecordProperty("modules", low);
    RecordProperty("file_bytes", static_cast<int>(grown->File().size()));
    return grown;
  }

  TG2USB Server;
  TG2USB Uploader, Reader;
  std::vector<TG2USB*> All{&Server, &Uploader, &Reader};
};

TEST_P(LargeUploads, ReachTheG2WholeAndComeBackInABackup) {
  Start(Uploader);
  std::unique_ptr<TContent> content = Grown(Uploader, Case().Target);
  const Bytes file = content->File();
  const std::string dump = Case().Performance ? "dump performance " + std::to_string(NVARIATIONS)
                                              : "dump patch " + std::to_string(kSlot) + " " + std::to_string(NVARIATIONS);
  const std::string deviceBefore = Control(dump);
  ASSERT_FALSE(deviceBefore.empty());

  const std::string refusal = "The command is " + std::to_string(kMaxMessage + 1) +
                              " bytes long; a message to the G2 holds at most " + std::to_string(kMaxMessage);
  if (Case().Target == kMaxMessage) {
    // One byte more cannot be framed: refused where it is handed over, with nothing sent.
    auto over = std::make_unique<TContent>(Case().Performance, content->Modules, content->Notes + 1);
    ASSERT_EQ(SizeOf(*over, Uploader), kMaxMessage + 1);
    const int requests = VirtualG2Stat(VIRTUAL_G2_LIBRARY, "requests");
    Uploader.ClearLog();
    EXPECT_EQ(Request(Uploader, over->Upload(Uploader)).Reason, "not taken");
    const std::vector<std::string> lines = Uploader.LogLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(refusal) != std::string::npos; }),
              lines.end());
    ASSERT_TRUE(PumpUntil([this] { return Idle(Uploader) && (!ThroughServer() || Idle(Server)); }));
    EXPECT_EQ(VirtualG2Stat(VIRTUAL_G2_LIBRARY, "requests"), requests);
    EXPECT_EQ(Control(dump), deviceBefore);
  }

  // The next request: the largest that frames.
  const TRequestOutcome outcome = Request(Uploader, content->Upload(Uploader));
  ASSERT_TRUE(outcome.Acknowledged()) << outcome.Reason;
  EXPECT_EQ(Difference(Control(dump), Hex(FileChunks(file))), "");
  EXPECT_EQ(Control(Case().Performance ? "dump perfname" : "dump patchname " + std::to_string(kSlot)),
            Case().Performance ? "Largest perf" : "Largest patch");
  EXPECT_EQ(VirtualG2Stat(VIRTUAL_G2_LIBRARY, "crc_errors"), 0);
  EXPECT_EQ(VirtualG2Stat(VIRTUAL_G2_LIBRARY, "violations"), 0);

  // A backup: the performance or the slot read again from the G2 (the device starts
  // afresh at each open, so directly on the same connection, its model emptied first);
  // through a server, by the server, and then by a new client's start-up as g2ctl's
  // backup reads it.
  TG2USB& reading = ThroughServer() ? Server : Uploader;
  if (Case().Performance)
    reading.GetPerformance().Init();
  else
    reading.GetSlot(kSlot).Patch()->Init();
  const int requests = VirtualG2Stat(VIRTUAL_G2_LIBRARY, "requests");
  if (Case().Performance)
    reading.GetPerformance().USBStartInit(true);
  else
    reading.GetSlot(kSlot).USBStartInit(true);
  ASSERT_TRUE(PumpUntil([&] { return VirtualG2Stat(VIRTUAL_G2_LIBRARY, "requests") > requests && Idle(reading); }));
  if (ThroughServer()) {
    Uploader.SetUSBActive(false);
    Start(Reader);
  }
  TG2USB& backupOf = ThroughServer() ? Reader : Uploader;
  TG2FileDataStream& backup = Case().Performance ? static_cast<TG2FileDataStream&>(backupOf.GetPerformance())
                                                 : *backupOf.GetSlot(kSlot).Patch();
  EXPECT_EQ(Difference(Hex(FileData(SaveContainer(backup, Case().Performance ? TContainerKind::PerformanceFile
                                                                              : TContainerKind::PatchFile))),
                       Hex(FileData(file))),
            "");
  // No error line but the refusal of the one byte more.
  for (TG2USB* g2 : All) {
    for (const std::string& line : g2->LogLines()) {
      if (line.rfind("ERROR", 0) == 0) {
        EXPECT_NE(line.find(refusal), std::string::npos) << line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DirectAndThroughAServer, LargeUploads,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TLargeCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "ThroughAServer" : "Directly");
                         });

}  // namespace
}  // namespace g2
