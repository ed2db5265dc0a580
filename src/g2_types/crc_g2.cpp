#include "crc_g2.h"

#include <array>

namespace g2 {

namespace {

// The bitwise step of the G2's CRC for one byte; the table below is built from it.
constexpr uint16_t CrcStep(uint16_t seed, uint8_t value) {
  uint32_t k = (((seed >> 8) ^ value) & 0xFFu) << 8;
  uint32_t c = 0;
  for (int i = 0; i < 8; ++i) {
    if (((c ^ k) & 0x8000u) != 0)
      c = (c << 1) ^ 0x1021u;
    else
      c = c << 1;
    k = k << 1;
  }
  return static_cast<uint16_t>(((static_cast<uint32_t>(seed) << 8) ^ c) & 0xFFFFu);
}

// The step depends on the seed only through (seed >> 8) ^ value and seed << 8, so a
// table over that one byte gives the same result for every seed and byte.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = CrcStep(0, static_cast<uint8_t>(i));
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t CrcG2(uint16_t seed, uint8_t value) {
  return static_cast<uint16_t>((seed << 8) ^ kTable[((seed >> 8) ^ value) & 0xFF]);
}

uint16_t CrcG2(uint16_t seed, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) seed = static_cast<uint16_t>((seed << 8) ^ kTable[((seed >> 8) ^ data[i]) & 0xFF]);
  return seed;
}

}  // namespace g2
