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

// A G2 talks through three endpoints: interrupt-in, bulk-in and bulk-out, in that order.
constexpr int kG2EndpointCount = 3;
constexpr size_t kMaxErrorLength = 255;
// The stop waits this long for the G2 to acknowledge the end of its message stream,
// and the drain of the interrupt endpoint takes at most this long.
constexpr std::chrono::milliseconds kStopWait{3000};
// A drain read that finds nothing for this long ends the drain: after the stop
// command the G2 sends nothing more.
constexpr int kDrainReadTimeoutMs = 20;

// A step of the open that failed for lack of permission on the device node (the USB
// library's result, or errno after usb_open, negated) says how to get it.
std::string WithPermissionHint(const std::string& aError, int aResult) {
  if (aResult != -EACCES && aResult != -EPERM) return aError;
  return aError + " Permission denied: the udev rule 60-g2synth.rules (from the package g2synth-tools) gives the "
                  "G2 to the group audio; install it, join the group (sudo adduser \"$USER\" audio) and log in "
                  "again, then plug the G2 in again.";
}

}  // namespace

TG2USB::TG2USB()
    : FParts(std::make_unique<TParts>(*this)),
      g2conf(FParts->g2conf),
      g2intf(FParts->g2intf),
      FOwnDispatcher(std::make_unique<TQueueDispatcher>()),
      FDispatcher(FOwnDispatcher.get()),
      FReader(FParts->FReader),
      FReceivedBacklog(FParts->FReceivedBacklog),
      FSendMessageQueue(FParts->FSendMessageQueue),
      FParamUpdBufs(FParts->FParamUpdBufs),
      FSettle(FParts->FSettle),
      FClientWait(FParts->FClientWait),
      FThreads(std::make_unique<TThreads>()),
      FReceiveMessageThread(FThreads->FReceiveMessageThread),
      FSendMessageThread(FThreads->FSendMessageThread) {}

size_t TG2USB::SendMessageCount() const { return FSendMessageQueue.Count(); }

TG2USB::~TG2USB() {
  // The object goes: nobody is to hear of the stop any more.
  OnUSBActiveChange = nullptr;
  OnUSBError = nullptr;
  if (FSendMessageThread.Joinable() || FReceiveMessageThread.Joinable() || FIdTCPServer || FIdTCPClient) {
    try {
      StopConnection();
    } catch (...) {  // a failing log cannot be reported anywhere
    }
  }
  CloseDevice(false);
}

std::unique_ptr<TG2FilePerformance> TG2USB::CreatePerformance() { return Construct<TG2USBPerformance>(); }

TG2USBPerformance& TG2USB::GetPerformance() {
  auto* performance = dynamic_cast<TG2USBPerformance*>(Performance());
  if (!performance) throw EG2Error("Performance not assigned.");
  return *performance;
}

TG2USBSlot& TG2USB::GetSlot(uint8_t aSlot) { return GetPerformance().GetSlot(aSlot); }

void TG2USB::SetDispatcher(TDispatcher* aDispatcher) {
  FDispatcher = aDispatcher != nullptr ? aDispatcher : FOwnDispatcher.get();
}

void TG2USB::SetRequestTimeout(std::chrono::milliseconds value) {
  FRequestTimeoutMs = std::max<int64_t>(1, value.count());
}

void TG2USB::G2ProcessWindowsMessages() {
  if (FDispatcher == FOwnDispatcher.get() && FOwnDispatcher->IsDispatcherThread()) {
    FOwnDispatcher->WaitForWork(std::chrono::milliseconds(10));
    FOwnDispatcher->RunPending();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string TG2USB::HandleText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g2udev.load())));
  return text;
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
    add_log_line(error.what(), LOGCMD_ERR);
  }
}

void TG2USB::StartServer() {
  add_log_line("Initializing connection.", LOGCMD_NUL);
  add_log_line("Started as server.", LOGCMD_NUL);
  add_log_line("g2udev handle = " + HandleText(), LOGCMD_NUL);
  // A running connection is stopped first: its threads use the device.
  if (FSendMessageThread.Joinable() || FReceiveMessageThread.Joinable() || FIdTCPServer || FIdTCPClient)
    StopConnection();
  else if (USBActive())
    Done();
  if (!StartSharing()) return;

  add_log_line("initializing usb.", LOGCMD_NUL);
  const bool opened = OpenDevice();
  // Not configured or not claimed: a failed start, the device closes again.
  if (!opened && USBActive()) Done();
  add_log_line("g2udev handle = " + HandleText(), LOGCMD_NUL);
  if (!opened) return;

  add_log_line("starting message threads.", LOGCMD_NUL);
  const uint64_t generation = ++FGeneration;
  DropQueuedRequests();
  {
    std::scoped_lock waitLock(FWaitLock);
    FWaitSerial = 0;
    FWaitFailurePosted = false;
    FSendWakeFlag = false;
    FWaitforCmd = 0;
  }
  FReceiveMessageThread.Start([this, generation](std::stop_token stop) {
    TWorkerThread::RaiseCurrentThreadPriority();
    ReceiveLoop(stop, generation);
  });
  FSendMessageThread.Start([this, generation](std::stop_token stop) {
    TWorkerThread::RaiseCurrentThreadPriority();
    SendLoop(stop, generation);
  });
  Raise(OnUSBActiveChange, this, true);
  USBStartInit();
}

