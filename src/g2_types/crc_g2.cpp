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

// kSlices[k][x]: the CRC, from 0, of the byte x followed by k zero bytes. The CRC is
// linear, so eight bytes (the seed folded into the first two) give the exclusive-or of
// one look-up per byte.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint16_t, 256>, 8> slices{};
  slices[0] = kTable;
  for (size_t k = 1; k < slices.size(); ++k)
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t previous = slices[k - 1][i];
      slices[k][i] = static_cast<uint16_t>((previous << 8) ^ kTable[previous >> 8]);
    }
  return slices;
}

constexpr std::array<std::array<uint16_t, 256>, 8> kSlices = MakeSlices();

}  // namespace

uint16_t CrcG2(uint16_t seed, uint8_t value) {
  return static_cast<uint16_t>((seed << 8) ^ kTable[((seed >> 8) ^ value) & 0xFF]);
}

uint16_t CrcG2(uint16_t seed, const uint8_t* data, size_t count) {
  for (; count >= 8; count -= 8, data += 8) {
    seed = static_cast<uint16_t>(
        kSlices[7][data[0] ^ (seed >> 8)] ^ kSlices[6][data[1] ^ (seed & 0xFF)] ^ kSlices[5][data[2]] ^
        kSlices[4][data[3]] ^ kSlices[3][data[4]] ^ kSlices[2][data[5]] ^ kSlices[1][data[6]] ^ kSlices[0][data[7]]);
  }
  for (size_t i = 0; i < count; ++i) seed = static_cast<uint16_t>((seed << 8) ^ kTable[((seed >> 8) ^ data[i]) & 0xFF]);
  return seed;
}

}  // namespace g2
