/*
 * Runs TG2USB's open, transfer and close paths against stand-alone USB libraries loaded at run
 * time, and checks them through the log, the recorded user messages and the return values. A test
 * picks a device with SetG2USBDevice, calls Init, and compares the log with line lists joined from
 * the expected steps. Some cases make one step of the opening fail, others hand Init a device
 * record with one part missing. The loaded library is shared by the whole process, so the fixture
 * loads it before each test and closes the device before unloading it.
 */
#include "g2_usb.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "g2_protocol.h"
#include "lib_usb_binding.h"
#include "usb_device.h"
#include "usb_device_list.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Lines = std::vector<std::string>;

// TG2USB with its endpoints in view and the messages it passes to the user recorded.
class TTestG2USB : public TG2USB {
public:
  // Records the text and code in place of asking the user, and answers 0 whatever the code is.
  int G2MessageDlg(const std::string& tekst, int code) override {
    Messages.emplace_back(tekst, code);
    return 0;
  }
  // The order matches the log line of the endpoints: interrupt in, bulk in, bulk out.
  std::vector<uint8_t> Endpoints() const { return {Device().InterruptIn(), Device().BulkIn(), Device().BulkOut()}; }

  std::vector<std::pair<std::string, int>> Messages;
};

// The log prints the addresses in decimal: 129 is 0x81, 130 is 0x82 and 3 is 0x03. Bit 0x80 marks
// an IN endpoint.
const Lines kOpenLines = {"USB Get endpoints", "g2iin = 129, g2bin = 130, g2bout = 3", "Opening USB Device"};
// The version line appears only when the library has usb_get_version, so the minimal library's
// test spells out its lines without this list.
const Lines kConfigureLines = {"LibUSB-win32 driver version : 1.0.0.1", "Set USB Configuration"};
const Lines kCloseLines = {"Release USB Interface", "Closing USB Device"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class G2USB : public ::testing::Test {
protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    G2.SetLogLevel(1);
  }
  void TearDown() override {
    // G2 is destroyed only after TearDown, so its destructor would close the device too late. Done
    // closes it while the library is still loaded.
    G2.Done();
    UnloadUSBLibrary();
  }

  // Selects the first G2 and opens it; the log then starts empty.
  void Open() {
    G2.SetG2USBDevice(FirstG2Device());
    G2.Init();
    // A failed ASSERT leaves only Open; the calling test goes on after it.
    ASSERT_TRUE(G2.USBActive());
    G2.ClearLog();
  }

  TTestG2USB G2;
};

TEST_F(G2USB, InitWithoutDeviceDoesNothing) {
  G2.Init();
  EXPECT_EQ(G2.LogLines(), Lines{});
  EXPECT_FALSE(G2.USBActive());
  EXPECT_TRUE(G2.Messages.empty());
}

TEST_F(G2USB, InitOpensConfiguresAndClaimsAndDoneClosesOnce) {
  G2.SetG2USBDevice(FirstG2Device());
  G2.Init();
  EXPECT_EQ(G2.LogLines(), Join({kOpenLines, kConfigureLines, {"Claim USB Interface"}}));
  EXPECT_TRUE(G2.USBActive());
  EXPECT_EQ(G2.Endpoints(), (std::vector<uint8_t>{0x81, 0x82, 0x03}));
  EXPECT_TRUE(G2.Messages.empty());

  G2.ClearLog();
  G2.Done();
  // The second call must add no lines, because the log is compared with a single set of closing
  // lines.
  G2.Done();
  EXPECT_EQ(G2.LogLines(), kCloseLines);
  EXPECT_FALSE(G2.USBActive());
  EXPECT_NE(G2.G2USBDevice(), nullptr);  // the same device can be opened again
}

// One step of the opening that the virtual G2 makes fail, and what Init is expected to leave
// behind.
struct FailureCase {
  const char* Fail;
  // The lines up to and including the failing step; the error line is added by the test.
  Lines Logged;
  const char* Error;
  // True when the failure comes after a successful open, so that a handle remains for Done to
  // close.
  bool LeftOpen;
};

class G2USBFailures : public G2USB, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(G2USBFailures, LogsTheErrorPassesItOnAndLeavesAnOpenHandleForDone) {
  const FailureCase& c = GetParam();
  // The failing step must be set before Init, which runs into it.
  SetVirtualG2("1", "", c.Fail);
  G2.SetG2USBDevice(FirstG2Device());
  G2.Init();
  EXPECT_EQ(G2.LogLines(), Join({c.Logged, {std::string("ERROR : ") + c.Error}}));
  EXPECT_EQ(G2.Messages, (std::vector<std::pair<std::string, int>>{{c.Error, 1}}));
  EXPECT_EQ(G2.USBActive(), c.LeftOpen);

