// TG2USB's client role: it uses another program's sharing server instead of a device.

#include <utility>

#include "g2_client_link.h"
#include "g2_exception.h"
#include "g2_usb.h"
#include "g2_usb_parts.h"
#include "message_support.h"
#include "request_filter.h"
#include "sharing_protocol.h"

namespace g2 {

namespace {

// StartClient connects in line, so a server that does not answer can hold up its caller for this
// long.
constexpr std::chrono::milliseconds kConnectTimeout{5000};

}  // namespace

// Prepares the link with its handlers, connects, and hands the link to FClient only once that
// worked. After a failed connect the local link is destroyed on return and the role is not made
// active, which is how a caller of SetUSBActive learns of it.
void TG2USB::StartClient() {
  add_log_line("Initializing connection.", LOGCMD_NUL);
  add_log_line("Started as client.", LOGCMD_NUL);
  if (ConnectionRunning()) StopConnection();
  FClient.NewID(ClientType());
  FClient.SetRefused(false);
  // Work posted by the handlers carries this number, and PostToUI discards it once FGeneration has
  // moved on. A late unit of an old link therefore cannot reach a newer connection.
  const uint64_t generation = ++FGeneration;
  TG2ClientLink::THandlers handlers;
  // The read thread hands each unit on without waiting for it to be processed; it reads
  // no further unit while TClientRole::kMaxUnitBacklog wait.
  handlers.OnUnit = [this, generation](const TProtocol& aProtocol, std::vector<uint8_t>& aPayload,
                                       std::stop_token stop) {
    // The place travels inside the posted task, so it is given back once that task has run or been
    // discarded.
    std::shared_ptr<void> place = FClient.TakeUnitPlace(stop);
    if (stop.stop_requested()) return false;
    if (!place) {
      add_log_line("The user-interface thread has processed no unit of the server for " +
                       std::to_string(TClientRole::kBacklogWait.count()) + " ms; a unit is dropped.",
                   LOGCMD_ERR);
      return true;
    }
    const bool posted = PostToUI(generation, [this, protocol = aProtocol, payload = std::move(aPayload),
                                              place = std::move(place)] { ClientProcessUnit(protocol, payload); });
    // False only when the post failed because the dispatcher is shut down; after another failed
    // post the link goes on.
    return posted || !FDispatcher->IsShutDown();
  };
  handlers.OnTick = [this, generation] { ClientCheckTimeout(generation); };
  handlers.OnLost = [this, generation] {
    // Cleared before posting, so that USBActive() turns false at once. Raising events and stopping
    // the connection are left to the user-interface thread.
    FClient.SetActive(false);
    PostToUI(generation, [this] { ClientConnectionLost(); });
  };
  auto link = std::make_unique<TG2ClientLink>(std::move(handlers));
  add_log_line("Connect to server, ip = " + FHost + ", port = " + std::to_string(FPort), LOGCMD_NUL);
  try {
    // Checked before the cast below, which would turn 65536 into port 0. The throw ends in the
    // catch that also logs a failed connect.
    if (FPort <= 0 || FPort > 65535) throw EG2Error("Port " + std::to_string(FPort) + " out of range.");
    link->Connect(FHost, static_cast<uint16_t>(FPort), kConnectTimeout);
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    return;
  }
  FClient.ResetWait();
  FClient.SetGoodbye("");
  // The link is stored and marked active before it starts: its OnLost handler clears the active
  // flag, and setting the flag after Start could overwrite a loss that came right away.
  FClient.SetLink(std::move(link));
  FClient.SetActive(true);
  FClient.Link()->Start();
  add_log_line("Connect to server " + FHost + ".", LOGCMD_NUL);
  // Goes out ahead of the start-up's requests, so the server has this client's ID before the first
  // of them.
  ClientSendConnectedToServer();
  Raise(OnUSBActiveChange, this, true);
  USBStartInit();
}

// StopConnection calls this in either role; without a link there is nothing to do.
void TG2USB::StopClientLink() {
  if (!FClient.Link()) return;
  add_log_line("Disconnect client.", LOGCMD_NUL);
  // What was sent and not answered, and what waits behind it, goes with the stop's
  // DropQueuedRequests: not answered, so not applied.
  FClient.DropLink();
}

// Tells three endings apart: no text from the server is a plain loss, a text before the link was
// served is a refusal, and a text after that is a goodbye. Refusal and goodbye are kept in FClient
// because StopConnection drops the link, and callers ask for them later.
void TG2USB::ClientConnectionLost() {
  TG2ClientLink* link = FClient.Link();
  // A stop runs pending tasks while it waits, perhaps this one; the loss then needs no report and
  // no second stop.
  if (FStopping || !link) return;
  const std::string text = link->ServerText();
  if (text.empty()) {
    add_log_line("The connection to the server is lost.", LOGCMD_ERR);
    Raise(OnUSBError, this, 0, std::string("Connection closed by the server"), std::string());
  } else if (!link->Served()) {
    FClient.SetRefused(true);
    const std::string line = "The server refused the connection: " + text;
    add_log_line(line, LOGCMD_ERR);
    Raise(OnUSBError, this, 0, line, std::string());
  } else {
    FClient.SetGoodbye(text);
    const std::string line = "The server stopped sharing the G2: " + text;
    add_log_line(line, LOGCMD_ERR);
    Raise(OnUSBError, this, 0, line, std::string());
  }
  StopConnection();
}

// The unit is a header without payload; what it tells the server is the ID in Sender.
bool TG2USB::ClientSendConnectedToServer() {
  if (!FClient.Link()) return false;
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdConnect;
  protocol.Sender = FClient.ID();
  return FClient.Link()->Send(MakeUnit(protocol, nullptr, 0));
}

bool TG2USB::ClientSendMessageToServer(const std::vector<uint8_t>& aCommand) {
  if (!FClient.Link()) return false;
  if (aCommand.size() > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(aCommand.size()) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  // The server names the requester in its answer, and ClientProcessServerResponseMessage compares
  // that ID with this one to recognise its own answers.
  protocol.Sender = FClient.ID();
  protocol.MessageType = mdtSendMessage;
  return FClient.Link()->Send(MakeUnit(protocol, aCommand.data(), aCommand.size()));
}

// Sends at once and past the tracker: no entry is made, so no answer is awaited and no time-out
// runs. A message under two bytes has no room for the length and is turned down.
bool TG2USB::SendOnClientMessage(TG2SendMessage& SendMessage) {
  const auto size = static_cast<size_t>(SendMessage.Size());
  if (size < 2) return false;
  if (size > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(size) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  // The length goes in high byte first and counts its own two bytes: a message of 300 bytes starts
  // with 0x01 0x2C.
  SendMessage.Memory()[0] = static_cast<uint8_t>(size >> 8);
  SendMessage.Memory()[1] = static_cast<uint8_t>(size & 0xFF);
  return ClientSendMessageToServer(SendMessage.Bytes());
}

// True means that the command was queued or, for a command of 0, sent directly. After a false
// return no entry is held and aOnDone is not called.
bool TG2USB::ClientSendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage, TRequestDoneEvent aOnDone) {
  if (!FClient.Link() || !FClient.Link()->Connected()) return false;
  // The first two bytes are the length field, so a size of 2 holds no command.
  if (SendMessage->Size() <= 2) {
    add_log_line("An empty command is not sent.", LOGCMD_ERR);
    return false;
  }
  if (static_cast<size_t>(SendMessage->Size()) > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(static_cast<size_t>(SendMessage->Size())) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  RaiseNow(OnBeforeSendMessage, this, GetID(), *SendMessage);
  if (SendMessage->Command() == 0) return SendOnClientMessage(*SendMessage);
  // A request waits its turn: the answer that comes first is then the one to the
  // request sent last, never one to a request before it. An editing command's undo is
  // filed when the server's answer acknowledges it, as on the device.
  std::unique_ptr<TClientSendMessage> entry = LocalEntry(std::move(SendMessage), std::move(aOnDone));
  // Numbered before Add takes the entry over. The answer and the time-out later find the request
  // by this serial, not by a pointer.
  entry->Serial = FTracker.NewSerial();
  if (!FTracker.Add(std::move(entry))) {
    add_log_line("The send queue is full; the command is dropped.", LOGCMD_ERR);
    return false;
  }
  ClientSendNext();
  return true;
}

void TG2USB::ClientSendNext() {
  if (!FClient.Link()) return;
  // An empty frame means that nothing is to go out now. Each new entry and each ended request
  // leads here, which keeps the queue moving.
  const TRequestTracker::TFrame command = FClient.BeginNext(FTracker, RequestTimeout());
  if (!command) return;
  // One that does not go out runs into its time-out (a lost link stops everything first).
  if (!ClientSendMessageToServer(*command)) add_log_line("A request could not be sent to the server.", LOGCMD_ERR);
}

// The common end of answered and timed-out requests; aAnswer is null for the latter. The local
// objects are destroyed in reverse order, so the event scope closes before TSendNext sends the
// next request.
void TG2USB::ClientEndRequest(std::unique_ptr<TClientSendMessage> aDone, const TRequestOutcome& aOutcome,
                              TG2ResponseMessage* aAnswer) {
  // The next request goes once this one's handlers ran, also when one of them raised.
  struct TSendNext {
    TG2USB& G2;
    ~TSendNext() { G2.ClientSendNext(); }
  } sendNext{*this};
  // The command's events run once it is applied and its undo filed.
  const TEventScope events;
  // Only an acknowledged command is applied; a refused or failed one is committed with false.
  CommitSendMessage(*aDone->FMessage, aOutcome.Acknowledged());
  RaiseNow(OnReceiveResponseMessage, this, aAnswer);
  EndRequest(aDone->OnDone, aDone->FromInitSequence, aOutcome);
  // The link is looked up again because the handlers that just ran may have stopped the
  // connection.
  if (aDone->FromInitSequence && FClient.Link() && FClient.Link()->Connected()) DoNextInitStep();
}

// Goes out directly, with no entry in the tracker, so a parameter change does not wait behind a
// request that is still unanswered.
void TG2USB::ClientSendParamUpd(uint8_t aSlot, const TParamUpdRec& aRec) {
  if (!FClient.Link()) return;
  std::unique_ptr<TG2SendMessage> message = TParamUpdBuffer::Message(aSlot, aRec);
  SendOnClientMessage(*message);
}

// Whatever is not a response is handled as a command, together with the ID of the client it came
// from.
void TG2USB::ClientProcessUnit(const TProtocol& aProtocol, const std::vector<uint8_t>& aPayload) {
  if (aProtocol.MessageType == mdtResponseMessage)
    ClientProcessServerResponseMessage(aProtocol, aPayload);
  else
    ClientProcessServerSendMessage(aPayload, aProtocol.Sender.ID);
}

void TG2USB::ClientProcessServerResponseMessage(const TProtocol& aProtocol, const std::vector<uint8_t>& aMessage) {
  if (aMessage.empty()) return;
  try {
    const TEventScope events;
    TG2ResponseMessage response;
    response.Write(aMessage.data(), aMessage.size());
    response.SetPosition(0);
    const TAnswerKind kind = TAnswerKind::Of(response);
    // Cleared before processing, because the flag decides below between refused and acknowledged;
    // one left over from an earlier message would make a good answer look refused.
    SetErrorMessage(false);
    USBProcessResponseMessage(response);
    // Only the server's answer to this client's request waited for completes it: the
    // server names the requester in the header of that answer alone.
    if (aProtocol.Sender.ID != FClient.ID().ID) return;
    const uint64_t serial = FClient.Waited();
    if (serial == 0) return;
    // TakeWaited gets both the serial and the kind of the answer and may still return nothing; the
    // response has then been processed but ends no request.
    std::unique_ptr<TClientSendMessage> done = FClient.TakeWaited(FTracker, serial, &kind);
    if (!done) return;
    ClientEndRequest(std::move(done),
                     ErrorMessage() ? TRequestOutcome{TRequestOutcome::TKind::rkRefused, ErrorMessageNo(), ""}
                                    : TRequestOutcome{TRequestOutcome::TKind::rkAcknowledged, 0, ""},
                     &response);
  } catch (const std::exception& error) {
    add_log_line(DateTimeText() + " " + error.what(), LOGCMD_ERR);
  }
}

void TG2USB::ClientProcessServerSendMessage(const std::vector<uint8_t>& aMessage, int SenderID) {
  const TEventScope events;
  TG2SendMessage message;
  message.Clear();
  message.Write(aMessage.data(), aMessage.size());
  // Rewound after writing, so that processing starts at the first byte.
  message.SetPosition(0);
  if (!ProcessSendMessage(message, SenderID))
    add_log_line(DateTimeText() + " Send message not processed.", LOGCMD_ERR);
}

// Only claims the overdue request here and leaves its failure to the user-interface thread. A
// serial of 0 means that none is overdue.
void TG2USB::ClientCheckTimeout(uint64_t aGeneration) {
  const uint64_t serial = FClient.ClaimTimeout();
  if (serial != 0) PostToUI(aGeneration, [this, serial] { ClientRequestFailed(serial); });
}

// The answer may have been processed between the claim and this task. TakeWaited then finds
// nothing under the serial, and the request does not end twice.
void TG2USB::ClientRequestFailed(uint64_t aSerial) {
  std::unique_ptr<TClientSendMessage> failed = FClient.TakeWaited(FTracker, aSerial, nullptr);
  if (!failed) return;
  try {
    add_log_line("No answer from the server in time; the request failed.", LOGCMD_ERR);
    SetErrorMessage(true);
    // The last-request-failed flag is up only while the handlers run and comes down even if one
    // raises. Such an exception is logged below, after TSendNext has already moved the queue on.
    AsFailure([&] {
      ClientEndRequest(std::move(failed),
                       TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, "No answer from the server in time."},
                       nullptr);
    });
  } catch (const std::exception& error) {
    add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

}  // namespace g2
