#pragma once

#include <cstdlib>
#include <vector>

#include "usb_device_list.h"

// Sets what the virtual G2 shows at its next device search: the number of G2s, the
// foreign devices ("vendor", "product") and the refused steps ("open", "config", "claim").
inline void SetVirtualG2(const char* devices, const char* foreign = "", const char* fail = "") {
  setenv("G2_VIRTUAL_DEVICES", devices, 1);
  setenv("G2_VIRTUAL_FOREIGN", foreign, 1);
  setenv("G2_VIRTUAL_FAIL", fail, 1);
}

// The first G2 of a new device search with the current environment; null when none.
inline struct usb_device* FirstG2Device() {
  std::vector<struct usb_device*> devices;
  g2::GetUSBDeviceList(devices);
  return devices.empty() ? nullptr : devices.front();
}
