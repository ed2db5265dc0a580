#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

// The options of every command that talks to a G2 over USB: --record FILE writes every
// USB transfer to a capture file (pcap of the Linux USB monitor, which Wireshark opens),
// --device N uses the G2 number N (as `g2ctl devices` lists them) instead of the first.
struct TUSBOptions {
  std::string Record;
  int Device = 1;
};

// Adds --record and --device to aCommand; aOptions must outlive the parsing.
void AddUSBOptions(CLI::App& aCommand, TUSBOptions& aOptions);

// Starts the recording that aOptions asks for, once the USB library is loaded; false,
// said on standard error, when the file cannot be written.
bool StartRecording(const TUSBOptions& aOptions);

// A device's release (bcdDevice of its descriptor) as "1.00".
std::string ReleaseText(uint16_t aRelease);
