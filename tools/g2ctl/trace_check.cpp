/*
 * Replays a recorded USB conversation and checks it against the message protocol. CheckTrace picks
 * the device, then passes its events in order to a TChecker: written bytes are joined and cut into
 * frames, and what comes back is put together from interrupt packets and bulk reads. Both paths
 * meet in one waiting request: a frame that expects an answer sets it, and a matching message
 * clears it and times the round trip. Findings go into a capped list, and Finish must come last
 * because it reports what is still open.
 */
#include "trace_check.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>

#include <g2synth/crc_g2.h>
#include <g2synth/hex_dump.h>

namespace {

using TBytes = std::vector<uint8_t>;

// The G2's endpoints, told by their kind (the addresses are the device's).
bool BulkOut(const g2::TUSBCaptureEvent& e) { return e.Transfer == g2::utBulk && !e.In(); }
bool BulkIn(const g2::TUSBCaptureEvent& e) { return e.Transfer == g2::utBulk && e.In(); }
bool InterruptIn(const g2::TUSBCaptureEvent& e) { return e.Transfer == g2::utInterrupt && e.In(); }
constexpr uint8_t kInitCommand = 0x80;
constexpr uint8_t kSystemCommand = 0x0C;
constexpr uint8_t kNoticeCommand = 0x04;
constexpr uint8_t kErrorAnswer = 0x7E;
constexpr uint8_t kLedData = 0x39;
constexpr uint8_t kVuData = 0x3A;
constexpr uint8_t kParamChange = 0x40;
constexpr uint8_t kSelectedParam = 0x2F;
constexpr uint8_t kSelectedParamQuery = 0x2E;
constexpr uint8_t kVersionReport = 0x40;
constexpr uint8_t kVersionSub = 0x36;
constexpr size_t kShownBytes = 12;
// Results of a read that waited in vain: libusb-win32's code and the system's.
constexpr int kTimeoutWin = -116;

std::string Hex(const TBytes& aBytes, size_t aFrom = 0, size_t aTo = SIZE_MAX) {
  std::string text;
  aTo = std::min(aTo, aBytes.size());
  // At most 12 bytes are shown: a message of 20 gives 12 pairs of digits and then the dots.
  for (size_t i = aFrom; i < aTo && i < aFrom + kShownBytes; ++i) text += (i > aFrom ? " " : "") + g2::HexText(aBytes[i], 2);
  if (aTo > aFrom + kShownBytes) text += " ...";
  return text;
}

double Milliseconds(const g2::TUSBCaptureEvent& aFrom, const g2::TUSBCaptureEvent& aTo) {
  return static_cast<double>(aTo.Seconds - aFrom.Seconds) * 1000.0 +
         static_cast<double>(aTo.Microseconds - aFrom.Microseconds) / 1000.0;
}

// The request a frame's message is, with the command byte of the answers that complete
// it; none for a command without answer.
std::optional<uint8_t> AnswerCommand(const TBytes& aMessage) {
  if (aMessage.empty()) return std::nullopt;
  if (aMessage[0] == kInitCommand) return kInitCommand;
  if (aMessage.size() < 2 || aMessage[0] != 0x01) return std::nullopt;
  const uint8_t command = aMessage[1];
  // The answer's command is the low half of the request's: 0x2C gives 0x0C, and 0x28 to 0x2B give
  // 0x08 to 0x0B.
  if (command == 0x2C || (command >= 0x28 && command <= 0x2B)) return static_cast<uint8_t>(command & 0x0F);
  return std::nullopt;
}

// Keeps the state between events: host bytes not yet cut into frames, the one request awaiting its
// answer, and the extended message being gathered. An FExtendedLength of 0 means that none is
// announced. Events have to be given in recorded order.
class TChecker {
public:
  void Problem(const std::string& aLine) {
    // Past the limit problems are only counted, and Finish adds one line with the count.
    if (FResult.Problems.size() < TTraceCheck::kMaxProblems)
      FResult.Problems.push_back(aLine);
    else
      ++FMore;
  }

