#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "g2_mess.h"
#include "g2_message.h"
#include "lib_usb_binding.h"

namespace g2 {

// The synthesizer object that an application holds to talk to a G2 over USB: the
// bottom of the transport layer. It opens the device that G2USBDevice names, claims
// interface 0, takes the interrupt-in, bulk-in and bulk-out endpoints from the device's
// descriptors and offers the three transfers; every step is logged. It uses the
// process-wide USB library binding (LoadUSBLibrary).
//
// Threads: Init, Done and the setters run on the user-interface thread; iread and bread
// on the receive thread, bwrite on the send thread (and all three during a stop on the
// user-interface thread).
class TG2USB : public TG2Mess {
public:
  TG2USB();
  // Closes a device that is still open, without logging.
  ~TG2USB() override;

  // Role of the next activation: true owns the USB device and shares it over TCP.
  bool IsServer() const { return FIsServer; }
  void SetIsServer(bool value) { FIsServer = value; }
  // Server address used by a client.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value) { FHost = value; }
  // TCP port: listened on by a server, connected to by a client.
  int Port() const { return FPort; }
  void SetPort(int value) { FPort = value; }
  // Local address on which a server listens.
  const std::string& ListenAddress() const { return FListenAddress; }
  void SetListenAddress(const std::string& value) { FListenAddress = value; }

  // The device to open; a record of the USB library, not owned. It stays set after Done.
  struct usb_device* G2USBDevice() const { return g2dev; }
  void SetG2USBDevice(struct usb_device* value) { g2dev = value; }

  // True while a device handle is open.
  bool USBActive() const { return g2udev.load() != nullptr; }
  // true: opens and claims the device (Init); false: releases and closes it (Done).
  void SetUSBActive(bool value);

  // Opens G2USBDevice, selects its configuration and claims interface 0. Does nothing
  // without a selected device. Never raises: a failure is logged as an error line and
  // passed to G2MessageDlg with code 1. A failure after the open leaves the handle
  // open for Done to close. A handle still open from before is closed first.
  void Init();
  // Releases interface 0 and closes the device; nothing when no device is open.
  void Done();

  // One interrupt read of at most size bytes from endpoint addr, waiting at most timeout
  // milliseconds as the library interprets it (TIME_OUT: until data or close). Returns
  // the library's result: bytes read or a negative error code; 0 when no device is
  // open, -ENOSYS when the library lacks the entry point. Logs nothing.
  int iread(uint8_t addr, void* buffer, int size, int timeout);
  // One bulk read, with the results of iread. A negative result is logged as an error
  // line with the library's error text.
  int bread(uint8_t addr, void* buffer, int size, int timeout);
  // One bulk write of size bytes, with the results and the error line of bread.
  int bwrite(uint8_t addr, const void* buffer, int size, int timeout);
  // The library's text of its last error, at most 255 characters; empty without one.
  std::string get_error();

protected:
  struct usb_device* g2dev = nullptr;
  // The open device; read by the transfer threads while the user-interface thread
  // opens and closes it.
  std::atomic<usb_dev_handle*> g2udev{nullptr};
  usb_config_descriptor g2conf{};
  usb_interface g2intf{};
  usb_endpoint_descriptor* g2eps = nullptr;  // the library's, not owned
  uint8_t g2iin = 0;
  uint8_t g2bin = 0;
  uint8_t g2bout = 0;
  TG2ResponseMessage g_bin_buf;
  TG2SendMessage g_bout_buf;

private:
  // Copies the first configuration and interface of g2dev and takes the endpoints of
  // its first alternate setting. Raises EG2Error for a device that lacks one of them.
  void GetEndpoints();
  // Logs a negative transfer result as an error line (the library's error text, or the
  // name of the entry point that the library lacks); returns the result unchanged.
  int LogTransferError(int result, const char* missingEntryPoint);
  // Releases interface 0 and closes the open device, logging each step when asked.
  void CloseDevice(bool logSteps);

  bool FIsServer = false;
  std::string FHost = "127.0.0.1";
  int FPort = DEFAULT_PORT;
  std::string FListenAddress = "127.0.0.1";
};

}  // namespace g2
