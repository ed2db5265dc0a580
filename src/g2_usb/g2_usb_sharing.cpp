// TG2USB's sharing: the server that lets other programs use the G2 over TCP, and the
// client role that uses another program's server instead of a device.

#include <climits>
#include <ctime>
#include <random>
#include <utility>

#include "g2_client_link.h"
#include "g2_server.h"
#include "g2_usb.h"
#include "g2_usb_parts.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "message_support.h"
#include "request_filter.h"
#include "sharing_protocol.h"

namespace g2 {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr uint8_t kMaxParamValue = 127;
constexpr uint8_t kMaxVariation = 9;


// A client ID that another program is unlikely to hold: random, never 0.
int RandomClientID() {
  std::random_device device;
  std::uniform_int_distribution<int> ids(1, INT_MAX);
  return ids(device);
}

// The bytes of aCommand (a whole command from its length field) as a send message.
std::unique_ptr<TG2SendMessage> CommandMessage(const std::vector<uint8_t>& aCommand) {
  auto message = std::make_unique<TG2SendMessage>();
  message->Clear();
  message->Write(aCommand.data(), aCommand.size());
  message->SetPosition(0);
  return message;
}

}  // namespace

int TG2USB::ServerPort() const { return FIdTCPServer ? FIdTCPServer->Port() : 0; }

int TG2USB::GetClientCount() const { return FIdTCPServer ? FIdTCPServer->ClientCount() : 0; }

bool TG2USB::PostForServer(const TG2Server* aServer, std::function<void()> aTask) {
  std::weak_ptr<int> alive = FAlive;
  return FDispatcher->Post([this, alive, aServer, task = std::move(aTask)] {
    if (alive.expired() || FIdTCPServer.get() != aServer) return;
    task();
  });
}

// --- The server

bool TG2USB::StartSharing() {
  if (!FShareConnection) return true;
  add_log_line("Starting server tcp-ip thread.", LOGCMD_NUL);
  // The handlers run on the server's threads; everything they start runs on the
  // user-interface thread while this server is the current one. The server is made
  // only once they are set, so its address is taken from a pointer filled first.
  auto serverHolder = std::make_shared<TG2Server*>(nullptr);
  TG2Server::THandlers live;
  live.Log = [this](const std::string& aLine, int aLogCmd) { add_log_line(aLine, aLogCmd); };
  live.OnCommand = [this, serverHolder](int aConnectionID, const TProtocol& aProtocol, std::vector<uint8_t> aCommand,
                                     std::shared_ptr<void> aInFlight) {
    return PostForServer(*serverHolder, [this, aConnectionID, sender = aProtocol.Sender, command = std::move(aCommand),
                                     inFlight = std::move(aInFlight)]() mutable {
      ServerProcessClientMessage(aConnectionID, sender, command, std::move(inFlight));
    });
  };
  live.OnConnect = [this, serverHolder](int aConnectionID) {
    PostForServer(*serverHolder, [this, aConnectionID] { Raise(OnAddClient, this, aConnectionID); });
  };
  live.OnDisconnect = [this, serverHolder](int aConnectionID) {
    // The buffers take any thread: what the client left goes at once.
    for (TParamUpdBuffer& buffer : FParamUpdBufs) buffer.RemoveClient(aConnectionID);
    DropQueriesOf(aConnectionID);
    PostForServer(*serverHolder, [this, aConnectionID] {
      FClientTimeouts.erase(aConnectionID);
      Raise(OnDeleteClient, this, aConnectionID);
    });
  };
  auto server = std::make_unique<TG2Server>(std::move(live));
  *serverHolder = server.get();  // before Start: no handler runs before it
  try {
    if (FPort < 0 || FPort > 65535) throw EG2Error("Port " + std::to_string(FPort) + " out of range.");
    server->Start(FListenAddress, static_cast<uint16_t>(FPort));
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    G2MessageDlg(error.what(), 1);
    return false;
  }
  FIdTCPServer = std::move(server);
  add_log_line("Listening on " + FListenAddress + ":" + std::to_string(FIdTCPServer->Port()), LOGCMD_NUL);
  return true;
}

