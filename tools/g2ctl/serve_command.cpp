// `g2ctl serve`: connects to the first G2, runs its start-up and shares it over TCP
// until SIGINT or SIGTERM: other programs (g2ctl --client, editors) use the G2 through
// it. Prints "Listening on ADDR:PORT" once it accepts connections, then the clients as
// they come and go, and the errors. Exit status: 0 stopped by a signal, 1 no G2 found,
// 2 the device could not be opened, configured or claimed, or the port could not be
// opened, 5 the connection to the G2 was lost.

#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include <g2synth/g2_device_select.h>
#include <g2synth/g2_usb.h>
#include <g2synth/usb_library.h>
#include <g2synth/queue_dispatcher.h>
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

constexpr int kNoDevice = 1;
constexpr int kStartFailed = 2;
constexpr int kLost = 5;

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

int Serve(const TServeOptions& options) {
  // Blocked before any thread starts, so that every thread inherits it and the
  // signals wait for this thread to take them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (options.Virtual)
    g2::LoadUSBLibrary(VirtualG2LibraryPath());
  else
    g2::LoadUSBLibrary();
  TServeG2USB g2;
  g2.SetIsServer(true);
  g2.SetShareConnection(true);
  g2.SetListenAddress(options.Listen);
  g2.SetPort(options.Port);
  // Only the clients' comings and goings and the errors are printed; nothing is kept.
  g2.SetLogLevel(1);
  g2.SetOnLogLine([](g2::TObject*, const std::string& line, int logCmd) {
    if (logCmd == g2::LOGCMD_ERR)
      std::cout << "ERROR : " << line << std::endl;
    else if (line.rfind("Client connect", 0) == 0 || line.rfind("Client disconnect", 0) == 0)
      std::cout << line << std::endl;
  });
  if (!g2::SelectG2(g2, options.Usb.Device, [](const std::string&) {})) {
    std::cerr << "No g2 device found" << std::endl;
    return kNoDevice;
  }
  if (!StartRecording(options.Usb)) return kStartFailed;
  g2.SetUSBActive(true);
  if (g2.ServerPort() == 0 || !g2.USBActive()) {
    g2.SetUSBActive(false);
    return kStartFailed;
  }
  std::cout << "Listening on " << options.Listen << ":" << g2.ServerPort() << std::endl;

  auto& dispatcher = static_cast<g2::TQueueDispatcher&>(g2.Dispatcher());
  bool stopped = false;
  while (!stopped && g2.USBActive())
    dispatcher.RunUntil([&] { return (stopped = StopSignalled(signals)) || !g2.USBActive(); },
                        std::chrono::hours(1));
  const bool lost = !stopped;
  g2.SetUSBActive(false);
  g2::UnloadUSBLibrary();
  return lost ? kLost : 0;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
  auto options = std::make_shared<TServeOptions>();
  CLI::App* command = app.add_subcommand(
      "serve",
      "Connect to the first G2, read what it holds and share it over TCP until SIGINT or SIGTERM. Anyone who can "
      "reach the port controls the G2: keep the loopback address unless the network is trusted. Exit status: 0 "
      "stopped, 1 no G2 found, 2 the device or the port could not be opened, 5 the connection to the G2 was lost.");
  command->add_flag("--virtual", options->Virtual,
                    "Use the virtual G2 (libvirtualg2.so) instead of the USB library that G2_USB_LIBRARY names "
                    "or the system's libusb");
  command->add_option("--listen", options->Listen, "Local address to listen on (default 127.0.0.1)")
      ->type_name("ADDR");
  command->add_option("--port", options->Port, "TCP port (default 2501; 0: a free port, printed)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  AddUSBOptions(*command, options->Usb);
  command->callback([options] {
    const int result = Serve(*options);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