  G2.ClearLog();
  G2.Done();
  EXPECT_EQ(G2.LogLines(), c.LeftOpen ? kCloseLines : Lines{});
  SetVirtualG2("1");
  Open();  // the device was closed, so it opens again
}

// A failed open leaves no handle, so Done logs nothing. After a failed configuration or claim the
// handle is open, and Done logs both closing lines, the release included, although nothing was
// claimed.
INSTANTIATE_TEST_SUITE_P(
    Steps, G2USBFailures,
    ::testing::Values(FailureCase{"open", kOpenLines, "Unable to open device.", false},
                      FailureCase{"config", Join({kOpenLines, kConfigureLines}), "Unable to set configuration.", true},
                      FailureCase{"claim", Join({kOpenLines, kConfigureLines, {"Claim USB Interface"}}),
                                  "Unable to claim the interface.", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Fail); });

TEST_F(G2USB, InitOnAnOpenDeviceClosesItFirst) {
  Open();
  G2.Init();
  EXPECT_EQ(G2.LogLines(), Join({kCloseLines, kOpenLines, kConfigureLines, {"Claim USB Interface"}}));
  EXPECT_TRUE(G2.USBActive());
}

TEST_F(G2USB, DestructionClosesTheDevice) {
  struct usb_device* device = FirstG2Device();
  {
    // The block ends the object's life with the device open and no call of Done, so the closing is
    // left to the destructor.
    TG2USB other;
    other.SetG2USBDevice(device);
    other.Init();
    ASSERT_TRUE(other.USBActive());
  }
  G2.SetG2USBDevice(device);
  G2.Init();
  EXPECT_TRUE(G2.USBActive()) << "the destroyed object left the device open";
}

// Device records whose descriptors lack what a G2 has.
struct BrokenDevice {
  usb_endpoint_descriptor Endpoints[3]{};
  // The members are declared in the order in which they point at each other: endpoints, setting,
  // interface, configuration. The pointers lead into this same object, so a copy would still point
  // into the one it was copied from.
  usb_interface_descriptor Setting{9, USB_DT_INTERFACE, 0, 0, 3, 0, 0, 0, 0, Endpoints, nullptr, 0};
  usb_interface Interface{&Setting, 1};
  usb_config_descriptor Config{9, USB_DT_CONFIG, 0, 1, 1, 0, 0, 0, &Interface, nullptr, 0};
  struct usb_device Record{};

  // Fills in a G2's identity and complete counts and pointers, so that each case has just one
  // thing missing.
  BrokenDevice() {
    Record.descriptor.idVendor = VENDOR_ID;
    Record.descriptor.idProduct = PRODUCT_ID;
    Record.descriptor.bNumConfigurations = 1;
    Record.config = &Config;
  }
};

struct BrokenCase {
  const char* Label;
  // A plain function pointer, which a lambda converts to only when it captures nothing.
  void (*Break)(BrokenDevice&);
  const char* Error;
};

class G2USBBrokenDevices : public G2USB, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(G2USBBrokenDevices, AreRefusedBeforeTheOpen) {
  BrokenDevice device;
  GetParam().Break(device);
  G2.SetG2USBDevice(&device.Record);
  G2.Init();
  // There is no "Opening USB Device" line, which shows that the refusal came before the open.
  EXPECT_EQ(G2.LogLines(), (Lines{"USB Get endpoints", std::string("ERROR : ") + GetParam().Error}));
  EXPECT_EQ(G2.Messages, (std::vector<std::pair<std::string, int>>{{GetParam().Error, 1}}));
  EXPECT_FALSE(G2.USBActive());
}

// A zero count and a null pointer are separate cases with the same error text, since either one
// alone must stop Init before it follows the pointer.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, G2USBBrokenDevices,
    ::testing::Values(
        BrokenCase{"NoConfigRecord", [](BrokenDevice& d) { d.Record.config = nullptr; },
                   "The device has no configuration."},
        BrokenCase{"NoConfiguration", [](BrokenDevice& d) { d.Record.descriptor.bNumConfigurations = 0; },
                   "The device has no configuration."},
        BrokenCase{"NoInterface", [](BrokenDevice& d) { d.Config.bNumInterfaces = 0; }, "The device has no interface."},
        BrokenCase{"NoInterfaceRecord", [](BrokenDevice& d) { d.Config.interface = nullptr; },
                   "The device has no interface."},
        BrokenCase{"NoAlternateSetting", [](BrokenDevice& d) { d.Interface.num_altsetting = 0; },
                   "The device's interface has no alternate setting."},
        BrokenCase{"TwoEndpoints", [](BrokenDevice& d) { d.Setting.bNumEndpoints = 2; },
                   "The device's interface has fewer than three endpoints."},
        BrokenCase{"NoEndpointRecords", [](BrokenDevice& d) { d.Setting.endpoint = nullptr; },
                   "The device's interface has fewer than three endpoints."}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.Label); });

