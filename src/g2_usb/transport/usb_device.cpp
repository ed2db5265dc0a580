/*
 * Opens a G2 through the USB library bound at run time, moves bytes on its three endpoints and
 * closes it. Open takes the endpoint addresses and configuration value from the device record,
 * then opens the handle, selects the configuration and claims interface 0, which the transfers
 * rely on. Each library call first tests its reference, since an export can be absent. Transfers
 * return failures as numbers, which LogTransferError turns into log lines.
 */
#include "usb_device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "g2_consts.h"
#include "g2_exception.h"
#include "g2_protocol.h"
#include "lib_usb_binding.h"
#include "usb_library.h"

namespace g2 {

namespace {

// A G2 talks through three endpoints: interrupt-in, bulk-in and bulk-out, in that order.
constexpr int kG2EndpointCount = 3;
constexpr size_t kMaxErrorLength = 255;

}  // namespace

// aLog must hold a callable: FLog is called untested, and an empty std::function throws.
TUSBDevice::TUSBDevice(TLog aLog) : FLog(std::move(aLog)) {}

std::string TUSBDevice::HandleText() const {
  char text[32];
  // Pads to four digits but never cuts: a null handle gives "0000", 0x1A2B3 gives "1A2B3".
  std::snprintf(text, sizeof text, "%04llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Handle())));
  return text;
}

void TUSBDevice::FindEndpoints() {
  // Each level is checked before its first element is read. The fields are assigned after the last
  // check, so a throw leaves their earlier values in place.
  if (FDevice->config == nullptr || FDevice->descriptor.bNumConfigurations == 0)
    throw EG2Error("The device has no configuration.");
  const usb_config_descriptor& configuration = FDevice->config[0];
  if (configuration.interface == nullptr || configuration.bNumInterfaces == 0)
    throw EG2Error("The device has no interface.");
  const usb_interface& interface = configuration.interface[0];
  if (interface.altsetting == nullptr || interface.num_altsetting <= 0)
    throw EG2Error("The device's interface has no alternate setting.");
  const usb_interface_descriptor& setting = interface.altsetting[0];
  if (setting.endpoint == nullptr || setting.bNumEndpoints < kG2EndpointCount)
    throw EG2Error("The device's interface has fewer than three endpoints.");
  FConfiguration = configuration.bConfigurationValue;
  FInterruptIn = setting.endpoint[0].bEndpointAddress;
  FBulkIn = setting.endpoint[1].bEndpointAddress;
  FBulkOut = setting.endpoint[2].bEndpointAddress;
}

bool TUSBDevice::Open(std::string& aError) {
  // Also clears up after an Open that failed past usb_open; otherwise the old handle would be
  // overwritten and lost.
  if (IsOpen()) Close(true);
  if (FDevice == nullptr) return false;
  const TLibUSBBinding& usb = LibUSB();
  try {
    FLog("USB Get endpoints", LOGCMD_NUL);
    FindEndpoints();
    FLog("g2iin = " + std::to_string(FInterruptIn) + ", g2bin = " + std::to_string(FBulkIn) +
             ", g2bout = " + std::to_string(FBulkOut),
         LOGCMD_NUL);

    FLog("Opening USB Device", LOGCMD_NUL);
    usb_dev_handle* handle = usb.usb_open != nullptr ? usb.usb_open(FDevice) : nullptr;
    if (handle == nullptr) throw EG2Error("Unable to open device.");
    // Stored before the steps that can still throw, so that Close can find the handle after a
    // failure.
    FHandle = handle;

    if (const std::optional<TUSBVersion> version = GetUSBVersion())
      FLog("LibUSB-win32 driver version : " + FormatUSBVersion(version->driver), LOGCMD_NUL);

    FLog("Set USB Configuration", LOGCMD_NUL);
    // Comes before the claim, because Linux refuses to change the configuration while an interface
    // is claimed.
    if (usb.usb_set_configuration == nullptr || usb.usb_set_configuration(handle, FConfiguration) < 0)
      throw EG2Error("Unable to set configuration.");

    FLog("Claim USB Interface", LOGCMD_NUL);
    if (usb.usb_claim_interface == nullptr || usb.usb_claim_interface(handle, 0) < 0)
      throw EG2Error("Unable to claim the interface.");
    return true;
  } catch (const std::exception& error) {
    aError = error.what();
    return false;
  }
}

void TUSBDevice::Close(bool aLogSteps) {
  // The local copy outlives the clearing of FHandle and is what usb_close receives. A second Close
  // finds null and does nothing.
  usb_dev_handle* handle = FHandle.load();
  if (handle == nullptr) return;
  const TLibUSBBinding& usb = LibUSB();
  if (aLogSteps) FLog("Release USB Interface", LOGCMD_NUL);
  if (usb.usb_release_interface != nullptr) usb.usb_release_interface(handle, 0);
  if (aLogSteps) FLog("Closing USB Device", LOGCMD_NUL);
  FHandle = nullptr;  // before the close, so that no transfer starts on a closing handle
  if (usb.usb_close != nullptr) usb.usb_close(handle);
}

int TUSBDevice::InterruptRead(uint8_t anEndpoint, void* aBuffer, int aSize, int aTimeout) {
  // Loaded once, so the test and the call use the same value even when Close clears FHandle in
  // between. The bulk transfers do the same.
  usb_dev_handle* handle = FHandle.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_interrupt_read == nullptr) return -ENOSYS;
  return usb.usb_interrupt_read(handle, anEndpoint, static_cast<char*>(aBuffer), aSize, aTimeout);
}

int TUSBDevice::BulkRead(uint8_t anEndpoint, void* aBuffer, int aSize, int aTimeout) {
  usb_dev_handle* handle = FHandle.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_read == nullptr) return -ENOSYS;
  return usb.usb_bulk_read(handle, anEndpoint, static_cast<char*>(aBuffer), aSize, aTimeout);
}

int TUSBDevice::BulkWrite(uint8_t anEndpoint, const void* aBuffer, int aSize, int aTimeout) {
  usb_dev_handle* handle = FHandle.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_write == nullptr) return -ENOSYS;
  return usb.usb_bulk_write(handle, anEndpoint, static_cast<const char*>(aBuffer), aSize, aTimeout);
}

int TUSBDevice::LogTransferError(int aResult, const char* aMissingEntryPoint) {
  if (aResult >= 0) return aResult;
  // No library call was made in this case, so usb_strerror would not describe it. A BulkRead
  // without its export, passed on with "usb_bulk_read", logs "The USB library has no
  // usb_bulk_read."
  if (aResult == -ENOSYS && aMissingEntryPoint != nullptr)
    FLog(std::string("The USB library has no ") + aMissingEntryPoint + ".", LOGCMD_ERR);
  else
    FLog(ErrorText(), LOGCMD_ERR);
  return aResult;
}

bool TUSBDevice::IsTimeout(int aResult) { return aResult == LIBUSB_ERROR_TIMEOUT || aResult == -ETIMEDOUT; }

std::string TUSBDevice::ErrorText() {
  const TLibUSBBinding& usb = LibUSB();
  const char* text = usb.usb_strerror != nullptr ? usb.usb_strerror() : nullptr;
  if (text == nullptr) return "";
  // Copies the text out of the library's buffer, reading at most 255 characters even if no
  // terminator comes sooner.
  return std::string(text, strnlen(text, kMaxErrorLength));
}

}  // namespace g2
