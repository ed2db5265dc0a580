#include "usb_device_list.h"

#include "g2_protocol.h"
#include "lib_usb_binding.h"

namespace g2 {

namespace {

// Bounds of the walk over the library's chains, so that a damaged chain (a loop)
// cannot hang the search. A USB bus addresses at most 127 devices.
constexpr int kMaxBusses = 256;
constexpr int kMaxDevicesPerBus = 256;

}  // namespace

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
  if (usb.usb_set_debug != nullptr) usb.usb_set_debug(255);
}

}  // namespace g2
