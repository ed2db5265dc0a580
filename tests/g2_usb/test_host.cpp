/*
 * Runs the host side of a G2 conversation on one thread: Request writes a framed message, then
 * loops over Receive and ProcessReceivedMessage until an answer settles it. StartUp,
 * ReadPerformance and ReadSlot are mostly lists of message makers run through RequestAll, so the
 * first exchange that is not Ok ends the whole sequence. Open has to succeed first, because the
 * transfers go through the device it selects. FSent and FReceived record both directions as the
 * exchanges run.
 */
#include "test_host.h"

#include "g2_protocol.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_response_reader.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "usb_device.h"
#include "usb_device_list.h"

namespace g2 {

namespace {

constexpr uint8_t kSystemNotice = 0x04;  // retrieve and MIDI CC notices complete system requests

}  // namespace

bool TTestHost::Open() {
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  if (devices.empty()) return false;
  SetG2USBDevice(devices.front());
  Init();
  return USBActive();
}

TExchange TTestHost::Request(std::unique_ptr<TG2SendMessage> aMessage) {
  TExchange result;
  const uint8_t waitFor = aMessage->Command();
  aMessage->PrepareForSend();
  const std::vector<uint8_t>& frame = aMessage->Bytes();
  // Cuts the two-byte length field in front and the two-byte CRC behind: a frame of 13 bytes is
  // recorded as 9.
  FSent.emplace_back(frame.begin() + 2, frame.end() - 2);
  const int size = static_cast<int>(frame.size());
  // A short write counts as a failure, just as an error does.
  result.Written = bwrite(Device().BulkOut(), frame.data(), size, kReadTimeoutMs) == size;
  if (!result.Written) return result;
  if (!aMessage->HasResponse()) {
    result.Completed = true;
    result.Applied = true;  // nothing to apply: the sender's model holds the change already
    return result;
  }
  // When no message completes the request within the bound, the loop falls through with Completed
  // still false, so Ok() fails.
  for (int i = 0; i < kMaxMessagesPerRequest; ++i) {
    TG2ResponseMessage answer;
    if (!Receive(answer)) {
      result.Processed = false;
      return result;
    }
    ++result.Messages;
    const uint8_t command = answer.Command();
    // The flag is read again after processing to detect an R_ERROR. An error left over from an
    // earlier message would otherwise complete this request as refused.
    SetErrorMessage(false);
    if (!ProcessReceivedMessage(answer)) result.Processed = false;
    // A message that matches none of these has been processed, but the loop reads on for the real
    // answer.
    if (command == waitFor || (command == kSystemNotice && waitFor == CMD_SYS) || ErrorMessage()) {
      result.Completed = true;
      result.Refused = ErrorMessage();
      if (!result.Refused) {
        aMessage->SetPosition(0);
        result.Applied = ProcessSendMessage(*aMessage, 0);
      }
      return result;
    }
  }
  return result;
}

bool TTestHost::ReceiveOne() {
  TG2ResponseMessage message;
  return Receive(message) && ProcessReceivedMessage(message);
}

bool TTestHost::Receive(TG2ResponseMessage& aMessage) {
  uint8_t packet[TG2ResponseReader::PACKET_SIZE];
  const int count = iread(Device().InterruptIn(), packet, sizeof packet, kReadTimeoutMs);
  if (count <= 0) {
    add_log_line("Interrupt read failed: " + std::to_string(count), LOGCMD_ERR);
    return false;
  }
  const auto packetSize = static_cast<size_t>(count);
  TG2ResponseReader reader(this);
  // Stays false when a step below fails. The order matters: the packet gives the length, the
  // length bounds the bulk read, and only the complete data goes to TakeExtended.
  bool taken = false;
  if (TG2ResponseReader::Classify(packet, packetSize) == TG2PacketKind::pkExtended) {
    size_t length = 0;
    std::vector<uint8_t> data;
    taken = reader.ExtendedLength(packet, packetSize, length) && ReadBulk(data, length) &&
            reader.TakeExtended(data.data(), data.size(), length, aMessage);
  } else {
    taken = reader.Take(packet, packetSize, nullptr, 0, aMessage);
  }
  if (taken) FReceived.push_back(aMessage.Bytes());
  return taken;
}

bool TTestHost::ReadBulk(std::vector<uint8_t>& aData, size_t aLength) {
  aData.assign(aLength, 0);
  size_t done = 0;
  // For 100 bytes that arrive as 64 and 36, done goes 0, 64, 100. A length of 0 succeeds without a
  // read; a failed read leaves only the bytes that came.
  while (done < aLength) {
    const int count = bread(Device().BulkIn(), aData.data() + done, static_cast<int>(aLength - done), kReadTimeoutMs);
    if (count <= 0) {
      aData.resize(done);
      return false;
    }
    done += static_cast<size_t>(count);
  }
  return true;
}

bool TTestHost::RequestAll(const std::vector<std::function<std::unique_ptr<TG2SendMessage>()>>& aMakers) {
  for (const auto& make : aMakers)
    if (!Request(make()).Ok()) return false;
  return true;
}

bool TTestHost::StartUp() {
  // A Mode of 2 left by an earlier start-up would end the list loop below before its first query.
  NextBankListCmd = TNextBankListCmd{};
  FBanks.clear();
  if (!RequestAll({[&] { return CreateInitMessage(); },
                   [&] { return CreateStartStopCommunicationMessage(STOP_COMM); },
                   [&] { return CreateGetPatchVersionMessage(); },
                   [&] { return CreateGetSynthSettingsMessage(); },
                   [&] { return CreateUnknown1Message(); }}) ||
      !ReadPerformance())
    return false;
  // Processing each answer moves NextBankListCmd on, and the next query is built from it.
  for (int i = 0; NextBankListCmd.Mode != 2; ++i) {
    if (i == kMaxListQueries ||
        !Request(CreateListMessage(NextBankListCmd.Mode, NextBankListCmd.Bank, NextBankListCmd.Patch)).Ok())
      return false;
  }
  // Reached only when everything before succeeded; an earlier return sends no START_COMM.
  return Request(CreateStartStopCommunicationMessage(START_COMM)).Ok();
}

bool TTestHost::ReadPerformance() {
  TG2MessPerformance& performance = GetPerformance();
  if (!RequestAll({[&] { return performance.CreateGetPerfSettingsMessage(); },
                   [&] { return performance.CreateUnknown2Message(); }}))
    return false;
  for (uint8_t s = 0; s < NSLOTS; ++s)
    if (!ReadSlot(s)) return false;
  return Request(performance.CreateGetGlobalKnobsMessage()).Ok();
}

bool TTestHost::ReadSlot(uint8_t aSlot) {
  TG2MessSlot& slot = GetSlot(aSlot);
  return RequestAll({[&] { return slot.CreateGetPatchVersionMessage(); },
                     [&] { return slot.CreateGetPatchMessage(); },
                     [&] { return slot.CreateGetPatchNameMessage(); },
                     [&] { return slot.CreateCurrentNoteMessage(); },
                     [&] { return slot.CreatePatchNotesMessage(); },
                     [&] { return slot.CreateResourceTableMessage(LOCATION_VA); },
                     [&] { return slot.CreateResourceTableMessage(LOCATION_FX); },
                     [&] { return slot.CreateUnknown6Message(); },
                     [&] { return slot.CreateGetSelectedParameterMessage(); }});
}

}  // namespace g2
