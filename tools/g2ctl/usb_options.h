#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

// The options of every command that talks to a G2 over USB: --record FILE writes every
// USB transfer to a capture file (pcap of the Linux USB monitor, which Wireshark opens),
// --device N uses the G2 number N (as `g2ctl devices` lists them) instead of the first,
// --usb-debug turns on the USB library's own debugging output.
struct TUSBOptions {
  std::string Record;
  int Device = 1;
  bool UsbDebug = false;
};

// Adds --record, --device and --usb-debug to aCommand; aOptions must outlive the parsing.
void AddUSBOptions(CLI::App& aCommand, TUSBOptions& aOptions);

// Sets the USB library's debug level and starts the recording that aOptions asks for,
// once the USB library is loaded; false, said on standard error, when the recording's
// file cannot be written.
bool ApplyUSBOptions(const TUSBOptions& aOptions);

// Loads the USB library at aPath (empty: the one G2_USB_LIBRARY names, else the
// system's); when it does not load, says why in one line on standard error and returns
// false.
bool LoadUSBLibraryOrSayWhy(const std::string& aPath);

// "No G2 was found." for the first G2, else that there is no G2 number aDevice.
std::string NoG2Text(int aDevice);

// A device's release (bcdDevice of its descriptor) as "1.00".
std::string ReleaseText(uint16_t aRelease);
