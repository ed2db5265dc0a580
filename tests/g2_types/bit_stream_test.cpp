#include "bit_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "g2_exception.h"
#include "limited_stream.h"

namespace g2 {
namespace {

TEST(BitReader, TwoNibblesOfOneByte) {
  TMemoryStream s(std::vector<uint8_t>{0xA5});
  TBitReader r;
  EXPECT_EQ(r.ReadBits(s, 4), 0xAu);
  EXPECT_EQ(r.ReadBits(s, 4), 0x5u);
}

TEST(BitReader, ThirtyTwoBitsAcrossFiveBytes) {
  TMemoryStream s(std::vector<uint8_t>{0xFF, 0x12, 0x34, 0x56, 0x78});
  TBitReader r;
  EXPECT_EQ(r.ReadBits(s, 5), 0x1Fu);  // 3 bits of the first byte are left: 111
  // 111 followed by the 29 high bits of 12 34 56 78
  EXPECT_EQ(r.ReadBits(s, 32), (0x7u << 29) | (0x12345678u >> 3));
}

TEST(BitReader, ReadingPastTheEndRaises) {
  TMemoryStream s(std::vector<uint8_t>{0xFF});
  TBitReader r;
  r.ReadBits(s, 7);
  try {
    r.ReadBits(s, 2);
    FAIL() << "no exception";
  } catch (const EG2Error& e) {
    EXPECT_STREQ(e.what(), "Read error.");
  }
}

TEST(BitWriter, ThreeBitsThenSevenBits) {
  TMemoryStream s;
  TBitWriter w;
  w.WriteBits(s, 5, 3);
  w.WriteBits(s, 0x7F, 7);
  EXPECT_EQ(s.Bytes(), std::vector<uint8_t>{0xBF});  // the second byte is still pending
  EXPECT_EQ(w.GetWriteBufferBitsLeft(), 6);
  EXPECT_EQ(w.PendingByte(), 0xC0);
}

TEST(BitWriter, RefusedByteRaises) {
  TLimitedStream s(1);
  TBitWriter w;
  w.WriteBits(s, 0xAB, 8);
  try {
    w.WriteBits(s, 0x1FF, 9);
    FAIL() << "no exception";
  } catch (const EG2Error& e) {
    EXPECT_STREQ(e.what(), "Write error.");
  }
}

TEST(BitStream, RandomFieldsRoundTrip) {
  std::mt19937 rng(2);
  std::vector<std::pair<uint32_t, uint8_t>> fields;
  for (int i = 0; i < 5000; ++i) {
    const uint8_t width = static_cast<uint8_t>(rng() % 33);
    const uint32_t value = width == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << width) - 1);
    fields.emplace_back(value, width);
  }
  TMemoryStream s;
  TBitWriter w;
  for (auto [value, width] : fields) w.WriteBits(s, value, width);
  if (w.GetWriteBufferBitsLeft() < 8) s.WriteByte(w.PendingByte());
  s.SetPosition(0);
  TBitReader r;
  for (auto [value, width] : fields) ASSERT_EQ(r.ReadBits(s, width), value) << "width " << int(width);
}

}  // namespace
}  // namespace g2
