#pragma once

// A check of the USB traffic of a G2 session, read from its recording: the frames the
// host wrote, the messages the G2 sent (interrupt packets and the bulk data of the
// extended ones), and whether they fit the G2's protocol: every message whole and with
// a good CRC, every request answered once before the next one was written, no refusal,
// nothing unasked, no transfer error. Independent of the library's own reading, so that
// a difference between the library and the device shows in both.

#include <cstddef>
#include <string>
#include <vector>

#include <g2synth/usb_capture.h>

struct TTraceCheck {
  int Requests = 0;   // requests written (init, system and slot requests)
  int Commands = 0;   // commands without answer written (parameter changes, selections)
  int Messages = 0;   // messages the G2 sent, LED and VU data included
  int Answers = 0;    // messages that answered a request
  std::vector<double> RoundTripsMs;  // from each request's write to its answer
  // What was wrong, one line each, in the order found; at most kMaxProblems, then one
  // line that counts the rest.
  std::vector<std::string> Problems;
  static constexpr size_t kMaxProblems = 20;
};

// Checks the traffic of the G2 in aCapture: the device of the first bulk write, its
// endpoints told by their kind.
TTraceCheck CheckTrace(const g2::TUSBCapture& aCapture);
