// The virtual G2's fault switches, seen from a host that reads the packets by hand: how
// an answer comes when a switch takes its request, and what the device does when it
// vanishes or stalls.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "virtual_g2_fixture.h"

namespace g2test {
namespace {

constexpr int kTimeout = -116;  // the time-out code of the library
const char* const kSwitchNames[] = {"noanswer",  "badcrc", "nobulk",    "shortbulk",    "badpacket",
                                    "error",     "spurious", "splitbulk", "vanish-after", "stall-bulkout",
                                    "losecommand"};

class VirtualG2Faults : public VirtualG2 {
protected:
  int Packet(uint8_t (&packet)[16]) {
    return Api().interrupt_read(Handle, kInterruptIn, reinterpret_cast<char*>(packet), 16, kReadTimeoutMs);
  }
  int BulkRead(uint8_t* data, size_t size) {
    return Api().bulk_read(Handle, kBulkIn, reinterpret_cast<char*>(data), static_cast<int>(size), kReadTimeoutMs);
  }
  int RawWrite(const Bytes& bytes, int timeout) {
    return Api().bulk_write(Handle, kBulkOut, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), timeout);
  }
  // Waits (bounded) until the statistics line name reaches value.
  static bool StatReaches(const std::string& name, int value) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Stat(name) < value && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return Stat(name) == value;
  }
  // Every switch counted once when named in counted, never otherwise.
  static void ExpectCounted(const std::vector<std::string>& counted) {
    for (const char* name : kSwitchNames) {
      const bool named = std::find(counted.begin(), counted.end(), name) != counted.end();
      EXPECT_EQ(Stat(std::string("fault ") + name), named ? 1 : 0) << name;
    }
  }
  Bytes Unknown1() const { return {0x01, 0x2C, 0x41, 0x81}; }  // answered embedded
  Bytes PatchQuery() const { return {0x01, 0x28, V[0], 0x3C}; }  // answered extended
};

enum class TBulk { All, Half, None };

struct TFormCase {
  const char* Fault;
  bool Extended;  // the request: the patch query (extended answer), else M_UNKNOWN_1
  uint8_t Nibble;
  TBulk Bulk;
  int Pieces;
  bool CrcGood;
  std::vector<std::string> Counted;
};

TEST_F(VirtualG2Faults, SwitchesChangeTheFormOfTheAnswersTheyTake) {
  const TFormCase cases[] = {
      {"badcrc:81", false, 2, TBulk::None, 0, false, {"badcrc"}},
      {"badcrc:3C", true, 1, TBulk::All, 1, false, {"badcrc"}},
      {"badcrc:3C", false, 2, TBulk::None, 0, true, {}},  // another sub-command: untouched
      {"nobulk:81", false, 1, TBulk::None, 0, true, {"nobulk"}},
      {"nobulk:3c", true, 1, TBulk::None, 0, true, {"nobulk"}},
      {"shortbulk:3C", true, 1, TBulk::Half, 1, true, {"shortbulk"}},
      {"badpacket:81", false, 3, TBulk::None, 0, true, {"badpacket"}},
      {"badpacket:*", true, 3, TBulk::None, 0, true, {"badpacket"}},
      {"splitbulk:3", true, 1, TBulk::All, 3, true, {"splitbulk"}},
      {"splitbulk:4,badcrc:3C", true, 1, TBulk::All, 4, false, {"splitbulk", "badcrc"}},
      {"splitbulk:4", false, 2, TBulk::None, 0, true, {}},  // embedded: nothing to split
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.Fault);
    Reopen();
    ASSERT_EQ(Control(std::string("fault ") + c.Fault), "ok");
    Write(Frame(c.Extended ? PatchQuery() : Unknown1()));
    uint8_t packet[16] = {};
    ASSERT_EQ(Packet(packet), 16);
    EXPECT_EQ(packet[0] & 0x0F, c.Nibble);
    const bool embedded = !c.Extended && c.Nibble != 1;
    if (embedded) {
      const size_t l = packet[0] >> 4;
      ASSERT_EQ(l, Unknown1().size() + 2);
      EXPECT_EQ(Crc(packet + 1, l - 2) == (packet[l - 1] << 8 | packet[l]), c.CrcGood);
    } else {
      const size_t n = static_cast<size_t>(packet[1] << 8 | packet[2]);
      ASSERT_GE(n, 4u);
      const size_t wanted = c.Bulk == TBulk::All ? n : c.Bulk == TBulk::Half ? n / 2 : 0;
      Bytes data(n);
      int reads = 0;
      for (size_t got = 0; got < wanted; ++reads) {
        const int part = BulkRead(data.data() + got, n - got);
        ASSERT_GT(part, 0);
        got += static_cast<size_t>(part);
      }
      EXPECT_EQ(reads, c.Pieces);
      if (c.Bulk == TBulk::All) {
        EXPECT_EQ(Crc(data.data(), n - 2) == (data[n - 2] << 8 | data[n - 1]), c.CrcGood);
      }
    }
    ExpectCounted(c.Counted);
    // Nothing of the damaged answer is left on bulk-in: the next answer comes whole.
    ASSERT_EQ(Control("fault clear"), "ok");
    const Bytes name = Request({0x01, 0x28, V[0], 0x28}).Message;
    ASSERT_GE(name.size(), 4u);
    EXPECT_EQ(Bytes(name.begin(), name.begin() + 4), (Bytes{0x01, 0x08, V[0], 0x27}));
  }
}

