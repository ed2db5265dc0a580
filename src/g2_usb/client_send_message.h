#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "g2_client.h"
#include "g2_protocol.h"
#include "g2_message.h"
#include "request_match.h"
#include "request_outcome.h"

namespace g2 {

// One entry of the send queue: a command, who sent it and which answers complete it.
// Made and owned by the transport (TG2USB); the head of the queue is the request being
// written or answered. The send thread reads an entry only under the queue's lock.
struct TClientSendMessage {
  std::unique_ptr<TG2SendMessage> FMessage;  // owned
  TClient FMessageSender;
  int FClientContext = 0;     // the sharing connection it came from; 0 for a local command
  uint64_t Serial = 0;        // unique per transport, in the order of queueing
  TRequestMatch Match;        // the answers that complete it
  bool FromInitSequence = false;  // sent by a step of the start-up machines
  bool Framed = false;            // PrepareForSend has run (it runs once)
  // The framed bytes as the send thread writes them (made once, shared with the error
  // texts of the frame written last); none until it is first written.
  std::shared_ptr<const std::vector<uint8_t>> Frame;
  int Retries = 0;                // writes after the first
  uint64_t Round = 0;             // its connection's turn in the queue (EnqueueFair)
  TRequestDoneEvent OnDone;       // told how it ended; may be empty
  std::shared_ptr<void> FInFlight;  // a sharing client's in-flight token, released with the entry
};

}  // namespace g2
