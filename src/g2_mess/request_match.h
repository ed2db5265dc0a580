#pragma once

#include <cstdint>

#include "g2_message.h"

namespace g2 {

// The kind of a message the G2 sent, as far as telling answers apart needs it: the
// command byte, the version byte and the sub-command (the byte after the version).
struct TAnswerKind {
  bool Init = false;  // the answer to the init message
  uint8_t Command = 0;
  uint8_t Version = 0;
  uint8_t Sub = 0;

  // The kind of aMessage as the checked parser hands it on (embedded: header byte
  // first). Bytes the message lacks read as 0.
  static TAnswerKind Of(const TG2ResponseMessage& aMessage);
};

// Which answers complete one request: the G2 answers each request with one message of
// a kind that fits it (a patch query with a patch, a command with OK), or with an
// error. Messages the G2 sends on its own (a knob turned, a parameter selected, LED and
// VU data, MIDI controller and retrieve notices, version reports) complete only a
// request that asks for exactly that kind. The table of requests and their answers is
// in request_match.cpp, in the message layer beside the builders; the transport and the
// sharing server use it. A plain value; any thread.
class TRequestMatch {
public:
  TRequestMatch() = default;
  // The answers that complete aMessage (a command as the builders make it: two length
  // bytes, then R, the command byte, the version and the sub-command). A message
  // without an answer matches nothing.
  static TRequestMatch For(const TG2SendMessage& aMessage);

  // True when an answer of kind aAnswer completes the request.
  bool CompletedBy(const TAnswerKind& aAnswer) const;
  // True for a query that changes nothing on the G2: sending it twice is harmless.
  bool Retryable() const { return FRetryable; }
  // True for a command that changes what the G2 holds and that it acknowledges with
  // R_OK: an R_OK that fits it is taken only once no refusal follows at once, since the
  // G2 may send an R_OK of its own just before the answer.
  bool Settles() const { return FSettles; }

private:
  bool FInit = false;
  uint8_t FCommand = 0;      // the answer's command byte: 0x0C, or 0x08 + slot
  uint8_t FSubs[3] = {};     // the answer's sub-commands that fit
  uint8_t FSubCount = 0;
  bool FVersionReport = false;  // the answer carries VERSION_REPORT (a version report)
  bool FRetrieveNotice = false; // a retrieve notice (01 04 00 38 s) also completes it
  bool FRetryable = false;
  bool FSettles = false;
};

// True for a sub-command that the G2 takes in a request or command a program sends
// (what the sharing server lets through to it).
bool IsG2SubCommand(uint8_t aSub);

}  // namespace g2
