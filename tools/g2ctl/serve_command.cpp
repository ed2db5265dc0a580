// `g2ctl serve`: connects to the first G2, runs its start-up and shares it over TCP
// until SIGINT or SIGTERM: other programs (g2ctl --client, editors) use the G2 through
// it. Prints "Listening on ADDR:PORT" ("[ADDR]:PORT" for an IPv6 address) once it
// accepts connections, then the clients as they come and go; the errors go to standard
// error, and on an address other than the loopback a warning that anyone who reaches
// the port controls the G2. Exit status (exit_codes.h): 0 stopped by a signal, ecNoG2,
// ecConnectionFailed (the device or the port could not be opened), ecG2Stopped (the
// connection to the G2 was lost); a failure is one line on standard error.

#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "client_option.h"
#include "commands.h"
#include <g2synth/g2_device_select.h>
#include <g2synth/g2_usb.h>
#include <g2synth/usb_library.h>
#include <g2synth/queue_dispatcher.h>
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TServeOptions {
  bool Virtual = false;
  std::string Listen = "127.0.0.1";
  int Port = g2::DEFAULT_PORT;
  TUSBOptions Usb;
};

// A failed open or a port in use reaches G2MessageDlg; the error line printed it.
class TServeG2USB : public g2::TG2USB {
public:
  int G2MessageDlg(const std::string& /*tekst*/, int /*code*/) override { return 0; }
};

// True once SIGINT or SIGTERM is pending (both are blocked in every thread).
bool StopSignalled(const sigset_t& aSignals) {
  const timespec none{0, 0};
  return sigtimedwait(&aSignals, nullptr, &none) > 0;
}

// The error lines of the log: kept until the server listens (a failed start says the
// first of them in its one line), printed on standard error from then on. Lines come
// from any thread.
class TServeErrors {
public:
  void Add(const std::string& line) {
    std::scoped_lock linesLock(FLock);
    if (FPrint)
      std::cerr << "ERROR : " << line << std::endl;
    else if (FFirst.empty())
      FFirst = line;
  }
  void StartPrinting() {
    std::scoped_lock linesLock(FLock);
    FPrint = true;
  }
  std::string First() {
    std::scoped_lock linesLock(FLock);
    return FFirst;
  }

private:
  std::mutex FLock;  // guards the members and standard error
  std::string FFirst;
  bool FPrint = false;
};

TExitCode Serve(const TServeOptions& options) {
  // Blocked before any thread starts, so that every thread inherits it and the
  // signals wait for this thread to take them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (!LoadUSBLibraryOrSayWhy(options.Virtual ? VirtualG2LibraryPath() : "")) return ecNoG2;
  TServeErrors errors;
  TServeG2USB g2;
  g2.SetIsServer(true);
  g2.SetShareConnection(true);
  g2.SetListenAddress(options.Listen);
  g2.SetPort(options.Port);
  // Only the clients' comings and goings and the errors are printed; nothing is kept.
  g2.SetLogLevel(1);
  g2.SetOnLogLine([&errors](g2::TObject*, const std::string& line, int logCmd) {
    if (logCmd == g2::LOGCMD_ERR)
      errors.Add(line);
    else if (line.rfind("Client connect", 0) == 0 || line.rfind("Client disconnect", 0) == 0)
      std::cout << line << std::endl;
  });
  if (!ApplyUSBOptions(options.Usb)) return ecFailed;
  if (!g2::SelectG2(g2, options.Usb.Device, [](const std::string&) {})) {
    std::cerr << NoG2Text(options.Usb.Device) << std::endl;
    return ecNoG2;
  }
  g2.SetUSBActive(true);
  if (g2.ServerPort() == 0 || !g2.USBActive()) {
    g2.SetUSBActive(false);
    // The first error line says what failed: the port ("Cannot listen on ...") or the
    // device.
    const std::string first = errors.First();
    if (first.rfind("Cannot listen", 0) == 0)
      std::cerr << first << std::endl;
    else
      std::cerr << "The G2 could not be opened, configured or claimed" << (first.empty() ? "." : ": " + first)
                << std::endl;
    return ecConnectionFailed;
  }
  errors.StartPrinting();
  std::cout << "Listening on " << TClientTarget{options.Listen, g2.ServerPort()}.Text() << std::endl;
  if (!IsLoopbackAddress(options.Listen))
    std::cerr << "Warning: listening on " << options.Listen
              << ", not a loopback address: anyone who can reach the port controls the G2 (there is no "
                 "authentication)."
              << std::endl;

  auto& dispatcher = static_cast<g2::TQueueDispatcher&>(g2.Dispatcher());
  bool stopped = false;
  while (!stopped && g2.USBActive())
    dispatcher.RunUntil([&] { return (stopped = StopSignalled(signals)) || !g2.USBActive(); },
                        std::chrono::hours(1));
  const bool lost = !stopped;
  g2.SetUSBActive(false);
  g2::UnloadUSBLibrary();
  if (!lost) return ecSuccess;
  std::cerr << "The connection to the G2 was lost." << std::endl;
  return ecG2Stopped;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
  auto options = std::make_shared<TServeOptions>();
  CLI::App* command = app.add_subcommand(
      "serve",
      "Connect to the first G2, read what it holds and share it over TCP until SIGINT or SIGTERM. Anyone who can "
      "reach the port controls the G2: keep the loopback address unless the network is trusted.");
  command->add_flag("--virtual", options->Virtual,
                    "Use the virtual G2 (libvirtualg2.so) instead of the USB library that G2_USB_LIBRARY names "
                    "or the system's libusb");
  command->add_option("--listen", options->Listen,
                      "Local address to listen on (default 127.0.0.1; another than the loopback gets a warning)")
      ->type_name("ADDR");
  command->add_option("--port", options->Port, "TCP port (default 2501; 0: a free port, printed)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  AddUSBOptions(*command, options->Usb);
  command->callback([options] {
    if (const TExitCode result = Serve(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
