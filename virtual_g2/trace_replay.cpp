/*
 * Turns a USB capture into a list of steps and plays them back against a live host. The
 * constructor picks the device, notes how much each write moved, then cuts the writes into frames
 * and hangs the device's input on the frame before it. Take walks the steps in order and stops for
 * good at the first frame that does not match.
 */
#include "trace_replay.h"

#include <algorithm>
#include <map>

#include "frame_assembler.h"
#include "g2_exception.h"
#include "hex_dump.h"

namespace g2 {

namespace {

// Message bytes shown of a frame in a report.
constexpr size_t kShownBytes = 24;

// The message of aFrame (without length field and CRC) in hex, cut after kShownBytes.
std::string MessageText(const TBytes& aFrame) {
  // Two length bytes and two CRC bytes enclose the message: a 30-byte frame has 26 message bytes,
  // of which 24 are shown.
  if (aFrame.size() < 4) return "(no message)";
  std::string text;
  const size_t length = aFrame.size() - 4;
  for (size_t i = 0; i < std::min(length, kShownBytes); ++i) text += (i > 0 ? " " : "") + HexText(aFrame[2 + i], 2);
  if (length > kShownBytes) text += " ... (" + std::to_string(length) + " bytes)";
  return text;
}

}  // namespace

TTraceReplay::TTraceReplay(const TUSBCapture& aCapture) {
  // The G2's endpoints are told by their kind, not their address, which is the device's.
  auto bulkOut = [](const TUSBCaptureEvent& e) { return e.Transfer == utBulk && !e.In(); };
  const TUSBCaptureEvent* first = nullptr;
  for (const TUSBCaptureEvent& e : aCapture.Events)
    if (e.Kind == 'S' && bulkOut(e) && !e.Data.empty()) {
      first = &e;
      break;
    }
  if (first == nullptr) throw EG2Error("The capture holds no bulk write to a device.");
  const uint16_t bus = first->Bus;
  const uint8_t device = first->Device;
  auto ours = [&](const TUSBCaptureEvent& e) { return e.Bus == bus && e.Device == device; };

  // What each write moved, by its completion (a failed write reached no device).
  std::map<uint64_t, uint32_t> written;
  // This needs a pass of its own: frames are cut at a write's submission, before its completion
  // tells the length.
  for (const TUSBCaptureEvent& e : aCapture.Events)
    if (ours(e) && e.Kind == 'C' && bulkOut(e) && e.Status >= 0)
      written[e.Id] = e.Length;

  // The opening step keeps FSteps from being empty, which back() below, Opening() and Frames()
  // rely on.
  FSteps.emplace_back();
  TFrameAssembler assembler;
  int badLengths = 0;
  std::vector<TBytes> frames;
  for (const TUSBCaptureEvent& e : aCapture.Events) {
    if (!ours(e)) continue;
    if (e.Kind == 'S' && bulkOut(e)) {
      const auto moved = written.find(e.Id);
      if (moved == written.end()) continue;
      frames.clear();
      // Of a 64-byte write that moved 40 bytes, only 40 count.
      assembler.Append(e.Data.data(), std::min<size_t>(moved->second, e.Data.size()), frames, badLengths);
      for (TBytes& frame : frames) FSteps.push_back({std::move(frame), {}});
    } else if (e.Kind == 'C' && e.Status >= 0 && !e.Data.empty() && e.In() &&
               (e.Transfer == utInterrupt || e.Transfer == utBulk)) {
      // When one write yields several frames, the last of them gets all the input that follows.
      FSteps.back().Out.push_back({e.Transfer == utInterrupt, e.Data});
    }
  }
}

bool TTraceReplay::Take(const TBytes& aFrame, std::vector<TOut>& aOut) {
  aOut.clear();
  if (FEnded) return false;
  // Step 0 is the opening, so the index is also the frame's number from 1; with 3 recorded frames,
  // number 4 is past the end.
  const size_t number = FNext;
  if (number >= FSteps.size()) {
    FEnded = true;
    FDifference = "host frame " + std::to_string(number) + " came after the end of the recording (" +
                  std::to_string(Frames()) + " frames): " + MessageText(aFrame);
    return false;
  }
  const TBytes& expected = FSteps[number].Frame;
  if (aFrame != expected) {
    FEnded = true;
    FDifference = "host frame " + std::to_string(number) + " of " + std::to_string(Frames()) +
                  " differs from the recording: expected " + MessageText(expected) + ", came " + MessageText(aFrame);
    return false;
  }
  // Advances only after a match, so Replayed() does not count a differing frame.
  ++FNext;
  aOut = FSteps[number].Out;
  return true;
}

std::string TTraceReplay::Text() const {
  std::string text = "replayed " + std::to_string(Replayed()) + " of " + std::to_string(Frames()) + " frames";
  if (!FDifference.empty()) text += "\n" + FDifference;
  return text;
}

}  // namespace g2