TEST_F(VirtualG2Faults, NoAnswerDropsTheRequestTheFirstNTimes) {
  ASSERT_EQ(Control("fault noanswer:81:2"), "ok");
  for (int i = 0; i < 3; ++i) Write(Frame(Unknown1()));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  // The next answer is the stop's: the two dropped requests got none.
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x7D, 0x01}).Message, (Bytes{0x01, 0x0C, 0x00, 0x7F}));
  EXPECT_EQ(Stat("fault noanswer"), 2);
  EXPECT_EQ(Stat("requests"), 4);
  EXPECT_EQ(Stat("answers"), 2);
  EXPECT_EQ(Stat("violations"), 0);  // a dropped request leaves no answer owed
  EXPECT_EQ(Control("fault"), "noanswer:81:2");
}

TEST_F(VirtualG2Faults, ErrorRefusesTheRequestUnapplied) {
  struct TCase {
    const char* Fault;
    Bytes Request;
    Bytes Answer;
  };
  const std::string name = Control("dump perfname");
  const TCase cases[] = {
      {"error:29", {0x01, 0x2C, Pv, 0x29, 'X', 0x00}, {0x01, 0x0C, Pv, 0x7E, 0x07}},  // the performance name
      {"error:28", {0x01, 0x28, V[0], 0x28}, {0x01, 0x08, V[0], 0x7E, 0x07}},
      {"error:*:1", {0x80}, {0x01, 0x0C, Pv, 0x7E, 0x07}},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(Control(std::string("fault ") + c.Fault), "ok");
    EXPECT_EQ(Request(c.Request).Message, c.Answer) << c.Fault;
    ASSERT_EQ(Control("fault clear"), "ok");
  }
  EXPECT_EQ(Control("dump perfname"), name);
  EXPECT_EQ(Stat("fault error"), static_cast<int>(std::size(cases)));
}

TEST_F(VirtualG2Faults, SpuriousMessagesComeWhileTheRequestIsOutstanding) {
  struct TCase {
    const char* Fault;
    Bytes Request;
    Bytes Spurious;  // the message, or its first bytes for a knob turn (its value is the model's)
  };
  const TCase cases[] = {
      {"spurious:3C:knob", {0x01, 0x29, V[1], 0x3C}, {0x01, 0x09, V[1], 0x40, 0x02, 0x02, 0x00}},
      {"spurious:28:select", {0x01, 0x2A, V[2], 0x28}, {0x01, 0x0A, V[2], 0x2F, 0x00, 0x02, 0x02, 0x00}},
      {"spurious:02:midicc", {0x01, 0x2C, 0x41, 0x02}, {0x01, 0x04, 0x00, 0x80, 0x00, 0x01}},
      {"spurious:28:retrieved", {0x01, 0x2B, V[3], 0x28}, {0x01, 0x04, 0x00, 0x38, 0x03}},
      {"spurious:81:version", {0x01, 0x2C, 0x41, 0x81}, {0x01, 0x08, 0x40, 0x36, 0x00, V[0]}},
      {"spurious:3C:slotok", {0x01, 0x28, V[0], 0x3C}, {0x01, 0x08, V[0], 0x7F}},
  };
  const Bytes patch = Dump("patch 1");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fault);
    ASSERT_EQ(Control(std::string("fault ") + c.Fault), "ok");
    Write(Frame(c.Request));
    const Bytes spurious = Read().Message;
    ASSERT_GE(spurious.size(), c.Spurious.size());
    EXPECT_EQ(Bytes(spurious.begin(), spurious.begin() + static_cast<std::ptrdiff_t>(c.Spurious.size())), c.Spurious);
    const Bytes answer = Read().Message;
    ASSERT_EQ(Control("fault clear"), "ok");
    EXPECT_EQ(Request(c.Request).Message, answer);  // the answer itself is as without the switch
  }
  EXPECT_EQ(Dump("patch 1"), patch);  // the knob turn kept the value the model holds
  EXPECT_EQ(Stat("fault spurious"), static_cast<int>(std::size(cases)));
}

