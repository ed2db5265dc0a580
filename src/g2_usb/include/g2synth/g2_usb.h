#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/dispatcher.h>
#include <g2synth/g2_client.h>
#include <g2synth/g2_mess.h>
#include <g2synth/g2_message.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/init_machine.h>
#include <g2synth/queue_dispatcher.h>
#include <g2synth/request_outcome.h>

// The device record of the USB library (libusb 0.1), which the library binds at run time.
struct usb_device;

namespace g2 {

class TClientRole;
class TG2ResponseReader;
class TG2USBPerformance;
class TG2USBSlot;
class TParamUpdBuffer;
class TRequestTracker;
class TSharingHost;
class TStartUp;
class TTransferThreads;
class TUSBDevice;
struct TAnswerKind;
struct TClientSendMessage;
struct TParamUpdRec;
struct TProtocol;

// Events of the transport; all run on the user-interface thread (the dispatcher's). The
// model events of a message run once its processing is complete (model changed, undo
// filed, sharing clients told); OnBeforeSendMessage, OnReceiveResponseMessage,
// OnRequestEnded, OnInitProgress and a request's aOnDone run at the point they name.
// Every handler runs guarded: an exception that leaves it is logged ("Event handler
// failed: " and its text) and goes no further.
// Active true: a start reached the point where messages flow; false: a stop ended.
using TUSBActiveChangeEvent = std::function<void(TObject* sender, bool active)>;
// The connection was lost: the library's error code and text, and the last command
// written (hex). A stop follows at once.
using TUSBErrorEvent = std::function<void(TObject* sender, int errNo, const std::string& errText,
                                          const std::string& lastCmd)>;
using TAfterG2InitEvent = std::function<void(TObject* sender)>;
// Before a local command is queued; the command is not framed yet.
using TBeforeSendMessageEvent = std::function<void(TObject* sender, int senderID, TG2SendMessage& sendMessage)>;
// A request was completed: responseMessage is the answer, or none when the request
// failed without one (no answer in time, or it could not be written).
using TReceiveResponseMessageEvent = std::function<void(TObject* sender, TG2ResponseMessage* responseMessage)>;
// A request of this program (the start-up's included) ended: acknowledged, refused by
// the G2 or failed without an answer (see TRequestOutcome).
using TRequestEndedEvent = std::function<void(TObject* sender, const TRequestOutcome& outcome)>;
// The start-up has completed requestsDone of its requests since it began.
using TInitProgressEvent = std::function<void(TObject* sender, int requestsDone)>;
// A sharing client came or went; clientIndex is its connection's ID.
using TOnAddClient = std::function<void(TObject* sender, int clientIndex)>;
using TOnDeleteClient = std::function<void(TObject* sender, int clientIndex)>;

// The synthesizer object that an application holds to talk to a G2 over USB.
//
// The bottom (Init, Done, iread, bread, bwrite) opens the device that G2USBDevice
// names, claims interface 0 and offers the three transfers; these may be used on their
// own, without the threads.
//
// SetUSBActive(true) runs a connection: it opens the device, starts a receive thread
// (interrupt-in and bulk-in, every message checked and handed to the user-interface
// thread) and a send thread (the send queue: one request at a time, each waiting for
// an answer that fits it, with a time-out and one retry for a query; parameter changes
// written between requests), then runs the G2's start-up sequence: synth settings,
// performance, the four patches, global knobs and bank list. SetUSBActive(false) stops
// it: the threads end and are joined before the device closes.
//
// Threads: the thread that pumps Dispatcher() is the user-interface thread; the
// model, SetUSBActive, SendCmdMessage, the Send operations and every event belong to
// it. The library owns no event loop: by default TG2USB has its own TQueueDispatcher
// bound to the thread that constructed it, which that thread pumps (RunPending,
// RunUntil); SetDispatcher plugs in another one (the tester's on Qt's event loop).
// Without pumping, no answer is processed. The log may be used from any thread.
class G2SYNTH_EXPORT TG2USB : public TG2Mess {
public:
  // The longest a request waits for its answer, by default.
  static constexpr std::chrono::milliseconds kDefaultRequestTimeout{2000};
  // The most commands that wait in the send queue; SendCmdMessage refuses more.
  static constexpr size_t kMaxQueuedMessages = 1024;

