#pragma once

#include "lib_usb_binding.h"

namespace g2 {

// The binding's references, for the recording that puts its own in their place.
TLibUSBBinding& MutableLibUSB();

}  // namespace g2