TEST_F(VirtualG2Faults, VanishAfterNRequestsFailsEveryTransferAsAPulledCable) {
  setenv("G2_VIRTUAL_FAULTS", "vanish-after:2", 1);
  Reopen();
  // A reader that waits without a time-out returns when the device goes.
  int waiting = 0;
  std::thread reader([&] {
    char bytes[16];
    waiting = Api().bulk_read(Handle, kBulkIn, bytes, 16, 0);
  });
  EXPECT_EQ(Request(Unknown1()).Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  EXPECT_EQ(Request(Unknown1()).Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  EXPECT_EQ(RawWrite(Frame(Unknown1()), 1000), -ENODEV);
  reader.join();
  EXPECT_EQ(waiting, -ENODEV);
  uint8_t packet[16];
  EXPECT_EQ(Packet(packet), -ENODEV);
  EXPECT_EQ(RawWrite(Frame(Unknown1()), 1000), -ENODEV);
  Api().find_busses();
  EXPECT_EQ(FirstG2(), nullptr);
  EXPECT_EQ(Stat("requests"), 2);
  EXPECT_EQ(Stat("fault vanish-after"), 1);
  Api().close(Handle);  // back after its close
  Handle = nullptr;
  Api().find_busses();
  EXPECT_NE(FirstG2(), nullptr);
}

TEST_F(VirtualG2Faults, ALostCommandFailsItsWriteAndIsNotApplied) {
  ASSERT_EQ(Control("fault losecommand:40:1"), "ok");
  const std::string before = Control("dump patch 0");
  // The patch volume (patch settings, section 2, parameter 0) to 5 in variation 0.
  const Bytes volume = Frame({0x01, 0x38, V[0], 0x40, 0x02, 0x02, 0x00, 0x05, 0x00});
  EXPECT_EQ(RawWrite(volume, 1000), -EIO);
  EXPECT_EQ(Control("dump patch 0"), before);
  EXPECT_EQ(Stat("fault losecommand"), 1);
  // Its one turn is used up: the same command goes through now.
  EXPECT_EQ(RawWrite(volume, 1000), static_cast<int>(volume.size()));
  EXPECT_NE(Control("dump patch 0"), before);
  EXPECT_EQ(Stat("fault losecommand"), 1);
}

TEST_F(VirtualG2Faults, AStalledBulkOutTakesNothingUntilClearedOrGone) {
  ASSERT_EQ(Control("fault stall-bulkout:1"), "ok");
  EXPECT_EQ(Request(Unknown1()).Message, (Bytes{0x01, 0x0C, Pv, 0x80}));  // stalls after one request
  EXPECT_EQ(RawWrite(Frame(Unknown1()), 1), kTimeout);
  // A write without a time-out waits until the stall is cleared, then goes through.
  const Bytes frame = Frame(Unknown1());
  int written = 0;
  std::thread writer([&] { written = RawWrite(frame, 0); });
  ASSERT_TRUE(StatReaches("fault stall-bulkout", 2));
  ASSERT_EQ(Control("fault clear stall-bulkout"), "ok");
  writer.join();
  EXPECT_EQ(written, static_cast<int>(frame.size()));
  EXPECT_EQ(Read().Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  // ... or until the device goes.
  ASSERT_EQ(Control("fault stall-bulkout"), "ok");
  std::thread stalled([&] { written = RawWrite(frame, 0); });
  ASSERT_TRUE(StatReaches("fault stall-bulkout", 3));
  ASSERT_EQ(Control("vanish"), "ok");
  stalled.join();
  EXPECT_EQ(written, -ENODEV);
  EXPECT_EQ(Stat("requests"), 2);
}

TEST_F(VirtualG2Faults, SwitchesComeFromTheEnvironmentAndTheControlEntryPoint) {
  setenv("G2_VIRTUAL_FAULTS", "noanswer:3C, badcrc:28,vanish-after:20", 1);
  Reopen();
  EXPECT_EQ(Control("fault"), "noanswer:3C,badcrc:28,vanish-after:20");
  ASSERT_EQ(Control("fault splitbulk:2 spurious:3C:knob:1"), "ok");
  ASSERT_EQ(Control("fault splitbulk:5"), "ok");  // one of its kind: replaces
  ASSERT_EQ(Control("fault clear badcrc"), "ok");
  const std::string active = "noanswer:3C,vanish-after:20,spurious:3C:knob:1,splitbulk:5";
  EXPECT_EQ(Control("fault list"), active);
  // Texts that are not understood change nothing, not even their good parts.
  for (const char* bad : {"bogus", "noanswer:3G", "noanswer:3C:0", "noanswer:3C:1:2", "splitbulk", "splitbulk:1",
                          "splitbulk:65", "vanish-after", "vanish-after:-1", "stall-bulkout:x", "spurious:3C",
                          "spurious:3C:dance", "badcrc:", "nobulk:28,bogus", "clear bogus"}) {
    const std::string command = std::string("fault ") + bad;
    EXPECT_EQ(Api().control(command.c_str(), nullptr, 0), -1) << bad;
  }
  EXPECT_EQ(Control("fault"), active);
  // A new open starts from the environment again; one it does not understand gives none.
  setenv("G2_VIRTUAL_FAULTS", "noanswer:3C,bogus", 1);
  Reopen();
  EXPECT_EQ(Control("fault"), "");
  EXPECT_GT(Request(PatchQuery()).Message.size(), 4u);  // the patch query is answered
}

}  // namespace
}  // namespace g2test
