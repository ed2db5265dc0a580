#pragma once

#include "g2_usb.h"
#include "virtual_g2_env.h"

// Starts aServer on the first G2 of the (virtual) bus as a sharing server on a free port
// of the loopback address. False when there is no G2 or the server has no port.
inline bool StartSharingServer(g2::TG2USB& aServer) {
  aServer.SetIsServer(true);
  aServer.SetShareConnection(true);
  aServer.SetPort(0);
  struct usb_device* device = FirstG2Device();
  if (device == nullptr) return false;
  aServer.SetG2USBDevice(device);
  aServer.SetUSBActive(true);
  return aServer.ServerPort() != 0;
}
