#include "transfer_threads.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "g2_response_reader.h"
#include "hex_dump.h"
#include "param_upd_buffer.h"
#include "usb_device.h"

namespace g2 {

namespace {

// Every blocking transfer of the threads ends within these times, so that a stop
// request is seen soon.
constexpr int kInterruptReadTimeoutMs = 20;
// After a message: the line counts as quiet after this long without a packet (the G2
// sends the messages of one answer back to back).
constexpr int kQuietReadTimeoutMs = 5;
constexpr int kBulkReadTimeoutMs = 200;
constexpr int kBulkWriteTimeoutMs = 500;
// Bulk reads for one extended message, and write time-outs for one frame.
constexpr int kMaxTransferTries = 5;
constexpr std::chrono::milliseconds kIdleWait{100};
constexpr size_t kLastCmdBytes = 64;

}  // namespace

TTransferThreads::TTransferThreads(TUSBDevice& aDevice, TG2ResponseReader& aReader, TRequestTracker& aTracker,
                                   std::array<TParamUpdBuffer, NSLOTS>& aParamUpdBufs,
                                   std::chrono::milliseconds aBacklogWait)
    : FDevice(aDevice),
      FReader(aReader),
      FTracker(aTracker),
      FParamUpdBufs(aParamUpdBufs),
      FBacklogWait(aBacklogWait) {}

TTransferThreads::~TTransferThreads() {
  FReceiveThread.RequestStop();
  FSendThread.Stop();
  FReceiveThread.Stop();
}

std::string TTransferThreads::HexBytes(const std::vector<uint8_t>& aBytes, size_t aMax) {
  std::string text;
  for (size_t i = 0; i < aBytes.size() && i < aMax; ++i) text += (i ? " " : "") + HexText(aBytes[i], 2);
  if (aBytes.size() > aMax) text += " ...";
  return text;
}

std::string TTransferThreads::LastFrameText() const {
  const TRequestTracker::TFrame frame = FTracker.LastFrame();
  return frame ? HexBytes(*frame, kLastCmdBytes) : std::string();
}

void TTransferThreads::Start(TEvents anEvents) {
  FEvents = std::move(anEvents);
  FBulkOutStalled = false;
  FReceiveThread.Start([this](std::stop_token stop) {
    TWorkerThread::RaiseCurrentThreadPriority();
    ReceiveLoop(stop);
  });
  FSendThread.Start([this](std::stop_token stop) {
    TWorkerThread::RaiseCurrentThreadPriority();
    SendLoop(stop);
  });
}

void TTransferThreads::Stop(const std::function<void(const std::string&, int)>& aLog) {
  // Both threads are asked first, so that their last bounded waits overlap.
  FReceiveThread.RequestStop();
  if (FSendThread.Joinable()) {
    aLog("Stop send message thread.", LOGCMD_NUL);
    FSendThread.Stop();  // bounded: every wait of the thread is
    if (!FSendThread.ErrorText().empty()) aLog(FSendThread.ErrorText(), LOGCMD_ERR);
  }
  if (FReceiveThread.Joinable()) {
    aLog("Stop receive message thread.", LOGCMD_NUL);
    FReceiveThread.Stop();  // reads and the wait for a backlog place are bounded
    if (!FReceiveThread.ErrorText().empty()) aLog(FReceiveThread.ErrorText(), LOGCMD_ERR);
  }
}

void TTransferThreads::Drain(std::chrono::milliseconds aMax, int aReadTimeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  uint8_t packet[TG2ResponseReader::PACKET_SIZE];
  while (std::chrono::steady_clock::now() - start <= aMax) {
    const int result = FDevice.InterruptRead(FDevice.InterruptIn(), packet, sizeof packet, aReadTimeoutMs);
    if (result <= 0) break;
    size_t length = 0;
    if (TG2ResponseReader::Classify(packet, static_cast<size_t>(result)) == TG2PacketKind::pkExtended &&
        FReader.ExtendedLength(packet, static_cast<size_t>(result), length))
      ReadExtended(length, {});  // fetched and dropped
  }
}

// --- Receive thread

void TTransferThreads::ReceiveLoop(std::stop_token stop) {
  uint8_t packet[TG2ResponseReader::PACKET_SIZE];
  bool afterMessage = false;  // a message was handed on since the line was last quiet
  while (!stop.stop_requested()) {
    if (!FDevice.IsOpen()) return;
    const int result = FDevice.InterruptRead(FDevice.InterruptIn(), packet, sizeof packet,
                                             afterMessage ? kQuietReadTimeoutMs : kInterruptReadTimeoutMs);
    if (result == 0 || TUSBDevice::IsTimeout(result)) {
      // Handled after every message handed on before it: an acknowledgement held back
      // may be taken now.
      if (std::exchange(afterMessage, false)) FEvents.LineQuiet();
      continue;
    }
    if (result < 0) {
      const std::string errText = TUSBDevice::ErrorText();
      const TRequestTracker::TFrame lastSent = FTracker.LastFrame();
      FEvents.Log("RecThread: Interrupt read error " + std::to_string(result), LOGCMD_NUL);
      std::string lastCmd;
      if (lastSent) {
        FEvents.Dump(lastSent->data(), lastSent->size());
        lastCmd = HexBytes(*lastSent, kLastCmdBytes);
      }
      FEvents.ReadError(result, errText, lastCmd);
      return;
    }
    const auto count = static_cast<size_t>(result);
    // Each message is parsed into a buffer of its own, which goes to the
    // user-interface thread as it is.
    auto message = std::make_shared<TG2ResponseMessage>();
    bool taken = false;
    switch (TG2ResponseReader::Classify(packet, count)) {
      case TG2PacketKind::pkEmbedded:
        taken = FReader.TakeEmbedded(packet, count, *message);
        break;
      case TG2PacketKind::pkExtended: {
        size_t length = 0;
        if (!FReader.ExtendedLength(packet, count, length)) break;
        const size_t read = ReadExtended(length, stop);
        if (read < length) {
          if (!stop.stop_requested()) FEvents.Log("Timeout reading extended message.", LOGCMD_ERR);
          break;
        }
        taken = FReader.TakeExtended(FBulk.data(), read, length, *message);
        break;
      }
      default:
        // Dropped: the next packet stands on its own.
        FEvents.Log("RecThread: Message received is not embedded nor extended.", LOGCMD_NUL);
        break;
    }
    // A refused message is dropped (the parser logged why); the request it may have
    // answered runs into its time-out.
    if (taken && !HandOn(std::move(message), stop)) return;
    afterMessage = afterMessage || taken;
  }
}

bool TTransferThreads::HandOn(std::shared_ptr<TG2ResponseMessage> aMessage, std::stop_token stop) {
  // The user-interface thread processes the messages in the order they were handed on;
  // the receive thread does not wait for each, so that it reads on meanwhile.
  const auto giveUpAt = std::chrono::steady_clock::now() + FBacklogWait;
  std::shared_ptr<void> backlogPlace =
      FReceivedBacklog.Take(stop, [giveUpAt] { return std::chrono::steady_clock::now() >= giveUpAt; });
  if (stop.stop_requested()) return false;
  if (!backlogPlace) {
    FEvents.Log("The user-interface thread has processed no message for " + std::to_string(FBacklogWait.count()) +
                    " ms; a message of the G2 is dropped.",
                LOGCMD_ERR);
    return true;
  }
  if (FEvents.Received(std::move(aMessage), std::move(backlogPlace))) return true;
  if (FEvents.DispatcherShutDown()) return false;
  FEvents.Log("The user-interface thread takes no more messages; a message of the G2 is dropped.", LOGCMD_ERR);
  return true;
}

size_t TTransferThreads::ReadExtended(size_t aLength, std::stop_token stop) {
  if (FBulk.size() < aLength) FBulk.resize(aLength);
  size_t read = 0;
  // The G2 may send the bytes in many pieces: only reads that bring nothing count. Each
  // other read brings at least one byte, so the loop ends.
  for (int timeouts = 0; read < aLength && timeouts < kMaxTransferTries && !stop.stop_requested();) {
    const int result = FDevice.BulkRead(FDevice.BulkIn(), FBulk.data() + read, static_cast<int>(aLength - read),
                                        kBulkReadTimeoutMs);
    if (result > 0) {
      read += static_cast<size_t>(result);
    } else if (TUSBDevice::IsTimeout(result)) {
      ++timeouts;
    } else {
      FDevice.LogTransferError(result, "usb_bulk_read");
      break;
    }
  }
  return read;
}

// --- Send thread

void TTransferThreads::SendLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (FBulkOutStalled.load()) {
      FTracker.WaitForWake(stop, kIdleWait);
      continue;
    }
    if (FTracker.WaitingFor() != 0) {
      WaitForAnswer(stop);
      continue;
    }
    SendParamChanges(stop);
    if (FTracker.Count() > 0) {
      SendHead(stop);
      continue;
    }
    FTracker.WaitForWake(stop, kIdleWait);
  }
}

