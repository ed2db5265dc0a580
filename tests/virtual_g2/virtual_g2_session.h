#pragma once

// A test's own USB host for the virtual G2: it loads libvirtualg2.so with dlopen, opens
// the first G2 through the libusb 0.1 API, and writes and reads the G2's frames as the
// protocol describes them, with its own framing and CRC (no code of the library).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <usb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace g2test {

using Bytes = std::vector<uint8_t>;

// CRC-16, polynomial 0x1021, initial value 0, most significant bit first.
inline uint16_t Crc(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

// A bulk-out frame: the length of the whole frame, the message, the CRC of the message.
inline Bytes Frame(const Bytes& message) {
  const size_t n = message.size() + 4;
  Bytes frame;
  frame.reserve(n);
  frame.push_back(static_cast<uint8_t>(n >> 8));
  frame.push_back(static_cast<uint8_t>(n));
  frame.insert(frame.end(), message.begin(), message.end());
  const uint16_t crc = Crc(message.data(), message.size());
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  return frame;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// What the device sent: the message without its CRC, and the form it came in.
struct TReceived {
  bool Embedded = false;
  Bytes Message;
};

// The C API of the library.
struct TVirtualG2Api {
  void* Library = nullptr;
  void (*init)() = nullptr;
  int (*find_busses)() = nullptr;
  int (*find_devices)() = nullptr;
  struct usb_bus* (*get_busses)() = nullptr;
  usb_dev_handle* (*open)(struct usb_device*) = nullptr;
  int (*close)(usb_dev_handle*) = nullptr;
  int (*set_configuration)(usb_dev_handle*, int) = nullptr;
  int (*claim_interface)(usb_dev_handle*, int) = nullptr;
  int (*bulk_write)(usb_dev_handle*, int, const char*, int, int) = nullptr;
  int (*bulk_read)(usb_dev_handle*, int, char*, int, int) = nullptr;
  int (*interrupt_read)(usb_dev_handle*, int, char*, int, int) = nullptr;
  int (*control)(const char*, char*, int) = nullptr;

  template <typename T>
  void Bind(T& function, const char* name) {
    function = reinterpret_cast<T>(dlsym(Library, name));
    ASSERT_NE(function, nullptr) << name;
  }
  void Load() {
    Library = dlopen(VIRTUAL_G2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << dlerror();
    Bind(init, "usb_init");
    Bind(find_busses, "usb_find_busses");
    Bind(find_devices, "usb_find_devices");
    Bind(get_busses, "usb_get_busses");
    Bind(open, "usb_open");
    Bind(close, "usb_close");
    Bind(set_configuration, "usb_set_configuration");
    Bind(claim_interface, "usb_claim_interface");
    Bind(bulk_write, "usb_bulk_write");
    Bind(bulk_read, "usb_bulk_read");
    Bind(interrupt_read, "usb_interrupt_read");
    Bind(control, "g2v_control");
  }
};

// Every read waits at most this long for the device (a bound, not a delay).
inline constexpr int kReadTimeoutMs = 5000;

}  // namespace g2test
