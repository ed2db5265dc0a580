// Loading and saving through every container with the one header a program needs.
#include <gtest/gtest.h>

#include "container_files.h"
#include "g2.h"

namespace {

using namespace g2;
using container_test::Bytes;
using container_test::Cut;
using container_test::ErrorText;
using container_test::Samples;

// The patch or performance file of loaded data: the bytes a round trip must keep.
Bytes FileBytes(const TLoadedData& loaded) {
  // Every container is compared in the file form of its own kind of data, so a dump or a bank can
  // be set beside the original file. The kind has to follow the data: a patch saved as a
  // performance file, or the reverse, is refused.
  return SaveContainer(*loaded.Data,
                       loaded.IsPerformance() ? TContainerKind::PerformanceFile : TContainerKind::PatchFile, "");
}

// Each sample goes through its three containers in all nine from/to pairs, a container followed by
// itself included.
TEST(Containers, EveryPairOfContainersGivesBackTheSameFileBytes) {
  struct Case {
    const Bytes& file;
    TContainerKind fileKind;
    std::vector<TContainerKind> containers;
  };
  const Case cases[] = {
      {Samples().PatchFile, TContainerKind::PatchFile,
       {TContainerKind::PatchFile, TContainerKind::SysEx, TContainerKind::Program}},
      {Samples().PerformanceFile, TContainerKind::PerformanceFile,
       {TContainerKind::PerformanceFile, TContainerKind::SysEx, TContainerKind::Bank}},
  };
  for (const Case& c : cases) {
    const TLoadedData original = LoadContainer(c.file, c.fileKind);
    // This stops the test, since the pairs below prove nothing if plain loading and saving already
    // changes bytes.
    ASSERT_EQ(FileBytes(original), c.file) << "a file loads and saves to the same bytes";
    for (const TContainerKind from : c.containers) {
      const TLoadedData first = LoadContainer(SaveContainer(*original.Data, from, "Sample"), from);
      for (const TContainerKind to : c.containers) {
        // The second container is written from what was read back out of the first, not from the
        // original, so anything the first one lost shows up here.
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
    // These refer to the two locals above, which therefore have to be declared before the table.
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
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { SaveContainer(*c.data.Data, c.to, "x"); }), c.error);
}

TEST(Containers, LoadingFailsWithOneErrorText) {
  Bytes unknownType = Samples().PatchFile;
  // The first zero byte ends the text header. The offsets below count from it, so they hold
  // whatever the header's length.
  const size_t zero = static_cast<size_t>(std::find(unknownType.begin(), unknownType.end(), 0) - unknownType.begin());
  // This byte lies under the CRC, so the table passes the file through WithNewCrc. With the old
  // CRC the load would end in the CRC error before the type mattered.
  unknownType[zero + 2] = 5;
  Bytes longChunk = Samples().PatchFile;
  // Both bytes are 0xFF, so the length reads as 65535 in either byte order. The CRC is left stale
  // on purpose: the expected error shows that running out of data is reported ahead of a wrong
  // CRC.
  longChunk[zero + 4] = longChunk[zero + 5] = 0xFF;  // the length of the first chunk
  Bytes badCrc = Samples().PatchFile;
  // One flipped bit in the stored CRC leaves every length intact, so the reader gets through the
  // whole file and fails only at the comparison.
  badCrc.back() ^= 1;
  g2::TMemoryStream performanceProgram;
  // SaveContainer refuses to put a performance in a program, so the stream method is called
  // directly to build such a file.
  LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile).Data->SaveAsFXP(performanceProgram, "x");
  struct Case {
    Bytes bytes;
    TContainerKind kind;
    std::string error;
  };
  // The position reported is where the bytes run out: a file cut to 80 bytes fails at byte 80. The
  // cuts by one and two bytes leave half of the CRC and none of it. In the last row the kind
  // passed in is followed although the content is a bank, so the load fails instead of switching
  // kinds.
  const Case cases[] = {
      // The file ends before its data does: inside a chunk, or before the CRC.
      {Cut(Samples().PatchFile, 80), TContainerKind::PatchFile, "truncated at byte 80"},
      {Cut(Samples().PatchFile, Samples().PatchFile.size() - 1), TContainerKind::PatchFile,
       "truncated at byte " + std::to_string(Samples().PatchFile.size() - 1)},
      {Cut(Samples().PatchFile, Samples().PatchFile.size() - 2), TContainerKind::PatchFile,
       "truncated at byte " + std::to_string(Samples().PatchFile.size() - 2)},
      {Cut(Samples().PerformanceDump, 300), TContainerKind::SysEx, "truncated at byte 300"},
      {Cut(Samples().Bank, 100), TContainerKind::Bank, "truncated at byte 100"},
      {Cut(Samples().Program, Samples().Program.size() - 300), TContainerKind::Program,
       "truncated at byte " + std::to_string(Samples().Program.size() - 300)},
      // A length that claims more than follows reads as the same.
      {longChunk, TContainerKind::PatchFile, "truncated at byte " + std::to_string(longChunk.size())},
      {badCrc, TContainerKind::PatchFile, "Crc error."},
      {container_test::WithNewCrc(unknownType), TContainerKind::PatchFile, "The file holds no performance."},
      {container_test::WithDamagedCarriedCrc(Samples().PatchDump), TContainerKind::SysEx, "Crc error."},
      {Samples().PatchInBank, TContainerKind::Bank, "The file holds no performance."},
      {performanceProgram.Bytes(), TContainerKind::Program, "The file holds no patch."},
      {Samples().Bank, TContainerKind::Program, "Unknown filetype"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { LoadContainer(c.bytes, c.kind); }), c.error) << c.error;
}

TEST(Containers, WhatIsNoContainerIsNamedByWhatItLooksLike) {
  // Line ends and the tab must count as text, and starting with "Version" must not be enough to
  // pass for a patch file.
  const std::string text = "Version 2 of my notes\r\n\tabout the G2\n";
  Bytes elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  // The padding makes the content mostly zeros. It must still be named by its first bytes, unlike
  // the 64 plain zeros below, which get no name.
  elf.resize(200, 0);
  const Bytes zip = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
  struct Case {
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {Bytes(text.begin(), text.end()), "not a G2 file (text)"},
      {elf, "not a G2 file (an ELF binary)"},
      {zip, "not a G2 file (a ZIP archive)"},
      {Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 0x80, 0x90}, "not a G2 file (a PDF document)"},
      {Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "not a G2 file (a standard MIDI file)"},
      {Bytes(64, 0), "not a G2 file"},
      {Bytes{'V', 'e', 'r', 's', 0, 1}, "not a G2 file"},  // what comes first decides, not the zero byte
      {Bytes{'V', 'e', 'r', 's', 'i', 'o', 'n', '=', '2', '\n'}, "not a G2 file (text)"},  // and a header ends
      {container_test::MacBinaryWrapped(Bytes(text.begin(), text.end()), "notes"),
       "not a G2 file (a MacBinary wrapper around a file that is not one either)"},
  };
  // Nine contents with four hints make 36 loads. A hint must not change the message: forcing the
  // bytes through the hinted loader would give that loader's own error, such as a truncation,
  // instead of what the content looks like.
  for (const Case& c : cases)
    for (const std::optional<TContainerKind> hint : {std::optional<TContainerKind>(), std::optional(TContainerKind::PatchFile),
                                                     std::optional(TContainerKind::SysEx), std::optional(TContainerKind::Bank)})
      EXPECT_EQ(ErrorText([&] { LoadContainer(c.bytes, hint); }), c.error) << c.error;
}

