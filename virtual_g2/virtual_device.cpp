/*
 * Simulates one USB device between a host that reads and writes endpoints and a worker that
 * produces the answers. BulkWrite joins bytes into frames, applies the fault switches and gives
 * the frames to the worker or to a recorded trace; the resulting packets go into two queues, from
 * which Read serves the host. Open builds a fresh session and Close tears it down. FLock guards
 * the shared session state, and FChanged wakes those who wait for data, for the end of a stall or
 * session, or for FAnswerers to reach 0.
 */
#include "virtual_device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "g2_protocol.h"
#include "hex_dump.h"
#include "protocol_engine.h"

namespace g2 {

namespace {

constexpr uint8_t kVendorSpecificClass = 0xFF;

usb_endpoint_descriptor Endpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize) {
  usb_endpoint_descriptor endpoint{};
  endpoint.bLength = USB_DT_ENDPOINT_SIZE;
  endpoint.bDescriptorType = USB_DT_ENDPOINT;
  endpoint.bEndpointAddress = address;
  endpoint.bmAttributes = attributes;
  endpoint.wMaxPacketSize = maxPacketSize;
  return endpoint;
}

}  // namespace

// The descriptors point at one another inside this object, which therefore must stay where it is.
// Hosts find the endpoints by index, so their order here matters.
TVirtualDevice::TVirtualDevice(uint16_t vendorID, uint16_t productID) {
  FEndpoints[0] = Endpoint(kInterruptIn, USB_ENDPOINT_TYPE_INTERRUPT, 16);
  FEndpoints[1] = Endpoint(kBulkIn, USB_ENDPOINT_TYPE_BULK, 64);
  FEndpoints[2] = Endpoint(kBulkOut, USB_ENDPOINT_TYPE_BULK, 64);

  FSetting.bLength = USB_DT_INTERFACE_SIZE;
  FSetting.bDescriptorType = USB_DT_INTERFACE;
  FSetting.bNumEndpoints = 3;
  FSetting.bInterfaceClass = kVendorSpecificClass;
  FSetting.endpoint = FEndpoints;
  FInterface.altsetting = &FSetting;
  FInterface.num_altsetting = 1;

  FConfig.bLength = USB_DT_CONFIG_SIZE;
  FConfig.bDescriptorType = USB_DT_CONFIG;
  // The total covers the configuration, the interface and three endpoints: 9 + 9 + 3 * 7 = 39
  // bytes.
  FConfig.wTotalLength = USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE + 3 * USB_DT_ENDPOINT_SIZE;
  FConfig.bNumInterfaces = 1;
  FConfig.bConfigurationValue = kConfigurationValue;
  FConfig.bmAttributes = 0x80;
  // The unit is 2 mA, so 50 means 100 mA.
  FConfig.MaxPower = 50;
  FConfig.interface = &FInterface;

  usb_device_descriptor& descriptor = FRecord.descriptor;
  descriptor.bLength = USB_DT_DEVICE_SIZE;
  descriptor.bDescriptorType = USB_DT_DEVICE;
  descriptor.bcdUSB = 0x0110;
  descriptor.bDeviceClass = kVendorSpecificClass;
  descriptor.bMaxPacketSize0 = 64;
  descriptor.idVendor = vendorID;
  descriptor.idProduct = productID;
  descriptor.bcdDevice = 0x0100;
  descriptor.bNumConfigurations = 1;
  FRecord.config = &FConfig;
  FRecord.dev = this;
}

TVirtualDevice::~TVirtualDevice() {
  std::unique_ptr<TDeviceWorker> worker;
  {
    // The worker is moved out under the lock but destroyed after its release: joining its thread
    // while holding FLock would deadlock if that thread waits for FLock. It also has to end before
    // the members it uses are destroyed.
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FAnswerers == 0; });
    worker = std::move(FWorker);
  }
}

void TVirtualDevice::SetFaults(const TVirtualFaults& faults) {
  std::scoped_lock lock(FLock);
  FFaults = faults;
}

bool TVirtualDevice::IsOpen() {
  std::scoped_lock lock(FLock);
  return FOpen;
}

bool TVirtualDevice::IsListed() {
  std::scoped_lock lock(FLock);
  return !FVanished;
}

