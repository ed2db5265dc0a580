#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device_framing.h"
#include "usb_capture.h"

namespace g2 {

// A recorded USB trace of a G2 session, played as the device: each frame the host
// writes is compared with the one the recording shows at that point; when they are the
// same, the device sends what the G2 sent after it in the recording (interrupt packets
// and bulk data, as they came). The first frame that differs, or that comes after the
// end of the recording, ends the replay: it is reported (what was expected, what came)
// and nothing more is sent. Not thread-safe: the device guards it.
class TTraceReplay {
public:
  // One transfer from the device.
  struct TOut {
    bool Interrupt = true;  // else bulk-in
    TBytes Bytes;
  };

  // The G2's traffic in aCapture: the device of the first bulk write, its bulk writes
  // that the device took, and its interrupt-in and bulk-in completions that brought
  // data (endpoints told by their kind). Raises EG2Error for a capture without a bulk
  // write.
  explicit TTraceReplay(const TUSBCapture& aCapture);

  // What the device sent before the host's first frame.
  const std::vector<TOut>& Opening() const { return FSteps.front().Out; }
  // The host wrote aFrame (length field to CRC): true with what the device answers in
  // aOut, or false (the replay has ended; the first time, the difference is reported).
  bool Take(const TBytes& aFrame, std::vector<TOut>& aOut);
  // Frames of the recording, and those replayed so far.
  size_t Frames() const { return FSteps.size() - 1; }
  size_t Replayed() const { return FNext - 1; }
  // The first difference (empty while there is none).
  const std::string& Difference() const { return FDifference; }
  // The text of the control command "replay".
  std::string Text() const;

private:
  struct TStep {
    TBytes Frame;  // empty for the opening step
    std::vector<TOut> Out;
  };
  std::vector<TStep> FSteps;
  size_t FNext = 1;
  bool FEnded = false;
  std::string FDifference;
};

}  // namespace g2
