#pragma once

#include <usb.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "virtual_device.h"

namespace g2 {

// What the environment asks of the virtual bus (see README.md).
struct TVirtualConfig {
  static constexpr int kMaxG2Devices = 16;
  int G2Devices = 1;            // G2_VIRTUAL_DEVICES
  bool ForeignVendor = false;   // G2_VIRTUAL_FOREIGN contains "vendor"
  bool ForeignProduct = false;  // G2_VIRTUAL_FOREIGN contains "product"
  TVirtualFaults Faults;        // G2_VIRTUAL_FAIL
};

// Reads the configuration from the environment. A value it does not understand is
// reported on standard error and replaced by the default.
TVirtualConfig ReadVirtualConfig();

// The virtual USB: two buses. Bus 001 holds the foreign devices first, then the first
// G2; bus 002 holds the other G2s. Device objects are created when first asked for and
// live as long as the library, so a record that a program keeps stays valid after a
// search that unlinks it. Every member may be called from any thread.
class TVirtualBus {
public:
  static constexpr int kBusCount = 2;

  // The bus of the library, created on first use.
  static TVirtualBus& Instance();

  TVirtualBus();
  TVirtualBus(const TVirtualBus&) = delete;
  TVirtualBus& operator=(const TVirtualBus&) = delete;

  // Re-reads the environment and relinks the device chains to match it.
  void Refresh();
  // The first bus of the chain.
  struct usb_bus* Busses();
  // The device whose record this is; none for a record that is not of this bus.
  TVirtualDevice* Find(const struct usb_device* record);
  // G2 number index (0 the first), created when it does not exist yet; none beyond
  // TVirtualConfig::kMaxG2Devices. It lives as long as the library.
  TVirtualDevice* G2(size_t index);

private:
  TVirtualDevice* G2Device(size_t index);  // the caller holds FLock
  static void Link(struct usb_bus& bus, const std::vector<TVirtualDevice*>& devices);

  std::mutex FLock;
  struct usb_bus FBusses[kBusCount]{};                    // guarded by FLock
  std::vector<std::unique_ptr<TVirtualDevice>> FG2Devices;  // guarded by FLock
  TVirtualDevice FForeignVendor;                          // another vendor, the G2's product id
  TVirtualDevice FForeignProduct;                         // the G2's vendor, another product id
};

}  // namespace g2