void TTransferThreads::SendHead(std::stop_token stop) {
  const TRequestTracker::THeadFrame head = FTracker.FrameHead();
  if (!head.Frame) return;
  FTracker.SetLastFrame(head.Frame);
  // Registered before the first byte goes out, so no answer can come before it.
  FTracker.BeginWait(head.Serial, head.Command, FEvents.RequestTimeout());
  WriteRequest(head.Frame, head.Serial, stop);
}

void TTransferThreads::WriteRequest(const TRequestTracker::TFrame& aFrame, uint64_t aSerial, std::stop_token stop) {
  bool timedOut = false;
  if (WriteFrame(*aFrame, stop, &timedOut) || stop.stop_requested()) return;
  if (timedOut) {
    FBulkOutStalled = true;  // nothing more goes out, nor is an answer waited for
    FEvents.DeviceStalled(HexBytes(*aFrame, kLastCmdBytes));
  } else {
    TellFailure(aSerial, "The request could not be written to the G2.", false);
  }
}

bool TTransferThreads::WriteFrame(const std::vector<uint8_t>& aFrame, std::stop_token stop, bool* aTimedOut) {
  size_t written = 0;
  int timeouts = 0;
  while (written < aFrame.size()) {
    if (stop.stop_requested()) return false;
    const size_t piece = std::min<size_t>(aFrame.size() - written, MAX_BULK_DATA_SIZE);
    // Time-outs are told once, below; other errors as a bulk write tells them.
    const int result = FDevice.BulkWrite(FDevice.BulkOut(), aFrame.data() + written, static_cast<int>(piece),
                                         kBulkWriteTimeoutMs);
    if (result > 0) {
      written += static_cast<size_t>(result);
    } else if (TUSBDevice::IsTimeout(result)) {
      if (++timeouts >= kMaxTransferTries) {
        // The error line that follows says what it means.
        FEvents.Log("Timeout sending message", LOGCMD_NUL);
        if (aTimedOut != nullptr) *aTimedOut = true;
        return false;
      }
    } else {
      FDevice.LogTransferError(result, "usb_bulk_write");
      return false;  // 0: the device is closed
    }
  }
  return true;
}

