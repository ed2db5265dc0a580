/*
 * Checks a connected synth by using it and then judging the recorded traffic. RunSelftest starts
 * the recording before the session, so the start-up is in it, and lets RunChecks save the model's
 * bytes, switch the variation there and back, read the performance again and compare. Only when
 * the session has stopped and the recording has ended does CheckTraffic read the file. Findings of
 * the stages go into one TReport, which prints them at once and keeps them in order; its list
 * decides between passed and failed, and its first entry is the one quoted.
 */
#include "selftest.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <g2synth/g2_device_select.h>
#include <g2synth/g2.h>
#include <g2synth/g2_file_patch.h>
#include <g2synth/g2_file_performance.h>
#include <g2synth/g2_file_slot.h>
#include "client_option.h"
#include <g2synth/g2_usb_patch.h>
#include <g2synth/g2_usb_performance.h>
#include <g2synth/g2_usb_slot.h>
#include <g2synth/g2_version.h>
#include <g2synth/usb_library.h>
#include "trace_check.h"

namespace {

// The report's lines, and the problems found.
class TReport {
public:
  explicit TReport(std::ostream& anOut) : FOut(anOut) {}
  void Line(const std::string& aLine) { FOut << aLine << std::endl; }
  // Keeps the bare text for the final count and quote, and prints it marked at the place where it
  // was found.
  void Problem(const std::string& aLine) {
    Problems.push_back(aLine);
    Line("  PROBLEM: " + aLine);
  }
  std::vector<std::string> Problems;

private:
  std::ostream& FOut;
};

// What the G2 holds, as the model has it: the performance as its file holds it (the
// settings, the four patches, the global knobs).
std::vector<uint8_t> ModelBytes(g2::TG2USB& aG2) {
  // Saving through memory makes two states comparable byte by byte. RunChecks catches an exception
  // from here and reports it as a problem.
  g2::TMemoryStream stream;
  aG2.Performance()->SaveToFile(stream);
  return stream.Bytes();
}

std::string Ms(double aMilliseconds) {
  std::ostringstream text;
  // Two decimals below 10, else one: 3.456 gives 3.46 ms and 12.34 gives 12.3 ms.
  text << std::fixed << std::setprecision(aMilliseconds < 10 ? 2 : 1) << aMilliseconds << " ms";
  return text.str();
}

std::string Since(std::chrono::steady_clock::time_point aStart) {
  return Ms(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - aStart).count());
}

// Selects variation aVariation of slot A and waits for the G2's acknowledgement.
bool SelectVariation(TG2Session& aSession, uint8_t aVariation, TReport& aReport) {
  g2::TG2USBSlot& slot = aSession.G2().GetSlot(0);
  // The outcome tells a refusal, which has an error number, from a failure, which has a reason
  // text. Variations count from 0 here and from 1 in the report: 0 is printed as 1.
  const g2::TRequestOutcome outcome = aSession.Request(slot.CreateSelectVariationMessage(aVariation));
  if (outcome.Acknowledged()) return true;
  aReport.Problem("Selecting variation " + std::to_string(aVariation + 1) + " of slot A " +
                  (outcome.Kind == g2::TRequestOutcome::TKind::rkRefused
                       ? "was refused (error " + std::to_string(outcome.ErrorNo) + ")."
                       : "failed: " + outcome.Reason));
  return false;
}

