// Loading and saving through every container with the one header a program needs.
#include <gtest/gtest.h>

#include "container_files.h"
#include "g2.h"

namespace {

using namespace g2;
using container_test::Bytes;
using container_test::ErrorText;
using container_test::Samples;

// The patch or performance file of loaded data: the bytes a round trip must keep.
Bytes FileBytes(const TLoadedData& loaded) {
  // Data from any container is brought to this one form for comparison. The kind must follow the
  // data, since saving a patch as a performance file, or the reverse, raises an error.
  return SaveContainer(*loaded.Data,
                       loaded.IsPerformance() ? TContainerKind::PerformanceFile : TContainerKind::PatchFile, "");
}

// Sends the data through two containers in a row, covering the nine ordered pairs for a patch and
// the nine for a performance, including a container followed by itself.
TEST(Containers, EveryPairOfContainersGivesBackTheSameFileBytes) {
  struct Case {
    const Bytes& file;
    TContainerKind fileKind;
    std::vector<TContainerKind> containers;
  };
  // Each list names only the containers that accept that kind of data. SysEx is in both because a
  // dump can carry either.
  const Case cases[] = {
      {Samples().PatchFile, TContainerKind::PatchFile,
       {TContainerKind::PatchFile, TContainerKind::SysEx, TContainerKind::Program}},
      {Samples().PerformanceFile, TContainerKind::PerformanceFile,
       {TContainerKind::PerformanceFile, TContainerKind::SysEx, TContainerKind::Bank}},
  };
  for (const Case& c : cases) {
    const TLoadedData original = LoadContainer(c.file, c.fileKind);
    // The later comparisons mean something only if the plain file already survives loading and
    // saving, so a failure here stops the test.
    ASSERT_EQ(FileBytes(original), c.file) << "a file loads and saves to the same bytes";
    for (const TContainerKind from : c.containers) {
      const TLoadedData first = LoadContainer(SaveContainer(*original.Data, from, "Sample"), from);
      for (const TContainerKind to : c.containers) {
        // Saves from first and not from original, so that anything lost in the first container
        // still shows in the final bytes.
        const TLoadedData second = LoadContainer(SaveContainer(*first.Data, to, "Sample"), to);
        EXPECT_EQ(FileBytes(second), c.file) << ContainerName(from) << " -> " << ContainerName(to);
      }
    }
  }
}

// SysEx has no case here because it takes both kinds.
TEST(Containers, ContainersRefuseTheOtherKindOfData) {
  const TLoadedData patch = LoadContainer(Samples().PatchFile, TContainerKind::PatchFile);
  const TLoadedData performance = LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile);
  // The cases hold references to the two loaded objects above, which therefore have to outlive the
  // table.
  struct Case {
    const TLoadedData& data;
    TContainerKind to;
    std::string error;
  };
  const Case cases[] = {
      {patch, TContainerKind::PerformanceFile, "a patch cannot be saved as a .prf2 file"},
      {patch, TContainerKind::Bank, "a patch cannot be saved as a .fxb file"},
      {performance, TContainerKind::PatchFile, "a performance cannot be saved as a .pch2 file"},
      {performance, TContainerKind::Program, "a performance cannot be saved as a .fxp file"},
  };
  // The error is raised while saving, before any file is involved, and its text names both the
  // kind of data and the extension.
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { SaveContainer(*c.data.Data, c.to, "x"); }), c.error);
}

