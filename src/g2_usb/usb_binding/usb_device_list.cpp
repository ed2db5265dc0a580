#include "usb_device_list.h"

#include <atomic>
#include <cstdlib>

#include "g2_protocol.h"
#include "lib_usb_binding.h"
#include <g2synth/usb_library.h>

namespace g2 {

namespace {

// Bounds of the walk over the library's chains, so that a damaged chain (a loop)
// cannot hang the search. A USB bus addresses at most 127 devices.
constexpr int kMaxBusses = 256;
constexpr int kMaxDevicesPerBus = 256;

// The level that SetUSBDebugLevel set; -1: the one G2_USB_DEBUG names.
std::atomic<int> gDebugLevel{-1};

// The debug level to hand to the library: 0-255.
int DebugLevel() {
  const int set = gDebugLevel.load();
  if (set >= 0) return set;
  const char* named = std::getenv(USB_DEBUG_VARIABLE);
  if (named == nullptr) return 0;
  char* end = nullptr;
  const long level = std::strtol(named, &end, 10);
  if (end == named || *end != '\0' || level < 0) return 0;
  return level > 255 ? 255 : static_cast<int>(level);
}

}  // namespace

void SetUSBDebugLevel(int level) { gDebugLevel = level < 0 ? -1 : (level > 255 ? 255 : level); }

void GetUSBDeviceList(std::vector<struct usb_device*>& aList) {
  aList.clear();
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_init == nullptr) return;
  usb.usb_init();
  if (usb.usb_find_busses != nullptr) usb.usb_find_busses();
  if (usb.usb_find_devices != nullptr) usb.usb_find_devices();
  struct usb_bus* bus = usb.usb_get_busses != nullptr ? usb.usb_get_busses() : nullptr;
  for (int busCount = 0; bus != nullptr && busCount < kMaxBusses; bus = bus->next, ++busCount) {
    struct usb_device* device = bus->devices;
    for (int deviceCount = 0; device != nullptr && deviceCount < kMaxDevicesPerBus;
         device = device->next, ++deviceCount) {
      if (device->descriptor.idVendor == VENDOR_ID && device->descriptor.idProduct == PRODUCT_ID)
        aList.push_back(device);
    }
  }
  // The system's libusb announces every level it is set to on standard error, so it is
  // only called when debugging output was asked for.
  if (const int level = DebugLevel(); level > 0 && usb.usb_set_debug != nullptr) usb.usb_set_debug(level);
}

}  // namespace g2