// The start-up, the harmless change and the second reading, on a started session.
void RunChecks(TG2Session& aSession, TReport& aReport) {
  g2::TG2USB& g2 = aSession.G2();
  g2::TG2USBPerformance& performance = g2.GetPerformance();
  std::string versions = "performance " + std::to_string(performance.PerfVersion()) + ", slots";
  for (uint8_t s = 0; s < g2::NSLOTS; ++s) versions += " " + std::to_string(performance.GetSlot(s).PatchVersion());
  aReport.Line("Synth: \"" + g2.SynthName() + "\"; performance \"" + performance.PerformanceName() +
               "\"; versions: " + versions);
  for (uint8_t s = 0; s < g2::NSLOTS; ++s) {
    g2::TG2FilePatch& patch = performance.GetSlot(s).GetPatch();
    aReport.Line(std::string("Slot ") + static_cast<char>('A' + s) + ": \"" + performance.GetSlot(s).PatchName() +
                 "\", " + std::to_string(patch.GetModuleList(g2::ltVA).Count()) + " + " +
                 std::to_string(patch.GetModuleList(g2::ltFX).Count()) + " modules, " +
                 std::to_string(patch.GetCableList(g2::ltVA).Count()) + " + " +
                 std::to_string(patch.GetCableList(g2::ltFX).Count()) + " cables, " +
                 std::to_string(patch.PatchSettings().VariationCount()) + " variations");
  }
  aReport.Line("Bank list: " + std::to_string(g2.BankList().Count()) + " entries");

  // Taken before anything is changed, as the reference for the comparison. If the model cannot be
  // saved there is nothing to compare with, so the checks end before a variation is selected.
  std::vector<uint8_t> before;
  try {
    before = ModelBytes(g2);
  } catch (const std::exception& error) {
    aReport.Problem(std::string("What the G2 sent cannot be written again as a patch: ") + error.what());
    return;
  }

  // The harmless change: another variation of slot A, then the active one again.
  g2::TG2FilePatch& patchA = performance.GetSlot(0).GetPatch();
  const uint8_t active = patchA.GetActiveVariation();
  // Has to differ from the active one: 0 gives 1, and another such as 5 gives 0.
  const uint8_t other = static_cast<uint8_t>(active == 0 ? 1 : 0);
  const auto changeStart = std::chrono::steady_clock::now();
  // The order matters: the second selection puts the active variation back. If the first one
  // fails, || skips the second.
  if (!SelectVariation(aSession, other, aReport) || !SelectVariation(aSession, active, aReport)) return;
  aReport.Line("Change: variation " + std::to_string(other + 1) + " of slot A selected, then variation " +
               std::to_string(active + 1) + " again (" + Since(changeStart) + ")");

  const auto readStart = std::chrono::steady_clock::now();
  // The model has to be read anew: saving it without this would compare the program's own memory
  // with itself.
  if (!aSession.ReadPerformance()) {
    aReport.Problem("Reading the performance again failed: " + aSession.Why());
    return;
  }
  aReport.Line("Second reading: " + Since(readStart));
  std::vector<uint8_t> after;
  try {
    after = ModelBytes(g2);
  } catch (const std::exception& error) {
    aReport.Problem(std::string("The second reading cannot be written again as a patch: ") + error.what());
    return;
  }
  if (after == before)
    aReport.Line("The G2 is left as it was found: the performance and its four patches read back the same.");
  else
    aReport.Problem("The performance or a patch reads back otherwise than before the change.");
}

void CheckTraffic(const std::string& aRecording, TReport& aReport) {
  g2::TUSBCapture capture;
  try {
    capture = g2::ReadUSBCaptureFile(aRecording);
  } catch (const std::exception& error) {
    aReport.Problem(std::string("The recording cannot be read: ") + error.what());
    return;
  }
  TTraceCheck check = CheckTrace(capture);
  aReport.Line("Traffic: " + std::to_string(check.Requests) + " requests, " + std::to_string(check.Commands) +
               " commands without answer, " + std::to_string(check.Messages) + " messages from the G2, " +
               std::to_string(check.Answers) + " answers");
  // Without an answered request size() - 1 would wrap round, so the figures are left out.
  if (!check.RoundTripsMs.empty()) {
    // Sorted so that a fraction q picks a rank. The index is cut down: with 10 times, 0.5 gives
    // 4.5 and so index 4, and 0.9 gives 8.1 and so index 8.
    std::sort(check.RoundTripsMs.begin(), check.RoundTripsMs.end());
    const auto at = [&](double q) { return check.RoundTripsMs[static_cast<size_t>(q * (check.RoundTripsMs.size() - 1))]; };
    aReport.Line("Round trips: fastest " + Ms(at(0)) + ", median " + Ms(at(0.5)) + ", 90% within " + Ms(at(0.9)) +
                 ", slowest " + Ms(at(1)));
  }
  for (const std::string& problem : check.Problems) aReport.Problem(problem);
}

}  // namespace

