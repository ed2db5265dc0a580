/*
 * Checks stream positions, sizes and transfer counts against small literal contents. Memory
 * streams are written, sought and resized directly, and also serve as the base of a bounded
 * window, as both sides of a copy and as the two ends of a round trip through a file. Within a
 * test the order of calls matters, because one call's end position is the next one's start.
 */
#include "stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "bounded_stream.h"
#include "g2_exception.h"

namespace g2 {
namespace {

TEST(MemoryStream, WritePastEndGrowsAndReadStopsAtEnd) {
  TMemoryStream s;
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(s.Write(bytes, 3), 3u);
  // Position 5 is two past the three bytes written, so the write below fills indexes 3 and 4 with
  // zeros and brings the size to 6.
  s.SetPosition(5);
  EXPECT_EQ(s.Write(bytes, 1), 1u);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 1}));
  s.SetPosition(4);
  uint8_t out[8];
  EXPECT_EQ(s.Read(out, 8), 2u);
  EXPECT_EQ(s.Read(out, 8), 0u);
}

TEST(MemoryStream, SeekClampsBelowZeroAndSetSizeKeepsPositionInside) {
  TMemoryStream s(std::vector<uint8_t>(10, 7));
  EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 7);
  // From position 7, 20 bytes back would be -13; the seek stops at 0 and returns the position it
  // reached.
  EXPECT_EQ(s.Seek(-20, TSeekOrigin::soCurrent), 0);
  s.SetPosition(9);
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
}

TEST(BoundedStream, ReadsOnlyItsWindowAndMovesTheStreamItViews) {
  TMemoryStream base(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  base.SetPosition(2);
  // The window runs from the base's position 2 up to, not including, 6, which makes 4 bytes.
  TBoundedStream window = TBoundedStream::FromPosition(base, 6);
  EXPECT_EQ(window.Size(), 4);
  EXPECT_EQ(window.Position(), 0);
  uint8_t out[8] = {};
  EXPECT_EQ(window.Read(out, 3), 3u);
  EXPECT_EQ(base.Position(), 5) << "the position is shared";
  EXPECT_EQ(window.Read(out + 3, 8), 1u) << "no byte past the window's end";
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(window.Remaining(), 0);
  EXPECT_EQ(window.Read(out, 1), 0u);
  EXPECT_EQ(window.Seek(-1, TSeekOrigin::soCurrent), 3);
  EXPECT_EQ(window.Seek(-20, TSeekOrigin::soEnd), 0) << "never before the window's start";
  EXPECT_EQ(base.Position(), 2);
  EXPECT_EQ(window.Write(out, 1), 0u);
  EXPECT_EQ(base.Bytes()[2], 2);
  // The end 50 is cut to the base's 10, leaving 10 - 8 = 2 bytes.
  EXPECT_EQ(TBoundedStream(base, 8, 50).Size(), 2) << "the end is kept inside the viewed stream";
}

TEST(FileStream, RoundTripsThroughDiskAndReportsMissingFiles) {
  const auto path = std::filesystem::temp_directory_path() / "g2_stream_test.bin";
  TMemoryStream out(std::vector<uint8_t>{9, 8, 7, 6});
  out.SaveToFile(path.string());
  TMemoryStream in;
  in.LoadFromFile(path.string());
  EXPECT_EQ(in.Bytes(), out.Bytes());
  {
    TFileStream file(path.string(), TFileMode::fmOpenReadWrite);
    EXPECT_EQ(file.Size(), 4);
    file.SetSize(2);
    EXPECT_EQ(file.Size(), 2);
  }
  std::filesystem::remove(path);
  EXPECT_THROW(TFileStream(path.string(), TFileMode::fmOpenRead), EG2Error);
}

TEST(Stream, CopyFromCopiesWhatRemains) {
  TMemoryStream source(std::vector<uint8_t>(20000, 0x55));
  source.SetPosition(1000);
  TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(source), 19000);
  EXPECT_EQ(target.Size(), 19000);
}

}  // namespace
}  // namespace g2
