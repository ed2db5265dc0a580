#pragma once

#include <functional>
#include <utility>

#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USB;
class TObject;

// A step handler of the start-up machines.
using TInitStepEvent = std::function<void(TObject* sender)>;

// The state of one start-up machine (the transport's, the performance's or a slot's):
// its step handler (idle while none is set), its step and whether it lets the G2
// stream again at its end. User-interface thread.
class G2SYNTH_EXPORT TInitMachine {
public:
  // The machine waits for the next of its requests to end.
  bool InitRunning() const { return static_cast<bool>(FOnNextInitStep); }
  // The step it is at (0 when idle).
  int InitStep() const { return FInitStep; }
  // Step aStep with aHandler; the caller then sends the step's request.
  void StartMachine(bool aStartCommAfterInit, TInitStepEvent aHandler, int aStep = 1) {
    FInitStep = aStep;
    FStartCommAfterInit = aStartCommAfterInit;
    FOnNextInitStep = std::move(aHandler);
  }
  // The next step follows.
  void NextInitStep() { ++FInitStep; }
  // Runs the step handler with aSender; false when the machine is idle. The handler
  // may end the machine while it runs.
  bool RunInitStep(TObject* aSender) {
    if (!FOnNextInitStep) return false;
    const TInitStepEvent handler = FOnNextInitStep;
    handler(aSender);
    return true;
  }
  // After the last query: the machine ends unless it lets the G2 stream again.
  void AfterLastQuery() {
    if (!FStartCommAfterInit) FOnNextInitStep = nullptr;
  }
  // Sends start communication through aG2 (when there is one) as aSender; the machine ends.
  void SendStartCommAndEnd(TG2USB* aG2, TObject* aSender);
  // The machine ends where it is.
  void EndMachine() { FOnNextInitStep = nullptr; }
  void ResetMachine() {
    FOnNextInitStep = nullptr;
    FInitStep = 0;
  }

private:
  TInitStepEvent FOnNextInitStep;
  int FInitStep = 0;
  bool FStartCommAfterInit = false;
};

}  // namespace g2