usb_dev_handle* TVirtualDevice::Open(int& error) {
  // Held for the whole open, so no other Open or Close can come between the check of FOpen below
  // and the moment it is set. FLock is released in between, while files are read and the synth is
  // built.
  std::scoped_lock session(FSessionLock);
  {
    std::scoped_lock lock(FLock);
    // The first match wins: an open device reports -EBUSY whatever the faults, and with both open
    // faults set the result is -EIO.
    error = FOpen ? -EBUSY : FFaults.Open ? -EIO : FFaults.OpenDenied ? -EACCES : 0;
    if (error != 0) return nullptr;
  }
  // A new session: the synth as the environment asks for it now, and its worker.
  std::unique_ptr<TDeviceWorker> worker;
  std::unique_ptr<TTraceReplay> replay;
  TFaultSwitches faults;
  try {
    const TDeviceSetup setup = ReadDeviceSetup();
    if (!setup.TraceFile.empty()) {
      // An unreadable trace costs just the replay, so it is caught here; a failure in the rest of
      // the setup reaches the outer handler and refuses the open.
      try {
        replay = std::make_unique<TTraceReplay>(ReadUSBCaptureFile(setup.TraceFile));
      } catch (const std::exception& why) {
        std::fprintf(stderr, "virtual G2: G2_VIRTUAL_TRACE: %s; answering as the built-in G2\n", why.what());
      }
    }
    std::string faultError;
    if (!faults.Set(setup.Faults, faultError))
      std::fprintf(stderr, "virtual G2: G2_VIRTUAL_FAULTS: %s; using none\n", faultError.c_str());
    auto synth = std::make_unique<TVirtualSynth>(setup);
    // WithModel uses the synth under this lock, so the old one cannot be destroyed while a control
    // call is working with it. The lock ends with the try block, before FLock is taken.
    std::scoped_lock model(FModel.Lock);
    FModel.Synth = std::move(synth);
    worker = std::make_unique<TDeviceWorker>(*this, FModel, setup.LatencyMs, setup.LedMs);
  } catch (const std::exception&) {
    error = -EIO;
    return nullptr;
  }
  // The whole session state changes under one lock, so the new worker, which already exists,
  // cannot queue a message into a half-reset session.
  std::scoped_lock lock(FLock);
  FOpen = true;
  FClaimed = false;
  FVanished = false;
  // Lets a read or write that slept through a close and a reopen notice that its own session is
  // over.
  ++FSession;
  FAnswersOwed = 0;
  FStats = TDeviceStats();
  FFaultSwitches = std::move(faults);
  FAssembler.Clear();
  // A new session starts with empty endpoints: nothing from an earlier one is read.
  FInterruptIn.Clear();
  FBulkIn.Clear();
  FWorker = std::move(worker);
  FReplay = std::move(replay);
  // Queued before the handle is returned, so the host can read these packets without writing
  // first.
  if (FReplay) PushReplayed(FReplay->Opening());
  return &FHandle;
}

int TVirtualDevice::Close() {
  std::scoped_lock session(FSessionLock);
  std::unique_ptr<TDeviceWorker> worker;
  {
    std::scoped_lock lock(FLock);
    // A vanished device still counts as open, so it can be closed here, and that makes it listable
    // again. A second close gets -ENODEV.
    if (!FOpen) return -ENODEV;
    FOpen = false;
    FClaimed = false;
    FVanished = false;
    // Taking the pointer stops new users such as PostTask, while a write that already holds the
    // raw pointer can finish, because the local variable keeps the worker alive.
    worker = std::move(FWorker);
  }
  // Wakes waiting reads and stalled writes, which then see FOpen false and return -ENODEV.
  FChanged.notify_all();
  {
    // A write still answering on its own thread uses the worker: it ends soon.
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FAnswerers == 0; });
  }
  worker.reset();  // joins the worker, which may still wait for FLock
  return 0;
}

int TVirtualDevice::SetConfiguration(int configuration) {
  std::scoped_lock lock(FLock);
  if (!FOpen || FVanished) return -ENODEV;
  // The faults come before the check of the value, so a refused step fails the same way for a
  // right and a wrong configuration.
  if (FFaults.Configuration) return -EIO;
  if (FFaults.ConfigurationDenied) return -EPERM;
  return configuration == kConfigurationValue ? 0 : -EINVAL;
}

int TVirtualDevice::ClaimInterface(int interface) {
  std::scoped_lock lock(FLock);
  if (!FOpen || FVanished) return -ENODEV;
  if (FFaults.Claim) return -EBUSY;
  if (interface != 0) return -EINVAL;
  // Claiming again while the interface is claimed also succeeds; releasing it twice does not.
  FClaimed = true;
  return 0;
}

