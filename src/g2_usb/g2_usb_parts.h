#pragma once

#include <array>
#include <chrono>
#include <memory>

#include "client_send_message.h"
#include "g2_response_reader.h"
#include "g2_usb.h"
#include "in_flight_limit.h"
#include "lib_usb_binding.h"
#include "locked_list.h"
#include "param_upd_buffer.h"
#include "request_match.h"
#include "worker_thread.h"

namespace g2 {

// The send queue of a transport: the entries in the order of queueing, at most
// TG2USB::kMaxQueuedMessages.
class TSendMessageQueue : public TLockedList<std::unique_ptr<TClientSendMessage>> {
public:
  using TLockedList::TLockedList;
};

struct TG2USB::TClientWait {
  bool Active = false;
  uint64_t Serial = 0;
  bool FailurePosted = false;
  std::chrono::steady_clock::time_point Deadline;
};

struct TG2USB::TSettle {
  uint64_t Serial = 0;  // the request; 0: nothing is held
  std::unique_ptr<TG2ResponseMessage> Answer;  // the R_OK, processed, not broadcast yet
  std::chrono::steady_clock::time_point Start;
};

// What TG2USB holds by reference; see the members of the same names there.
struct TG2USB::TParts {
  explicit TParts(TG2USB& aG2) : FReader(&aG2) {}

  usb_config_descriptor g2conf{};
  usb_interface g2intf{};
  TG2ResponseReader FReader;
  TInFlightLimit FReceivedBacklog{kMaxReceivedBacklog};
  TSendMessageQueue FSendMessageQueue{kMaxQueuedMessages};
  std::array<TParamUpdBuffer, NSLOTS> FParamUpdBufs;
  TClientWait FClientWait;
  TSettle FSettle;
};

struct TG2USB::TThreads {
  TWorkerThread FReceiveMessageThread;
  TWorkerThread FSendMessageThread;
};

}  // namespace g2
