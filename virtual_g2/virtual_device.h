#pragma once

#include <usb.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_stats.h"
#include "device_worker.h"
#include "endpoint_queue.h"
#include "frame_assembler.h"
#include "trace_replay.h"
#include "virtual_synth.h"

namespace g2 {
class TVirtualDevice;
}

// The handle that usb_open returns: one per device, owned by the device, so that a
// handle stays valid memory while another thread still uses it after usb_close.
struct usb_dev_handle {
  g2::TVirtualDevice* Device;
};

namespace g2 {

// Steps of the connection that a device refuses, to try the host's error paths.
struct TVirtualFaults {
  bool Open = false;
  bool OpenDenied = false;           // usb_open: no permission on the device node
  bool Configuration = false;
  bool ConfigurationDenied = false;  // usb_set_configuration: the node is open for reading only
  bool Claim = false;
};

// One device on the virtual bus, shaped like a G2: one configuration (value 1),
// interface 0 with interrupt-in, bulk-in and bulk-out endpoints in that descriptor
// order. The host side is the libusb 0.1 API. Each open starts a session: the synth is
// built from the environment (TDeviceSetup), and a worker answers the frames
// that bulk writes complete (see README.md).
//
// Every member may be called from any thread. A read waits until its endpoint has
// data, its time-out passes (timeout > 0) or the device is closed or vanishes (timeout
// 0: no time-out). Results are byte counts or negative error codes: -ENODEV (not open,
// vanished, or closed during the read), -EBUSY (open already), -EINVAL (wrong endpoint,
// value or argument), -EIO (a refused step), LIBUSB_ERROR_TIMEOUT (also for a write
// that a full inbox refuses).
//
// Locks, always taken in this order: FSessionLock (open and close), FLock (endpoints,
// session state, statistics), then the worker's inbox lock. The model lock is taken
// alone.
class TVirtualDevice : public TMessageSink {
public:
  static constexpr uint8_t kInterruptIn = 0x81;
  static constexpr uint8_t kBulkIn = 0x82;
  static constexpr uint8_t kBulkOut = 0x03;
  static constexpr uint8_t kConfigurationValue = 1;
  // Packets that wait in one IN endpoint at most; past that a packet is refused and
  // counted as an overflow.
  static constexpr size_t kMaxQueuedPackets = 1024;

  TVirtualDevice(uint16_t vendorID, uint16_t productID);
  ~TVirtualDevice() override;
  TVirtualDevice(const TVirtualDevice&) = delete;
  TVirtualDevice& operator=(const TVirtualDevice&) = delete;

  // The record that the bus links into its device chain. Owned by the device.
  struct usb_device* Record() { return &FRecord; }
  void SetFaults(const TVirtualFaults& faults);
  bool IsOpen();
  // False while the device has vanished: the bus does not list it then.
  bool IsListed();

  // Host side.
  // The handle, or none with error set to -EBUSY (open already) or -EIO (refused, or
  // the synth could not be built).
  usb_dev_handle* Open(int& error);
  int Close();
  int SetConfiguration(int configuration);
  int ClaimInterface(int interface);
  int ReleaseInterface(int interface);
  int InterruptRead(int endpoint, char* bytes, int size, int timeout);
  int BulkRead(int endpoint, char* bytes, int size, int timeout);
  // Joins the bytes into frames, counts bad CRCs and violations, records requests and
  // hands whole frames to the worker, with what the fault switches do to their answers;
  // returns size. The answers of an idle worker without latency are made on the calling
  // thread before it returns (TDeviceWorker::AnswerNow). While bulk-out is stalled (a fault switch) it
  // takes nothing and waits timeout ms (0: no limit) for the stall to be cleared, then
  // returns LIBUSB_ERROR_TIMEOUT (-ENODEV when the device closes or vanishes meanwhile).
  int BulkWrite(int endpoint, const char* bytes, int size, int timeout);

  // Device side, called by the worker.
  void SendMessage(const TBytes& message, bool answer, const TAnswerFaults& faults) override;
  void CountViolation() override;
  void CountCommand() override;

