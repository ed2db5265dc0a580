#include "stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "g2_exception.h"

namespace g2 {
namespace {

TEST(MemoryStream, WritePastEndGrowsAndReadStopsAtEnd) {
  TMemoryStream s;
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(s.Write(bytes, 3), 3u);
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
  EXPECT_EQ(s.Seek(-20, TSeekOrigin::soCurrent), 0);
  s.SetPosition(9);
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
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
