// Reading input files with a bound, and saving without destroying what was there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "container_files.h"
#include "file_io.h"

namespace {

namespace fs = std::filesystem;
using namespace g2;
using container_test::Bytes;
using container_test::ErrorText;

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class FileIo : public ::testing::Test {
protected:
  container_test::TTempFolder folder{"g2_file_io_"};
};

TEST_F(FileIo, ReadingRefusesWhatIsNoPatchFile) {
  folder.Put("empty.pch2", {});
  fs::create_directory(folder.Path("folder.pch2"));
  // Opening a pipe for reading normally blocks until a writer comes, so a reader that does not
  // guard against this would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(folder.Path("pipe.pch2").c_str(), 0600), 0);
  folder.Put("big.pch2", {});
  // One byte above the limit of 4194304, the smallest size that must be refused.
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
  for (const Case& c : cases)
    EXPECT_EQ(ErrorText([&] { ReadInputFile(c.name[0] == '/' ? c.name : folder.Path(c.name)); }), c.error) << c.name;
}

TEST_F(FileIo, ReadingTakesTheWholeFile) {
  // The zero byte in the middle shows that the content is handled as binary data and not as a C
  // string.
  folder.Put("a.pch2", {'a', 0, 'b'});
  EXPECT_EQ(ReadInputFile(folder.Path("a.pch2")), (Bytes{'a', 0, 'b'}));
}

TEST_F(FileIo, SavingReplacesTheFileAndLeavesNothingElse) {
  // The old content is one byte longer than the new, so a leftover tail would show.
  folder.Put("out.pch2", {'o', 'l', 'd', '!'});
  WriteFileAtomically(folder.Path("out.pch2"), {'n', 'e', 'w'});
  WriteFileAtomically(folder.Path("second.syx"), {1, 2});
  EXPECT_EQ(folder.Content("out.pch2"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(folder.Content("second.syx"), (Bytes{1, 2}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.pch2", "second.syx"}));
}

TEST_F(FileIo, AFailedSaveKeepsWhatWasThere) {
  fs::create_directory(folder.Path("taken.pch2"));
  folder.Put("taken.pch2/inside", {'k'});
  // A file cannot be renamed over a directory, so this save fails at its last step, when the
  // temporary file already exists and has to be removed. The next one fails earlier, at creating
  // that file.
  EXPECT_EQ(ErrorText([&] { WriteFileAtomically(folder.Path("taken.pch2"), {1}); }),
            "cannot replace it: Is a directory");
  EXPECT_EQ(ErrorText([&] { WriteFileAtomically(folder.Path("no/such/folder.pch2"), {1}); }),
            "cannot create a temporary file beside it: No such file or directory");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.pch2"}) << "no temporary file stays";
  EXPECT_EQ(folder.Content("taken.pch2/inside"), Bytes{'k'});
}

}  // namespace
