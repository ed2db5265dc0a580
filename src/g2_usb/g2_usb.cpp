#include "g2_usb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "g2_client_link.h"
#include "g2_exception.h"
#include "g2_server.h"
#include "g2_usb_parts.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "message_support.h"

namespace g2 {

namespace {

// The stop waits this long for the G2 to acknowledge the end of its message stream,
// and the drain of the interrupt endpoint takes at most this long.
constexpr std::chrono::milliseconds kStopWait{3000};
// A drain read that finds nothing for this long ends the drain: after the stop
// command the G2 sends nothing more.
constexpr int kDrainReadTimeoutMs = 20;

}  // namespace

TG2USB::TG2USB()
    : FParts(std::make_unique<TParts>(*this)),
      FDevice(FParts->FDevice),
      FReader(FParts->FReader),
      FTracker(FParts->FTracker),
      FParamUpdBufs(FParts->FParamUpdBufs),
      FStartUp(FParts->FStartUp),
      FSharing(FParts->FSharing),
      FClient(FParts->FClient),
      FSettle(FParts->FSettle),
      FThreads(FParts->FThreads),
      FOwnDispatcher(std::make_unique<TQueueDispatcher>()),
      FDispatcher(FOwnDispatcher.get()) {}

size_t TG2USB::SendMessageCount() const { return FTracker.Count(); }

TG2USB::~TG2USB() {
  // The object goes: nobody is to hear of the stop any more.
  OnUSBActiveChange = nullptr;
  OnUSBError = nullptr;
  if (ConnectionRunning()) {
    try {
      StopConnection();
    } catch (...) {  // a failing log cannot be reported anywhere
    }
  }
  // The threads, the server and the link use members that go before the parts do.
  FThreads.Stop([](const std::string&, int) {});
  FSharing.Detach();
  FClient.DropLink();
  CloseDevice(false);
}

bool TG2USB::ConnectionRunning() const {
  return FThreads.AnyRunning() || FSharing.Server() != nullptr || FClient.Link() != nullptr;
}

struct usb_device* TG2USB::G2USBDevice() const { return FDevice.Device(); }

void TG2USB::SetG2USBDevice(struct usb_device* value) { FDevice.SetDevice(value); }

bool TG2USB::ServerRefused() const { return FClient.Refused(); }

const std::string& TG2USB::ServerGoodbye() const { return FClient.Goodbye(); }

bool TG2USB::USBActive() const { return FDevice.IsOpen() || FClient.Active(); }

int TG2USB::StartUpRequestsDone() const { return FStartUp.RequestsDone(); }

int TG2USB::GetID() { return FClient.ID().ID; }

const TClient& TG2USB::ClientID() const { return FClient.ID(); }

bool TG2USB::InitRunning() const { return FStartUp.InitRunning(); }

int TG2USB::InitStep() const { return FStartUp.InitStep(); }

bool TG2USB::LastRequestFailed() const { return FStartUp.LastRequestFailed(); }

TG2USB::TInitScope::TInitScope(TG2USB& aG2) : FG2(aG2) { FG2.FStartUp.EnterScope(); }

TG2USB::TInitScope::~TInitScope() { FG2.FStartUp.LeaveScope(); }

void TG2USB::AsFailure(const std::function<void()>& aBody) {
  FStartUp.SetLastRequestFailed(true);
  struct TFailed {
    TStartUp& StartUp;
    ~TFailed() { StartUp.SetLastRequestFailed(false); }
  } failed{FStartUp};
  aBody();
}

std::unique_ptr<TG2FilePerformance> TG2USB::CreatePerformance() { return Construct<TG2USBPerformance>(); }

TG2USBPerformance& TG2USB::GetPerformance() {
  // The cast gives null both for a missing performance and for one of another type, so both end in
  // the same exception.
  auto* performance = dynamic_cast<TG2USBPerformance*>(Performance());
  if (!performance) throw EG2Error("Performance not assigned.");
  return *performance;
}

TG2USBSlot& TG2USB::GetSlot(uint8_t aSlot) { return GetPerformance().GetSlot(aSlot); }

void TG2USB::SetDispatcher(TDispatcher* aDispatcher) {
  // Null brings back the object's own dispatcher, so FDispatcher is not left empty.
  FDispatcher = aDispatcher != nullptr ? aDispatcher : FOwnDispatcher.get();
}

void TG2USB::SetRequestTimeout(std::chrono::milliseconds value) {
  // Zero and negative values become 1 ms, so a request always has some time to be answered.
  FRequestTimeoutMs = std::max<int64_t>(1, value.count());
}

// One short step of a waiting loop. On the thread of the object's own dispatcher it waits up to 10
// ms for work and runs it, so hand-overs from the worker threads go on while the caller waits.
// Otherwise it only sleeps and runs nothing.
void TG2USB::G2ProcessWindowsMessages() {
  if (FDispatcher == FOwnDispatcher.get() && FOwnDispatcher->IsDispatcherThread()) {
    FOwnDispatcher->WaitForWork(std::chrono::milliseconds(10));
    FOwnDispatcher->RunPending();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// --- Activation

void TG2USB::SetUSBActive(bool value) {
  try {
    if (!value) {
      StopConnection();
    } else if (FIsServer) {
      StartServer();
    } else {
      StartClient();
    }
  } catch (const std::exception& error) {
    // A failed start or stop becomes a log line here; the caller gets no exception derived from
    // std::exception.
    add_log_line(error.what(), LOGCMD_ERR);
  }
}

void TG2USB::StartServer() {
  add_log_line("Initializing connection.", LOGCMD_NUL);
  add_log_line("Started as server.", LOGCMD_NUL);
  add_log_line("g2udev handle = " + FDevice.HandleText(), LOGCMD_NUL);
  // A running connection is stopped first: its threads use the device.
  if (ConnectionRunning())
    StopConnection();
  else if (USBActive())
    Done();
  if (!StartSharing()) return;

  add_log_line("initializing usb.", LOGCMD_NUL);
  const bool opened = OpenDevice();
  // Not configured or not claimed: a failed start, the device closes again.
  if (!opened && USBActive()) Done();
  add_log_line("g2udev handle = " + FDevice.HandleText(), LOGCMD_NUL);
  if (!opened) return;

  add_log_line("starting message threads.", LOGCMD_NUL);
  const uint64_t generation = ++FGeneration;
  DropQueuedRequests();
  FTracker.ResetWait();
  StartThreads(generation);
  Raise(OnUSBActiveChange, this, true);
  USBStartInit();
}

void TG2USB::DropQueuedRequests() {
  for (const std::unique_ptr<TClientSendMessage>& entry : FTracker.TakeAll())
    if (entry->FMessage) CommitSendMessage(*entry->FMessage, false);
}

void TG2USB::StopConnection() {
  // The wait below runs pending hand-overs, among them perhaps a lost connection's stop.
  if (FStopping) return;
  FStopping = true;
  struct TStopped {
    bool& Flag;
    ~TStopped() { Flag = false; }
  } stopped{FStopping};
  add_log_line("Closing connection.", LOGCMD_NUL);
  if (USBActive() && FInitialized && FThreads.Running() && !FDeviceStalled) {
    add_log_line("Stop G2 message stream.", LOGCMD_NUL);
    SetLastResponseMessage(0);
    const uint64_t serial = FTracker.NextSerial();
    if (SendStartStopCommunicationMessage(STOP_COMM)) {
      // Until the G2 acknowledges, the request fails, the receive thread ends, or the
      // time is up.
      const auto deadline = std::chrono::steady_clock::now() + kStopWait;
      while (LastResponseMessage() != R_OK && FTracker.Holds(serial) && !FThreads.ReceiveThreadEnded() &&
             std::chrono::steady_clock::now() < deadline)
        G2ProcessWindowsMessages();
    }
  }
  FInitialized = false;
  ResetInitSequences();
  StopClientLink();

  FThreads.Stop([this](const std::string& aLine, int aLogCmd) { add_log_line(aLine, aLogCmd); });

  if (FDevice.IsOpen()) {
    add_log_line("Empty recieve message buffer.", LOGCMD_NUL);
    FThreads.Drain(kStopWait, kDrainReadTimeoutMs);
    Done();
  }

  // What was not sent or answered goes; so do stale posts of this connection.
  ++FGeneration;
  FSettle = TSettle{};
  FSharing.ResetParams();
  DropQueuedRequests();
  for (TParamUpdBuffer& buffer : FParamUpdBufs) buffer.DropChanges();
  FTracker.ResetWait();
  StopSharing();
  Raise(OnUSBActiveChange, this, false);
}

void TG2USB::DeviceTakesNoData(const std::string& aLastCmd) {
  if (FStopping || FDeviceStalled) return;
  FDeviceStalled = true;
  struct TStalled {
    bool& Flag;
    ~TStalled() { Flag = false; }
  } stalled{FDeviceStalled};
  const std::string reason = "The G2 does not take data: writes to it time out.";
  add_log_line(reason, LOGCMD_ERR);
  ResetInitSequences();  // nothing more is sent
  // Each request waiting fails with the reason; the line above is the only one.
  for (const std::unique_ptr<TClientSendMessage>& entry : FTracker.TakeAll()) {
    CommitSendMessage(*entry->FMessage, false);
    try {
      SetErrorMessage(true);
      AsFailure([&] {
        Raise(OnReceiveResponseMessage, this, nullptr);
        if (entry->OnDone) entry->OnDone(TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, reason});
      });
    } catch (const std::exception& error) {
      add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
    }
  }
  Raise(OnUSBError, this, -ETIMEDOUT, reason, aLastCmd);
  FLostReason = "the server's G2 does not take data: writes to it time out";
  StopConnection();
  FLostReason.clear();
}

void TG2USB::ConnectionLost(int aErrNo, const std::string& aErrText, const std::string& aLastCmd) {
  add_log_line("The connection to the G2 is lost.", LOGCMD_ERR);
  Raise(OnUSBError, this, aErrNo, aErrText, aLastCmd);
  FLostReason = "the server lost the G2 (" + (aErrText.empty() ? "error " + std::to_string(aErrNo) : aErrText) + ")";
  StopConnection();
  FLostReason.clear();
}

// The task carries the generation it was posted for: one posted under 5 is dropped if a stop has
// made it 6 by the time it runs.
bool TG2USB::PostToUI(uint64_t aGeneration, std::function<void()> aTask) {
  std::weak_ptr<int> alive = FAlive;
  return FDispatcher->Post([this, alive, aGeneration, task = std::move(aTask)] {
    // Runs on the user-interface thread, where the object also goes: no race here.
    if (alive.expired() || aGeneration != FGeneration) return;
    task();
  });
}

// --- The device

void TG2USB::Init() { OpenDevice(); }

bool TG2USB::OpenDevice() {
  std::string error;
  if (FDevice.Open(error)) return true;
  if (!error.empty()) {
    add_log_line(error, LOGCMD_ERR);
    G2MessageDlg(error, 1);
  }
  return false;
}

void TG2USB::Done() { CloseDevice(true); }

void TG2USB::CloseDevice(bool logSteps) { FDevice.Close(logSteps); }

int TG2USB::iread(uint8_t addr, void* buffer, int size, int timeout) {
  return FDevice.InterruptRead(addr, buffer, size, timeout);
}

int TG2USB::bread(uint8_t addr, void* buffer, int size, int timeout) {
  return FDevice.LogTransferError(FDevice.BulkRead(addr, buffer, size, timeout), "usb_bulk_read");
}

int TG2USB::bwrite(uint8_t addr, const void* buffer, int size, int timeout) {
  return FDevice.LogTransferError(FDevice.BulkWrite(addr, buffer, size, timeout), "usb_bulk_write");
}

bool TG2USB::IsTimeout(int result) { return TUSBDevice::IsTimeout(result); }

std::string TG2USB::get_error() { return TUSBDevice::ErrorText(); }

}  // namespace g2
