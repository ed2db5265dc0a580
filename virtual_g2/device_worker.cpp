/*
 * Answers host frames and runs control tasks against the shared synth, on a worker thread fed by
 * an inbox or directly on the host's thread. Both paths meet in Handle, which builds the messages
 * under the model lock and passes them to the sink after releasing it. FInboxLock guards the
 * queue, both periods and the flags FInHand and FAnswering, which keep the two paths from handling
 * frames at the same time. The thread and AnswerNow release FInboxLock before the model lock is
 * taken.
 */
#include "device_worker.h"

#include <algorithm>
#include <chrono>

#include "protocol_engine.h"
#include "virtual_synth.h"

namespace g2 {

TDeviceWorker::TDeviceWorker(TMessageSink& sink, TDeviceModel& model, int latencyMs, int ledMs)
    : FSink(sink),
      FModel(model),
      FEngine(std::make_unique<TProtocolEngine>(*model.Synth)),
      FLatencyMs(latencyMs),
      FLedMs(ledMs),
      FThread([this](std::stop_token stop) { Run(stop); }) {}

TDeviceWorker::~TDeviceWorker() {
  // An item already in Handle is finished before the join returns; items still in the inbox are
  // discarded.
  FThread.request_stop();
  FThread.join();
}

bool TDeviceWorker::PostFrame(TBytes frame, const TAnswerFaults& faults) {
  return Post({std::move(frame), nullptr, faults});
}

bool TDeviceWorker::PostTask(TTask task) { return Post({{}, std::move(task), {}}); }

bool TDeviceWorker::AnswerNow(TBytes& frame, const TAnswerFaults& faults) {
  {
    std::scoped_lock lock(FInboxLock);
    // FAnswering also turns away a second host thread, so two direct answers cannot overlap.
    if (FLatencyMs > 0 || !FInbox.empty() || FInHand || FAnswering) return false;
    FAnswering = true;  // the thread takes no item meanwhile
  }
  TItem item{std::move(frame), nullptr, faults};
  Handle(item, {});
  {
    std::scoped_lock lock(FInboxLock);
    FAnswering = false;
  }
  FInboxChanged.notify_all();
  return true;
}

bool TDeviceWorker::Post(TItem item) {
  {
    std::scoped_lock lock(FInboxLock);
    if (FInbox.size() >= kMaxInbox) return false;
    FInbox.push_back(std::move(item));
  }
  FInboxChanged.notify_all();
  return true;
}

void TDeviceWorker::SetLatency(int ms) {
  // No wake-up is needed: Run reads the latency when it takes an item, and a delay already running
  // keeps its length.
  std::scoped_lock lock(FInboxLock);
  FLatencyMs = ms;
}

void TDeviceWorker::SetLedPeriod(int ms) {
  {
    std::scoped_lock lock(FInboxLock);
    FLedMs = ms;
  }
  // With a period of 0 the thread sleeps without a deadline, so it must be woken to begin
  // streaming.
  FInboxChanged.notify_all();
}

void TDeviceWorker::Delay(std::unique_lock<std::mutex>& lock, int ms, std::stop_token stop) {
  if (ms <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The predicate stays false so that a newly posted item cannot cut the latency short. The lock
  // is free during the wait, so posting goes on.
  FInboxChanged.wait_until(lock, stop, until, [] { return false; });
}

void TDeviceWorker::Run(std::stop_token stop) {
  auto nextRound = std::chrono::steady_clock::now();
  std::unique_lock lock(FInboxLock);
  // An item waits while AnswerNow answers: it came after that frame.
  const auto ready = [this] { return !FInbox.empty() && !FAnswering; };
  while (!stop.stop_requested()) {
    if (!ready()) {
      if (FLedMs > 0 && FAnswering) {
        // The G2 answers a request before it streams what the request started: a round
        // waits until the answer being made on the host's thread is queued.
        FInboxChanged.wait(lock, stop, [this] { return !FAnswering; });
        continue;
      }
      if (FLedMs > 0) {
        if (std::chrono::steady_clock::now() >= nextRound) {
          // Counts from now, not from the missed time, so late rounds are not made up in a burst:
          // with 50 ms, a round due at 100 but run at 180 puts the next at 230.
          nextRound = std::chrono::steady_clock::now() + std::chrono::milliseconds(FLedMs);
          lock.unlock();
          Stream();
          lock.lock();
          continue;
        }
        FInboxChanged.wait_until(lock, stop, nextRound, ready);
      } else {
        FInboxChanged.wait(lock, stop, [&] { return ready() || FLedMs > 0; });
      }
      continue;
    }
    TItem item = std::move(FInbox.front());
    FInbox.pop_front();
    // Set under the same lock as the pop; otherwise AnswerNow could find the inbox empty and
    // overtake this item during its delay.
    FInHand = true;
    if (!item.Frame.empty()) Delay(lock, FLatencyMs, stop);
    if (stop.stop_requested()) break;
    lock.unlock();
    Handle(item, stop);
    lock.lock();
    FInHand = false;
  }
}

void TDeviceWorker::Handle(TItem& item, std::stop_token /*stop*/) {
  if (item.Task) {
    std::vector<TBytes> messages;
    {
      std::scoped_lock model(FModel.Lock);
      messages = item.Task(*FEngine);
    }
    for (const TBytes& message : messages) FSink.SendMessage(message, false, {});
    return;
  }
  const TAnswerFaults& faults = item.Faults;
  TEngineResult result;
  TBytes spurious;
  {
    std::scoped_lock model(FModel.Lock);
    // A message the G2 sends on its own, while the host waits for this answer.
    if (faults.Spurious != TSpuriousKind::None) {
      const int slot = TProtocolEngine::RequestSlot(item.Frame);
      // Built before the request is handled, so it shows the model as it was before; a negative
      // slot becomes 0.
      spurious = SpuriousMessage(faults.Spurious, static_cast<uint8_t>(std::max(slot, 0)), *FEngine, *FModel.Synth);
    }
    if (faults.Error) {
      result.Request = true;
      result.Messages.push_back(FEngine->Refusal(item.Frame, kFaultErrorCode));
    } else {
      result = FEngine->Handle(item.Frame);
    }
  }
  if (!spurious.empty()) FSink.SendMessage(spurious, false, {});
  if (result.Violation) FSink.CountViolation();
  if (result.Command) FSink.CountCommand();
  for (const TBytes& message : result.Messages)
    FSink.SendMessage(message, result.Request, result.Request ? faults : TAnswerFaults{});
}

void TDeviceWorker::Stream() {
  std::vector<TBytes> messages;
  {
    std::scoped_lock model(FModel.Lock);
    if (!FModel.Synth->Streaming) return;
    messages = FEngine->StreamRound(FTick++);
  }
  for (const TBytes& message : messages) FSink.SendMessage(message, false, {});
}

}  // namespace g2
