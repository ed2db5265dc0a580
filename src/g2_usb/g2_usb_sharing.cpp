// TG2USB's sharing server: it lets other programs use the G2 over TCP (the client role
// is in g2_usb_client.cpp).

#include <optional>
#include <utility>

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

constexpr uint8_t kMaxParamValue = 127;
// The highest variation accepted from a client: 9 passes, 10 is dropped.
constexpr uint8_t kMaxVariation = 9;

// The bytes of aCommand (a whole command from its length field) as a send message.
std::unique_ptr<TG2SendMessage> CommandMessage(const std::vector<uint8_t>& aCommand) {
  auto message = std::make_unique<TG2SendMessage>();
  message->Clear();
  message->Write(aCommand.data(), aCommand.size());
  message->SetPosition(0);
  return message;
}

}  // namespace

int TG2USB::ServerPort() const { return FSharing.Server() ? FSharing.Server()->Port() : 0; }

int TG2USB::GetClientCount() const { return FSharing.Server() ? FSharing.Server()->ClientCount() : 0; }

bool TG2USB::PostForServer(uint64_t aServerGeneration, std::function<void()> aTask) {
  std::weak_ptr<int> alive = FAlive;
  return FDispatcher->Post([this, alive, aServerGeneration, task = std::move(aTask)] {
    // Runs on the user-interface thread, where the server comes and goes.
    if (alive.expired() || FSharing.Generation() != aServerGeneration) return;
    task();
  });
}

// --- The server

bool TG2USB::StartSharing() {
  if (!FShareConnection) return true;
  add_log_line("Starting server tcp-ip thread.", LOGCMD_NUL);
  // The handlers run on the server's threads; everything they start runs on the
  // user-interface thread while this server is the current one: the one of the
  // generation it takes when it runs.
  const uint64_t server = FSharing.ReserveGeneration();
  TG2Server::THandlers live;
  live.Log = [this](const std::string& aLine, int aLogCmd) { add_log_line(aLine, aLogCmd); };
  live.OnCommand = [this, server](int aConnectionID, const TProtocol& aProtocol, std::vector<uint8_t> aCommand,
                                  std::shared_ptr<void> aInFlight) {
    return PostForServer(server, [this, aConnectionID, sender = aProtocol.Sender, command = std::move(aCommand),
                                  inFlight = std::move(aInFlight)]() mutable {
      ServerProcessClientMessage(aConnectionID, sender, command, std::move(inFlight));
    });
  };
  live.OnConnect = [this, server](int aConnectionID) {
    PostForServer(server, [this, aConnectionID] { Raise(OnAddClient, this, aConnectionID); });
  };
  live.OnDisconnect = [this, server](int aConnectionID) {
    // The buffers and the queue take any thread: what the client left goes at once.
    for (TParamUpdBuffer& buffer : FParamUpdBufs) buffer.RemoveClient(aConnectionID);
    FTracker.DropQueriesOf(aConnectionID);
    PostForServer(server, [this, aConnectionID] {
      FSharing.ForgetConnection(aConnectionID);
      Raise(OnDeleteClient, this, aConnectionID);
    });
  };
  auto tcpServer = std::make_unique<TG2Server>(std::move(live));
  try {
    if (FPort < 0 || FPort > 65535) throw EG2Error("Port " + std::to_string(FPort) + " out of range.");
    tcpServer->Start(FListenAddress, static_cast<uint16_t>(FPort));
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    G2MessageDlg(error.what(), 1);
    return false;
  }
  // Posts of its handlers made before this run after it (the user-interface thread is
  // here): they find their generation.
  FSharing.Attach(std::move(tcpServer), server);
  add_log_line("Listening on " + FListenAddress + ":" + std::to_string(FSharing.Server()->Port()), LOGCMD_NUL);
  return true;
}

void TG2USB::StopSharing() {
  if (!FSharing.Server()) return;
  if (!FLostReason.empty()) FSharing.Server()->BroadcastGoodbye(FLostReason);
  add_log_line("Stop server thread.", LOGCMD_NUL);
  FSharing.Detach();
}