  TG2USB();
  // Stops a running connection (as SetUSBActive(false), on the user-interface thread),
  // else closes a device that is still open, without logging.
  ~TG2USB() override;

  // Role of the next activation: true owns the USB device (and, with ShareConnection,
  // shares it over TCP); false talks to the G2 through another program's sharing
  // server at Host:Port.
  bool IsServer() const { return FIsServer; }
  void SetIsServer(bool value) { FIsServer = value; }
  // Server address used by a client.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value) { FHost = value; }
  // TCP port: listened on by a server, connected to by a client.
  int Port() const { return FPort; }
  void SetPort(int value) { FPort = value; }
  // Local address on which a server listens.
  const std::string& ListenAddress() const { return FListenAddress; }
  void SetListenAddress(const std::string& value) { FListenAddress = value; }
  // Stored only.
  bool ProcessLedData() const { return FProcessLedData; }
  void SetProcessLedData(bool value) { FProcessLedData = value; }
  int TimerBroadcastLedMessages() const { return FTimerBroadcastLedMessages; }
  void SetTimerBroadcastLedMessages(int value) { FTimerBroadcastLedMessages = value; }

  // The device to open; a record of the USB library, not owned. It stays set after Done.
  struct usb_device* G2USBDevice() const;
  void SetG2USBDevice(struct usb_device* value);

  // Server: a TCP port on ListenAddress:Port is opened by the next start, through which
  // other programs share the G2 (anyone who reaches the port controls the G2). Off by
  // default: a program that owns the G2 for a short task leaves the port alone.
  bool ShareConnection() const { return FShareConnection; }
  void SetShareConnection(bool value) { FShareConnection = value; }
  // The port the sharing server listens on (the system's choice for Port 0); 0 when
  // none listens.
  int ServerPort() const;
  // Sharing clients connected now; 0 without a server.
  int GetClientCount() const;
  // Client: the server refused the last connection (it is full; OnUSBError and the
  // log's error line say so), as against a connection that was lost. User-interface
  // thread.
  bool ServerRefused() const;

  // Server: true while a device handle is open. Client: true while connected to the
  // server.
  bool USBActive() const;
  // true: the start sequence (a running connection is stopped first); a device that
  // cannot be opened, configured or claimed is a failed start: logged, closed, no
  // thread, USBActive false. false: the stop sequence, valid in any state; bounded in
  // time (the G2's acknowledgement of the stop is awaited at most 3 s). Never raises.
  // User-interface thread.
  void SetUSBActive(bool value);
  // The start-up sequence has finished (OnAfterG2Init was raised); false again at stop.
  bool Initialized() const { return FInitialized.load(); }
  // A start-up machine (the transport's, the performance's or a slot's) waits for the
  // next of its requests to end. User-interface thread.
  bool StartUpRunning();
  // The requests of the running (or last) start-up that have ended. User-interface thread.
  int StartUpRequestsDone() const;

  // The dispatcher of the user-interface thread: the one set, else the object's own.
  TDispatcher& Dispatcher() const { return *FDispatcher; }
  // Uses aDispatcher (not owned; it must outlive the connections) instead of the own
  // one; none restores the own one. Only while no connection runs.
  void SetDispatcher(TDispatcher* aDispatcher);
  // The longest a request waits for its answer before it is written once more (a
  // query) or fails. At least 1 ms.
  std::chrono::milliseconds RequestTimeout() const { return std::chrono::milliseconds(FRequestTimeoutMs.load()); }
  void SetRequestTimeout(std::chrono::milliseconds value);

  // Called while the stop sequence waits for the G2: lets pending hand-overs run. The
  // base pumps the own dispatcher when it is the one in use (waiting up to 10 ms for
  // work), else it sleeps 1 ms; a program with another event loop overrides it.
  virtual void G2ProcessWindowsMessages();

