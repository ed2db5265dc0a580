// Every error of the file containers, raised through the loaders and savers that
// programs call, on a real patch and performance.
#include <gtest/gtest.h>

#include <functional>

#include "chunk_test_util.h"
#include "hex_dump.h"
#include "sample_files.h"

namespace g2 {
namespace {

// The loaders of the containers, each on a fresh object where it needs one.
enum class TLoader { FileData, PatchFromFile, MidiData, Program, Bank };

// What the loader returns is dropped, because the tests look only at the exception it raises. The
// two patch-file loaders are separate paths: the static one takes a patch or a performance, while
// the member of a patch object accepts only a patch.
void Load(TLoader loader, const Bytes& bytes) {
  TMemoryStream stream(bytes);
  switch (loader) {
    case TLoader::FileData: TG2FileDataStream::LoadFileData(stream); break;
    case TLoader::PatchFromFile: Construct<TG2FilePatch>()->LoadFromFile(stream); break;
    case TLoader::MidiData: TG2FileDataStream::LoadMidiData(stream); break;
    case TLoader::Program: Construct<TG2FilePatch>()->LoadFromFXP(stream); break;
    case TLoader::Bank: Construct<TG2FilePerformance>()->LoadFromFXB(stream); break;
  }
}

// One patch and one performance, built on the same G2, are written to five containers, so the
// cases for different loaders damage the same underlying data.
struct TSamples {
  TSamples() {
    auto g2 = SampleG2();
    auto patch = MakeSamplePatch(*g2);
    auto performance = MakeSamplePerformance(*g2);
    TMemoryStream patchFile, performanceFile, patchDump, program, bank;
    patch->SaveToFile(patchFile);
    performance->SaveToFile(performanceFile);
    patch->SaveMidiToStream(patchDump);
    patch->SaveAsFXP(program, "Sample");
    performance->SaveAsFXB(bank);
    PatchFile = patchFile.Bytes();
    PerformanceFile = performanceFile.Bytes();
    PatchDump = patchDump.Bytes();
    Program = program.Bytes();
    Bank = bank.Bytes();
  }
  Bytes PatchFile, PerformanceFile, PatchDump, Program, Bank;
};

// The samples are built on the first call and then shared by the tests. They are const, so the
// helpers below take or build a copy to damage.
const TSamples& Samples() {
  static const TSamples samples;
  return samples;
}

// bytes with the byte at offset (from the end when negative) exclusive-ored with mask.
Bytes Flipped(Bytes bytes, long offset, uint8_t mask = 0x01) {
  // An offset of -1 in 100 bytes becomes 99, the last byte. The result must lie inside the bytes,
  // as nothing checks it.
  bytes[static_cast<size_t>(offset < 0 ? static_cast<long>(bytes.size()) + offset : offset)] ^= mask;
  return bytes;
}

// Overwrites in place, so the size and all later offsets stay as they were. The text must fit
// between offset and the end.
Bytes Replaced(Bytes bytes, size_t offset, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(offset));
  return bytes;
}

// Keeps the first size bytes, so size must not exceed what is there.
Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

// The offset of the byte after the header's zero byte: the version byte.
size_t VersionOffset(const Bytes& file) {
  // Relies on the header text holding no zero byte before the one that ends it.
  return static_cast<size_t>(std::find(file.begin(), file.end(), 0) - file.begin()) + 1;
}

// Each case changes one thing in a good sample and expects the exact text of the first check that
// notices it.
TEST(ContainerErrors, EveryLoaderFailsWithItsContainersText) {
  const TSamples& s = Samples();
  const size_t version = VersionOffset(s.PatchFile);
  // The search starts at byte 1 to pass over the F0 that opens the first block, so it finds the
  // one that opens the second.
  const size_t secondBlock =
      static_cast<size_t>(std::find(s.PatchDump.begin() + 1, s.PatchDump.end(), 0xF0) - s.PatchDump.begin());
  // Without a second F0 the search yields the size of the dump, and the offsets secondBlock + 9
  // and + 11 below would lie outside it.
  ASSERT_LT(secondBlock, s.PatchDump.size()) << "the sample patch needs a dump of two blocks or more";
  // Byte 11 of a block carries the block count. Flipping the lowest bit of the same byte in the
  // second block makes the loader see blockCount ^ 1, for example 3 instead of 2.
  const int blockCount = s.PatchDump[11];
  Bytes longBank = s.Bank;
  // This is the high byte of a big-endian 32-bit size, so the bank now claims more than two
  // billion bytes.
  longBank[156] = 0x7F;  // chunkSize: more than follows
  struct Case {
    TLoader loader;
    Bytes bytes;
    std::string error;
  };
  // The masks are chosen to trip one check each. F0 ^ 80 gives the 70 in the first MIDI text, and
  // block number 1 ^ 3 gives 2. At byte 40, mask 80 sets the high bit, which MIDI data may not
  // have, while mask 01 leaves a valid septet that only the checksum notices. A file cut at
  // version + 2 keeps its version and type bytes but no chunk header; at version + 10 it ends
  // inside a chunk.
  const Case cases[] = {
      // patch and performance files
      {TLoader::FileData, Flipped(s.PatchFile, -1), "Crc error."},
      {TLoader::FileData, Flipped(s.PerformanceFile, -2), "Crc error."},
      {TLoader::PatchFromFile, Flipped(s.PatchFile, -2), "Crc error."},
      {TLoader::PatchFromFile, s.PerformanceFile, "The file holds no patch."},
      {TLoader::FileData, Cut(s.PatchFile, version + 2), "Error reading chunk."},
      {TLoader::FileData, Cut(s.PatchFile, version + 10), "Read error"},
      {TLoader::FileData, Cut(s.PatchFile, version), "Read error"},
      // MIDI dumps
      {TLoader::MidiData, Flipped(s.PatchDump, 0, 0x80), "Invalid MIDI dump, F0 expected but 70 read"},
      {TLoader::MidiData, Flipped(s.PatchDump, 2, 0x01), "Invalid MIDI dump, 7F expected but 7E read"},
      {TLoader::MidiData, Flipped(s.PatchDump, 40, 0x80), "Invalid MIDI dump, " +
                                                           HexText(s.PatchDump[40] ^ 0x80, 2) + " is not MIDI data"},
      {TLoader::MidiData, Flipped(s.PatchDump, 4, 0x02), "Invalid MIDI, data type changed during load"},
      {TLoader::MidiData, Flipped(s.PatchDump, static_cast<long>(secondBlock + 9), 0x03),
       "Invalid MIDI, block 1 expected but block 2 seen"},
      {TLoader::MidiData, Flipped(s.PatchDump, static_cast<long>(secondBlock + 11), 0x01),
       "Block count changed during MIDI load (" + std::to_string(blockCount) + " -> " +
           std::to_string(blockCount ^ 1) + ")"},
      {TLoader::MidiData, Flipped(s.PatchDump, 40, 0x01), "Invalid MIDI data, checksum error in block 0"},
      {TLoader::MidiData, Cut(s.PatchDump, secondBlock - 1), "Invalid MIDI dump, unexpected end of data."},
      // preset files
      {TLoader::Program, Replaced(s.Program, 0, "CcnX"), "Unknown filetype"},
      {TLoader::Program, Replaced(s.Program, 8, "FBCh"), "Unknown filetype"},
      {TLoader::Program, Replaced(s.Program, 16, "QVTY"), "Unknown filetype"},
      {TLoader::Program, Cut(s.Program, 3), "Unknown filetype"},
      {TLoader::Program, Cut(s.Program, 40), "Read error"},
      {TLoader::Program, Cut(s.Program, s.Program.size() - 1), "Read error"},
      {TLoader::Program, Flipped(s.Program, -1), "Crc error."},
      {TLoader::Bank, Replaced(s.Bank, 0, "XcnK"), "Unknown filetype"},
      {TLoader::Bank, Replaced(s.Bank, 8, "FPCh"), "Unknown filetype"},
      {TLoader::Bank, Replaced(s.Bank, 16, "QVTx"), "Unknown filetype"},
      {TLoader::Bank, s.Program, "Unknown filetype"},
      {TLoader::Bank, Cut(s.Bank, 159), "Read error"},
      {TLoader::Bank, longBank, "Read error"},
      {TLoader::Bank, Flipped(s.Bank, -1), "Crc error."},
  };
  // The expected text doubles as the label of a failing case. ErrorText catches only EG2Error, so
  // an exception of another type ends the test as a failure.
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { Load(c.loader, c.bytes); }), c.error) << c.error;
}

TEST(ContainerErrors, ADumpOfNeitherKindIsRefused) {
  auto patch = Construct<TG2FilePatch>();
  // Type 5 is neither a patch nor a performance, so the dump has no kind to announce.
  patch->SetPatchType(5);
  TMemoryStream dump;
  EXPECT_EQ(ErrorText([&] { patch->SaveMidiToStream(dump); }), "Unknown data type.");
  // The refusal must come before the first byte is written, or the caller would be left with part
  // of a dump.
  EXPECT_EQ(dump.Size(), 0);
}

// The counterpart of the damaged cases: since the untouched samples load, the errors above come
// from the damage and not from the samples.
TEST(ContainerErrors, EverySampleLoadsThroughItsLoader) {
  const TSamples& s = Samples();
  for (const auto& [loader, bytes] : {std::pair{TLoader::FileData, s.PatchFile}, {TLoader::FileData, s.PerformanceFile},
                                      {TLoader::PatchFromFile, s.PatchFile}, {TLoader::MidiData, s.PatchDump},
                                      {TLoader::Program, s.Program}, {TLoader::Bank, s.Bank}})
    EXPECT_EQ(ErrorText([&] { Load(loader, bytes); }), "(no error)");
}

}  // namespace
}  // namespace g2
