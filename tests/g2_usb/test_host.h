#pragma once

// A host for end-to-end tests of the message layer: it talks to a G2 (in the tests, the
// virtual G2) through the USB binding and TG2USB's transfers, one request at a time, on
// the calling thread alone. Requests are built by the message layer's builders, framed by
// PrepareForSend and written with bwrite; answers are read with iread and bread (each
// read bounded), checked by TG2ResponseReader and handed to ProcessReceivedMessage; a
// request that the G2 completed without R_ERROR is then applied with ProcessSendMessage,
// as the transport does with an acknowledged command.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g2_message.h"
#include "g2_usb.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"

namespace g2 {

// What one request to the G2 gave.
struct TExchange {
  bool Written = false;    // the whole frame went out
  bool Completed = false;  // a message completed it (a command without answer: when written)
  bool Refused = false;    // the completing message was an R_ERROR
  bool Processed = true;   // every message read meanwhile was accepted by the processors
  bool Applied = false;    // ProcessSendMessage accepted the acknowledged request
  int Messages = 0;        // messages read until the completion

  // Completed, acknowledged, every answer processed and the request applied.
  bool Ok() const { return Written && Completed && !Refused && Processed && Applied; }
};

// The host: a TG2USB (and so the whole message-layer model) with a blocking,
// single-threaded request/answer loop. Not copyable; one thread.
class TTestHost : public TG2USB {
public:
  // Every read waits at most this long for the device: a bound, not a delay.
  static constexpr int kReadTimeoutMs = 5000;
  // Messages read for one request at most before it counts as not completed.
  static constexpr int kMaxMessagesPerRequest = 64;
  // List queries of a start-up at most (the G2's two modes hold 2 x 32 x 128 places).
  static constexpr int kMaxListQueries = 8192;

  TTestHost() = default;
  TTestHost(const TTestHost&) = delete;
  TTestHost& operator=(const TTestHost&) = delete;

  // Selects the first G2 of a new device search and opens it (Init). True when open.
  bool Open();

  // Frames aMessage, writes it and, when the G2 answers it, reads and processes messages
  // until one completes it: its command equals the request's, or it is a system notice
  // (4) for a system request, or it is an R_ERROR. A completed request without R_ERROR
  // is applied with ProcessSendMessage (sender ID 0). A failed write or read ends the
  // exchange without completion. aMessage is taken whole (builders' messages).
  TExchange Request(std::unique_ptr<TG2SendMessage> aMessage);
  // Reads one message that the G2 sends on its own and processes it. False when none
  // came within the time-out, the reader refused it or the processors did.
  bool ReceiveOne();

  // The requests of a start-up in the order of the initialization sequence: init, stop
  // communication, version, synth settings, unknown 1, performance (ReadPerformance),
  // list queries until the list parser reports mode 2, start communication. True when
  // every exchange was Ok. Each request is built when its turn comes, so it carries
  // the versions of the answers before it.
  bool StartUp();
  // The performance part of a start-up: performance settings, unknown 2, each slot
  // (ReadSlot), global knobs. True when every exchange was Ok.
  bool ReadPerformance();
  // A slot's part of a start-up: patch version, patch, name, current note, notes,
  // resources VA and FX, unknown 6, selected parameter. True when every exchange was Ok.
  bool ReadSlot(uint8_t aSlot);

  // The messages written so far (without length field and CRC), in order.
  const std::vector<std::vector<uint8_t>>& Sent() const { return FSent; }
  // The messages read so far (as TG2ResponseReader handed them on), in order.
  const std::vector<std::vector<uint8_t>>& Received() const { return FReceived; }

private:
  // Reads one message: an interrupt packet and, for the extended form, the bulk bytes it
  // announces. False (with the reader's log line) when a read fails or it is refused.
  bool Receive(TG2ResponseMessage& aMessage);
  // Reads aLength bytes from bulk-in, in as many reads as the device needs.
  bool ReadBulk(std::vector<uint8_t>& aData, size_t aLength);
  // Request() for each message that the makers build in turn; false at the first
  // exchange that is not Ok.
  bool RequestAll(const std::vector<std::function<std::unique_ptr<TG2SendMessage>()>>& aMakers);

  std::vector<std::vector<uint8_t>> FSent;
  std::vector<std::vector<uint8_t>> FReceived;
};

}  // namespace g2