TEST(Containers, LoadingFailsWithOneErrorText) {
  Bytes unknownType = Samples().PatchFile;
  // Offsets count from the zero byte that ends the header: + 1 is the version, + 2 the data type,
  // + 3 the id of the first chunk, and + 4 and + 5 its length.
  const size_t zero = static_cast<size_t>(std::find(unknownType.begin(), unknownType.end(), 0) - unknownType.begin());
  // Type 5 is neither kind. The case below renews the CRC, as otherwise the CRC check would hide
  // the type error.
  unknownType[zero + 2] = 5;
  Bytes longChunk = Samples().PatchFile;
  // Both bytes are FF, so the length reads as 65535 in either byte order, more than the file has
  // left. The CRC is not renewed here, yet the expected text is the read error, which comes first.
  longChunk[zero + 4] = longChunk[zero + 5] = 0xFF;  // the length of the first chunk
  g2::TMemoryStream performanceProgram;
  // Calls the method of the data directly, because SaveContainer would refuse to put a performance
  // in a program file.
  LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile).Data->SaveAsFXP(performanceProgram, "x");
  struct Case {
    Bytes bytes;
    TContainerKind kind;
    std::string error;
  };
  // A patch file that lacks only its last byte fails on the CRC, while one cut to 80 bytes runs
  // out while being read. The bank cut to 100 bytes still has its identifying tags at the start,
  // so it gets past the file type check and then runs out of data.
  const Case cases[] = {
      {Bytes(Samples().PatchFile.begin(), Samples().PatchFile.end() - 1), TContainerKind::PatchFile, "Crc error."},
      {Bytes(Samples().PatchFile.begin(), Samples().PatchFile.begin() + 80), TContainerKind::PatchFile, "Read error"},
      {longChunk, TContainerKind::PatchFile, "Read error"},
      {container_test::WithNewCrc(unknownType), TContainerKind::PatchFile, "The file holds no performance."},
      {container_test::WithDamagedCarriedCrc(Samples().PatchDump), TContainerKind::SysEx, "Crc error."},
      {Bytes(Samples().PerformanceDump.begin(), Samples().PerformanceDump.begin() + 300), TContainerKind::SysEx,
       "Invalid MIDI dump, unexpected end of data."},
      {Samples().PatchInBank, TContainerKind::Bank, "The file holds no performance."},
      {performanceProgram.Bytes(), TContainerKind::Program, "The file holds no patch."},
      {Samples().Bank, TContainerKind::Program, "Unknown filetype"},
      {Bytes(Samples().Bank.begin(), Samples().Bank.begin() + 100), TContainerKind::Bank, "Read error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { LoadContainer(c.bytes, c.kind); }), c.error) << c.error;
}

// Extensions match in any letter case, and a name without a dot, such as "fxb", has none. An
// unknown extension gives nullopt and not an error.
TEST(Containers, KindsComeFromExtensionsOrContent) {
  EXPECT_EQ(ContainerKindFromPath("a/b.PCH2"), TContainerKind::PatchFile);
  EXPECT_EQ(ContainerKindFromPath("b.prf2"), TContainerKind::PerformanceFile);
  EXPECT_EQ(ContainerKindFromPath("b.syx"), TContainerKind::SysEx);
  EXPECT_EQ(ContainerKindFromPath("b.fxp"), TContainerKind::Program);
  EXPECT_EQ(ContainerKindFromPath("b.Fxb"), TContainerKind::Bank);
  EXPECT_EQ(ContainerKindFromPath("b.bin"), std::nullopt);
  EXPECT_EQ(ContainerKindFromPath("fxb"), std::nullopt);
  // Content tells apart what looks alike at the start: program from bank, and patch file from
  // performance file.
  EXPECT_EQ(ContainerKindFromContent(Samples().Program), TContainerKind::Program);
  EXPECT_EQ(ContainerKindFromContent(Samples().Bank), TContainerKind::Bank);
  EXPECT_EQ(ContainerKindFromContent(Samples().PerformanceDump), TContainerKind::SysEx);
  EXPECT_EQ(ContainerKindFromContent(Samples().PerformanceFile), TContainerKind::PerformanceFile);
  EXPECT_EQ(ContainerKindFromContent(Samples().PatchFile), TContainerKind::PatchFile);
}

TEST(Containers, FilesAreTakenByContentAndNamedByDataOrFileName) {
  const container_test::TTempFolder folder("g2_door_");
  struct Case {
    std::string name;
    const Bytes& bytes;
    TContainerKind container;
    std::string dataName;
  };
  // Only the program file brings its own name, so other.fxp loads as "Sample". The rest take the
  // file name without its extension, as "My patch.syx" gives "My patch".
  const Case cases[] = {
      {"other.fxp", Samples().Program, TContainerKind::Program, "Sample"},
      {"My patch.syx", Samples().PatchDump, TContainerKind::SysEx, "My patch"},
      {"Live.prf2", Samples().PerformanceFile, TContainerKind::PerformanceFile, "Live"},
      {"dump.pch2", Samples().PerformanceDump, TContainerKind::SysEx, "dump"},  // the content decides
      {"set.bin", Samples().Bank, TContainerKind::Bank, "set"},
  };
  for (const Case& c : cases) {
    folder.Put(c.name, c.bytes);
    const TLoadedData loaded = LoadContainerFile(folder.Path(c.name));
    EXPECT_EQ(loaded.Container, c.container) << c.name;
    EXPECT_EQ(loaded.Name, c.dataName) << c.name;
    // Holds only when exactly one of the two pointers is set: with both null it compares true with
    // false, and with both set false with true.
    EXPECT_EQ(loaded.Patch() == nullptr, loaded.Performance() != nullptr) << c.name;
  }
  // Bytes that look like no container are read as the extension says.
  folder.Put("bad.syx", {0, 1, 2});
  // The extension picks the MIDI loader, which stops at the first byte, 00.
  EXPECT_EQ(ErrorText([&] { LoadContainerFile(folder.Path("bad.syx")); }), "Invalid MIDI dump, F0 expected but 00 read");
}

TEST(Containers, SavingAFileWritesTheContainerWhole) {
  const container_test::TTempFolder folder("g2_door_save_");
  TLoadedData patch = LoadContainer(Samples().PatchFile);
  SaveContainerFile(folder.Path("p.fxp"), *patch.Data, TContainerKind::Program, "Sample");
  // The name passed above has to be the one the sample was saved with, because the program file
  // stores it and the bytes are compared whole.
  EXPECT_EQ(folder.Content("p.fxp"), Samples().Program);
  folder.Put("kept.prf2", {'o', 'l', 'd'});
  // The target already exists, so this shows that a refused save leaves the old content alone and
  // does not truncate the file first.
  EXPECT_EQ(ErrorText([&] { SaveContainerFile(folder.Path("kept.prf2"), *patch.Data, TContainerKind::PerformanceFile); }),
            "a patch cannot be saved as a .prf2 file");
  EXPECT_EQ(folder.Content("kept.prf2"), (Bytes{'o', 'l', 'd'}));
  // The exact list also proves that neither save left an extra file behind. Names() sorts, so the
  // order is fixed.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.prf2", "p.fxp"}));
}

}  // namespace