TEST(Containers, APatchInAMacBinaryWrapperIsReadWithAWarning) {
  // CRC-16/XMODEM, which guards the wrapper's header, is the G2's CRC: its check value.
  const std::string check = "123456789";
  // The withCrc helper below signs changed headers with CrcG2, so the test stops here if that is
  // not the wrapper's CRC.
  ASSERT_EQ(CrcG2(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
  const Bytes wrapped = container_test::MacBinaryWrapped(Samples().PatchFile, "Bass.pch2");
  // The wrapper is filled up to whole 128-byte blocks, so padding can follow the patch. The loader
  // has to take the patch's length from the header, not from the end of the data.
  ASSERT_EQ(wrapped.size() % 128, 0u);
  // The Bank hint is wrong on purpose: the content inside the wrapper decides, and the wrong hint
  // adds no warning of its own.
  for (const std::optional<TContainerKind> hint : {std::optional<TContainerKind>(), std::optional(TContainerKind::Bank)}) {
    const TLoadedData loaded = LoadContainer(wrapped, hint);
    EXPECT_EQ(FileBytes(loaded), Samples().PatchFile);
    EXPECT_EQ(loaded.Container, TContainerKind::PatchFile);
    EXPECT_EQ(loaded.Warnings,
              std::vector<std::string>{"read from inside a MacBinary wrapper (its 128-byte header was skipped)"});
  }
  // The wrapped content may be a dump as well as a file; it is recognised again once the header is
  // skipped.
  EXPECT_EQ(FileBytes(LoadContainer(container_test::MacBinaryWrapped(Samples().PerformanceDump, "Live.syx"))),
            Samples().PerformanceFile);

  // A header that is not quite one is not trusted: the bytes are then no G2 file.
  struct Case {
    size_t offset;
    uint8_t value;
    const char* what;
  };
  // Each row breaks one header field. The name length at byte 1 is valid from 1 to 63, so 0 and 64
  // are the nearest bad values. Byte 83 is the top byte of the big-endian data fork length, so
  // 0x7F claims at least 0x7F000000 bytes, about 2 GB.
  const Case cases[] = {
      {0, 1, "the old version byte"},  {1, 0, "an empty name"},       {1, 64, "a name too long"},
      {74, 1, "a byte that must be 0"}, {82, 1, "the other one"},      {83, 0x7F, "a data fork longer than the file"},
      {120, 1, "a secondary header"},
  };
  // The header's CRC covers bytes 0 to 123 and is stored high byte first in 124 and 125. It is
  // renewed after each change so that the changed field alone causes the refusal; otherwise the
  // stale CRC would hide a missing field check.
  const auto withCrc = [](Bytes bytes) {
    const uint16_t crc = CrcG2(0, bytes.data(), 124);
    bytes[124] = static_cast<uint8_t>(crc >> 8);
    bytes[125] = static_cast<uint8_t>(crc);
    return bytes;
  };
  for (const Case& c : cases) {
    Bytes damaged = wrapped;
    damaged[c.offset] = c.value;
    EXPECT_EQ(ErrorText([&] { LoadContainer(withCrc(damaged)); }), "not a G2 file") << c.what;
  }
  Bytes badCrc = wrapped;
  // Here the fields stay valid and only the CRC is wrong, the reverse of the cases above.
  badCrc[125] ^= 1;
  EXPECT_EQ(ErrorText([&] { LoadContainer(badCrc); }), "not a G2 file") << "the CRC";
  Bytes firstVersion = wrapped;  // the first version of the format has no CRC and zeros from byte 99 on
  // The fill stops before byte 128, where the wrapped file starts. It clears the CRC at 124 and
  // 125 too, so a CRC that does not match is accepted when this whole range is zero, though not in
  // the case above.
  std::fill(firstVersion.begin() + 99, firstVersion.begin() + 128, 0);
  EXPECT_EQ(FileBytes(LoadContainer(firstVersion)), Samples().PatchFile);
}

TEST(Containers, AnExtensionThatNamesAnotherKindIsAWarning) {
  const container_test::TTempFolder folder("g2_door_extension_");
  struct Case {
    std::string name;
    const Bytes& bytes;
    std::vector<std::string> warnings;
  };
  // Extensions match in any letter case, and the warning shows them in lower case. A .syx may hold
  // a patch or a performance, so perf.syx draws no warning. A missing or unknown extension claims
  // nothing that the content could contradict.
  const Case cases[] = {
      {"perf.pch2", Samples().PerformanceFile,
       {"the extension .pch2 names a patch file, but this is a performance file"}},
      {"patch.syx", Samples().PatchFile, {"the extension .syx names a SysEx dump, but this is a patch file"}},
      {"bank.fxp", Samples().Bank, {"the extension .fxp names a VST program file, but this is a VST bank file"}},
      {"dump.PRF2", Samples().PatchDump, {"the extension .prf2 names a performance file, but this is a SysEx dump"}},
      {"perf.syx", Samples().PerformanceDump, {}},
      {"patch.pch2", Samples().PatchFile, {}},
      {"no extension", Samples().Program, {}},
      {"other.bin", Samples().Bank, {}},
  };
  for (const Case& c : cases) {
    folder.Put(c.name, c.bytes);
    // The load must succeed in every row: a misleading extension is never an error.
    EXPECT_EQ(LoadContainerFile(folder.Path(c.name)).Warnings, c.warnings) << c.name;
  }
}

TEST(Containers, KindsComeFromExtensionsOrContent) {
  EXPECT_EQ(ContainerKindFromPath("a/b.PCH2"), TContainerKind::PatchFile);
  EXPECT_EQ(ContainerKindFromPath("b.prf2"), TContainerKind::PerformanceFile);
  EXPECT_EQ(ContainerKindFromPath("b.syx"), TContainerKind::SysEx);
  EXPECT_EQ(ContainerKindFromPath("b.fxp"), TContainerKind::Program);
  EXPECT_EQ(ContainerKindFromPath("b.Fxb"), TContainerKind::Bank);
  EXPECT_EQ(ContainerKindFromPath("b.bin"), std::nullopt);
  // Without a dot this is a file name that happens to spell an extension, so it names no kind.
  EXPECT_EQ(ContainerKindFromPath("fxb"), std::nullopt);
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
  // Only the program row takes its name from the data: "Sample" wins over "other". The other rows
  // fall back on the file name without its extension.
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
    // This holds only if exactly one of the two is set; both null or both set would fail it.
    EXPECT_EQ(loaded.Patch() == nullptr, loaded.Performance() != nullptr) << c.name;
  }
  // Bytes that look like no container are read as the extension says, and when that
  // fails they are no G2 file.
  folder.Put("bad.syx", {0, 1, 2});
  EXPECT_EQ(ErrorText([&] { LoadContainerFile(folder.Path("bad.syx")); }), "not a G2 file");
}

TEST(Containers, SavingAFileWritesTheContainerWhole) {
  const container_test::TTempFolder folder("g2_door_save_");
  TLoadedData patch = LoadContainer(Samples().PatchFile);
  SaveContainerFile(folder.Path("p.fxp"), *patch.Data, TContainerKind::Program, "Sample");
  EXPECT_EQ(folder.Content("p.fxp"), Samples().Program);
  // A file that already exists must survive a refused save, so the refusal has to come before the
  // target is touched.
  folder.Put("kept.prf2", {'o', 'l', 'd'});
  EXPECT_EQ(ErrorText([&] { SaveContainerFile(folder.Path("kept.prf2"), *patch.Data, TContainerKind::PerformanceFile); }),
            "a patch cannot be saved as a .prf2 file");
  EXPECT_EQ(folder.Content("kept.prf2"), (Bytes{'o', 'l', 'd'}));
  // The full listing also shows that neither the good save nor the refused one leaves an extra
  // file behind.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.prf2", "p.fxp"}));
}

}  // namespace