void TG2USB::StopSharing() {
  if (!FIdTCPServer) return;
  if (!FLostReason.empty()) FIdTCPServer->BroadcastGoodbye(FLostReason);
  add_log_line("Stop server thread.", LOGCMD_NUL);
  FIdTCPServer->Stop();
  FIdTCPServer.reset();
}

void TG2USB::ServerProcessClientMessage(int aConnectionID, const TClient& aSender,
                                        const std::vector<uint8_t>& aCommand, std::shared_ptr<void> aInFlight) {
  if (!FIdTCPServer) return;
  try {
    if (aCommand.size() > TG2SendMessage::kMaxUnframedSize) {
      add_log_line("A client's command is refused: " + TooLongCommandText(aCommand.size()) + ".", LOGCMD_ERR);
      return;
    }
    std::unique_ptr<TG2SendMessage> message = CommandMessage(aCommand);
    const bool deviceOpen = g2udev.load() != nullptr && FSendMessageThread.Joinable();
    // A client that went (or whose connection broke) still has what it sent whole
    // carried out; only its answers go nowhere.
    bool initialized = false;
    TClient client = aSender;
    const bool present = FIdTCPServer->WithConnection(aConnectionID, [&](TClientContext& aContext) {
      initialized = aContext.Initialized();
      client = aContext.Client();
    });
    // 1. Answered from the model: once the model holds what the G2 holds.
    if (FInitialized || !deviceOpen) {
      std::unique_ptr<TG2ResponseMessage> answer = CreateResponseMessage(*message, initialized);
      if (answer) {
        if (!present) return;  // nobody takes the answer
        answer->CalcCRC();
        FIdTCPServer->WithConnection(aConnectionID,
                                     [initialized](TClientContext& aContext) { aContext.SetInitialized(initialized); });
        FIdTCPServer->SendResponseTo(aConnectionID, client, answer->Bytes());
        return;
      }
    }
    if (message->Size() <= 2) return;  // an empty command: nothing to do
    auto entry = std::make_unique<TClientSendMessage>();
    entry->FMessageSender = aSender;
    entry->FClientContext = aConnectionID;
    entry->FInFlight = std::move(aInFlight);
    // 2. No device: the model takes it (framed, as the G2 would) and the clients hear of it.
    if (!deviceOpen) {
      entry->FMessage = std::move(message);
      entry->FMessage->PrepareForSend();
      entry->Framed = true;
      USBProcessSendMessage(*entry);
      return;
    }
    // 3. A request: through the send queue, when the G2 answers it (else it would hold
    // the queue until its time-out).
    if (message->Command() != 0) {
      const std::string refusal = ClientRequestRefusal(aCommand);
      if (!refusal.empty()) {
        add_log_line("A client's request the G2 does not answer is refused (" + refusal + "): " +
                         DescribeRequest(aCommand, false) + ".",
                     LOGCMD_ERR);
        return;
      }
      entry->Match = TRequestMatch::For(*message);
      if (!present && entry->Match.Retryable()) return;  // a query whose answer nobody takes
      entry->FMessage = std::move(message);
      entry->Serial = FNextSerial++;
      if (!EnqueueFair(std::move(entry))) {
        add_log_line("The send queue is full; a client's command is dropped.", LOGCMD_ERR);
        return;
      }
      WakeSendThread();
      return;
    }
    if (message->HasResponse()) {
      add_log_line("A client's command of an unknown kind is dropped.", LOGCMD_ERR);
      return;
    }
    // 4. No answer: a parameter change goes between requests; the rest is not passed on.
    ServerProcessClientResponselessMessage(aConnectionID, aCommand);
  } catch (const std::exception& error) {
    add_log_line(std::string("Client message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

bool TG2USB::ServerProcessClientResponselessMessage(int aConnectionID, const std::vector<uint8_t>& aCommand) {
  // length (2), R, command, version, sub-command, then location, module, parameter,
  // value, variation.
  if (aCommand.size() < 6) return false;
  const uint8_t command = aCommand[3];
  if ((command & 0x0F) == CMD_SYS) return false;
  if (aCommand[5] != S_SET_PARAM) return false;
  if (aCommand.size() < 11) {
    add_log_line("A client's parameter change is cut short; dropped.", LOGCMD_ERR);
    return false;
  }
  const uint8_t location = aCommand[6], module = aCommand[7], param = aCommand[8], value = aCommand[9],
                variation = aCommand[10];
  const auto slot = static_cast<uint8_t>((command & 0x0F) - CMD_SLOT);
  if (slot >= NSLOTS) return true;
  if (location > ltVA + 1 || value > kMaxParamValue || variation > kMaxVariation) {
    add_log_line("A client's parameter change is out of range (location " + std::to_string(location) + ", value " +
                     std::to_string(value) + ", variation " + std::to_string(variation) + "); dropped.",
                 LOGCMD_ERR);
    return true;
  }
  GetSlot(slot).AddParamUpdRec(S_SET_PARAM, location, module, param, 0, value, 0, variation, aConnectionID);
  return true;
}

void TG2USB::ServerBroadcastResponseMessage(TG2ResponseMessage& ResponseMessage, const TAnswerKind& aKind,
                                            bool aCompletes) {
  if (!FIdTCPServer) return;
  // The client whose request this message completes, so that only its wait ends.
  TClient requester{0, ctEditor};
  if (aCompletes && FWaitforCmd.load(std::memory_order_acquire) != 0) {
    uint64_t serial = 0;
    {
      std::scoped_lock waitLock(FWaitLock);
      serial = FWaitSerial;
    }
    auto locked = FSendMessageQueue.Lock();
    const auto& items = locked.Items();
    if (!items.empty() && items.front()->Serial == serial && items.front()->FClientContext != 0 &&
        items.front()->Match.CompletedBy(aKind))
      requester = items.front()->FMessageSender;
  }
  FIdTCPServer->BroadcastResponse(ResponseMessage.Bytes(), ResponseMessage.IsLedData(),
                                  static_cast<uint32_t>(std::max(0, FTimerBroadcastLedMessages)), requester);
}

void TG2USB::ServerBroadcastSendMessage(TClientSendMessage& ClientSendMessage) {
  if (!FIdTCPServer) return;
  const TG2SendMessage& message = *ClientSendMessage.FMessage;
  FIdTCPServer->BroadcastSend(message.Bytes(), ClientSendMessage.FMessageSender, ClientSendMessage.FClientContext,
                              message.HasResponse());
}

void TG2USB::ServerParamChangeWritten(const std::vector<uint8_t>& aFrame, int aConnectionID) {
  TClientSendMessage written;
  written.FMessage = CommandMessage(aFrame);
  written.Framed = true;
  written.FClientContext = aConnectionID;
  written.FMessageSender = FClientID;
  if (aConnectionID != 0)
    FIdTCPServer->WithConnection(aConnectionID,
                                 [&written](TClientContext& aContext) { written.FMessageSender = aContext.Client(); });
  // 00 0D 01 38+s v 40 loc mod par val var, CRC.
  bool overtaken = false;
  if (aFrame.size() >= 11 && aFrame[5] == S_SET_PARAM)
    overtaken = NoteParamWrite(static_cast<uint8_t>((aFrame[3] & 0x0F) - CMD_SLOT), aFrame[6], aFrame[7], aFrame[8],
                               aFrame[10], aConnectionID) != aConnectionID;
  // A client's change reaches the model here; a local one is in it already, unless a
  // change from elsewhere came after it.
  if (aConnectionID != 0 || overtaken) {
    written.FMessage->SetPosition(0);
    if (!ProcessSendMessage(*written.FMessage, written.FMessageSender.ID)) {
      add_log_line(DateTimeText() + " Send message not processed.", LOGCMD_ERR);
      return;
    }
  }
  // Its sender hears of it too when a change from elsewhere overtook its own: the view
  // of the sender may hold that other value since.
  if (overtaken) written.FClientContext = 0;
  ServerBroadcastSendMessage(written);
}

uint32_t TG2USB::ParamKey(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aVariation) {
  return (static_cast<uint32_t>(aSlot & 0x03) << 22) | (static_cast<uint32_t>(aLocation & 0x03) << 20) |
         (static_cast<uint32_t>(aModule) << 12) | (static_cast<uint32_t>(aParam) << 4) | (aVariation & 0x0F);
}

int TG2USB::NoteParamWrite(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aVariation,
                           int aSource) {
  const uint32_t key = ParamKey(aSlot, aLocation, aModule, aParam, aVariation);
  // Bounded: past the bound what came before is forgotten, and the next change of each
  // parameter counts as overtaken (its sender hears of it once more).
  if (FParamSources.size() >= kMaxParamSources && FParamSources.find(key) == FParamSources.end()) {
    FParamSources.clear();
    FParamSourcesForgotten = true;
  }
  const auto [place, added] = FParamSources.try_emplace(key, TParamSource{aSource, FAnswers});
  const int previous = added ? (FParamSourcesForgotten ? kParamSourceUnknown : aSource) : place->second.Source;
  place->second = TParamSource{aSource, FAnswers};
  return previous;
}

// --- The client role

void TG2USB::StartClient() {
  add_log_line("Initializing connection.", LOGCMD_NUL);
  add_log_line("Started as client.", LOGCMD_NUL);
  if (FSendMessageThread.Joinable() || FReceiveMessageThread.Joinable() || FIdTCPServer || FIdTCPClient)
    StopConnection();
  FClientID.ID = RandomClientID();
  FClientID.ClientType = ClientType();
  FServerRefused = false;
  const uint64_t generation = ++FGeneration;
  TG2ClientLink::THandlers handlers;
  handlers.OnUnit = [this](const TProtocol& aProtocol, std::vector<uint8_t>& aPayload, std::stop_token stop) {
    return HandOver(
        [&] {
          if (aProtocol.MessageType == mdtResponseMessage)
            ClientProcessServerResponseMessage(aProtocol, aPayload);
          else
            ClientProcessServerSendMessage(aPayload, aProtocol.Sender.ID);
        },
        stop);
  };
  handlers.OnTick = [this, generation] { ClientCheckTimeout(generation); };
  handlers.OnLost = [this, generation] {
    FClientActive = false;
    PostToUI(generation, [this] { ClientConnectionLost(); });
  };
  auto link = std::make_unique<TG2ClientLink>(std::move(handlers));
  add_log_line("Connect to server, ip = " + FHost + ", port = " + std::to_string(FPort), LOGCMD_NUL);
  try {
    if (FPort <= 0 || FPort > 65535) throw EG2Error("Port " + std::to_string(FPort) + " out of range.");
    link->Connect(FHost, static_cast<uint16_t>(FPort), kConnectTimeout);
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    return;
  }
  {
    std::scoped_lock clientWaitLock(FClientWaitLock);
    FClientWait = TClientWait{};
  }
  FServerGoodbye.clear();
  FIdTCPClient = std::move(link);
  FClientActive = true;
  FIdTCPClient->Start();
  add_log_line("Connect to server " + FHost + ".", LOGCMD_NUL);
  ClientSendConnectedToServer();
  Raise(OnUSBActiveChange, this, true);
  USBStartInit();
}

void TG2USB::StopClientLink() {
  if (!FIdTCPClient) return;
  add_log_line("Disconnect client.", LOGCMD_NUL);
  FIdTCPClient->Stop();
  FIdTCPClient.reset();
  FClientActive = false;
  // What was sent and not answered, and what waits behind it, goes with the stop's
  // DropQueuedRequests: not answered, so not applied.
  std::scoped_lock clientWaitLock(FClientWaitLock);
  FClientWait = TClientWait{};
}

void TG2USB::ClientConnectionLost() {
  if (FStopping || !FIdTCPClient) return;
  const std::string text = FIdTCPClient->ServerText();
  if (text.empty()) {
    add_log_line("The connection to the server is lost.", LOGCMD_ERR);
    Raise(OnUSBError, this, 0, std::string("Connection closed by the server"), std::string());
  } else if (!FIdTCPClient->Served()) {
    FServerRefused = true;
    const std::string line = "The server refused the connection: " + text;
    add_log_line(line, LOGCMD_ERR);
    Raise(OnUSBError, this, 0, line, std::string());
  } else {
    FServerGoodbye = text;
    const std::string line = "The server stopped sharing the G2: " + text;
    add_log_line(line, LOGCMD_ERR);
    Raise(OnUSBError, this, 0, line, std::string());
  }
  StopConnection();
}

bool TG2USB::ClientSendConnectedToServer() {
  if (!FIdTCPClient) return false;
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdConnect;
  protocol.Sender = FClientID;
  return FIdTCPClient->Send(MakeUnit(protocol, nullptr, 0));
}

bool TG2USB::ClientSendMessageToServer(const std::vector<uint8_t>& aCommand) {
  if (!FIdTCPClient) return false;
  if (aCommand.size() > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(aCommand.size()) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  TProtocol protocol = InitProtocol();
  protocol.Command = cmdSendMessage;
  protocol.Sender = FClientID;
  protocol.MessageType = mdtSendMessage;
  return FIdTCPClient->Send(MakeUnit(protocol, aCommand.data(), aCommand.size()));
}

bool TG2USB::SendOnClientMessage(TG2SendMessage& SendMessage) {
  const auto size = static_cast<size_t>(SendMessage.Size());
  if (size < 2) return false;
  if (size > TG2SendMessage::kMaxUnframedSize) {
    add_log_line(TooLongCommandText(size) + "; not sent.", LOGCMD_ERR);
    return false;
  }
  SendMessage.Memory()[0] = static_cast<uint8_t>(size >> 8);
  SendMessage.Memory()[1] = static_cast<uint8_t>(size & 0xFF);
  return ClientSendMessageToServer(SendMessage.Bytes());
}

bool TG2USB::ClientSendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage, TRequestDoneEvent aOnDone) {
  if (!FIdTCPClient || !FIdTCPClient->Connected()) return false;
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
  entry->Serial = FNextSerial++;
  if (!FSendMessageQueue.Add(std::move(entry))) {
    add_log_line("The send queue is full; the command is dropped.", LOGCMD_ERR);
    return false;
  }
  ClientSendNext();
  return true;
}

void TG2USB::ClientSendNext() {
  if (!FIdTCPClient) return;
  std::vector<uint8_t> command;
  {
    std::scoped_lock clientWaitLock(FClientWaitLock);
    if (FClientWait.Active) return;
    auto locked = FSendMessageQueue.Lock();
    if (locked.Items().empty()) return;
    TClientSendMessage& head = *locked.Items().front();
    TG2SendMessage& message = *head.FMessage;
    const auto size = static_cast<size_t>(message.Size());
    message.Memory()[0] = static_cast<uint8_t>(size >> 8);
    message.Memory()[1] = static_cast<uint8_t>(size & 0xFF);
    command = message.Bytes();
    FClientWait.Active = true;
    FClientWait.Serial = head.Serial;
    FClientWait.FailurePosted = false;
    FClientWait.Deadline = std::chrono::steady_clock::now() + RequestTimeout();
  }
  // One that does not go out runs into its time-out (a lost link stops everything first).
  if (!ClientSendMessageToServer(command)) add_log_line("A request could not be sent to the server.", LOGCMD_ERR);
}

std::unique_ptr<TClientSendMessage> TG2USB::ClientTakeWaited(uint64_t aSerial, const TAnswerKind* aKind) {
  std::scoped_lock clientWaitLock(FClientWaitLock);
  if (!FClientWait.Active || FClientWait.Serial != aSerial) return nullptr;
  auto locked = FSendMessageQueue.Lock();
  auto& items = locked.Items();
  if (items.empty() || items.front()->Serial != aSerial) return nullptr;
  if (aKind != nullptr && !items.front()->Match.CompletedBy(*aKind)) return nullptr;
  std::unique_ptr<TClientSendMessage> head = std::move(items.front());
  items.pop_front();
  FClientWait.Active = false;
  return head;
}

void TG2USB::ClientEndRequest(std::unique_ptr<TClientSendMessage> aDone, const TRequestOutcome& aOutcome,
                              TG2ResponseMessage* aAnswer) {
  // The next request goes once this one's handlers ran, also when one of them raised.
  struct TSendNext {
    TG2USB& G2;
    ~TSendNext() { G2.ClientSendNext(); }
  } sendNext{*this};
  // The command's events run once it is applied and its undo filed.
  const TEventScope events;
  CommitSendMessage(*aDone->FMessage, aOutcome.Acknowledged());
  RaiseNow(OnReceiveResponseMessage, this, aAnswer);
  EndRequest(aDone->OnDone, aDone->FromInitSequence, aOutcome);
  if (aDone->FromInitSequence && FIdTCPClient && FIdTCPClient->Connected()) DoNextInitStep();
}

void TG2USB::ClientSendParamUpd(uint8_t aSlot, const TParamUpdRec& aRec) {
  if (!FIdTCPClient) return;
  std::unique_ptr<TG2SendMessage> message = TParamUpdBuffer::Message(aSlot, aRec);
  SendOnClientMessage(*message);
}

void TG2USB::ClientProcessServerResponseMessage(const TProtocol& aProtocol, const std::vector<uint8_t>& aMessage) {
  if (aMessage.empty()) return;
  try {
    const TEventScope events;
    TG2ResponseMessage response;
    response.Write(aMessage.data(), aMessage.size());
    response.SetPosition(0);
    const TAnswerKind kind = TAnswerKind::Of(response);
    SetErrorMessage(false);
    USBProcessResponseMessage(response);
    // Only the server's answer to this client's request waited for completes it: the
    // server names the requester in the header of that answer alone.
    if (aProtocol.Sender.ID != FClientID.ID) return;
    uint64_t serial = 0;
    {
      std::scoped_lock clientWaitLock(FClientWaitLock);
      if (!FClientWait.Active) return;
      serial = FClientWait.Serial;
    }
    std::unique_ptr<TClientSendMessage> done = ClientTakeWaited(serial, &kind);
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
  message.SetPosition(0);
  if (!ProcessSendMessage(message, SenderID))
    add_log_line(DateTimeText() + " Send message not processed.", LOGCMD_ERR);
}

void TG2USB::ClientCheckTimeout(uint64_t aGeneration) {
  uint64_t serial = 0;
  {
    std::scoped_lock clientWaitLock(FClientWaitLock);
    if (!FClientWait.Active || FClientWait.FailurePosted || std::chrono::steady_clock::now() < FClientWait.Deadline)
      return;
    FClientWait.FailurePosted = true;
    serial = FClientWait.Serial;
  }
  PostToUI(aGeneration, [this, serial] { ClientRequestFailed(serial); });
}

void TG2USB::ClientRequestFailed(uint64_t aSerial) {
  std::unique_ptr<TClientSendMessage> failed = ClientTakeWaited(aSerial, nullptr);
  if (!failed) return;
  try {
    add_log_line("No answer from the server in time; the request failed.", LOGCMD_ERR);
    SetErrorMessage(true);
    FLastRequestFailed = true;
    struct TFailed {
      TG2USB& G2;
      ~TFailed() { G2.FLastRequestFailed = false; }
    } failedScope{*this};
    ClientEndRequest(std::move(failed),
                     TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, "No answer from the server in time."},
                     nullptr);
  } catch (const std::exception& error) {
    add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
  }
}

}  // namespace g2
