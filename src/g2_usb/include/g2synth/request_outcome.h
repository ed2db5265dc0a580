#pragma once

#include <functional>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// How one queued command ended: the G2 acknowledged it, the G2 refused it with an
// error answer (its code in ErrorNo), or it failed without an answer (no answer in time,
// or it could not be written; the reason in Reason, as logged). A plain value.
struct G2SYNTH_EXPORT TRequestOutcome {
  enum class TKind { rkAcknowledged, rkRefused, rkFailed };
  TKind Kind = TKind::rkFailed;
  int ErrorNo = 0;
  std::string Reason;

  bool Acknowledged() const { return Kind == TKind::rkAcknowledged; }
};

// Told once how a queued command ended; runs on the user-interface thread.
using TRequestDoneEvent = std::function<void(const TRequestOutcome& outcome)>;

}  // namespace g2
