/*
 * Turns USB transfer events into the bytes of a pcap file and back, in the event layout of the
 * Linux USB monitor. Writing is little-endian: the file header goes out once, then one record is
 * appended per event. Parsing accepts either byte order and both event header sizes, and throws
 * EG2Error at the first record that does not fit, so a caller gets the whole capture or nothing. A
 * file is loaded into memory in full before it is parsed, and no state is kept between calls.
 */
#include "usb_capture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "g2_exception.h"

namespace g2 {

namespace {

// The magic number also tells the byte order: a file that starts with D4 C3 B2 A1 is
// little-endian, one that starts with A1 B2 C3 D4 is big-endian.
constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
// Its bytes read the same in both directions, so one little-endian comparison finds it in files of
// either byte order.
constexpr uint32_t kPcapngMagic = 0x0A0D0D0A;
// The monitor's flag bytes: a setup packet or data is present (0) or not (a character).
constexpr uint8_t kNoSetup = '-';
constexpr uint8_t kNoDataIn = '<';
constexpr uint8_t kNoDataOut = '>';

// Appends the lowest bytes first and drops those above the count: 0x0102 in 2 bytes gives 02 01.
// The count may be at most 8, as a shift by 64 is undefined.
void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads little- or big-endian numbers from a range whose length the caller checked.
class TFieldReader {
public:
  TFieldReader(const uint8_t* bytes, bool bigEndian) : FBytes(bytes), FBig(bigEndian) {}
  // Takes the most significant byte first, walking forwards for big-endian and backwards for
  // little-endian. Little-endian 02 01 is read as 01, then 02, which gives 0x0102. Nothing is
  // checked against the end of the range.
  uint64_t Get(size_t offset, int size) const {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const uint64_t byte = FBytes[offset + static_cast<size_t>(FBig ? i : size - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
  uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Get(offset, 4)); }
  int32_t S32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(Get(offset, 2)); }

private:
  const uint8_t* FBytes;
  bool FBig;
};

}  // namespace

// The fields add up to 24 bytes, with the link type at offset 20, where the parser looks for it.
// Records follow directly, so this must come first and only once.
std::vector<uint8_t> EncodeUSBCaptureHeader() {
  std::vector<uint8_t> out;
  PutLE(out, kMagicMicroseconds, 4);
  PutLE(out, 2, 2);  // version 2.4
  PutLE(out, 4, 2);
  PutLE(out, 0, 4);  // time zone: UTC
  PutLE(out, 0, 4);  // accuracy of the time stamps
  PutLE(out, kUSBCaptureSnapLength, 4);
  PutLE(out, kLinkTypeUSBLinuxMmapped, 4);
  return out;
}

// Writes a 16-byte record header, an event header of 64 bytes and the data. The field widths and
// their order must stay in step with kUSBEventHeaderSize and with the offsets in ParseUSBCapture,
// or later records are read from the wrong place.
void AppendUSBCaptureRecord(std::vector<uint8_t>& aOut, const TUSBCaptureEvent& e) {
  // Longer data is cut here, while Length below still gives the size the event states.
  const uint32_t captured = static_cast<uint32_t>(std::min<size_t>(e.Data.size(), kUSBCaptureSnapLength));
  const uint32_t recordLength = static_cast<uint32_t>(kUSBEventHeaderSize) + captured;
  // The record header has room for 32 bits of seconds only; the event header repeats them in 64
  // bits, and those are the ones the parser reads.
  PutLE(aOut, static_cast<uint32_t>(e.Seconds), 4);
  PutLE(aOut, static_cast<uint32_t>(e.Microseconds), 4);
  PutLE(aOut, recordLength, 4);
  PutLE(aOut, recordLength, 4);
  // The event header.
  PutLE(aOut, e.Id, 8);
  aOut.push_back(static_cast<uint8_t>(e.Kind));
  aOut.push_back(e.Transfer);
  aOut.push_back(e.Endpoint);
  aOut.push_back(e.Device);
  PutLE(aOut, e.Bus, 2);
  aOut.push_back(e.HasSetup ? 0 : kNoSetup);
  aOut.push_back(captured > 0 ? 0 : (e.In() ? kNoDataIn : kNoDataOut));
  PutLE(aOut, static_cast<uint64_t>(e.Seconds), 8);
  PutLE(aOut, static_cast<uint32_t>(e.Microseconds), 4);
  PutLE(aOut, static_cast<uint32_t>(e.Status), 4);
  PutLE(aOut, e.Length, 4);
  PutLE(aOut, captured, 4);
  // Eight bytes are written either way, which keeps the interval at offset 48.
  if (e.HasSetup)
    aOut.insert(aOut.end(), e.Setup.begin(), e.Setup.end());
  else
    PutLE(aOut, 0, 8);
  PutLE(aOut, static_cast<uint32_t>(e.Interval), 4);
  PutLE(aOut, 0, 4);  // start frame
  PutLE(aOut, 0, 4);  // transfer flags
  PutLE(aOut, 0, 4);  // isochronous descriptors
  aOut.insert(aOut.end(), e.Data.begin(), e.Data.begin() + captured);
}

TUSBCapture ParseUSBCapture(const uint8_t* aBytes, size_t aSize) {
  if (aSize < 4) throw EG2Error("The capture is too short for a pcap file header.");
  const uint32_t magicLE = TFieldReader(aBytes, false).U32(0);
  if (magicLE == kPcapngMagic)
    throw EG2Error("The capture is a pcapng file; save it as pcap (editcap -F pcap IN OUT).");
  bool bigEndian = false;
  bool nanoseconds = false;
  if (magicLE == kMagicMicroseconds || magicLE == kMagicNanoseconds) {
    nanoseconds = magicLE == kMagicNanoseconds;
  } else {
    const uint32_t magicBE = TFieldReader(aBytes, true).U32(0);
    if (magicBE != kMagicMicroseconds && magicBE != kMagicNanoseconds) throw EG2Error("The capture is not a pcap file.");
    bigEndian = true;
    nanoseconds = magicBE == kMagicNanoseconds;
  }
  // Tested after the magic number, so that a short file of another kind is reported as not being
  // pcap rather than as cut short.
  if (aSize < kPcapFileHeaderSize) throw EG2Error("The capture is too short for a pcap file header.");
  const TFieldReader header(aBytes, bigEndian);
  TUSBCapture capture;
  capture.LinkType = header.U32(20) & 0x0FFFFFFF;  // the upper bits carry other flags
  if (capture.LinkType != kLinkTypeUSBLinux && capture.LinkType != kLinkTypeUSBLinuxMmapped)
    throw EG2Error("The capture is not of the Linux USB link type (189 or 220) but of link type " +
                   std::to_string(capture.LinkType) + ".");
  const size_t eventHeader = capture.LinkType == kLinkTypeUSBLinux ? kUSBEventHeaderSizeOld : kUSBEventHeaderSize;

  size_t offset = kPcapFileHeaderSize;
  size_t number = 0;
  // A file that ends right after its header is valid and gives no events.
  while (offset < aSize) {
    ++number;
    const std::string where = "Record " + std::to_string(number) + " of the capture";
    if (aSize - offset < kPcapRecordHeaderSize) throw EG2Error(where + " is cut short in its header.");
    const TFieldReader record(aBytes + offset, bigEndian);
    const uint32_t included = record.U32(8);
    offset += kPcapRecordHeaderSize;
    // Comparing with what remains, instead of adding to the offset, cannot overflow. Both length
    // checks must come before the event's fields are read.
    if (included > aSize - offset) throw EG2Error(where + " is cut short: it holds fewer bytes than it says.");
    if (included < eventHeader) throw EG2Error(where + " is too short for a USB event header.");
    const TFieldReader field(aBytes + offset, bigEndian);
    TUSBCaptureEvent e;
    e.Id = field.Get(0, 8);
    e.Kind = static_cast<char>(aBytes[offset + 8]);
    e.Transfer = aBytes[offset + 9];
    e.Endpoint = aBytes[offset + 10];
    e.Device = aBytes[offset + 11];
    e.Bus = field.U16(12);
    e.HasSetup = aBytes[offset + 14] == 0;
    e.Seconds = static_cast<int64_t>(field.Get(16, 8));
    e.Microseconds = field.S32(24);
    if (nanoseconds) e.Microseconds /= 1000;
    e.Status = field.S32(28);
    e.Length = field.U32(32);
    const uint32_t dataLength = field.U32(36);
    if (e.HasSetup) std::memcpy(e.Setup.data(), aBytes + offset + 40, e.Setup.size());
    // Only the longer event header reaches as far as offset 48; with the older one the data starts
    // before the interval would end.
    if (eventHeader == kUSBEventHeaderSize) e.Interval = field.S32(48);
    // The record may hold fewer data bytes than the event moved (a short snapshot).
    const size_t available = included - eventHeader;
    if (dataLength > kUSBCaptureSnapLength) throw EG2Error(where + " claims more data than a capture holds.");
    // With 100 data bytes claimed and 60 left in the record, 60 are kept.
    const size_t taken = std::min<size_t>(dataLength, available);
    e.Data.assign(aBytes + offset + eventHeader, aBytes + offset + eventHeader + taken);
    capture.Events.push_back(std::move(e));
    // Advances by the record's own length, not by the data taken, so surplus bytes at a record's
    // end are skipped.
    offset += included;
  }
  return capture;
}

TUSBCapture ReadUSBCaptureFile(const std::string& aPath) {
  std::ifstream file(aPath, std::ios::binary);
  if (!file) throw EG2Error("Cannot open the capture " + aPath + ".");
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) throw EG2Error("Cannot read the capture " + aPath + ".");
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size) > kMaxUSBCaptureFileSize)
    throw EG2Error("The capture " + aPath + " is larger than " + std::to_string(kMaxUSBCaptureFileSize) + " bytes.");
  file.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A read that ends early fails as well, for instance when the file shrank meanwhile. An empty
  // file passes here and is refused by the parser's first length check.
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) throw EG2Error("Cannot read the capture " + aPath + ".");
  return ParseUSBCapture(bytes.data(), bytes.size());
}

}  // namespace g2