void TTransferThreads::WaitForAnswer(std::stop_token stop) {
  const uint64_t serial = FTracker.WaitForAnswer(stop, FEvents.RequestTimeout());
  if (serial == 0) return;
  const TRequestTracker::TFrame frame = FTracker.RetryFrame(serial);
  if (!frame) {
    TellFailure(serial, "No answer from the G2 in time.", true);
    return;
  }
  FEvents.Log("No answer from the G2 in time, sending the request again.", LOGCMD_ERR);
  FTracker.RestartDeadline(FEvents.RequestTimeout());
  WriteRequest(frame, serial, stop);
}

void TTransferThreads::TellFailure(uint64_t aSerial, const std::string& aReason, bool aTimedOut) {
  if (FTracker.ClaimFailure(aSerial, FEvents.RequestTimeout())) FEvents.RequestFailed(aSerial, aReason, aTimedOut);
}

void TTransferThreads::SendParamChanges(std::stop_token stop) {
  FParamFrames.clear();
  FParamClients.clear();
  for (uint8_t slot = 0; slot < NSLOTS; ++slot) FParamUpdBufs[slot].TakeChanged(slot, FParamFrames, FParamClients);
  for (size_t i = 0; i < FParamFrames.size(); ++i) {
    if (stop.stop_requested()) return;
    // The frame goes into the last-frame record by pointer: it is not copied.
    auto frame = std::make_shared<const std::vector<uint8_t>>(std::move(FParamFrames[i]));
    FTracker.SetLastFrame(frame);
    const int written = FDevice.LogTransferError(
        FDevice.BulkWrite(FDevice.BulkOut(), frame->data(), static_cast<int>(frame->size()), kBulkWriteTimeoutMs),
        "usb_bulk_write");
    if (written != static_cast<int>(frame->size())) {
      // The G2 did not take it: the other clients are not told of it, nor is the model of
      // a client's change; a change of this program's is in the model already.
      FEvents.Log("A parameter change could not be written to the G2.", LOGCMD_ERR);
      if (FParamClients[i] == 0) FEvents.ParamNotWritten(*frame);
      continue;
    }
    FEvents.ParamWritten(frame, FParamClients[i]);
  }
}

}  // namespace g2
