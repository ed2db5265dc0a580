/*
 * Finds the G2s on the USB bus and hands a chosen one to the TG2USB. ListG2Devices and SelectG2
 * each ask GetUSBDeviceList afresh, so a number shown by the one picks the same device in the
 * other only while that call gives the same devices in the same order.
 */
#include "g2_device_select.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "g2_usb.h"
#include "lib_usb_binding.h"
#include "usb_device_list.h"

namespace g2 {

namespace {

std::string DeviceReference(const struct usb_device* device) {
  return std::to_string(reinterpret_cast<uintptr_t>(device));
}

// The serial number a G2 names, read through a short open; empty when it names none or
// cannot be opened now (another program uses it).
std::string SerialNumber(struct usb_device* device) {
  const TLibUSBBinding& usb = LibUSB();
  if (device->descriptor.iSerialNumber == 0 || usb.usb_open == nullptr || usb.usb_get_string_simple == nullptr ||
      usb.usb_close == nullptr)
    return "";
  usb_dev_handle* handle = usb.usb_open(device);
  if (handle == nullptr) return "";
  char text[256] = {};
  // The buffer starts zeroed and one byte is held back, so the text stays terminated even when it
  // fills the rest. A negative length is a failure and gives an empty string.
  const int length = usb.usb_get_string_simple(handle, device->descriptor.iSerialNumber, text, sizeof text - 1);
  usb.usb_close(handle);
  return length > 0 ? std::string(text, strnlen(text, static_cast<size_t>(length))) : "";
}

}  // namespace

std::string USBVersionLine() {
  if (const std::optional<TUSBVersion> version = GetUSBVersion())
    return "LibUSB-win32 DLL version : " + FormatUSBVersion(version->dll);
  return "LibUSB-win32 get version returns nil";
}

bool SelectFirstG2(TG2USB& aG2, const TLineSink& aLine) { return SelectG2(aG2, 1, aLine); }

bool SelectG2(TG2USB& aG2, int aNumber, const TLineSink& aLine) {
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  // Numbers start at 1: with two devices, 1 and 2 pass, while 0 and 3 return false before anything
  // is logged or set.
  if (aNumber < 1 || static_cast<size_t>(aNumber) > devices.size()) return false;
  for (const struct usb_device* device : devices) aLine("Found G2 USB Device : " + DeviceReference(device));
  struct usb_device* chosen = devices[static_cast<size_t>(aNumber - 1)];
  aLine("Using device : " + DeviceReference(chosen));
  aG2.SetG2USBDevice(chosen);
  return true;
}

std::vector<TG2DeviceInfo> ListG2Devices() {
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  std::vector<TG2DeviceInfo> list;
  for (struct usb_device* device : devices) {
    TG2DeviceInfo info;
    // Taken before the push, so the first entry is number 1, as SelectG2 counts.
    info.Number = static_cast<int>(list.size()) + 1;
    // strnlen stops at the array's size, in case a name fills it and leaves no closing zero.
    // Without a bus, Bus stays empty.
    if (device->bus != nullptr) info.Bus = std::string(device->bus->dirname, strnlen(device->bus->dirname, sizeof device->bus->dirname));
    info.Address = std::string(device->filename, strnlen(device->filename, sizeof device->filename));
    info.DeviceAddress = device->devnum;
    info.Release = device->descriptor.bcdDevice;
    info.SerialIndex = device->descriptor.iSerialNumber;
    info.Device = device;
    info.Serial = SerialNumber(device);
    list.push_back(std::move(info));
  }
  return list;
}

std::string DeviceText(const TG2DeviceInfo& aDevice) { return "bus " + aDevice.Bus + ", device " + aDevice.Address; }

}  // namespace g2
