#pragma once

#include <cstddef>
#include <cstdint>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The G2's CRC-16: polynomial 0x1021, most significant bit first, not reflected,
// no final exclusive-or. Every user starts at 0 and feeds the bytes in order.
// Returns the CRC after one more byte.
G2SYNTH_EXPORT uint16_t CrcG2(uint16_t seed, uint8_t value);

// The CRC after all count bytes of data, starting from seed.
G2SYNTH_EXPORT uint16_t CrcG2(uint16_t seed, const uint8_t* data, size_t count);

}  // namespace g2
