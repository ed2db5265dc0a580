#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

// USB transfers as the Linux USB monitor (usbmon) captures them, in a pcap file that
// Wireshark and tshark read: every transfer is a submission event ('S') and a
// completion event ('C') with the same id. Written with the 64-byte header of the
// memory-mapped monitor (link type 220), little-endian; read with that header or the
// older 48-byte one (link type 189), in either byte order, with micro- or nanosecond
// time stamps.

// Link types of the pcap file header.
inline constexpr uint32_t kLinkTypeUSBLinux = 189;          // 48-byte event header
inline constexpr uint32_t kLinkTypeUSBLinuxMmapped = 220;   // 64-byte event header
// Sizes of the pcap file header, of a pcap record header and of the two event headers.
inline constexpr size_t kPcapFileHeaderSize = 24;
inline constexpr size_t kPcapRecordHeaderSize = 16;
inline constexpr size_t kUSBEventHeaderSize = 64;
inline constexpr size_t kUSBEventHeaderSizeOld = 48;
// The most data bytes one event carries (the snapshot length written to the file).
inline constexpr uint32_t kUSBCaptureSnapLength = 0x40000;
// The largest capture file that is read.
inline constexpr size_t kMaxUSBCaptureFileSize = 256u * 1024 * 1024;

// Transfer types of the monitor's header.
enum TUSBTransferType : uint8_t { utIsochronous = 0, utInterrupt = 1, utControl = 2, utBulk = 3 };

// The status of a submission event: the transfer is under way.
inline constexpr int32_t kUSBStatusInProgress = -115;

// One event of a transfer.
struct G2SYNTH_EXPORT TUSBCaptureEvent {
  uint64_t Id = 0;       // the same for the submission and the completion of one transfer
  char Kind = 'S';       // 'S' submitted, 'C' completed, 'E' the submission failed
  uint8_t Transfer = utBulk;
  uint8_t Endpoint = 0;  // the address with its direction bit (0x80: device to host)
  uint8_t Device = 0;    // the device's address on its bus
  uint16_t Bus = 0;
  bool HasSetup = false; // a control submission: Setup holds its 8 bytes
  std::array<uint8_t, 8> Setup{};
  int64_t Seconds = 0;   // time stamp
  int32_t Microseconds = 0;
  int32_t Status = 0;    // 0 or a negative error code; kUSBStatusInProgress for a submission
  uint32_t Length = 0;   // the length asked for (submission) or moved (completion)
  std::vector<uint8_t> Data;  // the bytes that travel with this event
  int32_t Interval = 0;

  bool In() const { return (Endpoint & 0x80) != 0; }
};

// The pcap file header of a capture that this library writes.
G2SYNTH_EXPORT std::vector<uint8_t> EncodeUSBCaptureHeader();
// Appends the pcap record of anEvent (its record header, the 64-byte event header and
// the data, cut to kUSBCaptureSnapLength) to aOut.
G2SYNTH_EXPORT void AppendUSBCaptureRecord(std::vector<uint8_t>& aOut, const TUSBCaptureEvent& anEvent);

// A capture file read back.
struct G2SYNTH_EXPORT TUSBCapture {
  uint32_t LinkType = kLinkTypeUSBLinuxMmapped;
  std::vector<TUSBCaptureEvent> Events;  // in file order
};

// Reads a capture from its bytes. Raises EG2Error naming what is wrong: not a pcap file
// (a pcapng file is named as such), another link type, a record or event header that
// the bytes cut short, a captured length beyond the record or the snapshot length.
G2SYNTH_EXPORT TUSBCapture ParseUSBCapture(const uint8_t* aBytes, size_t aSize);
// Reads the capture file at aPath; raises EG2Error as ParseUSBCapture, and when the file
// cannot be read or is larger than kMaxUSBCaptureFileSize.
G2SYNTH_EXPORT TUSBCapture ReadUSBCaptureFile(const std::string& aPath);

}  // namespace g2
