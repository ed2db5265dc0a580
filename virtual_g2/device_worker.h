#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "device_framing.h"
#include "fault_switches.h"

namespace g2 {

class TProtocolEngine;
class TVirtualSynth;

// The synth of a device and the lock that guards it, shared by the device's worker and
// the control entry point.
struct TDeviceModel {
  std::mutex Lock;
  std::unique_ptr<TVirtualSynth> Synth;  // guarded by Lock
};

// Where a worker's messages go: the device's IN endpoints.
class TMessageSink {
public:
  virtual ~TMessageSink() = default;
  // Sends message (without CRC) embedded or extended, as faults (those of the request it
  // answers; none for other messages) change it; answer marks the answer to a request.
  virtual void SendMessage(const TBytes& message, bool answer, const TAnswerFaults& faults) = 0;
  // A frame the worker found to break the protocol, or a command it applied.
  virtual void CountViolation() = 0;
  virtual void CountCommand() = 0;
};

// The thread of one open session of a device: it takes the host's frames and the
// control's tasks from its inbox, lets the protocol engine answer under the model lock,
// waits the latency before each answer and sends; between start and stop of
// communication it streams LED and VU data every LED period. With no latency and
// nothing queued or in hand, a frame may be answered on the host's thread instead
// (AnswerNow), so that the answer is there when the host's write returns. The
// destructor requests the stop and joins; every wait of the thread ends at once on the
// stop request.
class TDeviceWorker {
public:
  static constexpr size_t kMaxInbox = 1024;
  // A control action: runs on the worker under the model lock and returns the messages
  // to send (not answers).
  using TTask = std::function<std::vector<TBytes>(TProtocolEngine&)>;

  // sink and model are not owned and must outlive the worker.
  TDeviceWorker(TMessageSink& sink, TDeviceModel& model, int latencyMs, int ledMs);
  ~TDeviceWorker();
  TDeviceWorker(const TDeviceWorker&) = delete;
  TDeviceWorker& operator=(const TDeviceWorker&) = delete;

  // Queue a frame (CRC checked) with what the fault switches do to its answer, or a
  // task; false, with nothing queued, when kMaxInbox items wait already. Any thread.
  bool PostFrame(TBytes frame, const TAnswerFaults& faults);
  bool PostTask(TTask task);
  // Answers frame on the calling thread as the worker would and returns true (frame is
  // taken), when the latency is 0 and the worker has nothing queued or in hand (answers
  // keep the order of the frames); else false, with nothing done (post it then). The
  // caller holds none of the device's locks. Any thread.
  bool AnswerNow(TBytes& frame, const TAnswerFaults& faults);
  // Any thread; from the next answer (or stream round) on.
  void SetLatency(int ms);
  void SetLedPeriod(int ms);

private:
  struct TItem {
    TBytes Frame;
    TTask Task;
    TAnswerFaults Faults;
  };
  bool Post(TItem item);
  void Run(std::stop_token stop);
  void Handle(TItem& item, std::stop_token stop);
  void Stream();
  // Waits ms milliseconds unless the stop comes first; the caller holds lock.
  void Delay(std::unique_lock<std::mutex>& lock, int ms, std::stop_token stop);

  TMessageSink& FSink;
  TDeviceModel& FModel;
  std::unique_ptr<TProtocolEngine> FEngine;  // used on the thread, under FModel.Lock
  std::mutex FInboxLock;
  std::condition_variable_any FInboxChanged;
  std::deque<TItem> FInbox;  // guarded by FInboxLock
  int FLatencyMs;            // guarded by FInboxLock
  int FLedMs;                // guarded by FInboxLock
  bool FInHand = false;      // guarded by FInboxLock; the thread handles an item
  bool FAnswering = false;   // guarded by FInboxLock; AnswerNow handles a frame
  unsigned FTick = 0;        // the thread's own
  std::jthread FThread;      // last: started when everything above exists
};

}  // namespace g2
