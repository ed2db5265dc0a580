#pragma once

#include <functional>
#include <utility>

#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2USB;
class TObject;

// A step handler of the start-up machines.
using TInitStepEvent = std::function<void(TObject* sender)>;

// The state of one start-up machine of a performance or slot: its step handler (idle
// while unassigned), its step and whether it lets the G2 stream again at its end. The
// machine's owner derives from it. User-interface thread.
struct G2SYNTH_EXPORT TInitMachine {
  TInitStepEvent FOnNextInitStep;
  int FInitStep = 0;
  bool FStartCommAfterInit = false;

  // Step 1 with aHandler; the caller then sends the first request.
  void StartMachine(bool aStartCommAfterInit, TInitStepEvent aHandler) {
    FInitStep = 1;
    FStartCommAfterInit = aStartCommAfterInit;
    FOnNextInitStep = std::move(aHandler);
  }
  // After the last query: the machine ends unless it lets the G2 stream again.
  void AfterLastQuery() {
    if (!FStartCommAfterInit) FOnNextInitStep = nullptr;
  }
  // Sends start communication through aG2 (when there is one) as aSender; the machine ends.
  void SendStartCommAndEnd(TG2USB* aG2, TObject* aSender);
  void ResetMachine() {
    FOnNextInitStep = nullptr;
    FInitStep = 0;
  }
};

}  // namespace g2
