// `g2ctl connect`: connects to the first G2, runs its start-up (synth settings,
// performance, the four patches, global knobs, bank list), disconnects and prints a
// short summary: the synth, the performance and the four patch names; with --json as
// JSON. With --verbose it prints before it the lines that the tester window shows (the
// USB library's version, the G2 devices found, the device used and every log line of
// the library); --save-log saves them in any case. With --client HOST:PORT it does the
// same through a sharing server. Exit status: see exit_codes.h; a failure is one line
// on standard error.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client_option.h"
#include "commands.h"
#include <g2synth/g2_file_performance.h>
#include <g2synth/g2_file_slot.h>
#include "json_writer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TConnectOptions {
  TClientTarget Client;
  std::string SaveLog;
  bool Virtual = false;
  bool Json = false;
  bool Verbose = false;
  TUSBOptions Usb;
};

// Prints lines on anOut (when given) and keeps them for saving. Lines may come from any
// thread; each is printed whole.
class TLinePrinter {
public:
  explicit TLinePrinter(std::ostream* anOut) : FOut(anOut) {}

  void Print(const std::string& line) {
    std::scoped_lock linesLock(FLinesLock);
    if (FOut != nullptr) *FOut << line << std::endl;
    FLines.push_back(line);
  }

  // Writes every printed line, each ended by CR LF; false when the file cannot be written.
  bool Save(const std::string& fileName) {
    std::scoped_lock linesLock(FLinesLock);
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    for (const std::string& line : FLines) file << line << "\r\n";
    file.close();
    return !file.fail();
  }

private:
  std::ostream* const FOut;
  std::mutex FLinesLock;  // guards FLines and the output
  std::vector<std::string> FLines;
};

// What the G2 holds, as the start-up read it.
struct TSummary {
  std::string Synth;
  std::string Performance;
  std::vector<std::string> Patches;
};

TSummary Summarize(g2::TG2USB& g2) {
  TSummary summary;
  summary.Synth = g2.SynthName();
  g2::TG2FilePerformance& performance = *g2.Performance();
  summary.Performance = performance.PerformanceName();
  for (uint8_t s = 0; s < g2::NSLOTS; ++s) summary.Patches.push_back(performance.GetSlot(s).PatchName());
  return summary;
}

void PrintSummary(const TSummary& summary, bool json) {
  if (json) {
    TJsonWriter writer(std::cout);
    writer.BeginObject();
    writer.Member("synth", summary.Synth);
    writer.Member("performance", summary.Performance);
    writer.Key("patches");
    writer.BeginObject();
    for (size_t s = 0; s < summary.Patches.size(); ++s)
      writer.Member(std::string(1, static_cast<char>('A' + s)), summary.Patches[s]);
    writer.EndObject();
    writer.EndObject();
    std::cout.flush();
    return;
  }
  std::cout << "Synth: " << summary.Synth << "\nPerformance: " << summary.Performance << "\n";
  for (size_t s = 0; s < summary.Patches.size(); ++s)
    std::cout << "Slot " << static_cast<char>('A' + s) << ": " << summary.Patches[s] << "\n";
  std::cout.flush();
}

TExitCode Connect(TG2Session& session, bool json, const TClientTarget& client) {
  const TG2Session::TStart start = StartWithProgress(session, client, !json && isatty(STDERR_FILENO));
  session.Stop();
  if (const TExitCode code = StartExitCode(start); code != ecSuccess) {
    std::cerr << session.Why() << std::endl;
    return code;
  }
  PrintSummary(Summarize(session.G2()), json);
  return ecSuccess;
}

TExitCode RunConnect(const TConnectOptions& options) {
  // The log goes before the summary on standard output; beside JSON, on standard error.
  TLinePrinter printer(!options.Verbose ? nullptr : options.Json ? &std::cerr : &std::cout);
  TExitCode result = ecSuccess;
  {
    TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "",
                       [&printer](const std::string& line, bool) { printer.Print(line); });
    session.SetDeviceNumber(options.Usb.Device);
    result = ApplyUSBOptions(options.Usb) ? Connect(session, options.Json, options.Client) : ecFailed;
  }
  if (!options.SaveLog.empty() && !printer.Save(options.SaveLog)) {
    std::cerr << "Cannot save the log to " << options.SaveLog << std::endl;
    if (result == ecSuccess) result = ecFailed;
  }
  return result;
}

}  // namespace

void AddConnectCommand(CLI::App& app) {
  auto options = std::make_shared<TConnectOptions>();
  CLI::App* command = app.add_subcommand(
      "connect",
      "Connect to the first G2, read what it holds, disconnect, and print a summary (synth, performance, patch "
      "names); with --verbose, the log before it. A failure is one line on standard error.");
  command
      ->add_option("--save-log", options->SaveLog,
                   "Save the log's lines to FILE (CR LF line ends), with or without --verbose")
      ->type_name("FILE");
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  AddClientOption(*command, options->Client);
  AddVerboseFlag(*command, options->Verbose);
  command->add_flag("--json", options->Json,
                    "Print the summary as JSON (with --verbose the log goes to standard error)");
  command->callback([options] {
    if (const TExitCode result = RunConnect(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
