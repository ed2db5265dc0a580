#include "bit_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "g2_exception.h"

namespace g2 {
namespace {

TEST(BitReader, TwoNibblesOfOneByte) {
  const uint8_t data[] = {0xA5};
  TBitReader r;
  r.Attach(data, sizeof data);
  EXPECT_EQ(r.ReadBits(4), 0xAu);
  EXPECT_EQ(r.ReadBits(4), 0x5u);
  EXPECT_EQ(r.BitsLeft(), 0);
}

TEST(BitReader, ThirtyTwoBitsAcrossFiveBytes) {
  // Near the end (fewer than eight bytes left) and far from it.
  const std::vector<uint8_t> data = {0xFF, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0, 0, 0};
  for (const size_t size : {size_t{5}, data.size()}) {
    TBitReader r;
    r.Attach(data.data(), size);
    EXPECT_EQ(r.ReadBits(5), 0x1Fu);  // 3 bits of the first byte are left: 111
    // 111 followed by the 29 high bits of 12 34 56 78
    EXPECT_EQ(r.ReadBits(32), (0x7u << 29) | (0x12345678u >> 3)) << size;
  }
}

TEST(BitReader, ReadingPastTheEndRaises) {
  const uint8_t data[] = {0xFF};
  TBitReader r;
  r.Attach(data, sizeof data);
  r.ReadBits(7);
  try {
    r.ReadBits(2);
    FAIL() << "no exception";
  } catch (const EG2Error& e) {
    EXPECT_STREQ(e.what(), "Read error.");
  }
}

TEST(BitWriter, ThreeBitsThenSevenBits) {
  TBitWriter w;
  w.WriteBits(5, 3);
  w.WriteBits(0x7F, 7);
  EXPECT_EQ(w.Bytes(), std::vector<uint8_t>{0xBF});  // the second byte is still pending
  EXPECT_EQ(w.GetWriteBufferBitsLeft(), 6);
  EXPECT_EQ(w.PendingByte(), 0xC0);
  w.FlushPending();
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xBF, 0xC0}));
}

TEST(BitWriter, WholeBytesGoAfterTheCompletedBytesAndBeforeAPartialOne) {
  TBitWriter w;
  w.WriteBits(0xABCDE, 20);  // two whole bytes and four pending bits
  const uint8_t name[2] = {0x11, 0x22};
  w.AppendBytes(name, 2);
  EXPECT_EQ(w.GetWriteBufferBitsLeft(), 4);
  w.WriteBits(0xF, 4);
  w.WriteBits(0x12345678, 32);
  w.FlushPending();
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xAB, 0xCD, 0x11, 0x22, 0xEF, 0x12, 0x34, 0x56, 0x78}));
}

TEST(BitStream, RandomFieldsRoundTrip) {
  std::mt19937 rng(2);
  std::vector<std::pair<uint32_t, uint8_t>> fields;
  for (int i = 0; i < 5000; ++i) {
    const uint8_t width = static_cast<uint8_t>(rng() % 33);
    const uint32_t value = width == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << width) - 1);
    fields.emplace_back(value, width);
  }
  TBitWriter w;
  for (auto [value, width] : fields) w.WriteBits(value, width);
  w.FlushPending();
  TBitReader r;
  r.Attach(w.Bytes().data(), w.Bytes().size());
  for (auto [value, width] : fields) ASSERT_EQ(r.ReadBits(width), value) << "width " << int(width);
}

// Runs of small fields and wide fields read the same bits as single narrow reads, far
// from the end of the data and within its last eight bytes.
TEST(BitReader, RunsAndWideFieldsMatchSingleFields) {
  std::mt19937 rng(3);
  std::vector<uint8_t> data(40);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(rng());
  for (const uint8_t width : {uint8_t{1}, uint8_t{6}, uint8_t{7}, uint8_t{8}}) {
    const size_t count = data.size() * 8 / width - 1;
    TBitReader single;
    single.Attach(data.data(), data.size());
    TBitReader run;
    run.Attach(data.data(), data.size());
    run.ReadBits(1);
    single.ReadBits(1);
    std::vector<uint8_t> values(count);
    run.ReadSmallFields(values.data(), count, width);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(values[i], single.ReadBits(width)) << int(width) << " " << i;
    EXPECT_EQ(run.BitsLeft(), single.BitsLeft());
  }
  for (const uint8_t width : {uint8_t{33}, uint8_t{46}, uint8_t{57}}) {
    TBitReader wide;
    wide.Attach(data.data(), data.size());
    TBitReader narrow;
    narrow.Attach(data.data(), data.size());
    for (int i = 0; i < 5; ++i) {
      wide.ReadBits(3);
      narrow.ReadBits(3);
      const uint64_t high = narrow.ReadBits(static_cast<uint8_t>(width - 32));
      ASSERT_EQ(wide.ReadWideBits(width), high << 32 | narrow.ReadBits(32)) << int(width) << " " << i;
    }
  }
}

// A run of small fields writes the low bits of each value, as single writes do, after
// a partial byte and with a count that does not fill the last word.
TEST(BitWriter, RunsOfSmallFieldsWriteWhatSingleFieldsWrite) {
  std::mt19937 rng(4);
  std::vector<uint8_t> values(37);
  for (uint8_t& value : values) value = static_cast<uint8_t>(rng());
  for (const uint8_t width : {uint8_t{1}, uint8_t{6}, uint8_t{7}, uint8_t{8}}) {
    TBitWriter single;
    TBitWriter run;
    single.WriteBits(1, 3);
    run.WriteBits(1, 3);
    for (uint8_t value : values) single.WriteBits(value, width);
    run.WriteSmallFields(values.data(), values.size(), width);
    single.FlushPending();
    run.FlushPending();
    EXPECT_EQ(run.Bytes(), single.Bytes()) << int(width);
  }
}

TEST(BitReader, ARunPastTheEndRaisesAndReadsNothing) {
  const uint8_t data[] = {0xFF, 0xFF};
  TBitReader r;
  r.Attach(data, sizeof data);
  uint8_t values[3] = {};
  EXPECT_THROW(r.ReadSmallFields(values, 3, 6), EG2Error);
  EXPECT_EQ(r.BitsLeft(), 16);
  EXPECT_EQ(values[0], 0);
}

}  // namespace
}  // namespace g2
