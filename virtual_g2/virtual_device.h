#pragma once

#include <usb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "endpoint_queue.h"

namespace g2 {
class TVirtualDevice;
}

// The handle that usb_open returns: one per device, owned by the device, so that a
// handle stays valid memory while another thread still uses it after usb_close.
struct usb_dev_handle {
  g2::TVirtualDevice* Device;
};

namespace g2 {

// Steps of the connection that a device refuses, to try the host's error paths.
struct TVirtualFaults {
  bool Open = false;
  bool Configuration = false;
  bool Claim = false;
};

// One device on the virtual bus, shaped like a G2: one configuration (value 1),
// interface 0 with interrupt-in, bulk-in and bulk-out endpoints in that descriptor
// order. The host side is the libusb 0.1 API; the device side queues what the device
// sends on its two IN endpoints and keeps what the host writes to bulk-out.
//
// Every member may be called from any thread. A read waits until its endpoint has
// data, its time-out passes (timeout > 0) or the device is closed (timeout 0: no
// time-out). Results are byte counts or negative error codes: -ENODEV (not open, or
// closed during the read), -EBUSY (open already), -EINVAL (wrong endpoint, value or
// argument), -EIO (a refused step), LIBUSB_ERROR_TIMEOUT.
class TVirtualDevice {
public:
  static constexpr uint8_t kInterruptIn = 0x81;
  static constexpr uint8_t kBulkIn = 0x82;
  static constexpr uint8_t kBulkOut = 0x03;
  static constexpr uint8_t kConfigurationValue = 1;
  // Packets that wait in one direction of one endpoint at most.
  static constexpr size_t kMaxQueuedPackets = 1024;

  TVirtualDevice(uint16_t vendorID, uint16_t productID);
  TVirtualDevice(const TVirtualDevice&) = delete;
  TVirtualDevice& operator=(const TVirtualDevice&) = delete;

  // The record that the bus links into its device chain. Owned by the device.
  struct usb_device* Record() { return &FRecord; }
  void SetFaults(const TVirtualFaults& faults);
  bool IsOpen();

  // Host side.
  // The handle, or none with error set to -EBUSY (open already) or -EIO (refused).
  usb_dev_handle* Open(int& error);
  int Close();
  int SetConfiguration(int configuration);
  int ClaimInterface(int interface);
  int ReleaseInterface(int interface);
  int InterruptRead(int endpoint, char* bytes, int size, int timeout);
  int BulkRead(int endpoint, char* bytes, int size, int timeout);
  int BulkWrite(int endpoint, const char* bytes, int size);

  // Device side.
  // Queues a packet for the host's interrupt reads.
  void SendInterrupt(std::vector<uint8_t> packet);
  // Queues data for the host's bulk reads.
  void SendBulk(std::vector<uint8_t> data);
  // Removes and returns what the host wrote to bulk-out, oldest write first.
  std::vector<std::vector<uint8_t>> TakeHostWrites();

private:
  int Read(TEndpointQueue& queue, char* bytes, int size, int timeout);
  void Send(TEndpointQueue& queue, std::vector<uint8_t> data);

  // The descriptors; FRecord, FConfig, FInterface and FSetting point into them.
  usb_endpoint_descriptor FEndpoints[3]{};
  usb_interface_descriptor FSetting{};
  usb_interface FInterface{};
  usb_config_descriptor FConfig{};
  struct usb_device FRecord{};
  usb_dev_handle FHandle{this};

  std::mutex FLock;
  // Signalled when data arrives or the device closes.
  std::condition_variable FChanged;
  TVirtualFaults FFaults;           // guarded by FLock
  bool FOpen = false;               // guarded by FLock
  bool FClaimed = false;            // guarded by FLock
  uint64_t FSession = 0;            // guarded by FLock; counts the opens
  TEndpointQueue FInterruptIn{kMaxQueuedPackets};  // guarded by FLock
  TEndpointQueue FBulkIn{kMaxQueuedPackets};       // guarded by FLock
  TEndpointQueue FBulkOut{kMaxQueuedPackets};      // guarded by FLock
};

}  // namespace g2
