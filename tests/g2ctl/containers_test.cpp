// Loading and saving through every container, as `g2ctl convert` and `info` do.
#include <gtest/gtest.h>


#include "containers.h"
#include "file_report.h"
#include "g2_exception.h"
#include "test_files.h"

namespace {

using g2ctl_test::Bytes;
using g2ctl_test::ErrorText;
using g2ctl_test::TSampleFiles;

// Built at the first call and kept until the program ends, so test cases can hold references to
// its members.
const TSampleFiles& Samples() {
  static const TSampleFiles samples;
  return samples;
}

// The patch or performance file of loaded data: the bytes a round trip must keep.
Bytes FileBytes(const TLoadedData& loaded) {
  // The kind of file follows from the data, not from the container it came through, so results
  // from different containers can be compared byte by byte.
  return SaveContainer(*loaded.Data,
                       loaded.IsPerformance() ? TContainerKind::PerformanceFile : TContainerKind::PatchFile, "");
}

TEST(Containers, EveryPairOfContainersGivesBackTheSameFileBytes) {
  struct Case {
    const Bytes& file;
    TContainerKind fileKind;
    std::vector<TContainerKind> containers;
  };
  // Three containers for each kind of data give nine pairs, 18 in all, including a container
  // converted to itself. SysEx takes both kinds, Program only patches and Bank only performances.
  const Case cases[] = {
      {Samples().PatchFile, TContainerKind::PatchFile,
       {TContainerKind::PatchFile, TContainerKind::SysEx, TContainerKind::Program}},
      {Samples().PerformanceFile, TContainerKind::PerformanceFile,
       {TContainerKind::PerformanceFile, TContainerKind::SysEx, TContainerKind::Bank}},
  };
  for (const Case& c : cases) {
    const TLoadedData original = LoadContainer(c.file, c.fileKind);
    // Checked first, so that a difference found further down points to a container and not to
    // reading or writing the plain file.
    ASSERT_EQ(FileBytes(original), c.file) << "a file loads and saves to the same bytes";
    for (const TContainerKind from : c.containers) {
      // The data goes file, container "from", container "to" and back to file bytes. Loading after
      // each save means that the second container is written from what the first one kept, not
      // from the original data.
      const TLoadedData first = LoadContainer(SaveContainer(*original.Data, from, "Sample"), from);
      for (const TContainerKind to : c.containers) {
        const TLoadedData second = LoadContainer(SaveContainer(*first.Data, to, "Sample"), to);
        EXPECT_EQ(FileBytes(second), c.file) << ContainerName(from) << " -> " << ContainerName(to);
      }
    }
  }
}

TEST(Containers, ContainersRefuseTheOtherKindOfData) {
  const TLoadedData patch = LoadContainer(Samples().PatchFile, TContainerKind::PatchFile);
  const TLoadedData performance = LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile);
  struct Case {
    // Refers to one of the two objects loaded above, which live until the end of the test.
    const TLoadedData& data;
    TContainerKind to;
    std::string error;
  };
  // SysEx is missing here because it accepts both kinds of data.
  const Case cases[] = {
      {patch, TContainerKind::PerformanceFile, "a patch cannot be saved as a .prf2 file"},
      {patch, TContainerKind::Bank, "a patch cannot be saved as a .fxb file"},
      {performance, TContainerKind::PatchFile, "a performance cannot be saved as a .pch2 file"},
      {performance, TContainerKind::Program, "a performance cannot be saved as a .fxp file"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { SaveContainer(*c.data.Data, c.to, "x"); }), c.error);
}