  // The transport's ID towards a sharing server (ClientID().ID).
  int GetID() override;
  // This program's identity towards a sharing server: a new random ID at each start as
  // a client (0 before the first).
  const TClient& ClientID() const;
  // The performance of this layer (TG2USBPerformance).
  std::unique_ptr<TG2FilePerformance> CreatePerformance() override;
  // Typed as this layer's; raise as the message layer's do.
  TG2USBPerformance& GetPerformance();
  TG2USBSlot& GetSlot(uint8_t aSlot);

  // --- The send queue.

  // The single entry for commands; takes ownership of SendMessage in every case. Logs
  // the message, then: with an open device, queues it (the send thread writes it when
  // every request before it is answered) and returns true; without a device, applies
  // it to the model at once and returns true. Returns false, logging an error, for a
  // command the G2 does not answer (those go through the parameter-update buffers),
  // an empty command, or a full queue. User-interface thread.
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage);
  // SendCmdMessage, and aOnDone is told once, on the user-interface thread, how the
  // command ended: acknowledged (and applied to the model), refused by the G2, or failed
  // without an answer. Without a device it is told "acknowledged" at once, after the
  // model change. It is not told when the call returns false, nor when the connection
  // stops before the command ended (a caller that waits also watches USBActive).
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage, TRequestDoneEvent aOnDone);
  // Commands in the send queue, the one being answered included (a client's too: the
  // request it waits for and those behind it). Any thread.
  size_t SendMessageCount() const;
  // Processes one message the G2 sent (as the checked parser hands it on): model,
  // log, and, when it is an answer that fits the waiting request, completion of that
  // request and the next step of the start-up. User-interface thread; never raises.
  void USBProcessMessage(TG2ResponseMessage& ResponseMessage);
  // Downloads the patch of slot aSlot again (a connection only), so that the model
  // gets back in step with the G2.
  void PatchOutOfStep(uint8_t aSlot) override;
  // With a connection: the slot takes aVersion and its patch and name are read again,
  // with a plain log line (another program changed it); true. Without one: false.
  bool SlotChangedOnG2(uint8_t aSlot, uint8_t aVersion) override;
  // The parameter changes of slot aSlot (0-3) waiting to be written.
  TParamUpdBuffer& ParamUpdBuf(uint8_t aSlot);
  // Wakes the send thread (after a parameter change). Any thread.
  void WakeSendThread();

  // --- The start-up sequence.

  // Resets every machine, empties the bank list and starts the full sequence by
  // sending the init message.
  void USBStartInit();
  // The transport machine's step handler.
  void USBInitSeq(TObject* Sender);
  // Clears the handlers and steps of all six machines.
  void ResetInitSequences();
  // The transport machine waits for the next of its requests to end, at step InitStep.
  bool InitRunning() const;
  int InitStep() const;
  // True while the completion being handled is a failure without answer.
  bool LastRequestFailed() const;

  // Marks the commands sent while it lives as sent by the start-up machines, so that
  // only their completions advance the machines.
  class TInitScope {
  public:
    explicit TInitScope(TG2USB& aG2);
    ~TInitScope();
    TInitScope(const TInitScope&) = delete;
    TInitScope& operator=(const TInitScope&) = delete;

  private:
    TG2USB& FG2;
  };

  // --- Send operations: each builds the message and passes it to SendCmdMessage,
  // returning its result. Builders raise their argument errors before anything is sent.
  bool SendInitMessage();
  bool SendStartStopCommunicationMessage(uint8_t Stop);
  bool SendGetPatchVersionMessage();
  bool SendGetSynthSettingsMessage();
  bool SendSetSynthSettingsMessage();
  bool SendUnknown1Message();
  bool SendDumpMidiMessage();
  bool SendListMessage(uint8_t aMode, uint8_t aBank, uint8_t aPatch);
  bool SendSetModeMessage(uint8_t aMode);
  bool SendNoteMessage(uint8_t aNote, uint8_t aOnoff);
  bool USBSentStartComm(TObject* Sender);

  // --- The sharing server (user-interface thread).

  // A client's command (a whole command from its length field, without CRC, as the
  // client sent it) from connection aConnectionID whose unit named aSender: answered
  // from the model when it can be (to that client only), else applied locally without
  // a device, queued for the G2 when it expects an answer, or, a parameter change,
  // checked and written between requests. Anything else is dropped with a log line.
  // aInFlight is released when the command is done.
  void ServerProcessClientMessage(int aConnectionID, const TClient& aSender, const std::vector<uint8_t>& aCommand,
                                  std::shared_ptr<void> aInFlight = nullptr);

  // --- The client role (user-interface thread unless said).

  // Why the server ended the sharing, as it said before it closed the connection
  // (printable text, at most 200 characters); empty when it said nothing. Kept after the
  // stop, until the next start.
  const std::string& ServerGoodbye() const;
  // Sends the identification unit (no payload). False when not connected.
  bool ClientSendConnectedToServer();
  // Sends aCommand (a whole command without CRC) as one unit. False when not connected
  // or longer than a unit may be. Any thread.
  bool ClientSendMessageToServer(const std::vector<uint8_t>& aCommand);
  // Fills SendMessage's length field (its size, no CRC) and sends it.
  bool SendOnClientMessage(TG2SendMessage& SendMessage);
  // A message of the G2 that the server sent (header aProtocol): into the model; when
  // it answers this client's waiting request (the header names this client and the
  // answer fits), the request completes and the start-up goes on.
  void ClientProcessServerResponseMessage(const TProtocol& aProtocol, const std::vector<uint8_t>& aMessage);
  // A command that the server executed on behalf of SenderID: into the model.
  void ClientProcessServerSendMessage(const std::vector<uint8_t>& aMessage, int SenderID);
  // Sends the parameter change aRec of slot aSlot to the server at once.
  void ClientSendParamUpd(uint8_t aSlot, const TParamUpdRec& aRec);

  // --- Events (user-interface thread).
  TOnAddClient OnAddClient;
  TOnDeleteClient OnDeleteClient;
  TUSBActiveChangeEvent OnUSBActiveChange;
  TUSBErrorEvent OnUSBError;
  TAfterG2InitEvent OnAfterG2Init;
  TBeforeSendMessageEvent OnBeforeSendMessage;
  TReceiveResponseMessageEvent OnReceiveResponseMessage;
  TRequestEndedEvent OnRequestEnded;
  TInitProgressEvent OnInitProgress;

  // Log LED and VU data messages too (off by default).
  bool LogLedDataMessages() const { return FLogLedDataMessages; }
  void SetLogLedDataMessages(bool value) { FLogLedDataMessages = value; }

  // --- The device.

  // Opens G2USBDevice, selects its configuration and claims interface 0. Does nothing
  // without a selected device. Never raises: a failure is logged as an error line and
  // passed to G2MessageDlg with code 1. A failure after the open leaves the handle
  // open for Done to close. A handle still open from before is closed first.
  void Init();
  // Releases interface 0 and closes the device; nothing when no device is open.
  void Done();

  // One interrupt read of at most size bytes from endpoint addr, waiting at most timeout
  // milliseconds as the library interprets it (TIME_OUT: until data or close). Returns
  // the library's result: bytes read or a negative error code; 0 when no device is
  // open, -ENOSYS when the library lacks the entry point. Logs nothing.
  int iread(uint8_t addr, void* buffer, int size, int timeout);
  // One bulk read, with the results of iread. A negative result is logged as an error
  // line with the library's error text.
  int bread(uint8_t addr, void* buffer, int size, int timeout);
  // One bulk write of size bytes, with the results and the error line of bread.
  int bwrite(uint8_t addr, const void* buffer, int size, int timeout);
  // The library's text of its last error, at most 255 characters; empty without one.
  std::string get_error();
  // True for the results of a read or write that timed out (the libusb-win32 code and
  // -ETIMEDOUT).
  static bool IsTimeout(int result);

