/*
 * Checks that bit fields packed into chunks come back unchanged, and that damaged or oversized
 * data raises the right error. Written bits gather in the chunk object until WriteChunk puts an id
 * byte, a two-byte size with the high byte first, and the body into the stream. ReadChunk loads
 * one such body, and the field reads then consume it. No field widths are stored, so a reader must
 * ask for the same widths in the same order as the writer. Both directions keep a running CRC that
 * covers headers as well as bodies.
 */
#include "patch_chunk.h"

#include <gtest/gtest.h>

#include "crc_g2.h"
#include "hex_dump.h"
#include <functional>
#include "g2_exception.h"
#include "limited_stream.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

// Only EG2Error is turned into text; any other exception escapes and fails the test. The fixed
// text for a normal return makes a missing error show up as a plain string mismatch.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EG2Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PatchChunk, WritesFieldsAsOneChunkWithRunningCrc) {
  TMemoryStream s;
  TPatchChunk chunk(s);
  // Fields are packed from the highest bit down: 101 and 1111111 give 10111111 11, and six zero
  // bits fill the last byte, hence BF C0.
  chunk.WriteBits(5, 3);
  chunk.WriteBits(0x7F, 7);
  chunk.WriteChunk(0x21);
  EXPECT_EQ(s.Bytes(), (Bytes{0x21, 0x00, 0x02, 0xBF, 0xC0}));
  EXPECT_EQ(chunk.FWriteCrc, CrcG2(0, s.Memory(), 5));
  EXPECT_EQ(chunk.GetWriteBufferBitsLeft(), 8);
}

TEST(PatchChunk, EmptyBodyStillFeedsTheHeaderIntoTheCrc) {
  TMemoryStream s;
  TPatchChunk chunk(s);
  chunk.WriteChunk(0x6F);
  EXPECT_EQ(s.Bytes(), (Bytes{0x6F, 0x00, 0x00}));
  EXPECT_EQ(chunk.FWriteCrc, CrcG2(0, s.Memory(), 3));
}

TEST(PatchChunk, ReadsBackWhatWasWrittenWithTheSameCrc) {
  TMemoryStream s;
  TPatchChunk writer(s);
  writer.WriteBits(1, 1);
  writer.WriteBits(0xABCDE, 20);
  writer.WriteChunk(0x4A);
  writer.WriteName("Lead");
  writer.WriteChunk(0x5A);
  writer.WriteBits(0x3, 2);
  // These two bits belong to no chunk: Flush pads them to one byte and writes it without a header,
  // so the reader fetches it with ReadBuffer(1) instead of ReadChunk.
  writer.Flush();
  writer.WriteCrc(s);

  s.SetPosition(0);
  TPatchChunk reader(s);
  EXPECT_EQ(reader.PeekID(), 0x4A);
  reader.ReadChunk();
  EXPECT_EQ(reader.FId, 0x4A);
  EXPECT_EQ(reader.FSize, 3);
  EXPECT_EQ(reader.GetReadBufferBitsLeft(), 24);
  EXPECT_EQ(reader.ReadBits(1), 1u);
  EXPECT_EQ(reader.ReadBits(20), 0xABCDEu);
  // 1 + 20 = 21 bits were used of the 24 in the body. The next ReadChunk drops the 3 left over and
  // starts on a fresh body.
  EXPECT_EQ(reader.GetReadBufferBitsLeft(), 3);
  reader.ReadChunk();
  EXPECT_EQ(reader.ReadName(), "Lead");
  reader.ReadBuffer(1);
  EXPECT_EQ(reader.ReadBits(2), 3u);
  EXPECT_EQ(reader.FReadCrc, writer.FWriteCrc);
  uint8_t crc[2];
  ASSERT_EQ(s.Read(crc, 2), 2u);
  // The CRC is stored high byte first. It is read straight from the stream, after the running CRCs
  // were compared.
  EXPECT_EQ(crc[0] << 8 | crc[1], writer.FWriteCrc);
  EXPECT_EQ(reader.PeekID(), -1);
}

TEST(PatchChunk, BitsLeftOfAOneByteBody) {
  TMemoryStream s(Bytes{0x01, 0x00, 0x01, 0xFF});
  TPatchChunk chunk(s);
  chunk.ReadChunk();
  EXPECT_EQ(chunk.GetReadBufferBitsLeft(), 8);
  chunk.ReadBits(3);
  EXPECT_EQ(chunk.GetReadBufferBitsLeft(), 5);
}