  // Control side.
  // Runs fn(synth) under the model lock and returns its result; builds the synth from
  // the environment when no session has built one yet.
  template <typename Fn>
  auto WithModel(Fn fn) {
    std::scoped_lock model(FModel.Lock);
    if (!FModel.Synth) FModel.Synth = std::make_unique<TVirtualSynth>(ReadDeviceSetup());
    return fn(*FModel.Synth);
  }
  // Hands task to the worker; false when the device is not open or the inbox is full.
  bool PostTask(TDeviceWorker::TTask task);
  // Ends the session as if the device were unplugged: every transfer fails with
  // -ENODEV, waiting reads return, and the bus stops listing the device until it is
  // closed. False when it is not open.
  bool Vanish();
  TDeviceStats Stats();
  // The fault switches of the session (reset from G2_VIRTUAL_FAULTS at every open): adds
  // those of text (false, with the reason in error and nothing changed, when it is not
  // understood); removes all (name empty) or those of a name (false for an unknown
  // name); lists the active ones, comma-separated.
  bool SetFaultSwitches(const std::string& text, std::string& error);
  bool ClearFaultSwitches(const std::string& name);
  std::string FaultSwitchesText();
  // The text of the control command "replay": how far the replay of a recorded trace
  // (G2_VIRTUAL_TRACE) came and its first difference; "no replay" without one.
  std::string ReplayText();
  // Change the running session's latency and LED period; false when not open.
  bool SetLatency(int ms);
  bool SetLedPeriod(int ms);

private:
  int Read(TEndpointQueue& queue, char* bytes, int size, int timeout);
  // Queues packet; counts an overflow when the queue refuses it. The caller holds FLock.
  void Push(TEndpointQueue& queue, TPacket packet);
  // A frame that a bulk write took, with what the fault switches do to its answer.
  struct TTakenFrame {
    TBytes Frame;
    TAnswerFaults Faults;
    bool Request = false;
  };
  // Queues what a replayed trace sends. The caller holds FLock.
  void PushReplayed(const std::vector<TTraceReplay::TOut>& out);
  // The frames of a write, answered by the replayed trace. The caller holds FLock.
  void ReplayFrames(std::vector<TBytes>& frames);
  // Vanish with FLock held; the caller notifies FChanged after releasing it.
  void VanishLocked();

  // The descriptors; FRecord, FConfig, FInterface and FSetting point into them.
  usb_endpoint_descriptor FEndpoints[3]{};
  usb_interface_descriptor FSetting{};
  usb_interface FInterface{};
  usb_config_descriptor FConfig{};
  struct usb_device FRecord{};
  usb_dev_handle FHandle{this};

  std::mutex FSessionLock;
  TDeviceModel FModel;
  std::mutex FLock;
  // Signalled when data arrives or the device closes or vanishes.
  std::condition_variable FChanged;
  TVirtualFaults FFaults;           // guarded by FLock
  bool FOpen = false;               // guarded by FLock
  bool FClaimed = false;            // guarded by FLock
  bool FVanished = false;           // guarded by FLock
  uint64_t FSession = 0;            // guarded by FLock; counts the opens
  int FAnswersOwed = 0;             // guarded by FLock; requests whose answer the host has not read in full
  int FAnswerers = 0;               // guarded by FLock; bulk writes that use FWorker without FLock
  TFrameAssembler FAssembler;       // guarded by FLock
  TDeviceStats FStats;              // guarded by FLock
  TFaultSwitches FFaultSwitches;    // guarded by FLock
  // The recorded trace that answers instead of the synth, when the session plays one.
  std::unique_ptr<TTraceReplay> FReplay;            // guarded by FLock
  TEndpointQueue FInterruptIn{kMaxQueuedPackets};  // guarded by FLock
  TEndpointQueue FBulkIn{kMaxQueuedPackets};       // guarded by FLock
  // The worker of the open session; set and taken under FLock, destroyed under
  // FSessionLock only (its thread may wait for FLock) once FAnswerers is 0.
  std::unique_ptr<TDeviceWorker> FWorker;
};

}  // namespace g2