void TG2USB::ServerProcessClientMessage(int aConnectionID, const TClient& aSender,
                                        const std::vector<uint8_t>& aCommand, std::shared_ptr<void> aInFlight) {
  TG2Server* server = FSharing.Server();
  if (!server) return;
  try {
    if (aCommand.size() > TG2SendMessage::kMaxUnframedSize) {
      add_log_line("A client's command is refused: " + TooLongCommandText(aCommand.size()) + ".", LOGCMD_ERR);
      return;
    }
    std::unique_ptr<TG2SendMessage> message = CommandMessage(aCommand);
    const bool deviceOpen = FDevice.IsOpen() && FThreads.SendThreadRunning();
    // A client that went (or whose connection broke) still has what it sent whole
    // carried out; only its answers go nowhere.
    const std::optional<TG2Server::TConnectionInfo> connection = server->ConnectionInfo(aConnectionID);
    const bool present = connection.has_value();
    bool initialized = present && connection->Initialized;
    const TClient client = present ? connection->Client : aSender;
    // 1. Answered from the model: once the model holds what the G2 holds.
    if (FInitialized || !deviceOpen) {
      std::unique_ptr<TG2ResponseMessage> answer = CreateResponseMessage(*message, initialized);
      if (answer) {
        if (!present) return;  // nobody takes the answer
        answer->CalcCRC();
        server->SetInitialized(aConnectionID, initialized);
        server->SendResponseTo(aConnectionID, client, answer->Bytes());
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
      entry->Serial = FTracker.NewSerial();
      if (!FTracker.EnqueueFair(std::move(entry))) {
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

// True means that the command was dealt with as a parameter change, also when it was dropped for
// its slot or its range. False means that it was something else or too short.
bool TG2USB::ServerProcessClientResponselessMessage(int aConnectionID, const std::vector<uint8_t>& aCommand) {
  // length (2), R, command, version, sub-command, then location, module, parameter,
  // value, variation.
  if (aCommand.size() < 6) return false;
  const uint8_t command = aCommand[3];
  if ((command & 0x0F) == CMD_SYS) return false;
  if (aCommand[5] != S_SET_PARAM) return false;
  // The variation is at index 10, so a complete change has at least 11 bytes.
  if (aCommand.size() < 11) {
    add_log_line("A client's parameter change is cut short; dropped.", LOGCMD_ERR);
    return false;
  }
  const uint8_t location = aCommand[6], module = aCommand[7], param = aCommand[8], value = aCommand[9],
                variation = aCommand[10];
  // A low nibble below CMD_SLOT gives a negative difference, which the cast wraps: -1 becomes 255.
  // The one test against NSLOTS therefore catches slots that are too low as well as too high.
  const auto slot = static_cast<uint8_t>((command & 0x0F) - CMD_SLOT);
  if (slot >= NSLOTS) return true;
  if (location > ltVA + 1 || value > kMaxParamValue || variation > kMaxVariation) {
    add_log_line("A client's parameter change is out of range (location " + std::to_string(location) + ", value " +
                     std::to_string(value) + ", variation " + std::to_string(variation) + "); dropped.",
                 LOGCMD_ERR);
    return true;
  }
  // The connection ID goes along for two uses: OnDisconnect removes the client's waiting changes
  // by it, and ServerParamChangeWritten learns from it whose change was written.
  GetSlot(slot).AddParamUpdRec(S_SET_PARAM, location, module, param, 0, value, 0, variation, aConnectionID);
  return true;
}

void TG2USB::ServerBroadcastResponseMessage(TG2ResponseMessage& ResponseMessage, const TAnswerKind& aKind,
                                            bool aCompletes) {
  if (!FSharing.Server()) return;
  // The client whose request this message completes, so that only its wait ends.
  TClient requester{0, ctEditor};
  if (aCompletes) {
    const TRequestTracker::THeadAnswer head = FTracker.AnswerFor(aKind);
    if (head.Fits && head.Connection != 0) requester = head.Sender;
  }
  FSharing.Server()->BroadcastResponse(ResponseMessage.Bytes(), ResponseMessage.IsLedData(),
                                  static_cast<uint32_t>(std::max(0, FTimerBroadcastLedMessages)), requester);
}

void TG2USB::ServerBroadcastSendMessage(TClientSendMessage& ClientSendMessage) {
  if (!FSharing.Server()) return;
  const TG2SendMessage& message = *ClientSendMessage.FMessage;
  FSharing.Server()->BroadcastSend(message.Bytes(), ClientSendMessage.FMessageSender, ClientSendMessage.FClientContext,
                              message.HasResponse());
}

void TG2USB::ServerParamChangeWritten(const std::vector<uint8_t>& aFrame, int aConnectionID) {
  TClientSendMessage written;
  written.FMessage = CommandMessage(aFrame);
  written.Framed = true;
  written.FClientContext = aConnectionID;
  written.FMessageSender = FClient.ID();
  if (aConnectionID != 0)
    if (const std::optional<TG2Server::TConnectionInfo> connection = FSharing.Server()->ConnectionInfo(aConnectionID))
      written.FMessageSender = connection->Client;
  // 00 0D 01 38+s v 40 loc mod par val var, CRC.
  bool overtaken = false;
  if (aFrame.size() >= 11 && aFrame[5] == S_SET_PARAM)
    overtaken = FSharing.NoteParamWrite(static_cast<uint8_t>((aFrame[3] & 0x0F) - CMD_SLOT), aFrame[6], aFrame[7],
                                        aFrame[8], aFrame[10], aConnectionID) != aConnectionID;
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

}  // namespace g2
