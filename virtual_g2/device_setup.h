#pragma once

#include <string>

namespace g2 {

// What the environment asks of a device's session; read when the device is opened
// (see README.md). The control entry point changes some of it while a session runs.
struct TDeviceSetup {
  static constexpr int kMaxDelayMs = 60000;
  static constexpr int kMaxListEntries = 4096;
  std::string PerformanceFile;  // G2_VIRTUAL_PERFORMANCE: a performance file to start from
  std::string BanksFolder;      // G2_VIRTUAL_BANKS: patch and performance files for the bank list
  std::string DefsFolder;       // G2_VIRTUAL_DEFS: ModuleDef.xml and ParamDef.xml
  int LatencyMs = 0;            // G2_VIRTUAL_LATENCY_MS: delay before each answer
  int LedMs = 0;                // G2_VIRTUAL_LED_MS: period of the LED and VU stream, 0 = off
  int ListEntries = 64;         // G2_VIRTUAL_LIST_ENTRIES: entries per list answer at most
  bool StrictVersions = true;   // G2_VIRTUAL_STRICT: refuse requests with a wrong version byte
  std::string Faults;           // G2_VIRTUAL_FAULTS: the fault switches, as the text gives them
  std::string TraceFile;        // G2_VIRTUAL_TRACE: a recorded USB trace to play as the device
};

// Reads the setup from the environment. A value it does not understand is reported on
// standard error and replaced by the default.
TDeviceSetup ReadDeviceSetup();

// Parses text as a whole decimal number in [low, high]; false otherwise.
bool ParseNumber(const std::string& text, int low, int high, int& value);

}  // namespace g2
