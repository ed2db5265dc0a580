// The receive and send threads of TG2USB.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "g2_usb.h"
#include "g2_usb_parts.h"
#include "hex_dump.h"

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

std::string HexBytes(const std::vector<uint8_t>& aBytes, size_t aMax) {
  std::string text;
  for (size_t i = 0; i < aBytes.size() && i < aMax; ++i) text += (i ? " " : "") + HexText(aBytes[i], 2);
  if (aBytes.size() > aMax) text += " ...";
  return text;
}

}  // namespace

// --- Receive thread

void TG2USB::ReceiveLoop(std::stop_token stop, uint64_t generation) {
  uint8_t packet[TG2ResponseReader::PACKET_SIZE];
  bool afterMessage = false;  // a message was posted since the line was last quiet
  while (!stop.stop_requested()) {
    if (g2udev.load() == nullptr) return;
    const int result =
        iread(g2iin, packet, sizeof packet, afterMessage ? kQuietReadTimeoutMs : kInterruptReadTimeoutMs);
    if (result == 0 || IsTimeout(result)) {
      // Handled after every message posted before it: an acknowledgement held back may
      // be taken now.
      if (std::exchange(afterMessage, false)) PostToUI(generation, [this] { LineQuiet(); });
      continue;
    }
    if (result < 0) {
      const std::string errText = get_error();
      const std::vector<uint8_t> lastSent = LastSentFrame();
      const std::string line = "RecThread: Interrupt read error " + std::to_string(result);
      HandOver(
          [&] {
            add_log_line(line, LOGCMD_NUL);
            dump_buffer(lastSent.data(), lastSent.size());
          },
          stop);
      PostToUI(generation, [this, result, errText, lastSent] { ConnectionLost(result, errText, HexBytes(lastSent, 64)); });
      return;
    }
    const auto count = static_cast<size_t>(result);
    bool taken = false;
    switch (TG2ResponseReader::Classify(packet, count)) {
      case TG2PacketKind::pkEmbedded:
        taken = FReader.TakeEmbedded(packet, count, g_bin_buf);
        break;
      case TG2PacketKind::pkExtended: {
        size_t length = 0;
        if (!FReader.ExtendedLength(packet, count, length)) break;
        const size_t read = ReadExtended(length, stop);
        if (read < length) {
          if (!stop.stop_requested()) add_log_line("Timeout reading extended message.", LOGCMD_ERR);
          break;
        }
        taken = FReader.TakeExtended(FBulk.data(), read, length, g_bin_buf);
        break;
      }
      default:
        // Dropped: the next packet stands on its own.
        HandOver([this] { add_log_line("RecThread: Message received is not embedded nor extended.", LOGCMD_NUL); },
                 stop);
        break;
    }
    // A refused message is dropped (the parser logged why); the request it may have
    // answered runs into its time-out.
    if (taken && !PostReceived(generation, stop)) return;
    afterMessage = afterMessage || taken;
  }
}

bool TG2USB::PostReceived(uint64_t aGeneration, std::stop_token stop) {
  // The user-interface thread processes the messages in the order they were posted; the
  // receive thread does not wait for each, so that it reads on meanwhile.
  std::shared_ptr<void> backlogPlace = FReceivedBacklog.Take(stop);
  if (!backlogPlace) return false;
  auto message = std::make_shared<TG2ResponseMessage>();
  message->Write(g_bin_buf.Memory(), g_bin_buf.Bytes().size());
  message->Seek(g_bin_buf.Position(), TSeekOrigin::soBeginning);
  if (PostToUI(aGeneration, [this, message, backlogPlace] { ProcessReceived(*message, true); })) return true;
  if (FDispatcher->IsShutDown()) return false;
  add_log_line("The user-interface thread takes no more messages; a message of the G2 is dropped.", LOGCMD_ERR);
  return true;
}

