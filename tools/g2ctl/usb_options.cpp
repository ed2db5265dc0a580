/*
 * Binds the shared USB options to a command's parser and later acts on the parsed values.
 * ApplyUSBOptions leaves Device alone, so the caller hands that number to its session itself.
 */
#include "usb_options.h"

#include <cstdio>
#include <iostream>

#include <g2synth/g2_device_select.h>
#include <g2synth/usb_library.h>

void AddUSBOptions(CLI::App& aCommand, TUSBOptions& aOptions) {
  aCommand
      .add_option("--record", aOptions.Record,
                  "Write every USB transfer to FILE (pcap of the Linux USB monitor; Wireshark opens it), to attach "
                  "to a report")
      ->type_name("FILE");
  aCommand.add_option("--device", aOptions.Device, "Use the G2 number N as `g2ctl devices` lists them (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 127));
  aCommand.add_flag("--usb-debug", aOptions.UsbDebug,
                    "Turn on the USB library's own debugging output on standard error (as G2_USB_DEBUG=255 does)");
}

bool ApplyUSBOptions(const TUSBOptions& aOptions) {
  if (aOptions.UsbDebug) g2::SetUSBDebugLevel(255);
  // No file name means no recording was asked for, which counts as success.
  if (aOptions.Record.empty()) return true;
  std::string error;
  if (g2::StartUSBRecording(aOptions.Record, error)) return true;
  std::cerr << "Cannot record to " << aOptions.Record << ": " << error << std::endl;
  return false;
}

bool LoadUSBLibraryOrSayWhy(const std::string& aPath) {
  std::string missing;
  // Each message overwrites the last, so only the final one is printed if loading fails.
  g2::SetUSBLibraryMessageHook([&missing](const std::string& text) { missing = text; });
  const bool loaded = aPath.empty() ? g2::LoadUSBLibrary() : g2::LoadUSBLibrary(aPath);
  // The hook refers to the local string, so it must be removed before this function returns.
  g2::SetUSBLibraryMessageHook(nullptr);
  if (!loaded) std::cerr << missing << "." << std::endl;
  return loaded;
}

std::string NoG2Text(int aDevice) {
  return aDevice == 1 ? "No G2 was found." : "There is no G2 number " + std::to_string(aDevice) + ".";
}

std::string ReleaseText(uint16_t aRelease) {
  char text[16];
  // Binary-coded decimal digits read correctly when printed as hexadecimal: 0x0123 gives "1.23",
  // and the two-digit padding makes 0x0105 "1.05", not "1.5".
  std::snprintf(text, sizeof text, "%x.%02x", static_cast<unsigned>(aRelease >> 8), static_cast<unsigned>(aRelease & 0xFF));
  return text;
}
