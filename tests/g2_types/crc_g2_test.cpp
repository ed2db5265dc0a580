#include "crc_g2.h"

#include <gtest/gtest.h>

#include <string_view>

namespace g2 {
namespace {

// The G2's CRC step as the protocol describes it, one bit at a time.
uint16_t ReferenceCrc(uint16_t seed, uint8_t value) {
  uint32_t k = (((seed >> 8) ^ value) & 0xFFu) << 8;
  uint32_t c = 0;
  for (int i = 0; i < 8; ++i) {
    c = ((c ^ k) & 0x8000u) ? (c << 1) ^ 0x1021u : c << 1;
    k <<= 1;
  }
  return static_cast<uint16_t>(((static_cast<uint32_t>(seed) << 8) ^ c) & 0xFFFFu);
}

TEST(CrcG2, KnownAnswers) {
  const std::string_view digits = "123456789";
  EXPECT_EQ(CrcG2(0, reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31C3);
  EXPECT_EQ(CrcG2(0, 0x80), 0x9188);
  const uint8_t startComm[] = {0x01, 0x2C, 0x41, 0x7D, 0x00};
  EXPECT_EQ(CrcG2(0, startComm, sizeof startComm), 0x86B5);
}

TEST(CrcG2, TableGivesTheBitwiseResultForEverySeedAndByte) {
  for (uint32_t seed = 0; seed <= 0xFFFF; ++seed)
    for (uint32_t value = 0; value <= 0xFF; ++value)
      ASSERT_EQ(CrcG2(static_cast<uint16_t>(seed), static_cast<uint8_t>(value)),
                ReferenceCrc(static_cast<uint16_t>(seed), static_cast<uint8_t>(value)))
          << "seed " << seed << " byte " << value;
}

TEST(CrcG2, BufferFormEqualsBytewiseFeeding) {
  uint8_t data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  // Lengths around the eight bytes the buffer form takes at once, and a long one.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17}, sizeof data}) {
    uint16_t crc = 0x1234;
    for (size_t i = 0; i < size; ++i) crc = CrcG2(crc, data[i]);
    EXPECT_EQ(CrcG2(0x1234, data, size), crc) << size;
  }
}

}  // namespace
}  // namespace g2
