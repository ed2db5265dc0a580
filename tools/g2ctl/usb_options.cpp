#include "usb_options.h"

#include <cstdio>
#include <iostream>

#include <g2synth/g2_device_select.h>

void AddUSBOptions(CLI::App& aCommand, TUSBOptions& aOptions) {
  aCommand
      .add_option("--record", aOptions.Record,
                  "Write every USB transfer to FILE (pcap of the Linux USB monitor; Wireshark opens it), to attach "
                  "to a report")
      ->type_name("FILE");
  aCommand.add_option("--device", aOptions.Device, "Use the G2 number N as `g2ctl devices` lists them (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 127));
}

bool StartRecording(const TUSBOptions& aOptions) {
  if (aOptions.Record.empty()) return true;
  std::string error;
  if (g2::StartUSBRecording(aOptions.Record, error)) return true;
  std::cerr << "Cannot record to " << aOptions.Record << ": " << error << std::endl;
  return false;
}

std::string ReleaseText(uint16_t aRelease) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%02x", static_cast<unsigned>(aRelease >> 8), static_cast<unsigned>(aRelease & 0xFF));
  return text;
}