TEST(Containers, LoadingFailsWithOneErrorText) {
  Bytes unknownType = Samples().PatchFile;
  // The first zero byte ends the text header. The binary fields are found relative to it, so the
  // offsets below hold whatever the length of the header.
  const size_t zero = static_cast<size_t>(std::find(unknownType.begin(), unknownType.end(), 0) - unknownType.begin());
  // Sets the type byte to a value that the loader does not know. The case below renews the CRC, so
  // that the load fails on the type and not on the checksum.
  unknownType[zero + 2] = 5;
  Bytes longChunk = Samples().PatchFile;
  // Both length bytes at 0xFF make 65535, which runs past the end of the sample. The CRC is left
  // as it was, yet "Read error" is expected: the chunk fails before a checksum verdict is given.
  longChunk[zero + 4] = longChunk[zero + 5] = 0xFF;  // the length of the first chunk
  g2::TMemoryStream performanceProgram;
  // Calls SaveAsFXP on the data itself, because SaveContainer refuses to put a performance into a
  // program. The result is a well-formed program with the wrong content.
  LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile).Data->SaveAsFXP(performanceProgram, "x");
  struct Case {
    Bytes bytes;
    TContainerKind kind;
    std::string error;
  };
  // The place of the damage decides the error: a patch file short of its last byte still reads its
  // chunks and fails on the CRC, while one cut to 80 bytes runs out of data and gives "Read
  // error".
  const Case cases[] = {
      {Bytes(Samples().PatchFile.begin(), Samples().PatchFile.end() - 1), TContainerKind::PatchFile, "Crc error."},
      {Bytes(Samples().PatchFile.begin(), Samples().PatchFile.begin() + 80), TContainerKind::PatchFile, "Read error"},
      {longChunk, TContainerKind::PatchFile, "Read error"},
      {g2ctl_test::WithNewCrc(unknownType), TContainerKind::PatchFile, "The file holds no performance."},
      {g2ctl_test::WithDamagedCarriedCrc(Samples().PatchDump), TContainerKind::SysEx, "Crc error."},
      {Bytes(Samples().PerformanceDump.begin(), Samples().PerformanceDump.begin() + 300), TContainerKind::SysEx,
       "Invalid MIDI dump, unexpected end of data."},
      {Samples().PatchInBank, TContainerKind::Bank, "The file holds no performance."},
      {performanceProgram.Bytes(), TContainerKind::Program, "The file holds no patch."},
      {Samples().Bank, TContainerKind::Program, "Unknown filetype"},
      {Bytes(Samples().Bank.begin(), Samples().Bank.begin() + 100), TContainerKind::Bank, "Read error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { LoadContainer(c.bytes, c.kind); }), c.error) << c.error;
}

TEST(Containers, KindsComeFromExtensionsOrContent) {
  // The case of the extension does not matter, as "PCH2" here and "Fxb" below show.
  EXPECT_EQ(ContainerKindFromPath("a/b.PCH2"), TContainerKind::PatchFile);
  EXPECT_EQ(ContainerKindFromPath("b.prf2"), TContainerKind::PerformanceFile);
  EXPECT_EQ(ContainerKindFromPath("b.syx"), TContainerKind::SysEx);
  EXPECT_EQ(ContainerKindFromPath("b.fxp"), TContainerKind::Program);
  EXPECT_EQ(ContainerKindFromPath("b.Fxb"), TContainerKind::Bank);
  EXPECT_EQ(ContainerKindFromPath("b.bin"), std::nullopt);
  // Without a dot the whole name is the stem, so "fxb" has no extension even though it spells one.
  EXPECT_EQ(ContainerKindFromPath("fxb"), std::nullopt);
  EXPECT_EQ(ContainerKindFromContent(Samples().Program), TContainerKind::Program);
  EXPECT_EQ(ContainerKindFromContent(Samples().Bank), TContainerKind::Bank);
  EXPECT_EQ(ContainerKindFromContent(Samples().PerformanceDump), TContainerKind::SysEx);
  // Content does not tell the two file kinds apart: a performance file is reported as PatchFile
  // too. A caller that needs the difference has to look at the loaded data.
  EXPECT_EQ(ContainerKindFromContent(Samples().PerformanceFile), TContainerKind::PatchFile);
}

TEST(Containers, NamesComeFromTheDataOrTheFileName) {
  const TLoadedData program = LoadContainer(Samples().Program, TContainerKind::Program);
  // A name carried by the container wins over the file name: the program holds "Sample", so
  // "other" is not used.
  EXPECT_EQ(DataName(program, "dir/other.fxp"), "Sample");
  // With no name in the data, the file name is used without folder and extension: "dir/My
  // patch.syx" gives "My patch".
  EXPECT_EQ(DataName(LoadContainer(Samples().PatchDump, TContainerKind::SysEx), "dir/My patch.syx"), "My patch");
  const TLoadedData performance = LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile);
  EXPECT_EQ(DataName(performance, "dir/Live.prf2"), "Live");  // the file does not carry the name
  // The cast is valid because the data was loaded from a performance file. Once the performance
  // has a name, it takes the place of "Live" from the path.
  static_cast<g2::TG2FilePerformance&>(*performance.Data).SetPerformanceName("Set 1");
  EXPECT_EQ(DataName(performance, "dir/Live.prf2"), "Set 1");
}

