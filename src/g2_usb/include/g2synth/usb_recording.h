#pragma once

#include <string>

#include <g2synth/usb_capture.h>

#include <g2synth/g2synth_export.h>

namespace g2 {

// Recording of the USB traffic: while a recording runs, every transfer that passes the
// binding (interrupt and bulk reads, bulk writes, the configuration request) is written
// to a capture file of the Linux USB monitor's format (pcap, link type 220; see
// usb_capture.h, which also reads such a file back) that Wireshark opens: endpoint,
// direction, length, the bytes, a monotonic time stamp and the outcome of each call (a
// negative status for an error or a time-out). Without a recording the binding's
// references are the library's own, so the transfers cost nothing more.

// Starts a recording into aFileName (created, or emptied). A running recording ends
// first. False, with the reason in aError, when no library is loaded or the file cannot
// be created. Call only while no other thread uses the binding (as LoadUSBLibrary):
// before a connection starts. Releasing the library ends the recording.
G2SYNTH_EXPORT bool StartUSBRecording(const std::string& aFileName, std::string& aError);
// Ends the running recording (the file is complete); nothing without one. Same thread
// rule.
G2SYNTH_EXPORT void StopUSBRecording();
// Whether a recording runs.
G2SYNTH_EXPORT bool USBRecordingActive();
// Transfers recorded by the running (or the last) recording.
G2SYNTH_EXPORT unsigned long USBRecordedTransfers();

}  // namespace g2