size_t TG2USB::ReadExtended(size_t aLength, std::stop_token stop) {
  if (FBulk.size() < aLength) FBulk.resize(aLength);
  size_t read = 0;
  // The G2 may send the bytes in many pieces: only reads that bring nothing count. Each
  // other read brings at least one byte, so the loop ends.
  for (int timeouts = 0; read < aLength && timeouts < kMaxTransferTries && !stop.stop_requested();) {
    const int result = bread(g2bin, FBulk.data() + read, static_cast<int>(aLength - read), kBulkReadTimeoutMs);
    if (result > 0)
      read += static_cast<size_t>(result);
    else if (IsTimeout(result))
      ++timeouts;
    else
      break;  // logged by bread
  }
  return read;
}

std::vector<uint8_t> TG2USB::LastSentFrame() {
  std::scoped_lock sendBufLock(FSendBufLock);
  return g_bout_buf.Bytes();
}

// --- Send thread

void TG2USB::WakeSendThread() {
  {
    std::scoped_lock waitLock(FWaitLock);
    FSendWakeFlag = true;
  }
  FSendWake.notify_all();
}

void TG2USB::ClearWait(bool aWake) {
  {
    std::scoped_lock waitLock(FWaitLock);
    FWaitSerial = 0;
    FWaitFailurePosted = false;
    FWaitforCmd.store(0, std::memory_order_release);
    FSendWakeFlag = true;
  }
  if (aWake) FSendWake.notify_all();
}

void TG2USB::SendLoop(std::stop_token stop, uint64_t generation) {
  FBulkOutStalled = false;
  while (!stop.stop_requested()) {
    if (FBulkOutStalled.load()) {
      std::unique_lock waitLock(FWaitLock);
      FSendWake.wait_for(waitLock, stop, kIdleWait, [] { return false; });
      continue;
    }
    if (FWaitforCmd.load(std::memory_order_acquire) != 0) {
      WaitForAnswer(stop, generation);
      continue;
    }
    USBSendParamUpd(stop, generation);
    if (FSendMessageQueue.Count() > 0) {
      USBSendMessage(stop, generation);
      continue;
    }
    std::unique_lock waitLock(FWaitLock);
    FSendWake.wait_for(waitLock, stop, kIdleWait, [this] { return FSendWakeFlag; });
    FSendWakeFlag = false;
  }
}

void TG2USB::USBSendMessage(std::stop_token stop, uint64_t generation) {
  std::vector<uint8_t> frame;
  uint64_t serial = 0;
  uint8_t command = 0;
  {
    auto locked = FSendMessageQueue.Lock();
    if (locked.Items().empty()) return;
    TClientSendMessage& head = *locked.Items().front();
    if (!head.Framed) {
      head.FMessage->PrepareForSend();
      head.Framed = true;
    }
    frame = head.FMessage->Bytes();
    serial = head.Serial;
    command = head.FMessage->Command();
  }
  {
    std::scoped_lock sendBufLock(FSendBufLock);
    g_bout_buf.Clear();
    g_bout_buf.Write(frame.data(), frame.size());
  }
  {
    // Registered before the first byte goes out, so no answer can come before it.
    std::scoped_lock waitLock(FWaitLock);
    FWaitSerial = serial;
    FWaitDeadline = std::chrono::steady_clock::now() + RequestTimeout();
    FWaitFailurePosted = false;
    FWaitforCmd.store(command != 0 ? command : CMD_INIT, std::memory_order_release);
  }
  WriteRequest(frame, serial, stop, generation);
}

void TG2USB::WriteRequest(const std::vector<uint8_t>& aFrame, uint64_t aSerial, std::stop_token stop,
                          uint64_t aGeneration) {
  bool timedOut = false;
  if (WriteFrame(aFrame, stop, &timedOut) || stop.stop_requested()) return;
  if (timedOut) {
    FBulkOutStalled = true;  // nothing more goes out, nor is an answer waited for
    PostToUI(aGeneration, [this, lastCmd = HexBytes(aFrame, 64)] { DeviceTakesNoData(lastCmd); });
  }
  else
    PostRequestFailure(aGeneration, aSerial, "The request could not be written to the G2.");
}