  void HostBytes(const g2::TUSBCaptureEvent& aSubmit, uint32_t aMoved) {
    // Only the bytes that the transfer moved count, and never more than the recording holds. A
    // frame may span writes, so an incomplete rest stays in FPending for the next one.
    FPending.insert(FPending.end(), aSubmit.Data.begin(), aSubmit.Data.begin() + std::min<size_t>(aMoved, aSubmit.Data.size()));
    while (FPending.size() >= 2) {
      // The length is big-endian and counts its own two bytes: 01 02 gives a frame of 258 bytes.
      const size_t length = static_cast<size_t>(FPending[0]) << 8 | FPending[1];
      // Two length bytes, at least one message byte and two trailing bytes make 5. After a shorter
      // length the next frame's start is unknown, so everything pending is dropped.
      if (length < 5) {
        Problem("The host wrote a frame with the length " + std::to_string(length) + ".");
        FPending.clear();
        return;
      }
      if (FPending.size() < length) return;
      HostFrame(TBytes(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(length)), aSubmit);
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }

  void InterruptPacket(const g2::TUSBCaptureEvent& anEvent) {
    // An extended message still open here is reported before its state is reused, since its bulk
    // data should have come before another interrupt packet.
    EndExtended("before the next interrupt packet");
    const TBytes& packet = anEvent.Data;
    const uint8_t kind = packet[0] & 0x0F;
    if (kind == 2) {
      // The high half of the first byte counts message and CRC together. With 0x52 the length is
      // 5: the message is bytes 1 to 3 and the CRC bytes 4 and 5.
      const size_t length = packet[0] >> 4;
      if (length < 3 || length + 1 > packet.size()) {
        Problem("An embedded message has the length " + std::to_string(length) + ": [" + Hex(packet) + "].");
        return;
      }
      const TBytes message(packet.begin() + 1, packet.begin() + static_cast<std::ptrdiff_t>(length) - 1);
      const uint16_t crc = static_cast<uint16_t>(packet[length - 1] << 8 | packet[length]);
      Message(message, crc, anEvent);
    } else if (kind == 1 && packet.size() >= 3) {
      FExtendedLength = static_cast<size_t>(packet[1]) << 8 | packet[2];
      FExtended.clear();
      FExtendedReads = 0;
      // Two CRC bytes and at least one message byte; this keeps the cuts in BulkData and the read
      // of the first byte in Message within bounds.
      if (FExtendedLength < 3) {
        Problem("An extended message is announced with " + std::to_string(FExtendedLength) + " bytes.");
        FExtendedLength = 0;
      }
    } else {
      Problem("An interrupt packet is neither embedded nor extended: [" + Hex(packet) + "].");
    }
  }

  void BulkData(const g2::TUSBCaptureEvent& anEvent) {
    if (FExtendedLength == 0) {
      Problem("Bulk data came that no interrupt packet announced: [" + Hex(anEvent.Data) + "].");
      return;
    }
    FExtended.insert(FExtended.end(), anEvent.Data.begin(), anEvent.Data.end());
    ++FExtendedReads;
    if (FExtended.size() < FExtendedLength) return;
    // A surplus is reported, but the message is still checked, cut at the announced length.
    // Needing several reads is a problem of its own.
    if (FExtended.size() > FExtendedLength)
      Problem("An extended message of " + std::to_string(FExtendedLength) + " bytes brought " +
              std::to_string(FExtended.size()) + ".");
    if (FExtendedReads > 1)
      Problem("The bulk data of a message of " + std::to_string(FExtendedLength) + " bytes came in " +
              std::to_string(FExtendedReads) + " reads.");
    const TBytes message(FExtended.begin(), FExtended.begin() + static_cast<std::ptrdiff_t>(FExtendedLength) - 2);
    const uint16_t crc = static_cast<uint16_t>(FExtended[FExtendedLength - 2] << 8 | FExtended[FExtendedLength - 1]);
    FExtendedLength = 0;
    Message(message, crc, anEvent);
  }

  void TransferError(const g2::TUSBCaptureEvent& anEvent) {
    // An interrupt read that waits in vain is how the host listens.
    const bool timeout = anEvent.Status == kTimeoutWin || anEvent.Status == -ETIMEDOUT;
    if (timeout && InterruptIn(anEvent)) return;
    const char* what = BulkOut(anEvent)       ? "A bulk write"
                       : BulkIn(anEvent)      ? "A bulk read"
                       : InterruptIn(anEvent) ? "An interrupt read"
                                              : "A control transfer";
    Problem(std::string(what) + (timeout ? " timed out" : " failed with the code " + std::to_string(anEvent.Status)) +
            (FWaiting ? " while request " + FWaiting->Text + " waited for its answer." : "."));
  }

  TTraceCheck Finish() {
    // Open matters are reported before the count is added, since they too may fall past the limit.
    // The count goes in directly, so the list can be one longer than kMaxProblems.
    EndExtended("at the end");
    if (FWaiting) Problem("Request " + FWaiting->Text + " got no answer.");
    if (FMore > 0) FResult.Problems.push_back("... and " + std::to_string(FMore) + " more.");
    return FResult;
  }

private:
  // A slot message that the G2 sends on its own and that answers no request of aSub: a
  // parameter change, the patch version report, a selection (unless the selected
  // parameter was asked for).
  static bool IsSlotNotice(const TBytes& aMessage, uint8_t aSub) {
    // Slot messages carry the commands 0x08 to 0x0B. A selected-parameter message is a notice
    // unless the waiting request asked for it; without this an unprompted one would be taken for
    // the answer.
    if (aMessage.size() < 4 || aMessage[0] != 0x01 || aMessage[1] < 0x08 || aMessage[1] > 0x0B) return false;
    if (aMessage[2] == kVersionReport && aMessage[3] == kVersionSub) return true;
    return aMessage[3] == kParamChange || (aMessage[3] == kSelectedParam && aSub != kSelectedParamQuery);
  }

  struct TWaiting {
    uint8_t Command;
    uint8_t Version;  // the version byte of a slot request
    uint8_t Sub;      // the byte after the version byte
    std::string Text;
    g2::TUSBCaptureEvent Written;
  };

  void HostFrame(const TBytes& aFrame, const g2::TUSBCaptureEvent& aWrite) {
    // Drops the two length bytes in front and the two bytes at the end. HostBytes lets through
    // frames of 5 bytes or more, so at least one byte remains.
    const TBytes message(aFrame.begin() + 2, aFrame.end() - 2);
    const std::optional<uint8_t> answer = AnswerCommand(message);
    if (!answer) {
      ++FResult.Commands;
      return;
    }
    ++FResult.Requests;
    // Requests are expected one at a time; an unanswered one is reported and then replaced.
    if (FWaiting) Problem("Request " + FWaiting->Text + " got no answer before the next request was written.");
    FWaiting = TWaiting{*answer, message.size() > 2 ? message[2] : uint8_t{0}, message.size() > 3 ? message[3] : uint8_t{0},
                        "[" + Hex(message) + "]", aWrite};
  }

  void EndExtended(const char* aWhen) {
    if (FExtendedLength == 0) return;
    Problem("An extended message of " + std::to_string(FExtendedLength) + " bytes brought only " +
            std::to_string(FExtended.size()) + " " + aWhen + ".");
    FExtendedLength = 0;
  }

  void Message(const TBytes& aMessage, uint16_t aCrc, const g2::TUSBCaptureEvent& anEvent) {
    ++FResult.Messages;
    const uint16_t computed = g2::CrcG2(0, aMessage.data(), aMessage.size());
    // A damaged message is not matched, so the waiting request stays open and may be reported as
    // unanswered as well.
    if (computed != aCrc) {
      Problem("A message has a bad CRC (" + g2::HexText(aCrc, 4) + ", computed " + g2::HexText(computed, 4) +
              "): [" + Hex(aMessage) + "].");
      return;
    }
    // Level data is left out after the CRC check: it counts as a message but neither answers a
    // request nor is reported as unasked.
    if (aMessage.size() >= 4 && aMessage[0] == 0x01 && aMessage[1] <= 0x03 &&
        (aMessage[3] == kLedData || aMessage[3] == kVuData))
      return;  // the G2's level stream
    const uint8_t command = aMessage[0] == kInitCommand ? kInitCommand : aMessage.size() > 1 ? aMessage[1] : 0;
    // Besides the expected command, a message with command 0x04 completes a system request, whose
    // expected command is 0x0C.
    const bool answers = FWaiting && !IsSlotNotice(aMessage, FWaiting->Sub) &&
                         (command == FWaiting->Command || (command == kNoticeCommand && FWaiting->Command == kSystemCommand));
    if (!answers) {
      Problem("A message came unasked: [" + Hex(aMessage) + "].");
      return;
    }
    ++FResult.Answers;
    FResult.RoundTripsMs.push_back(Milliseconds(FWaiting->Written, anEvent));
    const bool slotAnswer = command >= 0x08 && command <= 0x0B;
    // A wrong version or a refusal is a problem, yet the message still counts as the answer and
    // closes the request below.
    if (slotAnswer && aMessage.size() >= 3 && aMessage[2] != FWaiting->Version)
      Problem("Request " + FWaiting->Text + " was answered with the version " + g2::HexText(aMessage[2], 2) + ": [" +
              Hex(aMessage) + "].");
    if (aMessage.size() >= 5 && aMessage[0] == 0x01 && aMessage[3] == kErrorAnswer)
      Problem("Request " + FWaiting->Text + " was refused with the error " + g2::HexText(aMessage[4], 2) + ".");
    FWaiting.reset();
  }

  TTraceCheck FResult;
  size_t FMore = 0;
  TBytes FPending;
  std::optional<TWaiting> FWaiting;
  size_t FExtendedLength = 0;
  size_t FExtendedReads = 0;
  TBytes FExtended;
};

}  // namespace

TTraceCheck CheckTrace(const g2::TUSBCapture& aCapture) {
  TChecker checker;
  const g2::TUSBCaptureEvent* first = nullptr;
  // The first write with data tells which device is the G2; events of other devices are ignored.
  for (const g2::TUSBCaptureEvent& e : aCapture.Events)
    if (e.Kind == 'S' && BulkOut(e) && !e.Data.empty()) {
      first = &e;
      break;
    }
  if (first == nullptr) {
    checker.Problem("The recording holds no write to the G2.");
    return checker.Finish();
  }
  auto ours = [first](const g2::TUSBCaptureEvent& e) { return e.Bus == first->Bus && e.Device == first->Device; };
  // What each bulk write moved, by its completion; the frame counts from its submission,
  // since the G2 may answer before the write's completion is recorded.
  std::map<uint64_t, uint32_t> moved;
  // A pass of its own, because a submission is handled before its completion comes up. Failed
  // writes get no entry: their bytes are skipped, and the second pass reports the failure.
  for (const g2::TUSBCaptureEvent& e : aCapture.Events)
    if (ours(e) && e.Kind == 'C' && BulkOut(e) && e.Status >= 0)
      moved[e.Id] = e.Length;
  for (const g2::TUSBCaptureEvent& e : aCapture.Events) {
    if (!ours(e)) continue;
    if (e.Kind == 'S') {
      const auto write = moved.find(e.Id);
      if (BulkOut(e) && write != moved.end()) checker.HostBytes(e, write->second);
      continue;
    }
    if (e.Status < 0) {
      checker.TransferError(e);
    } else if (InterruptIn(e) && !e.Data.empty()) {
      checker.InterruptPacket(e);
    } else if (BulkIn(e) && !e.Data.empty()) {
      checker.BulkData(e);
    }
  }
  return checker.Finish();
}
