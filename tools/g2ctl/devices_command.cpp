// `g2ctl devices`: lists the G2s on the USB bus, one line each: its number for
// --device, its bus and device name, its release and, when it names one, its serial
// number. Exit status 0 when at least one G2 is found, else ecNoG2 (exit_codes.h) with
// one line on standard error.

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "exit_codes.h"
#include <g2synth/g2_device_select.h>
#include <g2synth/usb_library.h>
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

TExitCode ListDevices(bool aVirtual) {
  if (!LoadUSBLibraryOrSayWhy(aVirtual ? VirtualG2LibraryPath() : "")) return ecNoG2;
  const std::vector<g2::TG2DeviceInfo> devices = g2::ListG2Devices();
  for (const g2::TG2DeviceInfo& device : devices) {
    std::cout << device.Number << ": " << g2::DeviceText(device) << ", release " << ReleaseText(device.Release);
    if (!device.Serial.empty()) std::cout << ", serial " << device.Serial;
    std::cout << std::endl;
  }
  g2::UnloadUSBLibrary();
  if (!devices.empty()) return ecSuccess;
  std::cerr << NoG2Text(1) << std::endl;
  return ecNoG2;
}

}  // namespace

void AddDevicesCommand(CLI::App& app) {
  auto isVirtual = std::make_shared<bool>(false);
  CLI::App* command = app.add_subcommand(
      "devices",
      "List the G2s on the USB bus: the number that --device takes, the bus and device, the release and the serial "
      "number when the G2 names one. Exit status 0 when a G2 is found.");
  AddVirtualFlag(*command, *isVirtual);
  command->callback([isVirtual] {
    if (const TExitCode result = ListDevices(*isVirtual); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