// The chunk 0x4A with the body A5 A3: a field of 8 bits (A5) and one of 3 bits (101),
// then the 5 padding bits 00011.
TEST(PatchChunk, PaddingBitsGoBackOnlyOntoTheBodyTheyWereReadWith) {
  const Bytes read{0x4A, 0x00, 0x02, 0xA5, 0xA3};
  TMemoryStream in(read);
  TPatchChunk reader(in);
  reader.ReadChunk();
  reader.ReadBits(8);
  reader.ReadBits(3);
  const TChunkPadding kept = reader.ReadPadding();
  EXPECT_EQ(kept.Bits, 5);
  EXPECT_EQ(kept.Value, 0x03);

  struct TCase {
    const char* Name;
    uint32_t First, Second;
    uint8_t SecondBits;
    Bytes Written;
  };
  // Only the first row repeats the body that was read, so only there do the bits 00011 return: 101
  // 00011 is A3. Elsewhere the padding is zero, as in 100 00000, which is 80.
  const TCase cases[] = {
      {"the same fields", 0xA5, 5, 3, read},
      {"another value", 0xA5, 4, 3, {0x4A, 0x00, 0x02, 0xA5, 0x80}},
      {"another first byte", 0xA4, 5, 3, {0x4A, 0x00, 0x02, 0xA4, 0xA0}},
      {"another width", 0xA5, 0xB, 4, {0x4A, 0x00, 0x02, 0xA5, 0xB0}},
      {"a longer body", 0xA5, 0x5FF, 11, {0x4A, 0x00, 0x03, 0xA5, 0xBF, 0xE0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream out;
    TPatchChunk writer(out);
    writer.WriteBits(c.First, 8);
    writer.WriteBits(c.Second, c.SecondBits);
    writer.WriteChunk(0x4A, kept);
    EXPECT_EQ(out.Bytes(), c.Written);
    EXPECT_EQ(writer.FWriteCrc, CrcG2(0, out.Memory(), out.Bytes().size()));
  }
}

TEST(PatchChunk, NothingIsKeptForZeroPaddingOrUnreadBytes) {
  // Zero padding bits; a whole byte not read; every bit read.
  const std::pair<Bytes, int> cases[] = {{{0x4A, 0x00, 0x02, 0xA5, 0xA0}, 11},
                                         {{0x4A, 0x00, 0x02, 0xA5, 0xA3}, 3},
                                         {{0x4A, 0x00, 0x02, 0xA5, 0xA3}, 16}};
  // The bits left over are 5 zeros, then 13, then none; each must give a padding of 0 bits.
  for (const auto& [bytes, bitsRead] : cases) {
    TMemoryStream in(bytes);
    TPatchChunk reader(in);
    reader.ReadChunk();
    for (int i = 0; i < bitsRead; ++i) reader.ReadBits(1);
    EXPECT_EQ(reader.ReadPadding().Bits, 0) << bitsRead;
  }
}

TEST(PatchChunk, PeekIdKeepsThePosition) {
  TMemoryStream s(Bytes{0x10, 0x20});
  TPatchChunk chunk(s);
  s.SetPosition(1);
  EXPECT_EQ(chunk.PeekID(), 0x20);
  EXPECT_EQ(s.Position(), 1);
  s.SetPosition(2);
  // At the end of the stream there is no id to return, so the result is -1 rather than an
  // exception.
  EXPECT_EQ(chunk.PeekID(), -1);
  EXPECT_EQ(s.Position(), 2);
}

TEST(PatchChunk, NamesEndAtZeroOrAfterSixteenCharacters) {
  TMemoryStream s(Bytes{0x01, 0x00, 0x04, 'A', 'B', 0x00, 0x7E});
  TPatchChunk chunk(s);
  chunk.ReadChunk();
  EXPECT_EQ(chunk.ReadName(), "AB");
  // The terminating zero is consumed with the name, so the next field starts right behind it.
  EXPECT_EQ(chunk.ReadBits(8), 0x7Eu);

  Bytes data(3 + 17, 'x');  // a 17-byte body: 16 characters without a zero, then 0x42
  data[0] = 0x01;
  data[1] = 0x00;
  data[2] = 17;
  data.back() = 0x42;
  TMemoryStream s2(data);
  TPatchChunk chunk2(s2);
  chunk2.ReadChunk();
  EXPECT_EQ(chunk2.ReadName(), std::string(16, 'x'));
  EXPECT_EQ(chunk2.ReadBits(8), 0x42u);
}

TEST(PatchChunk, WrittenNamesAreCutToSixteenAndTerminatedWhenShorter) {
  struct Case {
    std::string name;
    size_t bodySize;
  };
  // A terminating zero is added only below 16 characters: "abc" takes 4 bytes, while 16 and 20
  // characters both take 16.
  for (const Case& c : {Case{"", 1}, Case{"abc", 4}, Case{std::string(16, 'n'), 16}, Case{std::string(20, 'n'), 16}}) {
    TMemoryStream s;
    TPatchChunk chunk(s);
    chunk.WriteName(c.name);
    chunk.WriteChunk(1);
    EXPECT_EQ(s.Size(), static_cast<int64_t>(3 + c.bodySize)) << c.name;
    s.SetPosition(0);
    TPatchChunk reader(s);
    reader.ReadChunk();
    EXPECT_EQ(reader.ReadName(), c.name.substr(0, 16));
  }
}

TEST(PatchChunk, EachReadFailureHasItsOwnText) {
  struct Case {
    Bytes data;
    int fieldBits;
    const char* error;
  };
  // A short header, a short body and a field past the body differ in text, the last two only by
  // the final full stop, so the comparison must stay exact.
  const Case cases[] = {
      {{}, 0, "Error reading chunk."},
      {{0x4A}, 0, "Error reading chunk."},
      {{0x4A, 0x00}, 0, "Error reading chunk."},
      {{0x4A, 0x00, 0x03, 0x01, 0x02}, 0, "Read error"},
      {{0x4A, 0xFF, 0xFF, 0x01}, 0, "Read error"},
      {{0x4A, 0x00, 0x01, 0x01, 0x99}, 9, "Read error."},  // the field runs past the body
  };
  for (const Case& c : cases) {
    TMemoryStream s(c.data);
    TPatchChunk chunk(s);
    EXPECT_EQ(ErrorOf([&] {
                // In the rows with 0 field bits ReadChunk already throws, so ReadBits is reached
                // only in the last row.
                chunk.ReadChunk();
                chunk.ReadBits(static_cast<uint8_t>(c.fieldBits));
              }),
              c.error)
        << c.data.size() << " bytes";
  }
}

TEST(PatchChunk, WriteFailuresRaise) {
  // The chunk needs 3 header bytes and 2 body bytes, one more than the stream takes.
  TLimitedStream s(4);
  TPatchChunk chunk(s);
  chunk.WriteBits(0xABCD, 16);
  EXPECT_EQ(ErrorOf([&] { chunk.WriteChunk(0x21); }), "Write error");

  TMemoryStream big;
  TPatchChunk tooLong(big);
  // 0x10000 bytes is one more than the 16-bit size can express. The failure must come before the
  // header goes out, so the stream stays empty.
  for (int i = 0; i < 0x10000; ++i) tooLong.WriteBits(0, 8);
  EXPECT_EQ(ErrorOf([&] { tooLong.WriteChunk(0x6F); }), "Write error");
  EXPECT_EQ(big.Size(), 0);
}

TEST(PatchChunk, DumpOfAStreamPastItsEndIsEmpty) {
  TMemoryStream s(Bytes{0x21, 0x00});
  std::vector<std::string> log;
  TPatchChunk chunk(s);
  chunk.FLogLines = &log;
  // The size is set by hand because no chunk is read here; the dump must cope with a position
  // beyond the data.
  chunk.FSize = 5;
  s.SetPosition(10);
  chunk.DumpChunkData(s);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s.Position(), 10);
}

TEST(PatchChunk, ChunkLogShowsHeaderDumpAndCrc) {
  TMemoryStream s(Bytes{0x21, 0x00, 0x02, 0xBF, 0xC0, 0x99});
  std::vector<std::string> log;
  TPatchChunk chunk(s);
  chunk.FLogLines = &log;
  chunk.ReadChunk();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Chunk id: 21, size: 2");
  // The hex column is padded to 49 characters, of which "BF C0" takes 5. The text column shows the
  // bytes BF and C0 as UTF-8, two bytes for each character.
  EXPECT_EQ(log[1], "000000 - BF C0" + std::string(49 - 5, ' ') + "\xC2\xBF\xC3\x80");
  // The misspelling is the log's fixed text, kept on purpose.
  EXPECT_EQ(log[2], "Caluclated Crc : " + HexText(CrcG2(0, s.Memory() + 3, 2), 4));
  EXPECT_EQ(log[3], "");
  // The dump leaves the stream just behind the body, so the trailing 0x99 is still unread.
  EXPECT_EQ(s.Position(), 5);
}

}  // namespace
}  // namespace g2
