// `g2ctl devices`: lists the G2s on the USB bus, one line each: its number for
// --device, its bus and device name, its release and, when it names one, its serial
// number. Exit status 0 when at least one G2 is found, else 1.

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include <g2synth/g2_device_select.h>
#include <g2synth/usb_library.h>
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

int ListDevices(bool aVirtual) {
  if (aVirtual)
    g2::LoadUSBLibrary(VirtualG2LibraryPath());
  else
    g2::LoadUSBLibrary();
  const std::vector<g2::TG2DeviceInfo> devices = g2::ListG2Devices();
  for (const g2::TG2DeviceInfo& device : devices) {
    std::cout << device.Number << ": " << g2::DeviceText(device) << ", release " << ReleaseText(device.Release);
    if (!device.Serial.empty()) std::cout << ", serial " << device.Serial;
    std::cout << std::endl;
  }
  g2::UnloadUSBLibrary();
  if (!devices.empty()) return 0;
  std::cerr << "No G2 was found." << std::endl;
  return 1;
}

}  // namespace

void AddDevicesCommand(CLI::App& app) {
  auto isVirtual = std::make_shared<bool>(false);
  CLI::App* command = app.add_subcommand(
      "devices",
      "List the G2s on the USB bus: the number that --device takes, the bus and device, the release and the serial "
      "number when the G2 names one. Exit status 0 when a G2 is found, else 1.");
  AddVirtualFlag(*command, *isVirtual);
  command->callback([isVirtual] {
    const int result = ListDevices(*isVirtual);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