protected:
  // The device part, for a look at its state (the endpoints of the open device).
  const TUSBDevice& Device() const { return FDevice; }

  // Applies a completed (or, without a device, a sent) command to the model. Logs a
  // refusal; never raises. User-interface thread.
  void USBProcessSendMessage(TClientSendMessage& ClientSendMessage);
  // Model update and log of one received message. Never raises.
  void USBProcessResponseMessage(TG2ResponseMessage& ResponseMessage);

private:
  // The transport is a thin class over its parts (internal headers under transport/),
  // each with one job: the device (TUSBDevice), the send queue and the wait for an
  // answer (TRequestTracker), the two threads over the device (TTransferThreads), the
  // start-up machine (TStartUp), the sharing server's host (TSharingHost) and the
  // client role (TClientRole). The parts know nothing of each other beyond what they
  // are handed; this class wires them and holds what runs on the user-interface thread.
  struct TParts;
  struct TSettle;

  // Init, returning whether the device was opened, configured and claimed.
  bool OpenDevice();
  // Releases interface 0 and closes the open device, logging each step when asked.
  void CloseDevice(bool logSteps);
  // A connection (threads, sharing server or client link) is running.
  bool ConnectionRunning() const;

  void StartServer();
  void StopConnection();
  // Empties the send queue: what was queued or waited for was not applied, so its undo
  // goes and an undo it carried may be sent again. User-interface thread.
  void DropQueuedRequests();
  // Opens the sharing port when asked (ShareConnection); false, reported, when it
  // cannot be opened.
  bool StartSharing();
  void StartClient();
  // The parts of the stop that end the sharing server and the client link.
  void StopClientLink();
  void StopSharing();
  // Starts the transfer threads of connection aGeneration; what they find is posted to
  // the user-interface thread, without waiting.
  void StartThreads(uint64_t aGeneration);
  // The client's SendCmdMessage: a command without answer goes at once; a request is
  // queued and sent when every request before it has ended.
  bool ClientSendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage, TRequestDoneEvent aOnDone);
  // A queue entry for a command of this program (not yet given a serial).
  std::unique_ptr<TClientSendMessage> LocalEntry(std::unique_ptr<TG2SendMessage> aMessage, TRequestDoneEvent aOnDone);
  // Sends the head of the send queue to the server when no request is waited for.
  void ClientSendNext();
  // The client's head request ended: its undo is filed or dropped, the events and
  // aOutcome's handler run, the start-up goes on and the next request is sent.
  void ClientEndRequest(std::unique_ptr<TClientSendMessage> aDone, const TRequestOutcome& aOutcome,
                        TG2ResponseMessage* aAnswer);
  // A unit of the server, on the user-interface thread.
  void ClientProcessUnit(const TProtocol& aProtocol, const std::vector<uint8_t>& aPayload);
  // The client's waiting request is not answered in time (read thread: posts the failure).
  void ClientCheckTimeout(uint64_t aGeneration);
  void ClientRequestFailed(uint64_t aSerial);
  void ClientConnectionLost();
  // Posts aTask to the user-interface thread, to run only while the sharing server of
  // generation aServerGeneration (TSharingHost::Generation) is still the running one.
  bool PostForServer(uint64_t aServerGeneration, std::function<void()> aTask);
  // The response-less rule: a checked parameter change goes to the slot's buffer.
  bool ServerProcessClientResponselessMessage(int aConnectionID, const std::vector<uint8_t>& aCommand);
  // What the G2 sent, to the clients, naming the client whose request it answers (with
  // aCompletes false: none, the message completes nothing).
  void ServerBroadcastResponseMessage(TG2ResponseMessage& ResponseMessage, const TAnswerKind& aKind,
                                      bool aCompletes = true);
  // An executed command, to the clients.
  void ServerBroadcastSendMessage(TClientSendMessage& ClientSendMessage);
  // A parameter change that the send thread wrote: a client's goes into the model; both
  // go to the clients (not back to the client it came from).
  void ServerParamChangeWritten(const std::vector<uint8_t>& aFrame, int aConnectionID);

  // Posts aTask to the user-interface thread; it runs only while this object lives and
  // the connection of aGeneration is the current one.
  bool PostToUI(uint64_t aGeneration, std::function<void()> aTask);
  // The receive thread ended on a read error: report it and stop (user-interface thread).
  void ConnectionLost(int aErrNo, const std::string& aErrText, const std::string& aLastCmd);
  // A parameter change of this program (aFrame, framed) that could not be written: the
  // model holds a value the G2 never got, so the undo of the change goes and the slot's
  // patch is fetched again. User-interface thread.
  void ParamChangeNotWritten(const std::vector<uint8_t>& aFrame);
  // A write to the G2 timed out again and again: every request waiting fails at once
  // with one line that says why, and the connection stops without waiting for the G2
  // (user-interface thread). aLastCmd: the frame not taken (hex).
  void DeviceTakesNoData(const std::string& aLastCmd);
  // The user-interface side of a failure: removes the head, logs, raises the event and
  // runs the next step of the start-up.
  void FailRequest(uint64_t aSerial, const std::string& aReason, bool aTimedOut = false);
  // A request of connection aConnectionID failed (aTimedOut: no answer came) or was
  // answered; a connection whose requests go unanswered TSharingHost::kMaxClientTimeouts
  // times in a row is closed. User-interface thread.
  void CountClientAnswer(int aConnectionID, bool aTimedOut);
  // Calls the first assigned step handler: slot 0-3, the performance, the transport.
  void DoNextInitStep();
  // Request aRequest ended with aOutcome: tells its caller (aOnDone), OnRequestEnded
  // and, for a request of the start-up, OnInitProgress. A handler's exception is logged
  // and goes no further.
  void EndRequest(const TRequestDoneEvent& aOnDone, bool aFromInitSequence, const TRequestOutcome& aOutcome);
  // USBProcessMessage; with aFromLine, the message came from the receive thread, which
  // tells when the line goes quiet after it (an acknowledgement may then be held back).
  void ProcessReceived(TG2ResponseMessage& ResponseMessage, bool aFromLine);
  // Completes the head request aSerial with ResponseMessage (an answer of kind aKind that
  // fits it, processed already): applied unless refused, events, the next start-up step.
  void CompleteHead(uint64_t aSerial, TG2ResponseMessage& ResponseMessage, const TAnswerKind& aKind);
  // The acknowledgement held back is taken now: broadcast to the clients and completed.
  void EndSettle();
  // A sharing server notes a parameter turned on the G2. When it may have been turned
  // before the G2 took a change of that parameter written last (no answer came between),
  // what the G2 holds is unknown: the slot's patch is read again, and every view takes it.
  void NoteKnobTurned(const TG2ResponseMessage& aMessage, const TAnswerKind& aKind);
  // The receive thread found the line quiet after the messages posted before this call.
  void LineQuiet();
  // Runs aBody with LastRequestFailed true (a failure without answer is being handled).
  void AsFailure(const std::function<void()>& aBody);

  // Settings of the next activation; user-interface thread.
  bool FIsServer = false;
  bool FShareConnection = false;
  std::string FHost = "127.0.0.1";
  int FPort = DEFAULT_PORT;
  std::string FListenAddress = "127.0.0.1";
  bool FProcessLedData = false;
  int FTimerBroadcastLedMessages = 500;
  bool FLogLedDataMessages = false;

  // The parts, made first and gone last; the references below name them.
  std::unique_ptr<TParts> FParts;
  TUSBDevice& FDevice;
  TG2ResponseReader& FReader;
  TRequestTracker& FTracker;
  std::array<TParamUpdBuffer, NSLOTS>& FParamUpdBufs;
  TStartUp& FStartUp;
  TSharingHost& FSharing;
  TClientRole& FClient;
  TSettle& FSettle;
  TTransferThreads& FThreads;

  std::atomic<bool> FInitialized{false};
  std::atomic<int64_t> FRequestTimeoutMs{kDefaultRequestTimeout.count()};

  std::unique_ptr<TQueueDispatcher> FOwnDispatcher;
  TDispatcher* FDispatcher = nullptr;
  // Posted functions check this (on the user-interface thread) before they touch the
  // object; it goes with the object.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  uint64_t FGeneration = 0;     // the current connection; user-interface thread
  bool FStopping = false;       // a stop sequence runs; user-interface thread
  bool FDeviceStalled = false;  // the G2 took no data: the stop does not wait for it
  // Why the G2 was lost, told to the sharing clients at the stop; user-interface thread.
  std::string FLostReason;
};

}  // namespace g2
