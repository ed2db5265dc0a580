#pragma once

#include <usb.h>

#include <vector>

namespace g2 {

// Clears aList and fills it with the device records of every G2 (vendor 0x0FFC,
// product 0x0002) on every bus of the loaded USB library, in bus order and, within a
// bus, in the library's device order; then sets the library's debug level when one is
// asked for (SetUSBDebugLevel, G2_USB_DEBUG).
// The records belong to the library and stay valid until the next device search or
// until the library is released. Empty when no library is loaded.
void GetUSBDeviceList(std::vector<struct usb_device*>& aList);

}  // namespace g2
