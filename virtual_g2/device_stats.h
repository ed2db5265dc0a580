#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "fault_switches.h"

namespace g2 {

// What a device saw in its current (or last) session; the device guards it with its lock.
struct TDeviceStats {
  static constexpr size_t kMaxRecordedRequests = 4096;

  // Each request (init, 0x2C, 0x28+s) in arrival order: its first message bytes in
  // upper-case hex, " ..." when it is longer than kRecordedBytes. Past
  // kMaxRecordedRequests only RequestCount grows.
  static constexpr size_t kRecordedBytes = 8;
  std::vector<std::string> Requests;
  int RequestCount = 0;
  int Commands = 0;    // slot commands without answer (0x38+s) applied
  int Answers = 0;     // answers sent
  int CrcErrors = 0;   // frames dropped for a CRC that did not match
  int Violations = 0;  // frames that break the protocol (see README.md)
  int Overflows = 0;   // packets or frames refused at the bound of a queue
  int BulkWrites = 0;    // bulk-out writes taken (a frame may come in several)
  int LargestWrite = 0;  // bytes of the largest of them
  std::array<int, kFaultKinds> Faults{};  // what each fault switch did (see TFaultSwitches)

  // The text of the "stats" control command.
  std::string Text() const;
};

}  // namespace g2
