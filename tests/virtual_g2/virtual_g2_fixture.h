/*
 * Gives each test its own open device handle on a library that is loaded once per suite. SetUp
 * resets the environment, Open connects, and Versions caches the version numbers that tests put
 * into their messages. Frames leave through the bulk-out endpoint, and answers are collected
 * starting at the interrupt endpoint. Control bypasses the endpoints, so state and counters can be
 * compared with what the messages said.
 */
#pragma once

// The fixture of the virtual G2's tests: one open G2 per test, reached through the
// library's C API, with helpers that write frames and read messages by hand.

#include <sstream>
#include <string>

#include "virtual_g2_session.h"

namespace g2test {

inline constexpr uint8_t kInterruptIn = 0x81;
inline constexpr uint8_t kBulkIn = 0x82;
inline constexpr uint8_t kBulkOut = 0x03;

class VirtualG2 : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Api().Load(); }

  static TVirtualG2Api& Api() {
    static TVirtualG2Api api;
    return api;
  }

  void SetUp() override {
    // The environment outlives a test within one process, so settings made by an earlier test
    // would otherwise still be in place here.
    for (const char* name : {"G2_VIRTUAL_PERFORMANCE", "G2_VIRTUAL_BANKS", "G2_VIRTUAL_LATENCY_MS",
                             "G2_VIRTUAL_LED_MS", "G2_VIRTUAL_LIST_ENTRIES", "G2_VIRTUAL_FOREIGN", "G2_VIRTUAL_FAIL",
                             "G2_VIRTUAL_FAULTS"})
      unsetenv(name);
    setenv("G2_VIRTUAL_DEVICES", "1", 1);
    Open();
  }
  void TearDown() override {
    if (Handle != nullptr) Api().close(Handle);
  }

  void Open() {
    Api().init();
    Api().find_busses();
    Api().find_devices();
    struct usb_device* g2 = FirstG2();
    ASSERT_NE(g2, nullptr);
    Handle = Api().open(g2);
    ASSERT_NE(Handle, nullptr);
    ASSERT_EQ(Api().set_configuration(Handle, 1), 0);
    ASSERT_EQ(Api().claim_interface(Handle, 0), 0);
    Versions();
  }
  // Handle is cleared before Open, so if Open fails early, TearDown does not close the old handle
  // a second time.
  void Reopen() {
    Api().close(Handle);
    Handle = nullptr;
    Open();
  }

  static struct usb_device* FirstG2() {
    for (struct usb_bus* bus = Api().get_busses(); bus != nullptr; bus = bus->next)
      for (struct usb_device* device = bus->devices; device != nullptr; device = device->next)
        if (device->descriptor.idVendor == 0x0FFC && device->descriptor.idProduct == 0x0002) return device;
    return nullptr;
  }

  // The reply of a control command that must succeed.
  static std::string Control(const std::string& command) {
    std::string reply(1 << 20, '\0');
    const int size = Api().control(command.c_str(), reply.data(), static_cast<int>(reply.size()));
    EXPECT_GE(size, 0) << command << ": " << reply.c_str();
    EXPECT_LT(size, static_cast<int>(reply.size()));
    reply.resize(reply.find('\0'));
    return reply;
  }
  static Bytes Dump(const std::string& what) { return FromHex(Control("dump " + what)); }
  // The value of a line "name N" of the statistics.
  static int Stat(const std::string& name) {
    // With "crc_errors 1" in the text, the number is parsed just past the name and its space; a
    // missing name gives -1.
    const std::string stats = Control("stats");
    const size_t at = stats.find(name + " ");
    return at == std::string::npos ? -1 : std::stoi(stats.substr(at + name.size() + 1));
  }

  // The versions the device holds: pv and v0-v3.
  void Versions() {
    // Numbers are read into an int because >> into a uint8_t would take a single character.
    std::istringstream text(Control("dump versions"));
    int value = 0;
    text >> value;
    Pv = static_cast<uint8_t>(value);
    for (uint8_t& v : V) {
      text >> value;
      v = static_cast<uint8_t>(value);
    }
  }

  // Sends the bytes unframed, which lets tests split, join or damage frames; a short write fails
  // the test.
  void Write(const Bytes& bytes) {
    ASSERT_EQ(Api().bulk_write(Handle, kBulkOut, reinterpret_cast<const char*>(bytes.data()),
                               static_cast<int>(bytes.size()), 1000),
              static_cast<int>(bytes.size()));
  }

  // Reads one message: an embedded packet, or an announcement and its bulk data; checks
  // the CRC.
  TReceived Read() {
    TReceived received;
    uint8_t packet[16] = {};
    const int count = Api().interrupt_read(Handle, kInterruptIn, reinterpret_cast<char*>(packet), 16, kReadTimeoutMs);
    EXPECT_EQ(count, 16);
    if (count != 16) return received;
    // The high nibble counts message plus CRC: a 4-byte message gives 0x62, with the message in
    // bytes 1-4 and the CRC in 5-6. At most 15, it stays within the packet.
    if ((packet[0] & 0x0F) == 2) {
      const size_t l = packet[0] >> 4;
      EXPECT_GE(l, 4u);
      received.Embedded = true;
      received.Message.assign(packet + 1, packet + l - 1);
      EXPECT_EQ(Crc(packet + 1, l - 2), packet[l - 1] << 8 | packet[l]);
      return received;
    }
    EXPECT_EQ(packet[0] & 0x0F, 1);
    // The announced size includes the two CRC bytes, which are stripped from Message below.
    const size_t n = static_cast<size_t>(packet[1] << 8 | packet[2]);
    Bytes data(n);
    for (size_t got = 0; got < n;) {
      const int part = Api().bulk_read(Handle, kBulkIn, reinterpret_cast<char*>(data.data() + got),
                                       static_cast<int>(n - got), kReadTimeoutMs);
      EXPECT_GT(part, 0);
      // Without this exit, a read that returns 0 would repeat forever.
      if (part <= 0) return received;
      got += static_cast<size_t>(part);
    }
    received.Message.assign(data.begin(), data.end() - 2);
    EXPECT_EQ(Crc(data.data(), n - 2), data[n - 2] << 8 | data[n - 1]);
    return received;
  }
  // Returns the next queued message, so earlier messages must be read first.
  TReceived Request(const Bytes& message) {
    Write(Frame(message));
    return Read();
  }

  usb_dev_handle* Handle = nullptr;
  // Pv and V are refreshed only by Versions; a later version change leaves them stale.
  uint8_t Pv = 0;
  uint8_t V[4] = {};
};

}  // namespace g2test
