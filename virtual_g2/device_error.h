#pragma once

#include <cstdint>

namespace g2 {

// Codes of the R_ERROR answers of the virtual G2 (the byte after 7E).
enum TDeviceError : uint8_t {
  deWrongVersion = 0x01,   // the version byte is not the current version
  deUnknownCommand = 0x02, // a sub-command the device does not know
  deBadArgument = 0x03,    // a missing byte, or a slot, location, module, parameter, cable, index or value it cannot take
  deBadData = 0x04,        // an upload or chunk that does not parse; nothing was applied
  deNothingStored = 0x05,  // a load from a place of the bank list that holds nothing
  deTooLong = 0x06,        // the answer would not fit into one message
};

}  // namespace g2