TEST(Containers, ReportHoldsWhatTheSampleHolds) {
  const TFileReport patch = BuildReport("p.pch2", LoadContainer(Samples().PatchFile, TContainerKind::PatchFile), false);
  EXPECT_EQ(patch.Kind, "patch");
  EXPECT_EQ(patch.Version, 23);
  ASSERT_EQ(patch.Patches.size(), 1u);
  const TPatchReport& p = patch.Patches[0];
  // ASSERT rather than EXPECT, because the lines below index into the modules and a shorter list
  // would be read past its end.
  ASSERT_EQ(p.Fx.Modules.size(), 6u);
  EXPECT_EQ(p.Fx.Modules[2].Name, "M\u00E93") << "a label with a byte above 0x7F, as UTF-8";
  EXPECT_EQ(p.Fx.Modules[0].Modes, std::vector<int>{1}) << "type 7: one mode, Edge, default 1";
  EXPECT_EQ(p.Va.Cables.size(), 5u);
  EXPECT_EQ(p.Va.Cables[0].FromModule, 1);
  EXPECT_EQ(p.Va.Cables[0].ToModule, 2);
  EXPECT_EQ(p.Knobs.size(), 8u);
  EXPECT_EQ(p.MorphNames[1], "Bright");
  EXPECT_EQ(p.NoteLines, (std::vector<std::string>{"A \"quoted\" note 0", "tab\there"}));

  const TFileReport performance =
      BuildReport("x.prf2", LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile), false);
  EXPECT_EQ(performance.Kind, "performance");
  ASSERT_EQ(performance.Patches.size(), 4u);
  // Patches are in slot order, so index 3 is slot D.
  EXPECT_EQ(performance.Patches[3].Name, "Slot D");
  EXPECT_EQ(performance.Patches[3].Fx.Modules.size(), 9u);
  EXPECT_EQ(performance.Settings->MasterClock, 120);
  ASSERT_EQ(performance.GlobalKnobs.size(), 2u);
  EXPECT_EQ(performance.GlobalKnobs[1].Slot, 2);
}

TEST(Containers, ParametersAreListedWhenTheDefinitionsAreLoaded) {
  // Owns the definitions. LoadContainer gets only a plain pointer, so this object has to stay
  // alive while the data is loaded and reported.
  auto g2 = g2::SampleG2();
  const TFileReport report =
      BuildReport("p.pch2", LoadContainer(Samples().PatchFile, TContainerKind::PatchFile, g2.get()), true);
  const TModuleReport& tone = report.Patches[0].Fx.Modules[4];  // module 5: type 4, three parameters
  // Confirms the type before the parameters are checked, since their number and names come from
  // the definition of that type.
  ASSERT_EQ(tone.Type, 4);
  ASSERT_EQ(tone.Params.size(), 3u);
  EXPECT_EQ(tone.Params[0].Name, "Pitch");
  EXPECT_EQ(tone.Params[0].Value, 64) << "the default in variation 0, the active one";
  EXPECT_FALSE(tone.Params[0].Text.empty()) << "the value as the G2 shows it";
}

}  // namespace