TExitCode RunSelftest(const std::string& aLibraryPath, const TUSBOptions& anOptions, std::ostream& anOut) {
  const TUSBOptions& options = anOptions;
  TReport report(anOut);
  std::mutex errorsLock;  // guards errors: log lines come from any thread
  std::vector<std::string> errors;
  // The traffic is always recorded: into --record's file, else a temporary one.
  TExitCode startCode = ecSuccess;
  std::string recording = options.Record;
  bool temporary = false;
  if (recording.empty()) {
    // mkstemp writes the unique name over the XXXXXX, so this has to be a modifiable array.
    char name[] = "/tmp/g2-selftest-XXXXXX";
    const int fd = mkstemp(name);
    // Only the name is needed from here on; the recorder is given the path, not the descriptor.
    if (fd >= 0) close(fd);
    recording = name;
    temporary = true;
  }
  {
    // The session lives in an inner block and the errors outside it, because this callback holds
    // references to them and must not outlive them. Lines that are not errors are dropped.
    TG2Session session(aLibraryPath, [&](const std::string& line, bool error) {
      if (!error) return;
      std::scoped_lock lock(errorsLock);
      errors.push_back(line);
    });
    if (options.UsbDebug) g2::SetUSBDebugLevel(255);
    report.Line("G2 self-test");
    report.Line("Library: g2 " + std::string(G2SYNTH_VERSION) + "; " + g2::USBVersionLine());
    const std::vector<g2::TG2DeviceInfo> devices = g2::ListG2Devices();
    // Device counts from 1 and the list from 0: of three devices, number 2 is devices[1]. A number
    // beyond the list prints no device line.
    if (options.Device <= static_cast<int>(devices.size()))
      report.Line("Device: G2 " + std::to_string(options.Device) + " of " + std::to_string(devices.size()) + ", " +
                  g2::DeviceText(devices[static_cast<size_t>(options.Device - 1)]) + ", release " +
                  ReleaseText(devices[static_cast<size_t>(options.Device - 1)].Release));
    // The recording starts before the session so that the first request is captured too:
    // CheckTrace tells the device by the first write.
    std::string why;
    // Without a USB library there is nothing to record; the start says why.
    if (session.USBLibraryLoaded() && !g2::StartUSBRecording(recording, why)) {
      std::cerr << "Cannot record to " << recording << ": " << why << std::endl;
      return ecFailed;
    }
    session.SetDeviceNumber(options.Device);
    session.SetStopOnFailure(true);
    const auto start = std::chrono::steady_clock::now();
    startCode = StartExitCode(session.Start());
    if (startCode == ecSuccess) {
      report.Line("Start-up: done in " + Since(start));
      if (const std::optional<g2::TUSBVersion> version = g2::GetUSBVersion())
        report.Line("USB driver: " + g2::FormatUSBVersion(version->driver));
      RunChecks(session, report);
    } else {
      report.Problem("The start-up failed: " + session.Why());
    }
    session.Stop();
    // Ended after Stop, so that traffic of the closing is still recorded, and before CheckTraffic
    // reads the file.
    g2::StopUSBRecording();
  }
  CheckTraffic(recording, report);
  if (temporary)
    std::remove(recording.c_str());
  else
    report.Line("Recording: " + recording);
  // Added last, so that a problem found by the checks comes before these and is the one quoted as
  // the first.
  for (const std::string& error : errors) report.Problem("The library logged an error: " + error);
  if (report.Problems.empty()) {
    report.Line("Result: passed");
    return ecSuccess;
  }
  const std::string failed = "FAILED (" + std::to_string(report.Problems.size()) +
                             (report.Problems.size() == 1 ? " problem" : " problems") +
                             "; the first: " + report.Problems.front() + ")";
  report.Line("Result: " + failed);
  std::cerr << "The self-test " << failed << std::endl;
  // A G2 that could not be reached is told apart; one that started and then failed is a
  // problem the check found.
  return startCode == ecNoG2 || startCode == ecConnectionFailed ? startCode : ecFailed;
}

