#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <g2synth/usb_recording.h>

struct usb_device;  // a record of the USB library

#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USB;

// Receives one line for the user.
using TLineSink = std::function<void(const std::string& line)>;

// The line about the loaded USB library's version: "LibUSB-win32 DLL version : " and
// the version, or "LibUSB-win32 get version returns nil" when the library tells none.
G2SYNTH_EXPORT std::string USBVersionLine();

// Lists the G2s on every bus, gives aLine "Found G2 USB Device : " + a reference for
// each and "Using device : " + the first one's, and selects that one on aG2. Returns
// false, giving no line and changing nothing, when no G2 is found. User-interface thread.
G2SYNTH_EXPORT bool SelectFirstG2(TG2USB& aG2, const TLineSink& aLine);

// A G2 that a device search found.
struct G2SYNTH_EXPORT TG2DeviceInfo {
  int Number = 0;            // 1 for the first G2 found, in bus order
  std::string Bus;           // the bus's name ("001")
  std::string Address;       // the device's name on its bus ("001")
  int DeviceAddress = 0;     // its address on the bus
  uint16_t Release = 0;      // bcdDevice of its device descriptor
  int SerialIndex = 0;       // iSerialNumber: 0 when the device names no serial number
  std::string Serial;        // the serial number; empty when it names none or cannot be opened now
  struct usb_device* Device = nullptr;  // the library's record (see GetUSBDeviceList)
};
// The G2s on every bus, in the order of GetUSBDeviceList. User-interface thread.
G2SYNTH_EXPORT std::vector<TG2DeviceInfo> ListG2Devices();
// "bus 001, device 001".
G2SYNTH_EXPORT std::string DeviceText(const TG2DeviceInfo& aDevice);

// As SelectFirstG2, with the G2 number aNumber (1 the first) of the search instead of
// the first. False, with no line, when fewer G2s are found.
G2SYNTH_EXPORT bool SelectG2(TG2USB& aG2, int aNumber, const TLineSink& aLine);

}  // namespace g2
