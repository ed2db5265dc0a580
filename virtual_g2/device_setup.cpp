/*
 * Fills the setup from environment variables over the defaults of the struct. Texts are taken as
 * they are; numbers pass through ParseNumber, which writes its result only on success, so a
 * refused value leaves the default standing.
 */
#include "device_setup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace g2 {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string cannot be built from null. Unset
  // and empty look the same to callers.
  return value != nullptr ? value : "";
}

void ReadNumber(const char* name, int low, int high, int& value) {
  const std::string text = Variable(name);
  if (text.empty()) return;
  if (!ParseNumber(text, low, high, value))
    std::fprintf(stderr, "virtual G2: %s=%s is not understood (a number from %d to %d); using %d\n", name,
                 text.c_str(), low, high, value);
}

}  // namespace

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  int number = 0;
  // from_chars accepts no leading blank or plus sign, and the test of end refuses trailing text
  // such as "12ms".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) return false;
  value = number;
  return true;
}

TDeviceSetup ReadDeviceSetup() {
  TDeviceSetup setup;
  setup.PerformanceFile = Variable("G2_VIRTUAL_PERFORMANCE");
  setup.BanksFolder = Variable("G2_VIRTUAL_BANKS");
  setup.DefsFolder = Variable("G2_VIRTUAL_DEFS");
  setup.Faults = Variable("G2_VIRTUAL_FAULTS");
  setup.TraceFile = Variable("G2_VIRTUAL_TRACE");
  ReadNumber("G2_VIRTUAL_LATENCY_MS", 0, TDeviceSetup::kMaxDelayMs, setup.LatencyMs);
  ReadNumber("G2_VIRTUAL_LED_MS", 0, TDeviceSetup::kMaxDelayMs, setup.LedMs);
  ReadNumber("G2_VIRTUAL_LIST_ENTRIES", 1, TDeviceSetup::kMaxListEntries, setup.ListEntries);
  // Goes through an int because ReadNumber fills ints; 1 repeats the default of StrictVersions.
  int strict = 1;
  ReadNumber("G2_VIRTUAL_STRICT", 0, 1, strict);
  setup.StrictVersions = strict != 0;
  return setup;
}

}  // namespace g2
