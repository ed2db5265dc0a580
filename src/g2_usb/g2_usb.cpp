#include "g2_usb.h"

#include <cerrno>
#include <cstring>

#include "g2_exception.h"

namespace g2 {

namespace {

// A G2 talks through three endpoints: interrupt-in, bulk-in and bulk-out, in that order.
constexpr int kG2EndpointCount = 3;
constexpr size_t kMaxErrorLength = 255;

}  // namespace

TG2USB::TG2USB() = default;

TG2USB::~TG2USB() { CloseDevice(false); }

void TG2USB::SetUSBActive(bool value) {
  if (value)
    Init();
  else
    Done();
}

void TG2USB::GetEndpoints() {
  if (g2dev->config == nullptr || g2dev->descriptor.bNumConfigurations == 0)
    throw EG2Error("The device has no configuration.");
  g2conf = g2dev->config[0];
  if (g2conf.interface == nullptr || g2conf.bNumInterfaces == 0) throw EG2Error("The device has no interface.");
  g2intf = g2conf.interface[0];
  if (g2intf.altsetting == nullptr || g2intf.num_altsetting <= 0)
    throw EG2Error("The device's interface has no alternate setting.");
  const usb_interface_descriptor& setting = g2intf.altsetting[0];
  if (setting.endpoint == nullptr || setting.bNumEndpoints < kG2EndpointCount)
    throw EG2Error("The device's interface has fewer than three endpoints.");
  g2eps = setting.endpoint;
  g2iin = g2eps[0].bEndpointAddress;
  g2bin = g2eps[1].bEndpointAddress;
  g2bout = g2eps[2].bEndpointAddress;
}

void TG2USB::Init() {
  if (g2udev.load() != nullptr) Done();
  if (g2dev == nullptr) return;
  const TLibUSBBinding& usb = LibUSB();
  try {
    add_log_line("USB Get endpoints", LOGCMD_NUL);
    GetEndpoints();
    add_log_line("g2iin = " + std::to_string(g2iin) + ", g2bin = " + std::to_string(g2bin) +
                     ", g2bout = " + std::to_string(g2bout),
                 LOGCMD_NUL);

    add_log_line("Opening USB Device", LOGCMD_NUL);
    usb_dev_handle* handle = usb.usb_open != nullptr ? usb.usb_open(g2dev) : nullptr;
    if (handle == nullptr) throw EG2Error("Unable to open device.");
    g2udev = handle;

    if (const std::optional<TUSBVersion> version = GetUSBVersion())
      add_log_line("LibUSB-win32 driver version : " + FormatUSBVersion(version->driver), LOGCMD_NUL);

    add_log_line("Set USB Configuration", LOGCMD_NUL);
    if (usb.usb_set_configuration == nullptr || usb.usb_set_configuration(handle, g2conf.bConfigurationValue) < 0)
      throw EG2Error("Unable to set configuration.");

    add_log_line("Claim USB Interface", LOGCMD_NUL);
    if (usb.usb_claim_interface == nullptr || usb.usb_claim_interface(handle, 0) < 0)
      throw EG2Error("Unable to claim the interface.");
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    G2MessageDlg(error.what(), 1);
  }
}

void TG2USB::Done() { CloseDevice(true); }

void TG2USB::CloseDevice(bool logSteps) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return;
  const TLibUSBBinding& usb = LibUSB();
  if (logSteps) add_log_line("Release USB Interface", LOGCMD_NUL);
  if (usb.usb_release_interface != nullptr) usb.usb_release_interface(handle, 0);
  if (logSteps) add_log_line("Closing USB Device", LOGCMD_NUL);
  g2udev = nullptr;  // before the close, so that no transfer starts on a closing handle
  if (usb.usb_close != nullptr) usb.usb_close(handle);
}

int TG2USB::iread(uint8_t addr, void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_interrupt_read == nullptr) return -ENOSYS;
  return usb.usb_interrupt_read(handle, addr, static_cast<char*>(buffer), size, timeout);
}

int TG2USB::bread(uint8_t addr, void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_read == nullptr) return LogTransferError(-ENOSYS, "usb_bulk_read");
  return LogTransferError(usb.usb_bulk_read(handle, addr, static_cast<char*>(buffer), size, timeout), nullptr);
}

int TG2USB::bwrite(uint8_t addr, const void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_write == nullptr) return LogTransferError(-ENOSYS, "usb_bulk_write");
  return LogTransferError(usb.usb_bulk_write(handle, addr, static_cast<const char*>(buffer), size, timeout), nullptr);
}

int TG2USB::LogTransferError(int result, const char* missingEntryPoint) {
  if (result >= 0) return result;
  if (missingEntryPoint != nullptr)
    add_log_line(std::string("The USB library has no ") + missingEntryPoint + ".", LOGCMD_ERR);
  else
    add_log_line(get_error(), LOGCMD_ERR);
  return result;
}

std::string TG2USB::get_error() {
  const TLibUSBBinding& usb = LibUSB();
  const char* text = usb.usb_strerror != nullptr ? usb.usb_strerror() : nullptr;
  if (text == nullptr) return "";
  return std::string(text, strnlen(text, kMaxErrorLength));
}

}  // namespace g2