void TG2USB::DropQueuedRequests() {
  for (const std::unique_ptr<TClientSendMessage>& entry : FSendMessageQueue.TakeAll())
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
  const bool running = FSendMessageThread.Joinable() && FReceiveMessageThread.Joinable();
  if (USBActive() && FInitialized && running && !FDeviceStalled) {
    add_log_line("Stop G2 message stream.", LOGCMD_NUL);
    SetLastResponseMessage(0);
    const uint64_t serial = FNextSerial.load();
    if (SendStartStopCommunicationMessage(STOP_COMM)) {
      // Until the G2 acknowledges, the request fails, the receive thread ends, or the
      // time is up.
      const auto queued = [this, serial] {
        auto locked = FSendMessageQueue.Lock();
        for (const auto& entry : locked.Items())
          if (entry->Serial == serial) return true;
        return false;
      };
      const auto deadline = std::chrono::steady_clock::now() + kStopWait;
      while (LastResponseMessage() != R_OK && queued() && !FReceiveMessageThread.Ended() &&
             std::chrono::steady_clock::now() < deadline)
        G2ProcessWindowsMessages();
    }
  }
  FInitialized = false;
  ResetInitSequences();
  StopClientLink();

  // Both threads are asked first, so that their last bounded waits overlap.
  FReceiveMessageThread.RequestStop();
  if (FSendMessageThread.Joinable()) {
    add_log_line("Stop send message thread.", LOGCMD_NUL);
    FSendMessageThread.Stop();  // bounded: every wait of the thread is
    if (!FSendMessageThread.ErrorText().empty()) add_log_line(FSendMessageThread.ErrorText(), LOGCMD_ERR);
  }
  const bool receiving = FReceiveMessageThread.Joinable();
  if (receiving) {
    add_log_line("Stop receive message thread.", LOGCMD_NUL);
    FReceiveMessageThread.Stop();  // a waiting hand-over is cancelled; reads are bounded
    if (!FReceiveMessageThread.ErrorText().empty()) add_log_line(FReceiveMessageThread.ErrorText(), LOGCMD_ERR);
  }

  if (g2udev.load() != nullptr) {
    add_log_line("Empty recieve message buffer.", LOGCMD_NUL);
    const auto start = std::chrono::steady_clock::now();
    uint8_t packet[TG2ResponseReader::PACKET_SIZE];
    while (std::chrono::steady_clock::now() - start <= kStopWait) {
      const int result = iread(g2iin, packet, sizeof packet, kDrainReadTimeoutMs);
      if (result <= 0) break;
      size_t length = 0;
      if (TG2ResponseReader::Classify(packet, static_cast<size_t>(result)) == TG2PacketKind::pkExtended &&
          FReader.ExtendedLength(packet, static_cast<size_t>(result), length))
        ReadExtended(length, {});  // fetched and dropped
    }
    Done();
  }

  // What was not sent or answered goes; so do stale posts of this connection.
  ++FGeneration;
  FSettle = TSettle{};
  FParamSources.clear();
  FParamSourcesForgotten = false;
  FAnswers = 0;
  DropQueuedRequests();
  for (TParamUpdBuffer& buffer : FParamUpdBufs) buffer.DropChanges();
  {
    std::scoped_lock waitLock(FWaitLock);
    FWaitSerial = 0;
    FWaitFailurePosted = false;
    FWaitforCmd = 0;
  }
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
  for (const std::unique_ptr<TClientSendMessage>& entry : FSendMessageQueue.TakeAll()) {
    CommitSendMessage(*entry->FMessage, false);
    try {
      SetErrorMessage(true);
      FLastRequestFailed = true;
      Raise(OnReceiveResponseMessage, this, nullptr);
      if (entry->OnDone) entry->OnDone(TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, reason});
    } catch (const std::exception& error) {
      add_log_line(std::string("Message not processed: ") + error.what(), LOGCMD_ERR);
    }
    FLastRequestFailed = false;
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

bool TG2USB::PostToUI(uint64_t aGeneration, std::function<void()> aTask) {
  std::weak_ptr<int> alive = FAlive;
  return FDispatcher->Post([this, alive, aGeneration, task = std::move(aTask)] {
    // Runs on the user-interface thread, where the object also goes: no race here.
    if (alive.expired() || aGeneration != FGeneration) return;
    task();
  });
}

bool TG2USB::HandOver(const std::function<void()>& aTask, std::stop_token stop) {
  return FDispatcher->Invoke(aTask, stop) == TInvokeResult::irDone;
}

// --- The device

void TG2USB::GetEndpoints() {
  if (g2dev->config == nullptr || g2dev->descriptor.bNumConfigurations == 0)
    throw EG2Error("The device has no configuration.");
  g2conf = g2dev->config[0];
  if (g2conf.interface == nullptr || g2conf.bNumInterfaces == 0) throw EG2Error("The device has no interface.");
  g2intf = g2conf.interface[0];
  if (g2intf.altsetting == nullptr || g2intf.num_altsetting <= 0)
    throw EG2Error("The device's interface has no alternate setting.");
  const usb_interface_descriptor& setting = g2intf.altsetting[0];
  if (setting.endpoint == nullptr || setting.bNumEndpoints < kG2EndpointCount)
    throw EG2Error("The device's interface has fewer than three endpoints.");
  g2eps = setting.endpoint;
  g2iin = g2eps[0].bEndpointAddress;
  g2bin = g2eps[1].bEndpointAddress;
  g2bout = g2eps[2].bEndpointAddress;
}

void TG2USB::Init() { OpenDevice(); }

bool TG2USB::OpenDevice() {
  if (g2udev.load() != nullptr) Done();
  if (g2dev == nullptr) return false;
  const TLibUSBBinding& usb = LibUSB();
  try {
    add_log_line("USB Get endpoints", LOGCMD_NUL);
    GetEndpoints();
    add_log_line("g2iin = " + std::to_string(g2iin) + ", g2bin = " + std::to_string(g2bin) +
                     ", g2bout = " + std::to_string(g2bout),
                 LOGCMD_NUL);

    add_log_line("Opening USB Device", LOGCMD_NUL);
    errno = 0;
    usb_dev_handle* handle = usb.usb_open != nullptr ? usb.usb_open(g2dev) : nullptr;
    if (handle == nullptr) throw EG2Error(WithPermissionHint("Unable to open device.", -errno));
    g2udev = handle;

    if (const std::optional<TUSBVersion> version = GetUSBVersion())
      add_log_line("LibUSB-win32 driver version : " + FormatUSBVersion(version->driver), LOGCMD_NUL);

    add_log_line("Set USB Configuration", LOGCMD_NUL);
    const int configured =
        usb.usb_set_configuration != nullptr ? usb.usb_set_configuration(handle, g2conf.bConfigurationValue) : -ENOSYS;
    if (configured < 0) throw EG2Error(WithPermissionHint("Unable to set configuration.", configured));

    add_log_line("Claim USB Interface", LOGCMD_NUL);
    const int claimed = usb.usb_claim_interface != nullptr ? usb.usb_claim_interface(handle, 0) : -ENOSYS;
    if (claimed < 0) throw EG2Error(WithPermissionHint("Unable to claim the interface.", claimed));
    return true;
  } catch (const std::exception& error) {
    add_log_line(error.what(), LOGCMD_ERR);
    G2MessageDlg(error.what(), 1);
    return false;
  }
}

void TG2USB::Done() { CloseDevice(true); }

void TG2USB::CloseDevice(bool logSteps) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return;
  const TLibUSBBinding& usb = LibUSB();
  if (logSteps) add_log_line("Release USB Interface", LOGCMD_NUL);
  if (usb.usb_release_interface != nullptr) usb.usb_release_interface(handle, 0);
  if (logSteps) add_log_line("Closing USB Device", LOGCMD_NUL);
  g2udev = nullptr;  // before the close, so that no transfer starts on a closing handle
  if (usb.usb_close != nullptr) usb.usb_close(handle);
}

