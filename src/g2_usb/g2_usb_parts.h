#pragma once

// The parts of TG2USB as it holds them; internal to the transport.

#include <array>
#include <chrono>
#include <memory>

#include "client_role.h"
#include "client_send_message.h"
#include "g2_response_reader.h"
#include "g2_usb.h"
#include "param_upd_buffer.h"
#include "request_match.h"
#include "request_tracker.h"
#include "sharing_host.h"
#include "start_up.h"
#include "transfer_threads.h"
#include "usb_device.h"

namespace g2 {

// An R_OK to a command that changes the G2 (TRequestMatch::Settles), held back until the
// line goes quiet after it (an interrupt read that began after it brought nothing) or
// kSettleCap passed: a refusal that comes meanwhile fails the command, and the R_OK was
// one the G2 sent on its own. The head stays in the queue and nothing else is written
// meanwhile. User-interface thread.
struct TG2USB::TSettle {
  static constexpr std::chrono::milliseconds kSettleCap{200};
  uint64_t Serial = 0;                         // the request; 0: nothing is held
  std::unique_ptr<TG2ResponseMessage> Answer;  // the R_OK, processed, not broadcast yet
  std::chrono::steady_clock::time_point Start;
};

struct TG2USB::TParts {
  explicit TParts(TG2USB& aG2)
      : FDevice([&aG2](const std::string& aLine, int aLogCmd) { aG2.add_log_line(aLine, aLogCmd); }),
        FReader(&aG2),
        FTracker(kMaxQueuedMessages),
        FThreads(FDevice, FReader, FTracker, FParamUpdBufs) {}

  TUSBDevice FDevice;
  TG2ResponseReader FReader;
  TRequestTracker FTracker;
  std::array<TParamUpdBuffer, NSLOTS> FParamUpdBufs;
  TStartUp FStartUp;
  TSharingHost FSharing;
  TClientRole FClient;
  TSettle FSettle;
  // Declared last: joined before the parts above go.
  TTransferThreads FThreads;
};

}  // namespace g2