int TVirtualDevice::ReleaseInterface(int interface) {
  std::scoped_lock lock(FLock);
  if (!FOpen || FVanished) return -ENODEV;
  if (interface != 0 || !FClaimed) return -EINVAL;
  FClaimed = false;
  return 0;
}

int TVirtualDevice::InterruptRead(int endpoint, char* bytes, int size, int timeout) {
  if (endpoint != kInterruptIn) return -EINVAL;
  return Read(FInterruptIn, bytes, size, timeout);
}

int TVirtualDevice::BulkRead(int endpoint, char* bytes, int size, int timeout) {
  if (endpoint != kBulkIn) return -EINVAL;
  return Read(FBulkIn, bytes, size, timeout);
}

int TVirtualDevice::Read(TEndpointQueue& queue, char* bytes, int size, int timeout) {
  if (bytes == nullptr || size <= 0) return -EINVAL;
  std::unique_lock lock(FLock);
  if (!FOpen || FVanished) return -ENODEV;
  // FOpen alone is not enough after the wait: the device may have been closed and opened again
  // before this thread ran, and the queue would then hold another session's packets.
  const uint64_t session = FSession;
  auto ready = [&] { return !queue.Empty() || !FOpen || FVanished || FSession != session; };
  // Zero and negative time-outs both wait without limit.
  if (timeout > 0) {
    if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeout), ready)) return LIBUSB_ERROR_TIMEOUT;
  } else {
    FChanged.wait(lock, ready);
  }
  // Tested before the queue is touched, so a closed or vanished device gives -ENODEV even when
  // packets are left.
  if (!FOpen || FVanished || FSession != session) return -ENODEV;
  bool endedAnswer = false;
  const int count = queue.TakeFront(reinterpret_cast<uint8_t*>(bytes), size, endedAnswer);
  // The debt falls when the packet marked as the end of an answer is read, not at its first
  // packet. Unsolicited messages carry no mark and leave it alone.
  if (endedAnswer && FAnswersOwed > 0) --FAnswersOwed;
  return count;
}