int TG2USB::iread(uint8_t addr, void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_interrupt_read == nullptr) return -ENOSYS;
  return usb.usb_interrupt_read(handle, addr, static_cast<char*>(buffer), size, timeout);
}

int TG2USB::bread(uint8_t addr, void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_read == nullptr) return LogTransferError(-ENOSYS, "usb_bulk_read");
  return LogTransferError(usb.usb_bulk_read(handle, addr, static_cast<char*>(buffer), size, timeout), nullptr);
}

int TG2USB::bwrite(uint8_t addr, const void* buffer, int size, int timeout) {
  const int result = QuietBulkWrite(addr, buffer, size, timeout);
  return LogTransferError(result, result == -ENOSYS ? "usb_bulk_write" : nullptr);
}

int TG2USB::QuietBulkWrite(uint8_t addr, const void* buffer, int size, int timeout) {
  usb_dev_handle* handle = g2udev.load();
  if (handle == nullptr) return 0;
  const TLibUSBBinding& usb = LibUSB();
  if (usb.usb_bulk_write == nullptr) return -ENOSYS;
  return usb.usb_bulk_write(handle, addr, static_cast<const char*>(buffer), size, timeout);
}

int TG2USB::LogTransferError(int result, const char* missingEntryPoint) {
  if (result >= 0) return result;
  if (missingEntryPoint != nullptr)
    add_log_line(std::string("The USB library has no ") + missingEntryPoint + ".", LOGCMD_ERR);
  else
    add_log_line(get_error(), LOGCMD_ERR);
  return result;
}

bool TG2USB::IsTimeout(int result) { return result == LIBUSB_ERROR_TIMEOUT || result == -ETIMEDOUT; }

std::string TG2USB::get_error() {
  const TLibUSBBinding& usb = LibUSB();
  const char* text = usb.usb_strerror != nullptr ? usb.usb_strerror() : nullptr;
  if (text == nullptr) return "";
  return std::string(text, strnlen(text, kMaxErrorLength));
}

}  // namespace g2
