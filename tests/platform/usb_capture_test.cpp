// The capture file of USB transfers: the pcap layout of the Linux USB monitor, byte for
// byte, and the refusal of files that are not such a capture.

#include "usb_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2_exception.h"

namespace {

using g2::TUSBCaptureEvent;
using TBytes = std::vector<uint8_t>;

// A little-endian pcap file header (link type 220) and the submission of a bulk write of
// the five bytes 00 05 80 91 88 to endpoint 03 of device 2 on bus 1, assembled by hand.
const TBytes kGoldenFile = {
    0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00,  // magic, version 2.4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // time zone, accuracy
    0x00, 0x00, 0x04, 0x00, 0xDC, 0x00, 0x00, 0x00,  // snapshot length 0x40000, link type 220
    // record header: 1700000000 s, 123456 us, 69 bytes captured and on the wire
    0x00, 0xF1, 0x53, 0x65, 0x40, 0xE2, 0x01, 0x00, 0x45, 0x00, 0x00, 0x00, 0x45, 0x00, 0x00, 0x00,
    // event header
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // id 7
    'S', 0x03, 0x03, 0x02,                           // submitted, bulk, endpoint 03, device 2
    0x01, 0x00, '-', 0x00,                           // bus 1, no setup packet, data present
    0x00, 0xF1, 0x53, 0x65, 0x00, 0x00, 0x00, 0x00,  // seconds
    0x40, 0xE2, 0x01, 0x00, 0x8D, 0xFF, 0xFF, 0xFF,  // microseconds, status -115 (in progress)
    0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // length 5, 5 bytes captured
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // setup packet (none)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // interval, start frame
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // transfer flags, descriptors
    0x00, 0x05, 0x80, 0x91, 0x88,                    // the data
};

TUSBCaptureEvent GoldenEvent() {
  TUSBCaptureEvent e;
  e.Id = 7;
  e.Kind = 'S';
  e.Transfer = g2::utBulk;
  e.Endpoint = 0x03;
  e.Device = 2;
  e.Bus = 1;
  e.Seconds = 1700000000;
  e.Microseconds = 123456;
  e.Status = g2::kUSBStatusInProgress;
  e.Length = 5;
  e.Data = {0x00, 0x05, 0x80, 0x91, 0x88};
  return e;
}

TEST(USBCapture, WritesTheMonitorsLayout) {
  TBytes file = g2::EncodeUSBCaptureHeader();
  g2::AppendUSBCaptureRecord(file, GoldenEvent());
  EXPECT_EQ(file, kGoldenFile);
}

TEST(USBCapture, ReadsWhatItWrites) {
  const g2::TUSBCapture capture = g2::ParseUSBCapture(kGoldenFile.data(), kGoldenFile.size());
  EXPECT_EQ(capture.LinkType, g2::kLinkTypeUSBLinuxMmapped);
  ASSERT_EQ(capture.Events.size(), 1u);
  const TUSBCaptureEvent& e = capture.Events[0];
  const TUSBCaptureEvent g = GoldenEvent();
  EXPECT_EQ(e.Id, g.Id);
  EXPECT_EQ(e.Kind, g.Kind);
  EXPECT_EQ(e.Transfer, g.Transfer);
  EXPECT_EQ(e.Endpoint, g.Endpoint);
  EXPECT_EQ(e.Device, g.Device);
  EXPECT_EQ(e.Bus, g.Bus);
  EXPECT_FALSE(e.HasSetup);
  EXPECT_EQ(e.Seconds, g.Seconds);
  EXPECT_EQ(e.Microseconds, g.Microseconds);
  EXPECT_EQ(e.Status, g.Status);
  EXPECT_EQ(e.Length, g.Length);
  EXPECT_EQ(e.Data, g.Data);
}

// The older 48-byte header (link type 189), written big-endian with nanosecond stamps:
// the completion of an interrupt read that brought 52 01.
TEST(USBCapture, ReadsTheOlderHeaderInEitherByteOrder) {
  const TBytes file = {
      0xA1, 0xB2, 0x3C, 0x4D, 0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xBD,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x32,
      0, 0, 0, 0, 0, 0, 0, 0x09, 'C', 0x01, 0x81, 0x05, 0x00, 0x03, '-', 0x00,
      0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x07, 0xD0, 0xFF, 0xFF, 0xFF, 0x92,  // 2000 ns, status -110
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0,
      0x52, 0x01,
  };
  const g2::TUSBCapture capture = g2::ParseUSBCapture(file.data(), file.size());
  EXPECT_EQ(capture.LinkType, g2::kLinkTypeUSBLinux);
  ASSERT_EQ(capture.Events.size(), 1u);
  const TUSBCaptureEvent& e = capture.Events[0];
  EXPECT_EQ(e.Id, 9u);
  EXPECT_EQ(e.Kind, 'C');
  EXPECT_EQ(e.Transfer, g2::utInterrupt);
  EXPECT_EQ(e.Endpoint, 0x81);
  EXPECT_TRUE(e.In());
  EXPECT_EQ(e.Device, 5);
  EXPECT_EQ(e.Bus, 3);
  EXPECT_EQ(e.Seconds, 1);
  EXPECT_EQ(e.Microseconds, 2);
  EXPECT_EQ(e.Status, -110);
  EXPECT_EQ(e.Data, (TBytes{0x52, 0x01}));
}

struct TDamage {
  const char* Name;
  TBytes Bytes;
  const char* Says;  // a part of the error's text
};

TBytes Changed(size_t anOffset, std::initializer_list<uint8_t> aBytes) {
  TBytes bytes = kGoldenFile;
  std::copy(aBytes.begin(), aBytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(anOffset));
  return bytes;
}

TBytes Cut(size_t aSize) { return TBytes(kGoldenFile.begin(), kGoldenFile.begin() + static_cast<std::ptrdiff_t>(aSize)); }

TEST(USBCapture, RefusesWhatIsNoUSBCapture) {
  const std::vector<TDamage> cases = {
      {"pcapng", Changed(0, {0x0A, 0x0D, 0x0D, 0x0A}), "pcapng"},
      {"NoPcap", Changed(0, {'P', 'K', 3, 4}), "not a pcap file"},
      {"Ethernet", Changed(20, {0x01, 0x00}), "link type 1"},
      {"HeaderCut", Cut(20), "too short for a pcap file header"},
      {"RecordHeaderCut", Cut(30), "cut short in its header"},
      {"DataCut", Cut(kGoldenFile.size() - 1), "fewer bytes than it says"},
      {"RecordShorterThanEventHeader", Changed(32, {0x10, 0x00, 0x00, 0x00}), "too short for a USB event header"},
      {"HugeCapturedLength", Changed(40 + 36, {0xFF, 0xFF, 0xFF, 0x7F}), "more data than a capture holds"},
  };
  for (const TDamage& c : cases) {
    try {
      g2::ParseUSBCapture(c.Bytes.data(), c.Bytes.size());
      ADD_FAILURE() << c.Name << ": read";
    } catch (const g2::EG2Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << c.Name << ": " << error.what();
    }
  }
}

}  // namespace
