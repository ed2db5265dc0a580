#pragma once

// The fault switches of the virtual G2: ways in which a device misbehaves on purpose, so
// that a host's error paths can be tried (see README.md, "Fault switches"). They are set
// from G2_VIRTUAL_FAULTS at every open and changed by the control command "fault".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device_framing.h"

namespace g2 {

class TProtocolEngine;
class TVirtualSynth;

// The switches by kind; also the index of their counters.
enum TFaultKind : uint8_t {
  fkNoAnswer,      // a request gets no answer
  fkBadCrc,        // an answer's CRC is wrong
  fkNoBulk,        // an answer is announced extended and its bulk data never comes
  fkShortBulk,     // an extended answer's bulk data comes only in part
  fkBadPacket,     // an answer's interrupt packet is neither embedded nor extended
  fkError,         // a request is refused with R_ERROR, unapplied
  fkSpurious,      // a message the G2 sends on its own comes before an answer
  fkSplitBulk,     // extended data comes in several bulk packets
  fkVanishAfter,   // the device goes as if unplugged
  fkStallBulkOut,  // bulk writes time out
  fkLoseCommand,   // the write of a slot command fails and the command is lost
  kFaultKinds
};

// The name of a switch as the text gives it ("noanswer", "vanish-after", ...).
const char* FaultName(TFaultKind kind);

// The messages that the switch "spurious" sends before an answer.
enum class TSpuriousKind : uint8_t { None, Knob, Select, MidiCC, Retrieved, Version, SlotOk };

// The R_ERROR code of an answer that the switch "error" refused.
inline constexpr uint8_t kFaultErrorCode = 0x07;

// What the switches do to the answer of one request (and to other messages: none of them).
struct TAnswerFaults {
  bool BadCrc = false;
  bool NoBulk = false;
  bool ShortBulk = false;
  bool BadPacket = false;
  bool Error = false;
  TSpuriousKind Spurious = TSpuriousKind::None;
};

// What the switches do to one request frame.
struct TRequestPlan {
  bool Drop = false;  // no answer: the frame is not handled at all
  TAnswerFaults Answer;
};

// The packets that carry one message from the device: exactly one interrupt packet and
// the bulk packets that follow it (none for an embedded message).
struct TFramedMessage {
  TBytes Interrupt;
  std::vector<TBytes> Bulk;
};

// Frames message (without CRC) as the G2 sends it: embedded when it has at most
// kMaxEmbeddedMessage bytes and is not the init answer, extended otherwise; then applies
// faults, and splits the bulk data into pieces (1: one packet) of nearly equal size.
TFramedMessage FrameMessage(const TBytes& message, const TAnswerFaults& faults, int pieces);

// The message that spurious of kind sends while a request of slot (0-3; 0 for a system
// request) is outstanding; empty when the model has nothing to send. The caller holds
// the model lock. A knob turn sets the slot's selected parameter to the value it holds,
// so the model stays as it is.
TBytes SpuriousMessage(TSpuriousKind kind, uint8_t slot, TProtocolEngine& engine, TVirtualSynth& synth);

// The active switches of one device and what they did. Not thread-safe: the device
// guards it with its lock.
class TFaultSwitches {
public:
  // Adds the switches of text, a comma list (README.md gives the syntax); a switch of a
  // kind that takes no sub-command replaces the one active. All or nothing: false, with
  // the reason in error and nothing changed, when a part is not understood.
  bool Set(const std::string& text, std::string& error);
  // Removes every switch, or those of one name; false for an unknown name. The counters stay.
  void Clear() { FSwitches.clear(); }
  bool Clear(const std::string& name);
  // The active switches in the syntax of Set, comma-separated; empty when none.
  std::string Text() const;

  // Decides what happens to a request frame (the init message, 0x2C or 0x28+s), uses up
  // one turn of each switch that takes it and counts it.
  TRequestPlan TakeRequest(const TBytes& frame);
  // Whether the slot command frame (0x38+s) is lost (the switch "losecommand"), using
  // up a turn and counting it.
  bool TakeCommand(const TBytes& frame) { return Take(fkLoseCommand, SubCommand(frame)); }
  // Whether the device vanishes before it takes another request, when it has taken
  // requests already.
  bool Vanishes(int requests) const;
  // Whether bulk-out is stalled once requests requests were taken.
  bool StallsBulkOut(int requests) const;
  // Bulk pieces of each extended message: 1 unless "splitbulk" is on.
  int BulkPieces() const;

  // Counts one act of a switch that the device carries out itself (vanish-after,
  // stall-bulkout, splitbulk); TakeRequest counts the others.
  void Count(TFaultKind kind) { ++FCounts[kind]; }
  const std::array<int, kFaultKinds>& Counts() const { return FCounts; }

private:
  struct TSwitch {
    TFaultKind Kind = fkNoAnswer;
    int Sub = -1;        // the sub-command it takes, -1 for every request
    int Remaining = -1;  // turns left, -1 for no limit
    int Number = 0;      // pieces (splitbulk), requests before it acts (vanish-after, stall-bulkout)
    TSpuriousKind Spurious = TSpuriousKind::None;
    std::string Text;    // as given
  };
  static bool Parse(const std::string& text, TSwitch& fault, std::string& error);
  // The sub-command of a request or command frame (the init message: CMD_INIT), -2 for
  // a frame too short to have one.
  static int SubCommand(const TBytes& frame);
  // The first switch of kind with turns left that takes sub (-1: none), its turn used
  // and counted.
  bool Take(TFaultKind kind, int sub, TSwitch* taken = nullptr);
  const TSwitch* Find(TFaultKind kind) const;

  std::vector<TSwitch> FSwitches;
  std::array<int, kFaultKinds> FCounts{};
};

}  // namespace g2
