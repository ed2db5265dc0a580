/*
 * Finds the G2s through the USB library, gives the user a line about each and hands the first to
 * TG2USB without opening it.
 */
#include "g2_device_select.h"

#include <cstdint>
#include <vector>

#include "g2_usb.h"
#include "lib_usb_binding.h"
#include "usb_device_list.h"

namespace g2 {

namespace {

// The reference is the pointer's value in decimal, so a device at 0x1000 reads "4096"; it tells
// devices apart within one run only.
std::string DeviceReference(const struct usb_device* device) {
  return std::to_string(reinterpret_cast<uintptr_t>(device));
}

}  // namespace

std::string USBVersionLine() {
  if (const std::optional<TUSBVersion> version = GetUSBVersion())
    return "LibUSB-win32 DLL version : " + FormatUSBVersion(version->dll);
  return "LibUSB-win32 get version returns nil";
}

bool SelectFirstG2(TG2USB& aG2, const TLineSink& aLine) {
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  if (devices.empty()) return false;
  for (const struct usb_device* device : devices) aLine("Found G2 USB Device : " + DeviceReference(device));
  aLine("Using device : " + DeviceReference(devices.front()));
  aG2.SetG2USBDevice(devices.front());
  return true;
}

}  // namespace g2
