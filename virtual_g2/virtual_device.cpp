#include "virtual_device.h"

#include <cerrno>
#include <chrono>

#include "g2_consts.h"

namespace g2 {

namespace {

constexpr uint8_t kVendorSpecificClass = 0xFF;

usb_endpoint_descriptor Endpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize) {
  usb_endpoint_descriptor endpoint{};
  endpoint.bLength = USB_DT_ENDPOINT_SIZE;
  endpoint.bDescriptorType = USB_DT_ENDPOINT;
  endpoint.bEndpointAddress = address;
  endpoint.bmAttributes = attributes;
  endpoint.wMaxPacketSize = maxPacketSize;
  return endpoint;
}

}  // namespace

TVirtualDevice::TVirtualDevice(uint16_t vendorID, uint16_t productID) {
  FEndpoints[0] = Endpoint(kInterruptIn, USB_ENDPOINT_TYPE_INTERRUPT, 16);
  FEndpoints[1] = Endpoint(kBulkIn, USB_ENDPOINT_TYPE_BULK, 64);
  FEndpoints[2] = Endpoint(kBulkOut, USB_ENDPOINT_TYPE_BULK, 64);

  FSetting.bLength = USB_DT_INTERFACE_SIZE;
  FSetting.bDescriptorType = USB_DT_INTERFACE;
  FSetting.bNumEndpoints = 3;
  FSetting.bInterfaceClass = kVendorSpecificClass;
  FSetting.endpoint = FEndpoints;
  FInterface.altsetting = &FSetting;
  FInterface.num_altsetting = 1;

  FConfig.bLength = USB_DT_CONFIG_SIZE;
  FConfig.bDescriptorType = USB_DT_CONFIG;
  FConfig.wTotalLength = USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE + 3 * USB_DT_ENDPOINT_SIZE;
  FConfig.bNumInterfaces = 1;
  FConfig.bConfigurationValue = kConfigurationValue;
  FConfig.bmAttributes = 0x80;
  FConfig.MaxPower = 50;
  FConfig.interface = &FInterface;

  usb_device_descriptor& descriptor = FRecord.descriptor;
  descriptor.bLength = USB_DT_DEVICE_SIZE;
  descriptor.bDescriptorType = USB_DT_DEVICE;
  descriptor.bcdUSB = 0x0110;
  descriptor.bDeviceClass = kVendorSpecificClass;
  descriptor.bMaxPacketSize0 = 64;
  descriptor.idVendor = vendorID;
  descriptor.idProduct = productID;
  descriptor.bcdDevice = 0x0100;
  descriptor.bNumConfigurations = 1;
  FRecord.config = &FConfig;
  FRecord.dev = this;
}

void TVirtualDevice::SetFaults(const TVirtualFaults& faults) {
  std::scoped_lock lock(FLock);
  FFaults = faults;
}

bool TVirtualDevice::IsOpen() {
  std::scoped_lock lock(FLock);
  return FOpen;
}

usb_dev_handle* TVirtualDevice::Open(int& error) {
  std::scoped_lock lock(FLock);
  error = FOpen ? -EBUSY : FFaults.Open ? -EIO : 0;
  if (error != 0) return nullptr;
  FOpen = true;
  FClaimed = false;
  ++FSession;
  // A new session starts with empty endpoints: nothing from an earlier one is read.
  FInterruptIn.Clear();
  FBulkIn.Clear();
  FBulkOut.Clear();
  return &FHandle;
}

int TVirtualDevice::Close() {
  {
    std::scoped_lock lock(FLock);
    if (!FOpen) return -ENODEV;
    FOpen = false;
    FClaimed = false;
  }
  FChanged.notify_all();
  return 0;
}

int TVirtualDevice::SetConfiguration(int configuration) {
  std::scoped_lock lock(FLock);
  if (!FOpen) return -ENODEV;
  if (FFaults.Configuration) return -EIO;
  return configuration == kConfigurationValue ? 0 : -EINVAL;
}

int TVirtualDevice::ClaimInterface(int interface) {
  std::scoped_lock lock(FLock);
  if (!FOpen) return -ENODEV;
  if (FFaults.Claim) return -EBUSY;
  if (interface != 0) return -EINVAL;
  FClaimed = true;
  return 0;
}

int TVirtualDevice::ReleaseInterface(int interface) {
  std::scoped_lock lock(FLock);
  if (!FOpen) return -ENODEV;
  if (interface != 0 || !FClaimed) return -EINVAL;
  FClaimed = false;
  return 0;
}

int TVirtualDevice::InterruptRead(int endpoint, char* bytes, int size, int timeout) {
  if (endpoint != kInterruptIn) return -EINVAL;
  return Read(FInterruptIn, bytes, size, timeout);
}

int TVirtualDevice::BulkRead(int endpoint, char* bytes, int size, int timeout) {
  if (endpoint != kBulkIn) return -EINVAL;
  return Read(FBulkIn, bytes, size, timeout);
}

int TVirtualDevice::Read(TEndpointQueue& queue, char* bytes, int size, int timeout) {
  if (bytes == nullptr || size <= 0) return -EINVAL;
  std::unique_lock lock(FLock);
  if (!FOpen) return -ENODEV;
  const uint64_t session = FSession;
  auto ready = [&] { return !queue.Empty() || !FOpen || FSession != session; };
  if (timeout > 0) {
    if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeout), ready)) return LIBUSB_ERROR_TIMEOUT;
  } else {
    FChanged.wait(lock, ready);
  }
  if (!FOpen || FSession != session) return -ENODEV;
  return queue.TakeFront(reinterpret_cast<uint8_t*>(bytes), size);
}

int TVirtualDevice::BulkWrite(int endpoint, const char* bytes, int size) {
  if (endpoint != kBulkOut) return -EINVAL;
  if (bytes == nullptr || size < 0) return -EINVAL;
  std::scoped_lock lock(FLock);
  if (!FOpen) return -ENODEV;
  FBulkOut.Push(std::vector<uint8_t>(bytes, bytes + size));
  return size;
}

void TVirtualDevice::SendInterrupt(std::vector<uint8_t> packet) { Send(FInterruptIn, std::move(packet)); }

void TVirtualDevice::SendBulk(std::vector<uint8_t> data) { Send(FBulkIn, std::move(data)); }

void TVirtualDevice::Send(TEndpointQueue& queue, std::vector<uint8_t> data) {
  {
    std::scoped_lock lock(FLock);
    if (!FOpen) return;  // nobody listens: a closed device drops what it sends
    queue.Push(std::move(data));
  }
  FChanged.notify_all();
}

std::vector<std::vector<uint8_t>> TVirtualDevice::TakeHostWrites() {
  std::scoped_lock lock(FLock);
  return FBulkOut.TakeAll();
}

}  // namespace g2
