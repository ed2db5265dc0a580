// `g2ctl connect`: the tester window's connection without a window. Prints the lines
// that the window shows (the USB library's version, the G2 devices found, the device
// used and every log line of the library), connects to the first G2 and disconnects.
// Exit status: 0 done, 1 no G2 found, 2 the device could not be opened, configured or
// claimed, 3 the log could not be saved.

#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands.h"
#include "g2_usb.h"
#include "lib_usb_binding.h"
#include "usb_device_list.h"
#include "virtual_g2_path.h"

namespace {

constexpr int kNoDevice = 1;
constexpr int kConnectionFailed = 2;
constexpr int kSaveFailed = 3;

struct TConnectOptions {
  std::string SaveLog;
  bool Virtual = false;
};

// Prints lines on standard output and keeps them for saving. Lines may come from any
// thread; each is printed whole.
class TLinePrinter {
public:
  void Print(const std::string& line) {
    std::scoped_lock lock(FLock);
    std::cout << line << std::endl;
    FLines.push_back(line);
  }

  // Writes every printed line, each ended by CR LF; false when the file cannot be written.
  bool Save(const std::string& fileName) {
    std::scoped_lock lock(FLock);
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    for (const std::string& line : FLines) file << line << "\r\n";
    file.close();
    return !file.fail();
  }

private:
  std::mutex FLock;
  std::vector<std::string> FLines;  // guarded by FLock
};

// The transport of a connection without a window: a device that cannot be opened,
// configured or claimed reaches G2MessageDlg, which only notes the failure.
class TConnectG2USB : public g2::TG2USB {
public:
  int G2MessageDlg(const std::string& /*tekst*/, int /*code*/) override {
    Failed = true;
    return 0;
  }

  bool Failed = false;
};

std::string DeviceReference(const struct usb_device* device) {
  return std::to_string(reinterpret_cast<uintptr_t>(device));
}

int Connect(TLinePrinter& printer) {
  TConnectG2USB g2;
  g2.SetIsServer(true);
  g2.SetClientType(g2::ctEditor);
  g2.SetPort(g2::DEFAULT_PORT);
  g2.SetHost("127.0.0.1");
  g2.SetLogLevel(1);
  g2.SetOnLogLine([&printer](g2::TObject*, const std::string& line, int) { printer.Print(line); });

  std::vector<struct usb_device*> devices;
  g2::GetUSBDeviceList(devices);
  if (devices.empty()) {
    printer.Print("No g2 device found");
    return kNoDevice;
  }
  for (const struct usb_device* device : devices) printer.Print("Found G2 USB Device : " + DeviceReference(device));
  printer.Print("Using device : " + DeviceReference(devices.front()));
  g2.SetG2USBDevice(devices.front());
  g2.SetUSBActive(true);
  if (g2.USBActive()) g2.SetUSBActive(false);
  return g2.Failed ? kConnectionFailed : 0;
}

int RunConnect(const TConnectOptions& options) {
  TLinePrinter printer;
  g2::SetUSBLibraryMessageHook([&printer](const std::string& text) { printer.Print(text); });
  if (options.Virtual)
    g2::LoadUSBLibrary(VirtualG2LibraryPath());
  else
    g2::LoadUSBLibrary();
  g2::SetUSBLibraryMessageHook(nullptr);

  if (const std::optional<g2::TUSBVersion> version = g2::GetUSBVersion())
    printer.Print("LibUSB-win32 DLL version : " + g2::FormatUSBVersion(version->dll));
  else
    printer.Print("LibUSB-win32 get version returns nil");
  int result = Connect(printer);
  g2::UnloadUSBLibrary();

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
      "Connect to the first G2 and disconnect again, printing the log. Exit status: 0 done, 1 no G2 found, "
      "2 the device could not be opened, configured or claimed, 3 the log could not be saved.");
  command->add_option("--save-log", options->SaveLog, "Also save the printed lines to FILE (CR LF line ends)")
      ->type_name("FILE");
  command->add_flag("--virtual", options->Virtual,
                    "Use the virtual G2 (libvirtualg2.so) instead of the USB library that G2_USB_LIBRARY names "
                    "or the system's libusb");
  command->callback([options] {
    const int result = RunConnect(*options);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
