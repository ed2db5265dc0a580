// The libusb 0.1 C API of the virtual G2: every entry point that the host's binding
// looks up, over the devices of TVirtualBus; and the control entry point g2v_control for
// tests in the same process. Only these functions are exported.

#include <cerrno>
#include <cstdio>
#include <cstring>

#pragma GCC visibility push(default)
#include <usb.h>
#pragma GCC visibility pop

#include <algorithm>
#include <cstdlib>
#include <string>

#include "control.h"
#include "g2_protocol.h"
#include "virtual_bus.h"

using g2::TVirtualBus;
using g2::TVirtualDevice;

// The version record of the implementations of the 0.1 API that have usb_get_version.
struct usb_version {
  struct {
    int major;
    int minor;
    int micro;
    int nano;
  } dll, driver;
};

#define G2V_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr usb_version kVersion = {{1, 0, 0, 0}, {1, 0, 0, 1}};
constexpr size_t kErrorTextSize = 256;

// The text of the calling thread's last error: usb_strerror of one thread never sees a
// text that another thread is writing.
thread_local char tLastError[kErrorTextSize] = "";

const char* CodeText(int code) {
  switch (code) {
    case -ENODEV: return "the device is not open";
    case -EBUSY: return "the device or interface is busy";
    case -EINVAL: return "invalid argument";
    case -EIO: return "the device refused the request";
    case -EACCES: return "permission denied";
    case -EPERM: return "operation not permitted";
    case -ENOSYS: return "not supported by the virtual G2";
    case g2::LIBUSB_ERROR_TIMEOUT: return "timeout";
    default: return "error";
  }
}

// Records the text of a negative result for usb_strerror; returns the result unchanged.
int Result(const char* function, int result) {
  if (result < 0) std::snprintf(tLastError, sizeof tLastError, "%s: %s", function, CodeText(result));
  return result;
}

TVirtualDevice* DeviceOf(usb_dev_handle* handle) { return handle != nullptr ? handle->Device : nullptr; }

}  // namespace

G2V_EXPORT const usb_version* usb_get_version() { return &kVersion; }

void usb_init() { TVirtualBus::Instance(); }

void usb_set_debug(int /*level*/) {}

int usb_find_busses() {
  TVirtualBus::Instance().Refresh();
  return 0;
}

// The devices are found with their buses.
int usb_find_devices() { return 0; }

struct usb_bus* usb_get_busses() { return TVirtualBus::Instance().Busses(); }

usb_dev_handle* usb_open(struct usb_device* dev) {
  TVirtualDevice* device = TVirtualBus::Instance().Find(dev);
  int error = -ENODEV;
  usb_dev_handle* handle = device != nullptr ? device->Open(error) : nullptr;
  if (handle == nullptr) {
    Result("usb_open", error);
    errno = -error;  // as libusb 0.1 leaves it when it cannot open the device node
  }
  return handle;
}

struct usb_device* usb_device(usb_dev_handle* dev) {
  TVirtualDevice* device = DeviceOf(dev);
  return device != nullptr ? device->Record() : nullptr;
}

int usb_close(usb_dev_handle* dev) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_close", device != nullptr ? device->Close() : -EINVAL);
}

int usb_set_configuration(usb_dev_handle* dev, int configuration) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_set_configuration", device != nullptr ? device->SetConfiguration(configuration) : -EINVAL);
}

int usb_claim_interface(usb_dev_handle* dev, int interface) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_claim_interface", device != nullptr ? device->ClaimInterface(interface) : -EINVAL);
}

int usb_release_interface(usb_dev_handle* dev, int interface) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_release_interface", device != nullptr ? device->ReleaseInterface(interface) : -EINVAL);
}

int usb_set_altinterface(usb_dev_handle* dev, int alternate) {
  return Result("usb_set_altinterface", DeviceOf(dev) != nullptr && alternate == 0 ? 0 : -EINVAL);
}

int usb_interrupt_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_interrupt_read", device != nullptr ? device->InterruptRead(ep, bytes, size, timeout) : -EINVAL);
}

int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_bulk_read", device != nullptr ? device->BulkRead(ep, bytes, size, timeout) : -EINVAL);
}

int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout) {
  TVirtualDevice* device = DeviceOf(dev);
  return Result("usb_bulk_write", device != nullptr ? device->BulkWrite(ep, bytes, size, timeout) : -EINVAL);
}

