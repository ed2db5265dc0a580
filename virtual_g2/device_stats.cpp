/*
 * Formats the counters as text, one name and value per line, followed by a line per fault kind and
 * one per recorded request.
 */
#include "device_stats.h"

namespace g2 {

std::string TDeviceStats::Text() const {
  std::string text = "requests " + std::to_string(RequestCount) + "\ncommands " + std::to_string(Commands) +
                     "\nanswers " + std::to_string(Answers) + "\ncrc_errors " + std::to_string(CrcErrors) +
                     "\nviolations " + std::to_string(Violations) + "\noverflows " + std::to_string(Overflows) +
                     "\nbulk_writes " + std::to_string(BulkWrites) + "\nlargest_write " + std::to_string(LargestWrite) +
                     "\n";
  // The index doubles as the TFaultKind value, so the array must stay in the order of that enum.
  for (size_t kind = 0; kind < Faults.size(); ++kind)
    text += std::string("fault ") + FaultName(static_cast<TFaultKind>(kind)) + " " + std::to_string(Faults[kind]) + "\n";
  for (const std::string& request : Requests) text += "request " + request + "\n";
  return text;
}

}  // namespace g2