bool TG2USB::WriteFrame(const std::vector<uint8_t>& aFrame, std::stop_token stop, bool* aTimedOut) {
  size_t written = 0;
  int timeouts = 0;
  while (written < aFrame.size()) {
    if (stop.stop_requested()) return false;
    const size_t piece = std::min<size_t>(aFrame.size() - written, MAX_BULK_DATA_SIZE);
    // Time-outs are told once, below; other errors as bwrite tells them.
    const int result = QuietBulkWrite(g2bout, aFrame.data() + written, static_cast<int>(piece), kBulkWriteTimeoutMs);
    if (result > 0) {
      written += static_cast<size_t>(result);
    } else if (IsTimeout(result)) {
      if (++timeouts >= kMaxTransferTries) {
        // The error line that follows says what it means.
        add_log_line("Timeout sending message", LOGCMD_NUL);
        if (aTimedOut != nullptr) *aTimedOut = true;
        return false;
      }
    } else {
      LogTransferError(result, result == -ENOSYS ? "usb_bulk_write" : nullptr);
      return false;  // 0: the device is closed
    }
  }
  return true;
}

void TG2USB::WaitForAnswer(std::stop_token stop, uint64_t generation) {
  std::unique_lock waitLock(FWaitLock);
  FSendWake.wait_until(waitLock, stop, FWaitDeadline, [this] { return FSendWakeFlag; });
  FSendWakeFlag = false;
  if (stop.stop_requested() || FWaitforCmd.load() == 0 || FWaitSerial == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < FWaitDeadline) return;  // woken for something else
  if (FWaitFailurePosted) {
    FWaitDeadline = now + RequestTimeout();  // the user-interface thread has not taken it yet
    return;
  }
  const uint64_t serial = FWaitSerial;
  waitLock.unlock();

  std::vector<uint8_t> frame;
  {
    auto locked = FSendMessageQueue.Lock();
    auto& items = locked.Items();
    if (!items.empty() && items.front()->Serial == serial && items.front()->Match.Retryable() &&
        items.front()->Retries == 0) {
      ++items.front()->Retries;
      frame = items.front()->FMessage->Bytes();
    }
  }
  if (frame.empty()) {
    PostRequestFailure(generation, serial, "No answer from the G2 in time.", true);
    return;
  }
  add_log_line("No answer from the G2 in time, sending the request again.", LOGCMD_ERR);
  {
    waitLock.lock();
    FWaitDeadline = std::chrono::steady_clock::now() + RequestTimeout();
    waitLock.unlock();
  }
  WriteRequest(frame, serial, stop, generation);
}

void TG2USB::PostRequestFailure(uint64_t aGeneration, uint64_t aSerial, const std::string& aReason, bool aTimedOut) {
  {
    std::scoped_lock waitLock(FWaitLock);
    if (FWaitSerial != aSerial) return;
    FWaitFailurePosted = true;
    FWaitDeadline = std::chrono::steady_clock::now() + RequestTimeout();
  }
  PostToUI(aGeneration, [this, aSerial, aReason, aTimedOut] { FailRequest(aSerial, aReason, aTimedOut); });
}

void TG2USB::USBSendParamUpd(std::stop_token stop, uint64_t generation) {
  FParamFrames.clear();
  FParamClients.clear();
  for (uint8_t slot = 0; slot < NSLOTS; ++slot) FParamUpdBufs[slot].TakeChanged(slot, FParamFrames, FParamClients);
  for (size_t i = 0; i < FParamFrames.size(); ++i) {
    const std::vector<uint8_t>& frame = FParamFrames[i];
    if (stop.stop_requested()) return;
    {
      std::scoped_lock sendBufLock(FSendBufLock);
      g_bout_buf.Clear();
      g_bout_buf.Write(frame.data(), frame.size());
    }
    const int written = bwrite(g2bout, frame.data(), static_cast<int>(frame.size()), kBulkWriteTimeoutMs);
    if (written != static_cast<int>(frame.size())) {
      // The G2 did not take it: the other clients are not told of it, nor is the model of
      // a client's change; a change of this program's is in the model already.
      add_log_line("A parameter change could not be written to the G2.", LOGCMD_ERR);
      if (FParamClients[i] == 0) PostToUI(generation, [this, frame] { ParamChangeNotWritten(frame); });
      continue;
    }
    // The server and the send thread live and go in that order around the threads.
    if (FIdTCPServer)
      PostForServer(FIdTCPServer.get(),
                    [this, frame, client = FParamClients[i]] { ServerParamChangeWritten(frame, client); });
  }
}

}  // namespace g2
