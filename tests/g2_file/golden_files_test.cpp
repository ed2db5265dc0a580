// Files assembled field by field from the byte layouts (golden_files.h), without the
// library's writers: a patch, a performance, a dump of two blocks, a program file and a
// bank file. Each loads, shows a few decoded values and saves to exactly the bytes it
// came from; a mistake that the readers and the writers share would not pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chunk_test_util.h"
#include "g2.h"
#include "golden_files.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "module_labels.h"
#include "module_list.h"
#include "module_parameters.h"

namespace g2 {
namespace {

using golden::BankOf;
using golden::DumpOf;
using golden::FileData;
using golden::FileOf;
using golden::PatchChunks;
using golden::PerformanceChunks;
using golden::ProgramOf;

// Calls aSave before it returns, so the lambdas given to it may capture locals by reference.
Bytes Saved(const std::function<void(TStream&)>& aSave) {
  TMemoryStream stream;
  aSave(stream);
  return stream.Bytes();
}

// The decoded values every patch of these files shows.
void ExpectGoldenPatch(const TG2FilePatch& aPatch) {
  // A failed value here tells a wrong decoding apart from a wrong writing, which the comparison of
  // bytes alone cannot do.
  EXPECT_EQ(aPatch.GetModuleCount(ltVA), 1);
  EXPECT_EQ(aPatch.GetModuleLabel(ltVA, 1), "Osc");
  // A field whose meaning is not known; it is read and kept only so that saving can give it back.
  EXPECT_EQ(aPatch.GetModuleLabels(ltVA).Unknown(), 0x12);
  EXPECT_EQ(aPatch.GetModule(ltVA, 1)->GetModeInfo(0), 2);
  EXPECT_EQ(aPatch.GetParameterLabel(ltVA, 1, 0, 0), "Lvl");
  EXPECT_EQ(aPatch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 1), 90);
  EXPECT_EQ(aPatch.GetCableList(ltVA).Items(0)->CableColor(), 2);
  EXPECT_EQ(aPatch.GetMorph(ltVA, 1, 0, 2, 0)->Range(), 100);
  EXPECT_EQ(aPatch.GetParameterList(ltFX).Count(), 0);
}

TEST(GoldenFiles, LoadShowTheirValuesAndSaveToTheSameBytes) {
  const Bytes patchFile = FileOf(0, PatchChunks(true));
  const Bytes performanceFile = FileOf(1, PerformanceChunks());
  const Bytes dump = DumpOf(0x20, Bytes{0} + FileData(0, PatchChunks(true)), "Golden", 2);
  struct TRow {
    const char* Name;
    Bytes File;
    std::function<std::unique_ptr<TG2FileDataStream>(TStream&)> Load;
    std::function<void(TG2FileDataStream&)> Check;
    std::function<void(TG2FileDataStream&, TStream&)> Save;
  };
  // Turns a load method that fills an existing patch into a Load function that makes and returns
  // one. The inner lambda outlives this call, so it captures aLoad by value.
  const auto loadPatch = [](auto aLoad) {
    return [aLoad](TStream& aStream) -> std::unique_ptr<TG2FileDataStream> {
      auto patch = Construct<TG2FilePatch>();
      aLoad(*patch, aStream);
      return patch;
    };
  };
  // The cast to a reference throws std::bad_cast when the loader made the other kind of data, so a
  // wrong kind fails the test.
  const auto checkPatch = [](TG2FileDataStream& aData) { ExpectGoldenPatch(dynamic_cast<TG2FilePatch&>(aData)); };
  const auto checkPerformance = [](TG2FileDataStream& aData) {
    auto& perf = dynamic_cast<TG2FilePerformance&>(aData);
    EXPECT_EQ(perf.MasterClock(), 120);
    EXPECT_EQ(perf.SelectedSlot(), 2);
    EXPECT_EQ(perf.GetSlot(3).PatchName(), "Slot D");
    EXPECT_EQ(perf.GetSlot(1).Patch()->GetModuleCount(ltVA), 0);
    ExpectGoldenPatch(*perf.GetSlot(0).Patch());
    // Compares pointers: the global knob must refer to the very parameter object in the patch of
    // slot 0, not to an equal one.
    EXPECT_EQ(perf.GetGlobalKnob(0)->Parameter(), perf.GetSlot(0).Patch()->GetParameter(PATCH_VOLUME, VOLUME_LEVEL));
    EXPECT_EQ(perf.GetGlobalKnob(2)->SlotIndex(), 3);
  };
  const TRow rows[] = {
      {"patch file", patchFile, [](TStream& s) { return TG2FileDataStream::LoadFileData(s); }, checkPatch,
       [](TG2FileDataStream& d, TStream& s) { d.SaveToFile(s); }},
      {"performance file", performanceFile, [](TStream& s) { return TG2FileDataStream::LoadFileData(s); },
       checkPerformance, [](TG2FileDataStream& d, TStream& s) { d.SaveToFile(s); }},
      {"dump of two blocks", dump, [](TStream& s) { return TG2FileDataStream::LoadMidiData(s); },
       [&](TG2FileDataStream& d) {
         checkPatch(d);
         // In MIDI 0xF0 opens a system exclusive message and cannot occur among its data bytes, so
         // the count is the number of blocks. Two of them make sure that loading has to join the
         // data.
         EXPECT_EQ(std::count(dump.begin(), dump.end(), 0xF0), 2);
         EXPECT_EQ(d.MidiSlot(), 2);
       },
       [](TG2FileDataStream& d, TStream& s) { d.SaveMidiToStream(s); }},
      {"program file", ProgramOf(patchFile, "Golden"),
       loadPatch([](TG2FilePatch& p, TStream& s) { p.LoadFromFXP(s); }), checkPatch,
       [](TG2FileDataStream& d, TStream& s) { d.SaveAsFXP(s, "Golden"); }},
      {"bank file", BankOf(performanceFile),
       [](TStream& s) -> std::unique_ptr<TG2FileDataStream> {
         auto perf = Construct<TG2FilePerformance>();
         perf->LoadFromFXB(s);
         return perf;
       },
       checkPerformance, [](TG2FileDataStream& d, TStream& s) { d.SaveAsFXB(s); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The stream gets a copy, as row.File is needed again for the comparison with the saved bytes.
    TMemoryStream stream{Bytes(row.File)};
    std::unique_ptr<TG2FileDataStream> data = row.Load(stream);
    row.Check(*data);
    EXPECT_EQ(Saved([&](TStream& s) { row.Save(*data, s); }), row.File);
  }
}

// The same files through the one header a program uses: each is taken by its content,
// loaded, and saved in the container it came in to the same bytes; also with non-zero
// padding bits after the last field of every chunk that ends inside a byte.
TEST(GoldenFiles, PassThroughTheDoorUnchanged) {
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "zero padding");
    const Bytes patchFile = FileOf(0, PatchChunks(true, 0, padded));
    const Bytes performanceFile = FileOf(1, PerformanceChunks(padded));
    if (padded) {
      // Guards the padded pass: if padding changed no byte, that pass would only repeat the first
      // one.
      ASSERT_NE(patchFile, FileOf(0, PatchChunks(true)));
      ASSERT_NE(performanceFile, FileOf(1, PerformanceChunks()));
    }
    const Bytes files[] = {patchFile, performanceFile,
                           DumpOf(0x20, Bytes{0} + FileData(0, PatchChunks(true, 0, padded)), "Golden", 2),
                           ProgramOf(patchFile, "Golden"), BankOf(performanceFile)};
    for (const Bytes& file : files) {
      const TLoadedData loaded = LoadContainer(file);
      SCOPED_TRACE(ContainerName(loaded.Container));
      if (const TG2FilePatch* patch = loaded.Patch()) ExpectGoldenPatch(*patch);
      if (const TG2FilePerformance* performance = loaded.Performance())
        ExpectGoldenPatch(*performance->GetSlot(0).Patch());
      // The name found on loading is handed back, because the dump and the program file were built
      // with the name "Golden" and must show it again.
      EXPECT_EQ(SaveContainer(*loaded.Data, loaded.Container, loaded.Name), file);
    }
  }
}

// The chunks of a patch or performance file, each with its header.
std::vector<Bytes> ChunksOf(const Bytes& aFile) {
  std::vector<Bytes> chunks;
  // The text at the head of the file ends with its first zero byte; the chunks start after that
  // byte and two more.
  size_t at = static_cast<size_t>(std::find(aFile.begin(), aFile.end(), 0) - aFile.begin()) + 3;
  // The last two bytes of the file follow the chunks and belong to none of them, so the walk stops
  // when no 3-byte chunk header fits before them.
  while (at + 3 <= aFile.size() - 2) {
    // A chunk header is one byte and a 16-bit length, high byte first, which does not count the
    // header: length bytes 1 and 2 mean 258, so the chunk spans 261 bytes. The length is taken as
    // it stands, so the file must be well formed.
    const size_t end = at + 3 + (aFile[at + 1] << 8 | aFile[at + 2]);
    chunks.emplace_back(aFile.begin() + static_cast<long>(at), aFile.begin() + static_cast<long>(end));
    at = end;
  }
  return chunks;
}

// A chunk that changed after reading is written with zero padding bits, the others with
// theirs; changed back, it gets its padding bits again.
TEST(GoldenFiles, AChangedChunkLosesItsPaddingBitsAndTheOthersKeepTheirs) {
  const Bytes padded = FileOf(0, PatchChunks(true, 0, true));
  // Loads the file anew on each call, so that one changed value never carries over to the next
  // save.
  const auto savedWithValue = [](const Bytes& aFile, uint8_t aValue) {
    TLoadedData loaded = LoadContainer(aFile);
    auto& patch = dynamic_cast<TG2FilePatch&>(*loaded.Data);
    patch.SetParamInPatch(ltVA, 1, 0, 0, aValue);
    return SaveContainer(patch, loaded.Container);
  };
  const Bytes changedPlain = savedWithValue(FileOf(0, PatchChunks(true)), 11);
  const Bytes changedPadded = savedWithValue(padded, 11);
  const std::vector<Bytes> plainChunks = ChunksOf(FileOf(0, PatchChunks(true)));
  const std::vector<Bytes> paddedChunks = ChunksOf(padded);
  // Comparing the two unpadded files shows which chunk the new value touches; the padded files are
  // then judged by that.
  const std::vector<Bytes> changedPlainChunks = ChunksOf(changedPlain);
  const std::vector<Bytes> changedPaddedChunks = ChunksOf(changedPadded);
  // With equal counts, the same index means the same chunk in all four lists.
  ASSERT_EQ(changedPaddedChunks.size(), paddedChunks.size());
  ASSERT_EQ(changedPlainChunks.size(), paddedChunks.size());
  int changed = 0;
  for (size_t i = 0; i < paddedChunks.size(); ++i) {
    SCOPED_TRACE(i);
    if (changedPlainChunks[i] != plainChunks[i]) {
      ++changed;
      EXPECT_NE(paddedChunks[i], plainChunks[i]);  // the changed chunk had padding bits
      EXPECT_EQ(changedPaddedChunks[i], changedPlainChunks[i]);
    } else {
      EXPECT_EQ(changedPaddedChunks[i], paddedChunks[i]);
    }
  }
  // One changed value may touch one chunk only. A count of 0 would mean that the branch for
  // changed chunks never ran.
  EXPECT_EQ(changed, 1);
  // Setting the 10 that is already there leaves the chunk's content equal to what was read, so its
  // padding bits must come back as well.
  EXPECT_EQ(savedWithValue(padded, 10), padded);  // the value the file holds
}

TEST(GoldenFiles, ANewPatchIsWrittenAsTheNewPatchLayout) {
  auto patch = Construct<TG2FilePatch>();
  // A patch that was only constructed has no bytes from a file to fall back on, so its chunks come
  // from the writers and the defaults alone.
  EXPECT_EQ(Saved([&](TStream& s) { patch->SaveToFile(s); }), FileOf(0, PatchChunks(false)));
}

// The kept fields survive every container, in each direction.
TEST(GoldenFiles, KeptFieldsRoundTripThroughEveryContainer) {
  TMemoryStream original{FileOf(0, PatchChunks(true))};
  std::unique_ptr<TG2FileDataStream> patch = TG2FileDataStream::LoadFileData(original);
  const Bytes file = Saved([&](TStream& s) { patch->SaveToFile(s); });
  // Makes file a sure reference: what follows compares each container with it.
  ASSERT_EQ(file, original.Bytes());

  TMemoryStream dump{Saved([&](TStream& s) { patch->SaveMidiToStream(s); })};
  // The loaded object is a temporary that lives until the end of the whole expression, long enough
  // to be saved.
  EXPECT_EQ(Saved([&](TStream& s) { TG2FileDataStream::LoadMidiData(dump)->SaveToFile(s); }), file);
  // The name "Kept" belongs to the program file; the patch file saved from it must not show it.
  TMemoryStream program{Saved([&](TStream& s) { patch->SaveAsFXP(s, "Kept"); })};
  auto fromProgram = Construct<TG2FilePatch>();
  fromProgram->LoadFromFXP(program);
  EXPECT_EQ(Saved([&](TStream& s) { fromProgram->SaveToFile(s); }), file);

  TMemoryStream performanceFile{FileOf(1, PerformanceChunks())};
  std::unique_ptr<TG2FileDataStream> perf = TG2FileDataStream::LoadFileData(performanceFile);
  // A performance goes through a bank file where a patch goes through a program file; both kinds
  // also go through a dump.
  TMemoryStream bank{Saved([&](TStream& s) { perf->SaveAsFXB(s); })};
  auto fromBank = Construct<TG2FilePerformance>();
  fromBank->LoadFromFXB(bank);
  EXPECT_EQ(Saved([&](TStream& s) { fromBank->SaveToFile(s); }), performanceFile.Bytes());
  TMemoryStream perfDump{Saved([&](TStream& s) { perf->SaveMidiToStream(s); })};
  EXPECT_EQ(Saved([&](TStream& s) { TG2FileDataStream::LoadMidiData(perfDump)->SaveToFile(s); }),
            performanceFile.Bytes());
}

}  // namespace
}  // namespace g2
