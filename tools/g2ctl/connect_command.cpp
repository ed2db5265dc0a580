// `g2ctl connect`: connects to the first G2, runs its start-up (synth settings,
// performance, the four patches, global knobs, bank list), prints the lines that the
// tester window shows (the USB library's version, the G2 devices found, the device used
// and every log line of the library), disconnects and prints a short summary: the
// synth, the performance and the four patch names; with --json only the summary, as
// JSON. With --client HOST:PORT it does the same through a sharing server. Exit
// status: 0 done, 1 no G2 found, 2 the device could not be opened, configured or
// claimed (with --client: the server could not be reached or is full), 3 the log could not be
// saved, 4 the start-up did not finish (a request of it failed, or it stopped).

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

constexpr int kNoDevice = 1;
constexpr int kConnectionFailed = 2;
constexpr int kSaveFailed = 3;
constexpr int kStartUpUnfinished = 4;

struct TConnectOptions {
  TClientTarget Client;
  std::string SaveLog;
  bool Virtual = false;
  bool Json = false;
  TUSBOptions Usb;
};

// Prints lines on standard output (unless quiet) and keeps them for saving. Lines may
// come from any thread; each is printed whole.
class TLinePrinter {
public:
  explicit TLinePrinter(bool quiet) : FQuiet(quiet) {}

  void Print(const std::string& line) {
    std::scoped_lock linesLock(FLinesLock);
    if (!FQuiet) std::cout << line << std::endl;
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
  const bool FQuiet;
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

int Connect(TG2Session& session, bool json, const TClientTarget& client) {
  const TG2Session::TStart start = StartWithProgress(session, client, !json && isatty(STDERR_FILENO));
  if (start == TG2Session::TStart::stNoDevice) return kNoDevice;
  if (start == TG2Session::TStart::stConnectionFailed) {
    std::cerr << session.Why() << std::endl;
    return kConnectionFailed;
  }
  session.Stop();
  if (start != TG2Session::TStart::stStarted) {
    std::cerr << session.Why() << std::endl;
    return kStartUpUnfinished;
  }
  PrintSummary(Summarize(session.G2()), json);
  return 0;
}

int RunConnect(const TConnectOptions& options) {
  TLinePrinter printer(options.Json);
  int result = 0;
  {
    TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "",
                       [&printer](const std::string& line, bool) { printer.Print(line); });
    session.SetDeviceNumber(options.Usb.Device);
    result = StartRecording(options.Usb) ? Connect(session, options.Json, options.Client) : kSaveFailed;
  }
  if (!options.SaveLog.empty() && !printer.Save(options.SaveLog)) {
    std::cerr << "Cannot save the log to " << options.SaveLog << std::endl;
    if (result == 0) result = kSaveFailed;
  }
  return result;
}

}  // namespace

void AddConnectCommand(CLI::App& app) {
  auto options = std::make_shared<TConnectOptions>();
  CLI::App* command = app.add_subcommand(
      "connect",
      "Connect to the first G2, read what it holds, disconnect, and print the log and a summary (synth, "
      "performance, patch names). Exit status: 0 done, 1 no G2 found, 2 the device could not be opened, "
      "configured or claimed (with --client: the server could not be reached or is full), 3 the log could not be saved, 4 "
      "the start-up did not finish (a request of it failed, or it stopped; standard error says why).");
  command->add_option("--save-log", options->SaveLog, "Also save the printed lines to FILE (CR LF line ends)")
      ->type_name("FILE");
  AddVirtualFlag(*command, options->Virtual);
  AddClientOption(*command, options->Client);
  AddUSBOptions(*command, options->Usb);
  command->add_flag("--json", options->Json, "Print only the summary, as JSON (the log still goes to --save-log)");
  command->callback([options] {
    const int result = RunConnect(*options);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
