#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Records of the USB library (libusb 0.1), which the library binds at run time.
struct usb_device;
struct usb_dev_handle;

namespace g2 {

// The G2's USB device: the device record to open, the open handle, the three endpoints
// (interrupt-in, bulk-in, bulk-out) and the transfers on them.
//
// Threads: Open and Close belong to the user-interface thread; the transfers to any
// thread. The handle is atomic and cleared before the close, so that no transfer starts
// on a closing handle; the endpoints are set by Open, before any thread that transfers
// is started. No lock of its own: nothing else is shared.
class TUSBDevice {
public:
  // A log line (text, LOGCMD_*).
  using TLog = std::function<void(const std::string&, int)>;

  explicit TUSBDevice(TLog aLog);
  TUSBDevice(const TUSBDevice&) = delete;
  TUSBDevice& operator=(const TUSBDevice&) = delete;

  // The device to open; the USB library's record, not owned.
  struct usb_device* Device() const { return FDevice; }
  void SetDevice(struct usb_device* aDevice) { FDevice = aDevice; }
  struct usb_dev_handle* Handle() const { return FHandle.load(); }
  bool IsOpen() const { return FHandle.load() != nullptr; }
  // The handle as at least four upper-case hexadecimal digits.
  std::string HandleText() const;

  // Finds the endpoints, opens the device, selects its configuration and claims
  // interface 0, logging each step. False with the reason in aError; a failure after
  // the open leaves the handle open for Close. A handle still open is closed first.
  bool Open(std::string& aError);
  // Releases interface 0 and closes the device, logging each step when asked.
  void Close(bool aLogSteps);

  uint8_t InterruptIn() const { return FInterruptIn; }
  uint8_t BulkIn() const { return FBulkIn; }
  uint8_t BulkOut() const { return FBulkOut; }

  // The library's results: bytes or a negative error code; 0 without an open device,
  // -ENOSYS when the library lacks the entry point. Nothing is logged.
  int InterruptRead(uint8_t anEndpoint, void* aBuffer, int aSize, int aTimeout);
  int BulkRead(uint8_t anEndpoint, void* aBuffer, int aSize, int aTimeout);
  int BulkWrite(uint8_t anEndpoint, const void* aBuffer, int aSize, int aTimeout);
  // Logs a negative result as an error line (the library's text, or that the library
  // lacks aMissingEntryPoint when the result is -ENOSYS); returns aResult.
  int LogTransferError(int aResult, const char* aMissingEntryPoint);
  // The library's text of its last error, at most 255 characters; empty without one.
  static std::string ErrorText();
  // True for the results of a transfer that timed out (the libusb-win32 code and
  // -ETIMEDOUT).
  static bool IsTimeout(int aResult);

private:
  // Takes the endpoints of the device's first configuration, interface and alternate
  // setting; raises EG2Error for a device that lacks one of them.
  void FindEndpoints();

  TLog FLog;
  struct usb_device* FDevice = nullptr;  // user-interface thread
  std::atomic<struct usb_dev_handle*> FHandle{nullptr};
  uint8_t FConfiguration = 0;
  uint8_t FInterruptIn = 0;
  uint8_t FBulkIn = 0;
  uint8_t FBulkOut = 0;
};

}  // namespace g2
