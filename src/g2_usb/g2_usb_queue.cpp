// The send queue of TG2USB and the processing of what the G2 sends, on the
// user-interface thread.

#include <algorithm>
#include <cctype>

#include "g2_exception.h"
#include "g2_server.h"
#include "request_filter.h"
#include "g2_usb.h"
#include "g2_usb_parts.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "message_support.h"

namespace g2 {

// The index is checked here because operator[] of std::array does not check it.
TParamUpdBuffer& TG2USB::ParamUpdBuf(uint8_t aSlot) {
  if (aSlot >= NSLOTS) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  return FParamUpdBufs[aSlot];
}

bool TG2USB::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage) {
  return SendCmdMessage(std::move(SendMessage), nullptr);
}

// On a server, true means the command was queued, or applied at once when no device is active; the
// G2's answer comes later through CompleteHead or FailRequest. On a server's false return aOnDone
// is not called, so the caller has to act on the result itself. A client leaves early through
// ClientSendCmdMessage.
bool TG2USB::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage, TRequestDoneEvent aOnDone) {
  if (!SendMessage) return false;
  SetErrorMessage(false);
  SetErrorMessageNo(0);
  add_log_line("", LOGCMD_NUL);
  add_log_line("Send message, size = " + std::to_string(SendMessage->Size()), LOGCMD_NUL);
  dump_buffer(SendMessage->Bytes().data(), SendMessage->Bytes().size());
  if (!FIsServer) return ClientSendCmdMessage(std::move(SendMessage), std::move(aOnDone));
  // The first two bytes are the length field, so a size of 2 holds no command at all.
  if (SendMessage->Size() <= 2) {
    add_log_line("An empty command is not sent.", LOGCMD_ERR);
    return false;
  }
  if (SendMessage->Command() == 0) {
    add_log_line("A command without answer does not go through the send queue.", LOGCMD_ERR);
    return false;
  }
  // The limit applies to the message before framing; the CRC is not part of this size yet.
  if (static_cast<size_t>(SendMessage->Size()) > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(static_cast<size_t>(SendMessage->Size())) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  std::unique_ptr<TClientSendMessage> entry = LocalEntry(std::move(SendMessage), std::move(aOnDone));
  if (USBActive() && FThreads.SendThreadRunning()) {
    // Handlers get the message before it is queued, because EnqueueFair takes the entry over and
    // it cannot be used here afterwards.
    RaiseNow(OnBeforeSendMessage, this, GetID(), *entry->FMessage);
    add_log_line("Send buffer count was " + std::to_string(FTracker.Count()), LOGCMD_NUL);
    // The serial ties the later answer or timeout to this request, so it has to be set before the
    // entry is handed to the tracker.
    entry->Serial = FTracker.NewSerial();
    if (!FTracker.EnqueueFair(std::move(entry))) {
      add_log_line("The send queue is full; the command is dropped.", LOGCMD_ERR);
      return false;
    }
    add_log_line("Send buffer count is " + std::to_string(FTracker.Count()), LOGCMD_NUL);
    WakeSendThread();
    return true;
  }
  // No device: the command changes the model at once (framed, as the G2 would take it).
  entry->FMessage->PrepareForSend();
  // Framed records that the last two bytes are now the CRC, which FailRequest, for one, has to
  // leave out.
  entry->Framed = true;
  {
    const TEventScope events;  // the model events before the caller is told
    USBProcessSendMessage(*entry);
  }
  EndRequest(entry->OnDone, false, TRequestOutcome{TRequestOutcome::TKind::rkAcknowledged, 0, ""});
  return true;
}

// Match is worked out from the message and must come before the move, which leaves aMessage null.
// FromInitSequence keeps the scope's state at the time of sending, since the scope is long closed
// when the answer arrives.
std::unique_ptr<TClientSendMessage> TG2USB::LocalEntry(std::unique_ptr<TG2SendMessage> aMessage,
                                                       TRequestDoneEvent aOnDone) {
  auto entry = std::make_unique<TClientSendMessage>();
  entry->FMessageSender = FClient.ID();
  entry->Match = TRequestMatch::For(*aMessage);
  entry->FromInitSequence = FStartUp.InScope();
  entry->FMessage = std::move(aMessage);
  entry->OnDone = std::move(aOnDone);
  return entry;
}

void TG2USB::USBProcessSendMessage(TClientSendMessage& ClientSendMessage) {
  TG2SendMessage& message = *ClientSendMessage.FMessage;
  // A parameter change made here is already in the model, because StoreAndRecord stores the value
  // before it sends. One that came from a client still has to be applied.
  if (ClientSendMessage.FClientContext == 0 && !message.HasResponse()) return;
  // The command's events run once it is applied, its undo filed and the clients told.
  const TEventScope events;
  // Processing has to read the message from its start, wherever building or framing left the
  // position.
  message.SetPosition(0);
  const bool applied = ProcessSendMessage(message, ClientSendMessage.FMessageSender.ID);
  if (!applied) add_log_line(DateTimeText() + " Send message not processed.", LOGCMD_ERR);
  // The commit runs for both results and is told which one it was. It comes before the broadcast,
  // so the undo stack is settled when the clients hear of the command.
  CommitSendMessage(message, applied);
  if (applied) ServerBroadcastSendMessage(ClientSendMessage);  // else the clients could not take it either
}

// Asks for the whole patch again instead of mending single values. Without an active device there
// is nothing to read from, so the call does nothing.
void TG2USB::PatchOutOfStep(uint8_t aSlot) {
  if (!USBActive() || aSlot >= NSLOTS) return;
  add_log_line("The patch of slot " + std::to_string(aSlot) + " is out of step; it is downloaded again.", LOGCMD_ERR);
  SendCmdMessage(GetSlot(aSlot).CreateGetPatchMessage());
}

// Takes the frame of a change that did not reach the G2. The model already holds the new value, so
// the undo of that change is dropped and the slot's patch is read again.
void TG2USB::ParamChangeNotWritten(const std::vector<uint8_t>& aFrame) {
  // len len 01 38+s v sub args... crc crc
  constexpr uint8_t kFirstSlotCommand = CMD_NO_RESP + CMD_SLOT;
  // Six bytes up to the sub-command plus two of CRC make the minimum of 8. Index 3 carries the
  // slot: kFirstSlotCommand + 2 means slot 2.
  if (aFrame.size() < 8 || aFrame[3] < kFirstSlotCommand || aFrame[3] >= kFirstSlotCommand + NSLOTS) return;
  const auto slot = static_cast<uint8_t>(aFrame[3] - kFirstSlotCommand);
  const uint8_t sub = aFrame[5];
  if (sub != S_SET_PARAM && sub != S_SET_MORPH_RANGE) return;  // a selection changes no value
  try {
    // A complete parameter frame has 13 bytes: 2 of length, 9 of message and 2 of CRC. The value
    // at index 9 is skipped, as the undo is found by location, module, parameter and variation. An
    // exception is caught below so that the patch is still read again.
    if (sub == S_SET_PARAM && aFrame.size() >= 13)
      GetSlot(slot).GetPatch().DropParamUndo(aFrame[6], aFrame[7], aFrame[8], aFrame[10]);
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
  }
  PatchOutOfStep(slot);
}

// Takes over the version the G2 reported, then asks for the patch and its name. True means the
// queries were handed to SendCmdMessage; the new patch arrives later.
bool TG2USB::SlotChangedOnG2(uint8_t aSlot, uint8_t aVersion) {
  if (!USBActive() || aSlot >= NSLOTS) return false;
  TG2USBSlot& slot = GetSlot(aSlot);
  add_log_line("Slot " + std::to_string(aSlot) + " changed on the G2 (version " + std::to_string(aVersion) +
                   "); it is read again.",
               LOGCMD_NUL);
  slot.SetPatchVersion(aVersion);
  SendCmdMessage(slot.CreateGetPatchMessage());
  SendCmdMessage(slot.CreateGetPatchNameMessage());
  return true;
}

void TG2USB::USBProcessResponseMessage(TG2ResponseMessage& ResponseMessage) {
  if (!ProcessReceivedMessage(ResponseMessage)) {
    // What it was: its first bytes.
    const std::vector<uint8_t>& bytes = ResponseMessage.Bytes();
    std::string what;
    for (size_t i = 0; i < bytes.size() && i < 8; ++i) what += " " + HexText(bytes[i], 2);
    if (bytes.size() > 8) what += " ...";
    add_log_line(DateTimeText() + " Response message not processed." + what, LOGCMD_ERR);
  }
  // LED data is dumped only when FLogLedDataMessages is set. A message that failed has been logged
  // by now, whatever its kind.
  if (ResponseMessage.IsLedData() && !FLogLedDataMessages) return;
  add_log_line("", LOGCMD_NUL);
  add_log_line("Broadcast : ", LOGCMD_NUL);
  dump_buffer(ResponseMessage.Bytes().data(), ResponseMessage.Bytes().size());
}

// Called for each finished request with its client's connection. Once CountAnswer reports that the
// limit is reached, the connection is closed and its waiting queries leave the queue. An empty
// peer means there was no connection to close, and the queue is left alone.
void TG2USB::CountClientAnswer(int aConnectionID, bool aTimedOut) {
  if (!FSharing.CountAnswer(aConnectionID, aTimedOut) || !FSharing.Server()) return;
  const std::optional<std::string> peer = FSharing.Server()->CloseConnection(aConnectionID);
  if (!peer) return;
  add_log_line("Client " + *peer + ": " + std::to_string(TSharingHost::kMaxClientTimeouts) +
                   " requests in a row got no answer from the G2; disconnected.",
               LOGCMD_ERR);
  FTracker.DropQueriesOf(aConnectionID);
}

// With aFromLine false an answer is not held back; an R_OK completes its request at once.
void TG2USB::USBProcessMessage(TG2ResponseMessage& ResponseMessage) { ProcessReceived(ResponseMessage, false); }

// An answer that settles a command is processed and held in FSettle. While one is held, other
// messages are broadcast and processed but complete nothing. With nothing held, a fitting answer
// goes on to CompleteHead, and a message that fits no request ends after processing.
void TG2USB::ProcessReceived(TG2ResponseMessage& ResponseMessage, bool aFromLine) {
  try {
    // The message's events run once it is processed.
    const TEventScope events;
    const TAnswerKind kind = TAnswerKind::Of(ResponseMessage);
    // The request written last and whether this message is an answer that fits it.
    const TRequestTracker::THeadAnswer head = FTracker.AnswerFor(kind);
    const uint64_t serial = head.Serial;
    const bool fits = head.Fits;
    const bool settles = head.Settles;
    if (fits && FSettle.Serial == serial) {
      // A second answer to the request: the R_OK held was one the G2 sent on its own.
      const std::unique_ptr<TG2ResponseMessage> unasked = std::move(FSettle.Answer);
      // Clearing FSettle makes held false below, so the new answer can complete the request.
      // Example: an R_OK is held for serial 7 and a refusal for serial 7 follows; the R_OK goes to
      // the clients as unasked and the refusal decides the outcome.
      FSettle = TSettle{};
      ServerBroadcastResponseMessage(*unasked, TAnswerKind::Of(*unasked), false);
    }
    if (settles && aFromLine) {
      SetErrorMessage(false);
      // The answer is processed now, but its broadcast waits for EndSettle, which does not process
      // it a second time.
      USBProcessResponseMessage(ResponseMessage);
      FSettle.Serial = serial;
      // The held answer outlives this call and the caller keeps its message, so a copy is made.
      // The read position is copied too, leaving the copy where processing left the original.
      FSettle.Answer = std::make_unique<TG2ResponseMessage>();
      FSettle.Answer->Write(ResponseMessage.Memory(), ResponseMessage.Bytes().size());
      FSettle.Answer->Seek(ResponseMessage.Position(), TSeekOrigin::soBeginning);
      FSettle.Start = std::chrono::steady_clock::now();
      return;
    }
    NoteKnobTurned(ResponseMessage, kind);
    const bool held = FSettle.Serial != 0;
    ServerBroadcastResponseMessage(ResponseMessage, kind, !held);
    SetErrorMessage(false);
    USBProcessResponseMessage(ResponseMessage);
    // Example: an R_OK is held at 0 ms and knob messages follow at 90 and 210 ms with no quiet
    // line between. The first changes nothing; at the second the 200 ms are over and the held
    // answer completes its request.
    if (held) {
      // Something else came meanwhile; a line that never goes quiet ends the wait too.
      if (std::chrono::steady_clock::now() - FSettle.Start >= TSettle::kSettleCap) EndSettle();
      return;
    }
    if (fits) CompleteHead(serial, ResponseMessage, kind);
  } catch (const std::exception& error) {
    add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

// Matters only while clients are served: a knob turned on the G2 and a change written to the same
// parameter may pass each other on the line, and then it is unclear which value the G2 kept.
void TG2USB::NoteKnobTurned(const TG2ResponseMessage& aMessage, const TAnswerKind& aKind) {
  // 01 08+s v 40 loc mod par val var: a parameter changed on the G2 itself.
  if (!FSharing.Server() || aKind.Init || aKind.Sub != S_SET_PARAM || aKind.Version == VERSION_REPORT) return;
  if (aKind.Command < CMD_SLOT || aKind.Command >= CMD_SLOT + NSLOTS) return;
  const std::vector<uint8_t>& bytes = aMessage.Bytes();
  const size_t start = aMessage.IsEmbedded() ? 1 : 0;
  // Nine bytes reach from 01 to the variation. An embedded message has one more byte in front, so
  // it needs 10 and its location is at index 5 instead of 4.
  if (bytes.size() < start + 9) return;
  const auto slot = static_cast<uint8_t>(aKind.Command - CMD_SLOT);
  const uint8_t location = bytes[start + 4], module = bytes[start + 5], param = bytes[start + 6],
                variation = bytes[start + 8];
  // Earlier writes are compared before this one is noted; otherwise the turn itself would already
  // be among them.
  const bool crossed = FSharing.MayCross(slot, location, module, param, variation);
  FSharing.NoteParamWrite(slot, location, module, param, variation, TSharingHost::kParamSourceG2);
  if (!crossed) return;
  add_log_line("A parameter turned on the G2 may have crossed a change written to it; the patch of slot " +
                   std::to_string(slot) + " is read again.",
               LOGCMD_NUL);
  SendCmdMessage(GetSlot(slot).CreateGetPatchMessage());
}

// One of three ways the hold ends; the others are the cap in ProcessReceived and the timeout in
// FailRequest.
void TG2USB::LineQuiet() {
  if (FSettle.Serial != 0) EndSettle();
}

// The serial and answer are moved to locals and FSettle is cleared before anything else runs, so a
// call that comes back here finds nothing held.
void TG2USB::EndSettle() {
  if (FSettle.Serial == 0) return;
  const uint64_t serial = FSettle.Serial;
  const std::unique_ptr<TG2ResponseMessage> answer = std::move(FSettle.Answer);
  FSettle = TSettle{};
  try {
    const TAnswerKind kind = TAnswerKind::Of(*answer);
    ServerBroadcastResponseMessage(*answer, kind, true);
    // Messages handled during the hold may have set the error flag. CompleteHead reads it to tell
    // refused from acknowledged, so it must be cleared for this R_OK.
    SetErrorMessage(false);
    CompleteHead(serial, *answer, kind);
  } catch (const std::exception& error) {
    add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

// Takes the request off the queue, applies it to the model unless it was refused, and only then
// tells the handlers and the caller, who therefore see the new state. A start-up request then
// leads to the next step.
void TG2USB::CompleteHead(uint64_t aSerial, TG2ResponseMessage& ResponseMessage, const TAnswerKind& aKind) {
  // The command's events run once it is applied, its undo filed and the clients told.
  const TEventScope events;
  if (FTracker.WaitSerial() != aSerial) return;  // failed meanwhile
  std::unique_ptr<TClientSendMessage> done = FTracker.TakeHead(aSerial, &aKind);
  if (!done) return;
  FSharing.NoteAnswer();
  CountClientAnswer(done->FClientContext, false);
  // The send thread may write the next request once this completion has run, also
  // when a handler raised.
  struct TClearWait {
    TRequestTracker& Tracker;
    bool Cleared = false;
    void Clear(bool aWake = true) {
      // Cleared lets the wait end early by an explicit call; the destructor then does nothing
      // more.
      if (!Cleared) Tracker.ClearWait(aWake);
      Cleared = true;
    }
    ~TClearWait() { Clear(); }
  } clearWait{FTracker};
  if (!ErrorMessage())
    USBProcessSendMessage(*done);
  else
    CommitSendMessage(*done->FMessage, false);  // refused: the model and the undo stack stay
  RaiseNow(OnReceiveResponseMessage, this, &ResponseMessage);
  EndRequest(done->OnDone, done->FromInitSequence,
             ErrorMessage() ? TRequestOutcome{TRequestOutcome::TKind::rkRefused, ErrorMessageNo(), ""}
                            : TRequestOutcome{TRequestOutcome::TKind::rkAcknowledged, 0, ""});
  if (!done->FromInitSequence) return;
  // The next step queues the next request, which wakes the send thread: one wake
  // instead of two. When it queues nothing, the send thread is woken here.
  clearWait.Clear(false);
  // Example: NextSerial is 41 before the step. If the step queues a request it becomes 42, and
  // SendCmdMessage has already woken the thread; if it is still 41, nothing was queued and the
  // wake is made here.
  const uint64_t nextSerial = FTracker.NextSerial();
  DoNextInitStep();
  if (FTracker.NextSerial() == nextSerial) WakeSendThread();
}

// A timeout during the hold counts as success, because the R_OK had already come. If the request
// is no longer the one waited for, nothing happens. Otherwise it is taken off the queue, committed
// as not applied and reported as failed.
void TG2USB::FailRequest(uint64_t aSerial, const std::string& aReason, bool aTimedOut) {
  if (FSettle.Serial == aSerial) {
    EndSettle();  // acknowledged, and nothing else came
    return;
  }
  if (FTracker.WaitSerial() != aSerial) return;  // answered meanwhile
  std::unique_ptr<TClientSendMessage> failed = FTracker.TakeHead(aSerial);
  if (!failed) return;
  const TEventScope events;
  CommitSendMessage(*failed->FMessage, false);
  CountClientAnswer(failed->FClientContext, aTimedOut);
  try {
    // The message between the length field and the CRC, at most its first 8 bytes.
    const std::vector<uint8_t>& bytes = failed->FMessage->Bytes();
    // Example: a framed message of 13 bytes gives end = 11. Bytes 2 to 9 are shown, and the dots
    // follow because byte 10 is left over.
    const size_t end = failed->Framed ? bytes.size() - 2 : bytes.size();
    std::string request;
    for (size_t i = 2; i < end && i < 10; ++i) request += (i > 2 ? " " : "") + HexText(bytes[i], 2);
    if (end > 10) request += " ...";
    // What timed out, and what may have kept the answer away.
    std::string why = " " + DescribeRequest(bytes, failed->Framed);
    // The text starts with a space, so index 1 is its first letter. toupper is undefined for
    // negative values, hence the cast to unsigned char.
    why[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[1])));
    if (aTimedOut)
      why += " waited " + std::to_string(RequestTimeout().count()) + " ms" +
             (failed->Retries > 0 ? " twice" : "") +
             ": the G2 does not answer a frame it cannot read (a damaged one) and does not answer while it is "
             "busy or gone.";
    else
      why += ".";
    add_log_line(aReason + " Request " + request + " failed." + why, LOGCMD_ERR);
    SetErrorMessage(true);
    AsFailure([&] {
      // The null message tells handlers that no answer came; they must not dereference it.
      RaiseNow(OnReceiveResponseMessage, this, nullptr);
      EndRequest(failed->OnDone, failed->FromInitSequence,
                 TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, aReason + why});
      // The wait has to end before the next step runs, or the request which that step queues could
      // not be written. The start-up goes on after a failure, and the step itself decides whether
      // to stop.
      FTracker.ClearWait();
      if (failed->FromInitSequence) DoNextInitStep();
    });
  } catch (const std::exception& error) {
    add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

// The caller's own callback comes first, then the general event. Progress is counted for failed
// start-up requests as well, so it does not stall on one.
void TG2USB::EndRequest(const TRequestDoneEvent& aOnDone, bool aFromInitSequence, const TRequestOutcome& aOutcome) {
  if (aOnDone) TEventScope::RunNow(this, [&] { aOnDone(aOutcome); });
  RaiseNow(OnRequestEnded, this, aOutcome);
  if (aFromInitSequence) {
    RaiseNow(OnInitProgress, this, FStartUp.CountRequestDone());
  }
}

// True while a machine of the transport, the performance or one of the slots is running.
bool TG2USB::StartUpRunning() {
  if (FStartUp.InitRunning()) return true;
  auto* performance = dynamic_cast<TG2USBPerformance*>(Performance());
  if (performance == nullptr) return false;
  if (performance->InitRunning()) return true;
  for (uint8_t s = 0; s < NSLOTS; ++s)
    if (performance->GetSlot(s).InitRunning()) return true;
  return false;
}

// Runs at most one step per call. The slots come first because the performance starts them and
// must not go on before they are done; the transport waits for the performance in the same way.
// The scope marks what the step sends, so its answer leads back here.
void TG2USB::DoNextInitStep() {
  TInitScope scope(*this);
  try {
    // The first machine that waits takes the step: a slot's, the performance's, the
    // transport's.
    if (auto* performance = dynamic_cast<TG2USBPerformance*>(Performance())) {
      for (uint8_t s = 0; s < NSLOTS; ++s) {
        TG2USBSlot& slot = performance->GetSlot(s);
        if (slot.RunInitStep(&slot)) return;
      }
      if (performance->RunInitStep(performance)) return;
    }
    FStartUp.RunInitStep(this);
  } catch (const std::exception& error) {
    add_log_line(std::string("Start-up stopped: ") + error.what(), LOGCMD_ERR);
    // An exception stops the machines at all three levels, so none is left waiting for an answer
    // that was never asked for.
    ResetInitSequences();
  }
}

}  // namespace g2