char* usb_strerror() { return tLastError; }

// The G2 has no interrupt-out endpoint, and the host needs none of the requests below.
int usb_interrupt_write(usb_dev_handle*, int, const char*, int, int) { return Result("usb_interrupt_write", -EINVAL); }
int usb_get_string(usb_dev_handle*, int, int, char*, size_t) { return Result("usb_get_string", -ENOSYS); }
int usb_get_string_simple(usb_dev_handle*, int, char*, size_t) { return Result("usb_get_string_simple", -ENOSYS); }
int usb_get_descriptor_by_endpoint(usb_dev_handle*, int, unsigned char, unsigned char, void*, int) {
  return Result("usb_get_descriptor_by_endpoint", -ENOSYS);
}
int usb_get_descriptor(usb_dev_handle*, unsigned char, unsigned char, void*, int) {
  return Result("usb_get_descriptor", -ENOSYS);
}
int usb_control_msg(usb_dev_handle*, int, int, int, int, char*, int, int) {
  return Result("usb_control_msg", -ENOSYS);
}
int usb_resetep(usb_dev_handle* dev, unsigned int) { return Result("usb_resetep", DeviceOf(dev) ? 0 : -EINVAL); }
int usb_clear_halt(usb_dev_handle* dev, unsigned int) { return Result("usb_clear_halt", DeviceOf(dev) ? 0 : -EINVAL); }
int usb_reset(usb_dev_handle* dev) { return Result("usb_reset", DeviceOf(dev) ? 0 : -EINVAL); }

G2V_EXPORT int usb_install_service_np() { return Result("usb_install_service_np", -ENOSYS); }
G2V_EXPORT int usb_uninstall_service_np() { return Result("usb_uninstall_service_np", -ENOSYS); }
G2V_EXPORT int usb_install_driver_np(const char*) { return Result("usb_install_driver_np", -ENOSYS); }
G2V_EXPORT int usb_isochronous_setup_async(usb_dev_handle*, void**, unsigned char, int) {
  return Result("usb_isochronous_setup_async", -ENOSYS);
}
G2V_EXPORT int usb_bulk_setup_async(usb_dev_handle*, void**, unsigned char) {
  return Result("usb_bulk_setup_async", -ENOSYS);
}
G2V_EXPORT int usb_interrupt_setup_async(usb_dev_handle*, void**, unsigned char) {
  return Result("usb_interrupt_setup_async", -ENOSYS);
}
G2V_EXPORT int usb_submit_async(void*, char*, int) { return Result("usb_submit_async", -ENOSYS); }
G2V_EXPORT int usb_reap_async(void*, int) { return Result("usb_reap_async", -ENOSYS); }
G2V_EXPORT int usb_reap_async_nocancel(void*, int) { return Result("usb_reap_async_nocancel", -ENOSYS); }
G2V_EXPORT int usb_cancel_async(void*) { return Result("usb_cancel_async", -ENOSYS); }
G2V_EXPORT int usb_free_async(void**) { return Result("usb_free_async", -ENOSYS); }

// Runs a text command on a virtual G2 (the first one, or G2 number N with a leading
// "@N "); see README.md. Writes the reply, cut to size - 1 bytes and ended by a zero
// byte, to reply (when size > 0). Returns the length of the whole reply, or -1 when the
// command failed (the reply then says why).
G2V_EXPORT int g2v_control(const char* command, char* reply, int size) {
  std::string text = command != nullptr ? command : "";
  size_t index = 0;
  if (!text.empty() && text[0] == '@') {
    const size_t end = text.find(' ');
    index = static_cast<size_t>(std::strtoul(text.substr(1, end).c_str(), nullptr, 10));
    text = end == std::string::npos ? "" : text.substr(end + 1);
  }
  std::string answer = "no such device";
  TVirtualDevice* device = TVirtualBus::Instance().G2(index);
  const bool ok = device != nullptr && g2::RunControlCommand(*device, text, answer);
  if (reply != nullptr && size > 0) {
    const size_t count = std::min(answer.size(), static_cast<size_t>(size - 1));
    std::memcpy(reply, answer.data(), count);
    reply[count] = 0;
  }
  return ok ? static_cast<int>(answer.size()) : -1;
}