TEST_F(G2USB, TransfersOnAClosedDeviceReturnZeroAndLogNothing) {
  // The device is selected but Init is not called, so there is no handle to transfer on.
  G2.SetG2USBDevice(FirstG2Device());
  char buffer[16] = {};
  EXPECT_EQ(G2.iread(0x81, buffer, sizeof buffer, 10), 0);
  EXPECT_EQ(G2.bread(0x82, buffer, sizeof buffer, 10), 0);
  EXPECT_EQ(G2.bwrite(0x03, buffer, sizeof buffer, 10), 0);
  EXPECT_EQ(G2.LogLines(), Lines{});
}

TEST_F(G2USB, BulkErrorsAreLoggedWithTheLibraryText) {
  Open();
  char buffer[16] = {};
  EXPECT_EQ(G2.bwrite(0x03, buffer, sizeof buffer, TIME_OUT), 16);
  EXPECT_EQ(G2.LogLines(), Lines{});

  // Nothing has been sent that the G2 would answer with bulk data, so the read runs into its time
  // limit of 20 ms.
  EXPECT_EQ(G2.bread(0x82, buffer, sizeof buffer, 20), LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(G2.bwrite(0x82, buffer, sizeof buffer, TIME_OUT), -EINVAL);  // an IN endpoint
  EXPECT_EQ(G2.iread(0x81, buffer, sizeof buffer, 20), LIBUSB_ERROR_TIMEOUT);  // the caller's to log
  // Three transfers failed but two lines are expected: iread returns its error without logging it.
  EXPECT_EQ(G2.LogLines(), (Lines{"ERROR : usb_bulk_read: timeout", "ERROR : usb_bulk_write: invalid argument"}));
}

TEST_F(G2USB, ReadWithoutTimeOutEndsWhenTheDeviceIsClosed) {
  Open();
  // The launch policy forces a thread of its own. A deferred call would not start before get(),
  // after the close.
  auto reader = std::async(std::launch::async, [this] {
    char buffer[16];
    return G2.iread(0x81, buffer, sizeof buffer, TIME_OUT);
  });
  G2.Done();
  // If Done did not end a waiting read, get() would block here for good.
  EXPECT_LE(reader.get(), 0);  // -ENODEV when the read was waiting, 0 when it came after the close
  EXPECT_FALSE(G2.USBActive());
}

class G2USBMinimalLibrary : public G2USB {
protected:
  // Replaces the base SetUp, as this library brings its own fixed device and needs no virtual G2
  // settings. TearDown is inherited.
  void SetUp() override {
    ASSERT_TRUE(LoadUSBLibrary(MINIMAL_USB_LIBRARY));
    G2.SetLogLevel(1);
  }
};

TEST_F(G2USBMinimalLibrary, MissingEntryPointsAreErrorsNotCrashes) {
  G2.SetG2USBDevice(FirstG2Device());
  G2.Init();  // no version line: the library has no usb_get_version
  EXPECT_EQ(G2.LogLines(), Join({kOpenLines, {"Set USB Configuration", "ERROR : Unable to set configuration."}}));
  // The open succeeded and only the configuration failed, so the handle stays open for the
  // transfers below.
  ASSERT_TRUE(G2.USBActive());

  G2.ClearLog();
  char buffer[16] = {};
  EXPECT_EQ(G2.bread(0x82, buffer, sizeof buffer, 10), -ENOSYS);
  EXPECT_EQ(G2.bwrite(0x03, buffer, sizeof buffer, 10), -ENOSYS);
  EXPECT_EQ(G2.iread(0x81, buffer, sizeof buffer, 10), -ENOSYS);
  G2.Done();
  EXPECT_EQ(G2.LogLines(), Join({{"ERROR : The USB library has no usb_bulk_read.",
                                  "ERROR : The USB library has no usb_bulk_write."},
                                 kCloseLines}));
}

TEST_F(G2USBMinimalLibrary, ErrorTextIsCutAt255Characters) {
  // The library's text is 300 characters long; the first 255 are kept. With no library loaded the
  // text is empty.
  EXPECT_EQ(G2.get_error(), std::string(255, 'e'));
  UnloadUSBLibrary();
  EXPECT_EQ(G2.get_error(), "");
}

}  // namespace
}  // namespace g2
