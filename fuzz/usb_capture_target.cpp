// A USB capture file, read as the virtual G2's replay and the self-test read one.

#include "fuzz_targets.h"
#include "g2_exception.h"
#include "usb_capture.h"

namespace g2::fuzz {

namespace {

bool SameEvent(const TUSBCaptureEvent& a, const TUSBCaptureEvent& b, bool anInterval) {
  return a.Id == b.Id && a.Kind == b.Kind && a.Transfer == b.Transfer && a.Endpoint == b.Endpoint &&
         a.Device == b.Device && a.Bus == b.Bus && a.HasSetup == b.HasSetup && (!a.HasSetup || a.Setup == b.Setup) &&
         a.Seconds == b.Seconds && a.Microseconds == b.Microseconds && a.Status == b.Status && a.Length == b.Length &&
         a.Data == b.Data && (!anInterval || a.Interval == b.Interval);
}

}  // namespace

int FuzzUSBCapture(const uint8_t* data, size_t size) {
  TUSBCapture capture;
  try {
    capture = ParseUSBCapture(data, size);
  } catch (const EG2Error&) {
    return 0;
  }
  // What was read, written again, reads back the same (the older header has no interval).
  std::vector<uint8_t> written = EncodeUSBCaptureHeader();
  for (const TUSBCaptureEvent& e : capture.Events) AppendUSBCaptureRecord(written, e);
  const TUSBCapture again = ParseUSBCapture(written.data(), written.size());
  if (again.Events.size() != capture.Events.size()) throw TFuzzFailure("a capture written again has other events");
  for (size_t i = 0; i < capture.Events.size(); ++i)
    if (!SameEvent(capture.Events[i], again.Events[i], capture.LinkType == kLinkTypeUSBLinuxMmapped))
      throw TFuzzFailure("event " + std::to_string(i) + " of a capture written again reads otherwise");
  return 0;
}

}  // namespace g2::fuzz
