// A USB library for the tests that exports only a few entry points of the libusb 0.1
// API (no usb_get_version, no configuration, claim or transfers) and shows one G2 with
// well-formed descriptors. Its error text is longer than 255 characters. The last level
// usb_set_debug was called with is kept in minimal_usb_debug_level (-1: not called).

#include <string>

#pragma GCC visibility push(default)
#include <usb.h>
#pragma GCC visibility pop

struct usb_dev_handle {
  int unused;
};

namespace {

struct TMinimalBus {
  TMinimalBus() {
    endpoints[0].bEndpointAddress = 0x81;
    endpoints[1].bEndpointAddress = 0x82;
    endpoints[2].bEndpointAddress = 0x03;
    setting.bNumEndpoints = 3;
    setting.endpoint = endpoints;
    interface.altsetting = &setting;
    interface.num_altsetting = 1;
    config.bNumInterfaces = 1;
    config.bConfigurationValue = 1;
    config.interface = &interface;
    device.descriptor.idVendor = 0x0FFC;
    device.descriptor.idProduct = 0x0002;
    device.descriptor.bNumConfigurations = 1;
    device.config = &config;
    device.bus = &bus;
    bus.devices = &device;
  }

  usb_endpoint_descriptor endpoints[3]{};
  usb_interface_descriptor setting{};
  usb_interface interface{};
  usb_config_descriptor config{};
  struct usb_device device{};
  struct usb_bus bus{};
  usb_dev_handle handle{};
  std::string error = std::string(300, 'e');
};

TMinimalBus& Bus() {
  static TMinimalBus bus;
  return bus;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int minimal_usb_debug_level = -1;
}

void usb_init() { Bus(); }
void usb_set_debug(int level) { minimal_usb_debug_level = level; }
int usb_find_busses() { return 0; }
int usb_find_devices() { return 0; }
struct usb_bus* usb_get_busses() { return &Bus().bus; }
usb_dev_handle* usb_open(struct usb_device*) { return &Bus().handle; }
int usb_close(usb_dev_handle*) { return 0; }
char* usb_strerror() { return Bus().error.data(); }
