#pragma once

// G2 strings in messages: at most 16 single-byte characters, followed by a zero byte
// when shorter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "device_framing.h"

namespace g2 {

inline constexpr size_t kMaxG2StringLength = 16;

// Appends the first 16 characters of value, and a zero byte when it is shorter.
void AppendG2String(TBytes& bytes, const std::string& value);
// Reads a G2 string at position of data (size bytes) into value and moves position past
// it (and past its zero byte). False, with nothing moved, when the bytes end before a
// zero byte or the 16th character.
bool ReadG2String(const uint8_t* data, size_t size, size_t& position, std::string& value);

}  // namespace g2
