#include "usb_options.h"

#include <iostream>

#include "g2_device_select.h"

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
