// Reading input files with a bound, and saving without destroying what was there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "container_files.h"
#include "file_io.h"

namespace {

namespace fs = std::filesystem;
using namespace g2;
using container_test::Bytes;
using container_test::ErrorText;

// GoogleTest builds a new fixture object for each TEST_F, so a test sees just the files it put
// there itself; the exact comparisons with folder.Names() rely on that.
class FileIo : public ::testing::Test {
protected:
  container_test::TTempFolder folder{"g2_file_io_"};
};

TEST_F(FileIo, ReadingRefusesWhatIsNoPatchFile) {
  folder.Put("empty.pch2", {});
  fs::create_directory(folder.Path("folder.pch2"));
  // Opening a pipe that has no writer normally blocks the reader, so a reader that opened it in
  // the plain way would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(folder.Path("pipe.pch2").c_str(), 0600), 0);
  folder.Put("big.pch2", {});
  // One byte past the bound is the smallest size to refuse. The expected texts hold the bound as a
  // literal, so they must change together with kMaxInputFileSize.
  fs::resize_file(folder.Path("big.pch2"), kMaxInputFileSize + 1);  // sparse: no disk space taken
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"missing.pch2", "cannot open: No such file or directory"},
      {"empty.pch2", "empty file"},
      {"folder.pch2", "is a folder"},
      {"pipe.pch2", "not a regular file"},  // and no wait for a writer
      {"/dev/zero", "not a regular file"},
      {"big.pch2", "file too large for a G2 patch or performance (more than 4194304 bytes)"},
  };
  // A name that starts with a slash is used as it stands, which lets the table reach /dev/zero;
  // the others are taken inside the test's folder.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorText([&] { ReadInputFile(c.name[0] == '/' ? c.name : folder.Path(c.name)); }), c.error) << c.name;
}

TEST_F(FileIo, ReadingTakesTheWholeFile) {
  // The zero byte in the middle shows that the content is taken by its length and not as a C
  // string.
  folder.Put("a.pch2", {'a', 0, 'b'});
  EXPECT_EQ(ReadInputFile(folder.Path("a.pch2")), (Bytes{'a', 0, 'b'}));
}

TEST_F(FileIo, ReadingADescriptorTakesAllItGivesWithTheSameBound) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const Bytes sent = {'p', 0, 'q', 0xFF};
  ASSERT_EQ(::write(pipeEnds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(pipeEnds[1]);
  // The write end is closed by now. While it was open, a read up to the end would block, as this
  // process would still count as a writer.
  EXPECT_EQ(ReadInputDescriptor(pipeEnds[0]), sent);
  // The text also shows that the first call left the descriptor open: a closed one gives "Bad file
  // descriptor", as at the end of this test.
  EXPECT_EQ(ErrorText([&] { ReadInputDescriptor(pipeEnds[0]); }), "empty file") << "at its end";
  ::close(pipeEnds[0]);

  folder.Put("big.pch2", {});
  fs::resize_file(folder.Path("big.pch2"), kMaxInputFileSize + 1);
  const int big = ::open(folder.Path("big.pch2").c_str(), O_RDONLY);
  ASSERT_GE(big, 0);
  EXPECT_EQ(ErrorText([&] { ReadInputDescriptor(big); }),
            "file too large for a G2 patch or performance (more than 4194304 bytes)");
  ::close(big);
  EXPECT_EQ(ErrorText([&] { ReadInputDescriptor(big); }), "cannot read: Bad file descriptor");
}

TEST_F(FileIo, SavingReplacesTheFileAndLeavesNothingElse) {
  // The old content is one byte longer than the new, so writing over it without cutting it off
  // would leave the '!' behind.
  folder.Put("out.pch2", {'o', 'l', 'd', '!'});
  WriteFileAtomically(folder.Path("out.pch2"), {'n', 'e', 'w'});
  WriteFileAtomically(folder.Path("second.syx"), {1, 2});
  EXPECT_EQ(folder.Content("out.pch2"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(folder.Content("second.syx"), (Bytes{1, 2}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.pch2", "second.syx"}));
}

TEST_F(FileIo, AFailedSaveKeepsWhatWasThere) {
  // Here the save fails as late as the replacing step, when its temporary file already exists and
  // has to be removed again.
  fs::create_directory(folder.Path("taken.pch2"));
  folder.Put("taken.pch2/inside", {'k'});
  EXPECT_EQ(ErrorText([&] { WriteFileAtomically(folder.Path("taken.pch2"), {1}); }),
            "cannot replace it: Is a directory");
  EXPECT_EQ(ErrorText([&] { WriteFileAtomically(folder.Path("no/such/folder.pch2"), {1}); }),
            "cannot create a temporary file beside it: No such file or directory");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.pch2"}) << "no temporary file stays";
  EXPECT_EQ(folder.Content("taken.pch2/inside"), Bytes{'k'});
}

TEST_F(FileIo, SavingThroughASymbolicLinkWritesItsTargetAndKeepsTheLink) {
  fs::create_directory(folder.Path("sub"));
  folder.Put("sub/real.pch2", {'o', 'l', 'd'});
  // Mode 0640 differs from the 0600 of a mkstemp file and from the usual 0644, so it can only come
  // from the old target.
  ASSERT_EQ(::chmod(folder.Path("sub/real.pch2").c_str(), 0640), 0);
  fs::create_symlink("sub/real.pch2", folder.Path("relative.pch2"));
  fs::create_symlink(folder.Path("sub/real.pch2"), folder.Path("absolute.pch2"));
  fs::create_symlink("relative.pch2", folder.Path("chain.pch2"));
  fs::create_symlink("made.pch2", folder.Path("sub/dangling.pch2"));  // relative to the link's folder
  struct Case {
    std::string link;
    std::string target;
  };
  const Case cases[] = {
      {"relative.pch2", "sub/real.pch2"},
      {"absolute.pch2", "sub/real.pch2"},
      {"chain.pch2", "sub/real.pch2"},
      {"sub/dangling.pch2", "sub/made.pch2"},
  };
  // Counts 1 to 4 over the rows, so a save that did nothing cannot pass on the byte an earlier row
  // left in the same target.
  uint8_t content = 0;
  for (const Case& c : cases) {
    ++content;
    WriteFileAtomically(folder.Path(c.link), {content});
    EXPECT_TRUE(fs::is_symlink(folder.Path(c.link))) << c.link;
    EXPECT_EQ(folder.Content(c.target), Bytes{content}) << c.link;
  }
  EXPECT_EQ(fs::status(folder.Path("sub/real.pch2")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the target keeps its mode";
  // Names() gives the top level only. That made.pch2 is not there shows that the dangling link was
  // resolved from its own folder.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"absolute.pch2", "chain.pch2", "relative.pch2", "sub"}));

  fs::create_symlink("loop-b", folder.Path("loop-a"));
  fs::create_symlink("loop-a", folder.Path("loop-b"));
  EXPECT_EQ(ErrorText([&] { WriteFileAtomically(folder.Path("loop-a"), {1}); }),
            "cannot follow the symbolic link: too many levels of links");
}

}  // namespace