int TVirtualDevice::BulkWrite(int endpoint, const char* bytes, int size, int timeout) {
  if (endpoint != kBulkOut) return -EINVAL;
  if (bytes == nullptr || size < 0) return -EINVAL;
  std::unique_lock lock(FLock);
  if (!FOpen || FVanished) return -ENODEV;
  // The stall depends on the number of requests so far, so the condition is evaluated again at
  // each wake-up. Nothing of this write has been counted or assembled yet, and a time-out leaves
  // no trace of its bytes.
  if (FFaultSwitches.StallsBulkOut(FStats.RequestCount)) {
    // A stalled endpoint takes nothing: the write waits for the stall to be cleared.
    FFaultSwitches.Count(fkStallBulkOut);
    const uint64_t session = FSession;
    auto over = [&] {
      return !FOpen || FVanished || FSession != session || !FFaultSwitches.StallsBulkOut(FStats.RequestCount);
    };
    if (timeout > 0) {
      if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeout), over)) return LIBUSB_ERROR_TIMEOUT;
    } else {
      FChanged.wait(lock, over);
    }
    if (!FOpen || FVanished || FSession != session) return -ENODEV;
  }
  ++FStats.BulkWrites;
  FStats.LargestWrite = std::max(FStats.LargestWrite, size);
  std::vector<TBytes> frames;
  std::vector<TTakenFrame> taken;
  // An incomplete frame stays in the assembler for the next write, so a write may complete no
  // frame, or several.
  FAssembler.Append(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size), frames, FStats.Violations);
  int result = size;
  // A replay bypasses the CRC check, the remaining fault switches and the worker; the trace alone
  // decides what is sent.
  if (FReplay) {
    ReplayFrames(frames);
    lock.unlock();
    FChanged.notify_all();
    return result;
  }
  for (TBytes& frame : frames) {
    if (!HostFrameCrcMatches(frame)) {
      ++FStats.CrcErrors;  // dropped: the host's time-out deals with the missing answer
      continue;
    }
    // The write reports the error, yet the later frames of the same write are still handled.
    if (TProtocolEngine::IsCommand(frame) && FFaultSwitches.TakeCommand(frame)) {
      result = -EIO;  // lost on its way: not applied
      continue;
    }
    const bool request = TProtocolEngine::IsRequest(frame);
    // RequestCount does not include this request yet. Frames taken earlier in the same write are
    // discarded too, because they are handed over only after this loop.
    if (request && FFaultSwitches.Vanishes(FStats.RequestCount)) {
      // Unplugged before this request: it and everything after it fail.
      FFaultSwitches.Count(fkVanishAfter);
      VanishLocked();
      lock.unlock();
      FChanged.notify_all();
      return -ENODEV;
    }
    // The G2 takes one request at a time: nothing is written while an answer is owed.
    if ((request || TProtocolEngine::IsCommand(frame)) && FAnswersOwed > 0) ++FStats.Violations;
    TRequestPlan plan;
    if (request) {
      // Counted and recorded before the fault plan is asked, so a dropped request still appears in
      // the statistics.
      ++FStats.RequestCount;
      if (FStats.Requests.size() < TDeviceStats::kMaxRecordedRequests) {
        std::string text;
        // The first two and last two bytes of the frame are left out: a 10-byte frame shows at
        // most its bytes 2 to 7, and a longer content is cut at kRecordedBytes and marked with
        // dots.
        const size_t shown = std::min(frame.size() - 4, TDeviceStats::kRecordedBytes);
        for (size_t i = 0; i < shown; ++i) text += (i > 0 ? " " : "") + HexText(frame[2 + i], 2);
        if (frame.size() - 4 > shown) text += " ...";
        FStats.Requests.push_back(std::move(text));
      }
      plan = FFaultSwitches.TakeRequest(frame);
      if (plan.Drop) continue;  // lost on its way: no answer is owed
    }
    // Raised before the hand-over, since another thread may read the answer as soon as it is
    // queued. It also makes a second request in the same write count as a violation.
    if (request) ++FAnswersOwed;
    taken.push_back({std::move(frame), plan.Answer, request});
  }
  if (taken.empty()) return result;
  // Answered here when the worker is idle (the answer is queued before the write
  // returns), else by the worker. The worker stays while FAnswerers is not 0.
  TDeviceWorker* worker = FWorker.get();
  // FLock must be free while answering, because SendMessage takes it on this same thread. The
  // count stands in for the lock and keeps Close from destroying the worker.
  ++FAnswerers;
  lock.unlock();
  size_t refused = 0, refusedRequests = 0;
  for (TTakenFrame& item : taken) {
    // The frame is moved only when it is posted, so it is still whole after AnswerNow declines it.
    if (worker->AnswerNow(item.Frame, item.Faults)) continue;
    if (!worker->PostFrame(std::move(item.Frame), item.Faults)) {
      ++refused;
      if (item.Request) ++refusedRequests;
    }
  }
  lock.lock();
  --FAnswerers;
  if (refused > 0) {
    FStats.Overflows += refused;
    // Refused requests will get no answer. With three requests taken and two refused, the debt
    // goes from 3 to 1; the minimum keeps it from going below zero when Vanish has cleared it
    // meanwhile.
    FAnswersOwed -= std::min<int>(FAnswersOwed, static_cast<int>(refusedRequests));
    result = LIBUSB_ERROR_TIMEOUT;
  }
  lock.unlock();
  // Needed for Close as well, which waits for FAnswerers to reach 0.
  FChanged.notify_all();
  return result;
}

void TVirtualDevice::ReplayFrames(std::vector<TBytes>& frames) {
  std::vector<TTraceReplay::TOut> out;
  for (const TBytes& frame : frames) {
    if (TProtocolEngine::IsRequest(frame)) ++FStats.RequestCount;
    // Looked up before Take, so the end of the replay is printed once, at the first frame that
    // differs, and not again for those after it.
    const bool reported = !FReplay->Difference().empty();
    if (FReplay->Take(frame, out))
      PushReplayed(out);
    else if (!reported)
      std::fprintf(stderr, "virtual G2: the replay ends: %s\n", FReplay->Difference().c_str());
  }
}

void TVirtualDevice::PushReplayed(const std::vector<TTraceReplay::TOut>& out) {
  // No packet is marked as the end of an answer, which fits the replay path of BulkWrite: it does
  // not raise FAnswersOwed.
  for (const TTraceReplay::TOut& item : out) Push(item.Interrupt ? FInterruptIn : FBulkIn, {item.Bytes, false});
}

std::string TVirtualDevice::ReplayText() {
  std::scoped_lock lock(FLock);
  return FReplay ? FReplay->Text() : "no replay";
}

