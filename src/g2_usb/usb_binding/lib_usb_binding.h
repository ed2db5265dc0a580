/*
 * Defines the table of function pointers through which a libusb 0.1 implementation is called
 * without linking to it. The struct holds the references, and ForEachEntryPoint pairs each with
 * its export name, which is how LoadUSBLibrary fills them. A new entry point needs both a field
 * and a visit line: without the visit, the field stays null. Test a reference before calling it,
 * because a loaded library may lack that export.
 */
#pragma once

#include <usb.h>

#include <functional>
#include <optional>
#include <string>

#include "usb_library.h"

namespace g2 {

// Entry points that the libusb 0.1 API of <usb.h> does not declare.
using TUSBGetVersion = const TUSBVersion* (*)();
using TUSBServiceNp = int (*)();
using TUSBInstallDriverNp = int (*)(const char* inf_file);
using TUSBIsochronousSetupAsync = int (*)(usb_dev_handle* dev, void** context, unsigned char ep, int pktsize);
using TUSBSetupAsync = int (*)(usb_dev_handle* dev, void** context, unsigned char ep);
using TUSBSubmitAsync = int (*)(void* context, char* bytes, int size);
using TUSBReapAsync = int (*)(void* context, int timeout);
using TUSBCancelAsync = int (*)(void* context);
using TUSBFreeAsync = int (*)(void** context);

// The loaded USB library: its module handle and one reference per entry point, named
// after the entry point. A reference is empty while no library is loaded and when the
// library does not export that entry point.
struct TLibUSBBinding {
  // The result of dlopen, closed by UnloadUSBLibrary. The copy that a recording keeps does not own
  // it. StartUSBRecording takes null to mean that no library is loaded.
  void* LibUSBHandle = nullptr;
  // decltype takes the signature from <usb.h> without evaluating the name, so no link to libusb
  // arises. The leading :: picks the global function rather than the field of the same name.
  decltype(&::usb_open) usb_open = nullptr;
  decltype(&::usb_close) usb_close = nullptr;
  decltype(&::usb_get_string) usb_get_string = nullptr;
  decltype(&::usb_get_string_simple) usb_get_string_simple = nullptr;
  decltype(&::usb_get_descriptor_by_endpoint) usb_get_descriptor_by_endpoint = nullptr;
  decltype(&::usb_get_descriptor) usb_get_descriptor = nullptr;
  // While a recording runs, this, both reads used by TUSBDevice and usb_set_configuration point to
  // recording functions, provided the library exports them.
  decltype(&::usb_bulk_write) usb_bulk_write = nullptr;
  decltype(&::usb_bulk_read) usb_bulk_read = nullptr;
  decltype(&::usb_interrupt_write) usb_interrupt_write = nullptr;
  decltype(&::usb_interrupt_read) usb_interrupt_read = nullptr;
  decltype(&::usb_control_msg) usb_control_msg = nullptr;
  decltype(&::usb_set_configuration) usb_set_configuration = nullptr;
  decltype(&::usb_claim_interface) usb_claim_interface = nullptr;
  decltype(&::usb_release_interface) usb_release_interface = nullptr;
  decltype(&::usb_set_altinterface) usb_set_altinterface = nullptr;
  decltype(&::usb_resetep) usb_resetep = nullptr;
  decltype(&::usb_clear_halt) usb_clear_halt = nullptr;
  decltype(&::usb_reset) usb_reset = nullptr;
  decltype(&::usb_strerror) usb_strerror = nullptr;
  // GetUSBDeviceList returns an empty list when this is null, without trying the other search
  // calls.
  decltype(&::usb_init) usb_init = nullptr;
  decltype(&::usb_set_debug) usb_set_debug = nullptr;
  decltype(&::usb_find_busses) usb_find_busses = nullptr;
  decltype(&::usb_find_devices) usb_find_devices = nullptr;
  // In <usb.h> usb_device is both a struct and a function; the plain name here means the function,
  // which gives the device record of an open handle. A recording uses it to note bus and device
  // number.
  decltype(&::usb_device) usb_get_device = nullptr;  // the export usb_device
  decltype(&::usb_get_busses) usb_get_busses = nullptr;
  // From here on the types come from the aliases above. dlsym yields a bare address, so a
  // signature that differs from the library's would still bind and go wrong only at the call.
  TUSBServiceNp usb_install_service_np = nullptr;
  TUSBServiceNp usb_uninstall_service_np = nullptr;
  TUSBInstallDriverNp usb_install_driver_np = nullptr;
  // The record it returns stays the library's; GetUSBVersion copies it.
  TUSBGetVersion usb_get_version = nullptr;
  TUSBIsochronousSetupAsync usb_isochronous_setup_async = nullptr;
  TUSBSetupAsync usb_bulk_setup_async = nullptr;
  TUSBSetupAsync usb_interrupt_setup_async = nullptr;
  TUSBSubmitAsync usb_submit_async = nullptr;
  TUSBReapAsync usb_reap_async = nullptr;
  TUSBReapAsync usb_reap_async_nocancel = nullptr;
  TUSBCancelAsync usb_cancel_async = nullptr;
  TUSBFreeAsync usb_free_async = nullptr;
};

// Calls visit(exportName, reference) for the 37 entry points of binding, in the order
// in which they are bound. Binding is TLibUSBBinding, const or not.
template <typename Binding, typename Visit>
void ForEachEntryPoint(Binding& binding, Visit&& visit) {
  // The string must be the exact export name, since a misspelt one just leaves the reference null.
  // The pointer types differ, so visit has to be generic, such as a lambda with an auto&
  // parameter.
  visit("usb_open", binding.usb_open);
  visit("usb_close", binding.usb_close);
  visit("usb_get_string", binding.usb_get_string);
  visit("usb_get_string_simple", binding.usb_get_string_simple);
  visit("usb_get_descriptor_by_endpoint", binding.usb_get_descriptor_by_endpoint);
  visit("usb_get_descriptor", binding.usb_get_descriptor);
  visit("usb_bulk_write", binding.usb_bulk_write);
  visit("usb_bulk_read", binding.usb_bulk_read);
  visit("usb_interrupt_write", binding.usb_interrupt_write);
  visit("usb_interrupt_read", binding.usb_interrupt_read);
  visit("usb_control_msg", binding.usb_control_msg);
  visit("usb_set_configuration", binding.usb_set_configuration);
  visit("usb_claim_interface", binding.usb_claim_interface);
  visit("usb_release_interface", binding.usb_release_interface);
  visit("usb_set_altinterface", binding.usb_set_altinterface);
  visit("usb_resetep", binding.usb_resetep);
  visit("usb_clear_halt", binding.usb_clear_halt);
  visit("usb_reset", binding.usb_reset);
  visit("usb_strerror", binding.usb_strerror);
  visit("usb_init", binding.usb_init);
  visit("usb_set_debug", binding.usb_set_debug);
  visit("usb_find_busses", binding.usb_find_busses);
  visit("usb_find_devices", binding.usb_find_devices);
  // The one pair whose names differ: looking up "usb_get_device" would not find the export.
  visit("usb_device", binding.usb_get_device);
  visit("usb_get_busses", binding.usb_get_busses);
  visit("usb_install_service_np", binding.usb_install_service_np);
  visit("usb_uninstall_service_np", binding.usb_uninstall_service_np);
  visit("usb_install_driver_np", binding.usb_install_driver_np);
  visit("usb_get_version", binding.usb_get_version);
  visit("usb_isochronous_setup_async", binding.usb_isochronous_setup_async);
  visit("usb_bulk_setup_async", binding.usb_bulk_setup_async);
  visit("usb_interrupt_setup_async", binding.usb_interrupt_setup_async);
  visit("usb_submit_async", binding.usb_submit_async);
  visit("usb_reap_async", binding.usb_reap_async);
  visit("usb_reap_async_nocancel", binding.usb_reap_async_nocancel);
  visit("usb_cancel_async", binding.usb_cancel_async);
  visit("usb_free_async", binding.usb_free_async);
}

// The process-wide binding. Its references may be read from any thread; they change
// only in LoadUSBLibrary and UnloadUSBLibrary.
const TLibUSBBinding& LibUSB();

}  // namespace g2
