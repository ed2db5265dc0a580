// The G2's names as bytes, over streams.
#include "g2_string.h"

#include <gtest/gtest.h>

#include "g2_exception.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(G2String, WrittenAsUpToSixteenBytesZeroTerminatedWhenShorter) {
  struct Case {
    std::string value;
    Bytes bytes;
  };
  // At 16 characters there is no closing zero, and anything longer is cut without an error.
  const Case cases[] = {
      {"", {0}},
      {"ABC", {'A', 'B', 'C', 0}},
      {std::string(16, 'q'), Bytes(16, 'q')},
      {std::string(16, 'q') + "tail", Bytes(16, 'q')},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    WriteG2String(s, c.value);
    EXPECT_EQ(s.Bytes(), c.bytes) << c.value;
  }
}

TEST(G2String, ReadStopsAtZeroOrSixteenCharacters) {
  TMemoryStream s(Bytes{'A', 'B', 0, 'C'});
  EXPECT_EQ(ReadG2String(s), "AB");
  // The zero is consumed too, so the next read starts at 'C'.
  EXPECT_EQ(s.Position(), 3);

  Bytes seventeen(17, 'z');
  TMemoryStream s2(seventeen);
  EXPECT_EQ(ReadG2String(s2), std::string(16, 'z'));
  // After 16 characters no terminator is looked for, and the seventeenth byte is left for the next
  // read.
  EXPECT_EQ(s2.Position(), 16);

  TMemoryStream cut(Bytes{'x', 'y'});  // the stream ends before a terminator
  EXPECT_EQ(ReadG2String(cut), "xy");
}

TEST(G2String, RefusedByteRaises) {
  // A stream that accepts no bytes, to show that the count returned by Write() is checked.
  struct TFullStream : TMemoryStream {
    size_t Write(const void*, size_t) override { return 0; }
  } s;
  EXPECT_THROW(WriteG2String(s, "name"), EG2Error);
}

}  // namespace
}  // namespace g2