void TVirtualDevice::Push(TEndpointQueue& queue, TPacket packet) {
  if (!queue.Push(std::move(packet))) ++FStats.Overflows;
}

void TVirtualDevice::SendMessage(const TBytes& message, bool answer, const TAnswerFaults& faults) {
  {
    std::scoped_lock lock(FLock);
    if (!FOpen || FVanished || message.empty()) return;  // nobody listens: a closed device drops what it sends
    // Remembered so that a refusal of any packet of this message can be recognised after the
    // pushes.
    const size_t overflows = static_cast<size_t>(FStats.Overflows);
    // An answer without bulk data ends with its interrupt packet. One split into three bulk pieces
    // queues four packets, and just the last piece carries the end mark.
    TFramedMessage framed = FrameMessage(message, faults, FFaultSwitches.BulkPieces());
    if (framed.Bulk.size() > 1) FFaultSwitches.Count(fkSplitBulk);
    // The packet that ends an answer: the host has read all of it then.
    Push(FInterruptIn, {std::move(framed.Interrupt), answer && framed.Bulk.empty()});
    for (size_t i = 0; i < framed.Bulk.size(); ++i)
      Push(FBulkIn, {std::move(framed.Bulk[i]), answer && i + 1 == framed.Bulk.size()});
    if (answer) {
      // Counts the answers made, including one that a full queue refused in part or whole.
      ++FStats.Answers;
      // An answer that a full queue refused is owed no more: the host never reads it.
      if (static_cast<size_t>(FStats.Overflows) != overflows && FAnswersOwed > 0) --FAnswersOwed;
    }
  }
  FChanged.notify_all();
}

void TVirtualDevice::CountViolation() {
  std::scoped_lock lock(FLock);
  ++FStats.Violations;
}

void TVirtualDevice::CountCommand() {
  std::scoped_lock lock(FLock);
  ++FStats.Commands;
}

bool TVirtualDevice::PostTask(TDeviceWorker::TTask task) {
  // Holding FLock keeps Close from taking the worker away between the test and the call.
  std::scoped_lock lock(FLock);
  return FOpen && !FVanished && FWorker && FWorker->PostTask(std::move(task));
}

bool TVirtualDevice::Vanish() {
  {
    std::scoped_lock lock(FLock);
    if (!FOpen) return false;
    // FOpen stays true, so a new Open gets -EBUSY until the host has closed the vanished device.
    VanishLocked();
  }
  FChanged.notify_all();
  return true;
}

void TVirtualDevice::VanishLocked() {
  FVanished = true;
  // The queued packets are lost, as with a pulled cable, and with them the answers still owed.
  FInterruptIn.Clear();
  FBulkIn.Clear();
  FAnswersOwed = 0;
}

TDeviceStats TVirtualDevice::Stats() {
  std::scoped_lock lock(FLock);
  // The counters live on after a close until the next Open resets them; the fault counts are kept
  // by the switches and added to the copy.
  TDeviceStats stats = FStats;
  stats.Faults = FFaultSwitches.Counts();
  return stats;
}

bool TVirtualDevice::SetFaultSwitches(const std::string& text, std::string& error) {
  {
    std::scoped_lock lock(FLock);
    if (!FFaultSwitches.Set(text, error)) return false;
  }
  // The new switches may change whether a write is stalled, so waiting writes have to test again.
  FChanged.notify_all();
  return true;
}

bool TVirtualDevice::ClearFaultSwitches(const std::string& name) {
  {
    std::scoped_lock lock(FLock);
    if (name.empty())
      FFaultSwitches.Clear();
    else if (!FFaultSwitches.Clear(name))
      return false;
  }
  FChanged.notify_all();  // a stalled write goes on
  return true;
}

std::string TVirtualDevice::FaultSwitchesText() {
  std::scoped_lock lock(FLock);
  return FFaultSwitches.Text();
}

bool TVirtualDevice::SetLatency(int ms) {
  std::scoped_lock lock(FLock);
  // The worker exists from Open to Close, so this still succeeds on a vanished device, where
  // PostTask fails.
  if (!FWorker) return false;
  FWorker->SetLatency(ms);
  return true;
}

bool TVirtualDevice::SetLedPeriod(int ms) {
  std::scoped_lock lock(FLock);
  if (!FWorker) return false;
  FWorker->SetLedPeriod(ms);
  return true;
}

}  // namespace g2
