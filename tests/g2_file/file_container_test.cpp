// The file and MIDI dump wrappings of the data-stream base, over a stand-in object
// whose chunk data is one notes-like chunk of arbitrary bytes.
#include <gtest/gtest.h>

#include "chunk_test_util.h"
#include "crc_g2.h"
#include "g2_file_data_stream.h"

namespace g2 {
namespace {

// Its contents are a version, a type and a byte string, so the tests can predict the bytes the
// base class has to wrap. Init empties the bytes and resets the version but leaves the type as it
// was.
class TFakeData : public TG2FileDataStream {
public:
  explicit TFakeData(std::string payload = "", uint8_t patchType = PATCH_DATA) : FPayload(std::move(payload)) {
    FVersion = 23;
    FPatchType = patchType;
  }
  void Init() override {
    FPayload.clear();
    FVersion = 23;
  }
  // The id is checked before the payload is cleared, so a chunk with another id leaves the old
  // bytes in place. Fewer than 8 bits left at the end are ignored.
  void Read(TPatchChunk& aChunk) override {
    if (aChunk.FId != 0x6F) throw EG2Error("Error parsing patch data.");
    FPayload.clear();
    while (aChunk.GetReadBufferBitsLeft() >= 8) FPayload += static_cast<char>(aChunk.ReadBits(8));
  }
  void Write(TPatchChunk& aChunk, int) override {
    for (char c : FPayload) aChunk.WriteBits(static_cast<uint8_t>(c), 8);
    aChunk.WriteChunk(0x6F);
  }
  const std::string& Payload() const { return FPayload; }
  using TG2FileDataStream::CreateFromMidiStream;

protected:
  std::unique_ptr<TG2FileDataStream> CreateLoadTarget() const override {
    return std::make_unique<TFakeData>("", FPatchType);
  }
  // The object passed in must be a TFakeData, as CreateLoadTarget makes it: the reference cast
  // throws std::bad_cast for another class.
  void TakeContents(TG2FileDataStream& aLoaded) override {
    TG2FileDataStream::TakeContents(aLoaded);
    std::swap(FPayload, dynamic_cast<TFakeData&>(aLoaded).FPayload);
  }

private:
  std::string FPayload;
};

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // 131 is odd, so the values modulo 256 run through all 256 bytes before they repeat: 7, 138, 13
  // and so on. Bytes above 127 occur too, which a MIDI data byte cannot hold directly.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

Bytes FileOf(TFakeData& data) {
  TMemoryStream stream;
  data.SaveToFile(stream);
  return stream.Bytes();
}

TEST(PatchFile, HeaderLinesZeroByteDataAndCrc) {
  TFakeData data("abc");
  const Bytes file = FileOf(data);
  const auto& line = TG2FileDataStream::FILE_FORMAT_LINE;
  const std::string header(line.begin(), line.end());
  EXPECT_EQ(header.substr(0, 8), "Version=");
  EXPECT_EQ(header.substr(header.size() - 13), "File Format 1");
  const std::string text = header + "\r\nType=Patch\r\nVersion=23\r\nInfo=BUILD 320\r\n";
  ASSERT_GT(file.size(), text.size() + 1);
  EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<long>(text.size())), text);
  // Version 23, type 0, chunk id 6F, length 3 in two bytes with the high one first, then the
  // payload. The checksum covers these 8 bytes and leaves out the zero byte that ends the header
  // text.
  const Bytes data_{23, 0, 0x6F, 0, 3, 'a', 'b', 'c'};
  const size_t start = text.size() + 1;
  EXPECT_EQ(file[text.size()], 0);
  EXPECT_EQ(Bytes(file.begin() + static_cast<long>(start), file.end() - 2), data_);
  const uint16_t crc = CrcG2(0, data_.data(), data_.size());
  EXPECT_EQ(file[file.size() - 2], crc >> 8);
  EXPECT_EQ(file.back(), crc & 0xFF);

  TFakeData perf("", PERF_DATA);
  const Bytes perfFile = FileOf(perf);
  EXPECT_NE(std::string(perfFile.begin(), perfFile.end()).find("\r\nType=Performance\r\n"), std::string::npos);
}

TEST(PatchFile, LoadsWhateverTheHeaderSaysAndChecksTheCrc) {
  TFakeData data("payload");
  Bytes file = FileOf(data);
  file[0] = 'X';  // the header text is not examined
  TFakeData loaded;
  TMemoryStream stream(file);
  EXPECT_TRUE(loaded.LoadFromFile(stream));
  EXPECT_EQ(loaded.Payload(), "payload");

  // The header text has no zero byte, so the first zero in the file ends it. One flipped bit in
  // any byte after it, the checksum included, must make the load fail.
  const size_t zero = std::find(file.begin(), file.end(), 0) - file.begin();
  for (size_t i = zero + 1; i < file.size(); ++i) {
    Bytes damaged = file;
    damaged[i] ^= 0x01;
    TFakeData target("kept");
    TMemoryStream s(damaged);
    EXPECT_NE(ErrorText([&] { target.LoadFromFile(s); }), "(no error)") << "byte " << i;
    EXPECT_EQ(target.Payload(), "kept") << "a failed load keeps the former contents";
  }
}

TEST(MidiDump, RoundTripsAndCountsBlocks) {
  struct Case {
    size_t carried;  // bytes the dump carries: zero, version, type, chunk, CRC
    int blocks;
  };
  // A block carries at most 419 bytes, so the cases lie on both sides of the limits: 419 fits one
  // block and 420 needs two; 838 = 2 * 419 fits two and 839 needs three.
  for (const Case& c : {Case{12, 1}, Case{419, 1}, Case{420, 2}, Case{838, 2}, Case{839, 3}}) {
    TFakeData data(Pattern(c.carried - 8));
    TMemoryStream midi;
    data.SaveMidiToStream(midi);
    const Bytes dump = midi.Bytes();
    EXPECT_EQ(std::count(dump.begin(), dump.end(), 0xF7), c.blocks) << c.carried;
    for (size_t i = 0; i < dump.size(); ++i)
      if (dump[i] != 0xF0 && dump[i] != 0xF7) {
        ASSERT_LT(dump[i], 0x80) << i;
      }
    if (c.carried == 419) {
      // 419 bytes are 3352 bits, which fill 479 groups of 7 bits (478.9 rounded up). The length is
      // stored in two 7-bit halves, high one first: 3 * 128 + 95.
      EXPECT_EQ(dump[29] * 128 + dump[30], 479);
    }

    TFakeData decoder;
    midi.SetPosition(0);
    std::vector<std::string> log;
    auto carried = decoder.CreateFromMidiStream(midi, &log);
    TMemoryStream expected;
    expected.WriteByte(0);
    TMemoryStream file(FileOf(data));
    const Bytes fileBytes = file.Bytes();
    const size_t zero = std::find(fileBytes.begin(), fileBytes.end(), 0) - fileBytes.begin();
    EXPECT_EQ(carried->Bytes(), Bytes(fileBytes.begin() + static_cast<long>(zero), fileBytes.end())) << c.carried;
    EXPECT_EQ(log.size(), static_cast<size_t>(c.blocks));
    EXPECT_EQ(log[0].rfind("Block : 0 Count : " + std::to_string(c.blocks) + " Name : No name Data : 00 17 00 6F ", 0), 0u)
        << log[0];
  }
}

TEST(MidiDump, DamagedDumpsFailWithTheirOwnText) {
  TFakeData data(Pattern(600), PERF_DATA);  // two blocks
  TMemoryStream midi;
  data.SaveMidiToStream(midi);
  const Bytes dump = midi.Bytes();
  // Data bytes stay below 0x80, so F0 occurs only where a block starts, and a search from byte 1
  // finds the second block.
  const size_t second = std::find(dump.begin() + 1, dump.end(), 0xF0) - dump.begin();
  ASSERT_LT(second, dump.size());
  struct Case {
    size_t offset;
    uint8_t value;
    std::string error;
  };
  // Each case changes one byte. 0x85 has the top bit set and is refused as such; flipping the
  // lowest bit of the same byte keeps it valid MIDI data, so only the checksum notices. The
  // offsets from second hit the block number and the block count in the second block.
  const Case cases[] = {
      {0, 0x70, "Invalid MIDI dump, F0 expected but 70 read"},
      {4, 0x21, "Invalid MIDI, data type changed during load"},
      {40, 0x85, "Invalid MIDI dump, 85 is not MIDI data"},
      {40, static_cast<uint8_t>(dump[40] ^ 0x01), "Invalid MIDI data, checksum error in block 0"},
      {second + 9, 2, "Invalid MIDI, block 1 expected but block 2 seen"},
      {second + 11, 3, "Block count changed during MIDI load (2 -> 3)"},
  };
  for (const Case& c : cases) {
    Bytes damaged = dump;
    damaged[c.offset] = c.value;
    TMemoryStream s(damaged);
    TFakeData decoder;
    EXPECT_EQ(ErrorText([&] { decoder.CreateFromMidiStream(s, nullptr); }), c.error) << c.offset;
  }
  TMemoryStream cut(Bytes(dump.begin(), dump.begin() + 100));
  TFakeData decoder;
  EXPECT_EQ(ErrorText([&] { decoder.CreateFromMidiStream(cut, nullptr); }), "Invalid MIDI dump, unexpected end of data.");
  TFakeData unknown("", 5);
  TMemoryStream out;
  EXPECT_EQ(ErrorText([&] { unknown.SaveMidiToStream(out); }), "Unknown data type.");
}

}  // namespace
}  // namespace g2
