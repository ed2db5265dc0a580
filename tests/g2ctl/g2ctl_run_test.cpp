// The built g2ctl, run as a user runs it: exit status, output and the files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "container_files.h"
#include "facts_patch.h"
#include "g2.h"
#include "scoped_env.h"

// Starts the g2ctl program as a child process and compares its exit status, its two output streams
// and the files it leaves with what a user should get. Each test gets its own temporary folder
// filled with sample files, and the program runs inside that folder, so arguments and messages use
// short relative names. Runs within one test share the folder, so a later step may depend on files
// an earlier one wrote. Settings for the virtual G2 travel through environment variables, which
// the child inherits from the test process and which must be set before the run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using container_test::Bytes;

// Out and Err are kept apart because many tests require one of them to be empty while the other
// carries the message.
struct TRun {
  int Status = -1;  // the exit status; -1 when the program did not exit normally
  std::string Out, Err;
};

// Lines of text, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line break and adds no line after a final one: "a\n" gives one line,
  // "a\n\nb" gives three and "" gives none. A comparison of lines therefore does not show whether
  // the last line break is there.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// GoogleTest builds a new fixture object for each TEST_F, so what one test writes or damages in
// the folder is not seen by another.
class G2ctl : public ::testing::Test {
protected:
  // The folder member is declared at the end of the class but has its initializer there, so it
  // exists before this body puts files into it.
  G2ctl() {
    const container_test::TSampleFiles samples;
    folder.Put("patch.pch2", samples.PatchFile);
    folder.Put("perf.prf2", samples.PerformanceFile);
    folder.Put("patch.syx", samples.PatchDump);
    folder.Put("perf.syx", samples.PerformanceDump);
    folder.Put("patch.fxp", samples.Program);
    folder.Put("perf.fxb", samples.Bank);
    Bytes badCrc = samples.PatchFile;
    // Flipping the lowest bit of the last byte keeps the length and everything before it, so the
    // tests can expect the checksum message and not one about truncation.
    badCrc.back() ^= 1;
    // The space in the name also shows that a path reaches the program, and comes back in its
    // messages, as one piece.
    folder.Put("bad crc.pch2", badCrc);
    folder.Put("patch-in-bank.fxb", samples.PatchInBank);
  }

  // Runs g2ctl with args in the test folder, its output going to files there and its
  // standard input coming from the file input (a name in the test folder, or none).
  TRun Run(std::vector<std::string> args, const std::string& input = "") const {
    // posix_spawn passes on exactly the array it is given, so the program's own path has to be put
    // in as argument zero. args is a copy, so the caller's list stays as it was.
    args.insert(args.begin(), G2CTL_PROGRAM);
    std::vector<char*> argv;
    // These pointers point into the strings of args, so args must not be changed from here until
    // the child has been spawned.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Output goes to files and not to pipes because Run waits for the child before it reads
    // anything: a child with much output would block on a full pipe, and waitpid would never
    // return.
    const std::string out = folder.Path(".stdout"), err = folder.Path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With no input named, /dev/null gives an immediate end of file, so a command that reads "-"
    // sees empty input and does not wait for the terminal of whoever runs the tests.
    const std::string in = input.empty() ? "/dev/null" : folder.Path(input);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // File actions take effect in the order they were added, so the three files above are opened
    // before the directory changes. The program itself is started after the change, so a relative
    // G2CTL_PROGRAM would be looked up from the test folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.Folder().c_str());
    TRun run;
    pid_t pid;
    // Passing environ hands over the environment as it is now, which is how a TScopedEnv in a test
    // reaches g2ctl. posix_spawn reports failure by its return value, not through errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    int status = 0;
    // WEXITSTATUS means something only after a normal exit. A child killed by a signal leaves
    // Status at -1, which no exit status can equal.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    // Reads one output file whole and then deletes it. The deletion matters: several tests compare
    // the folder's names before and after runs, and a leftover .stdout would count as a file made
    // by g2ctl. Building the string from a range of bytes keeps zero bytes, which binary output
    // contains.
    const auto text = [&](const std::string& name) {
      const Bytes bytes = folder.Content(name);
      fs::remove(folder.Path(name));
      return std::string(bytes.begin(), bytes.end());
    };
    run.Out = text(".stdout");
    run.Err = text(".stderr");
    return run;
  }

  container_test::TTempFolder folder{"g2ctl_run_"};
};

TEST_F(G2ctl, EverySubcommandHasHelp) {
  for (const char* command : {"info", "convert", "check", "connect", "backup", "upload", "render", "defs"}) {
    const TRun run = Run({command, "--help"});
    EXPECT_EQ(run.Status, 0) << command;
    EXPECT_NE(run.Out.find("Usage:"), std::string::npos) << command;
  }
  // Only a status other than zero is asked for here, as the case is about the missing argument and
  // not about a particular code.
  EXPECT_NE(Run({"info"}).Status, 0) << "a file is required";
}

TEST_F(G2ctl, BadInputGivesOneErrorLineNamingTheFile) {
  folder.Put("empty.pch2", {});
  // 0x5A is the letter Z, so this file is nothing but printable characters, which is why the
  // expected message calls it text.
  folder.Put("garbage.pch2", Bytes(300, 0x5A));
  // The second byte is the one the message quotes: 0x12 appears there as "12 read".
  folder.Put("garbage.syx", Bytes{0xF0, 0x12, 0x34});
  const Bytes performance = folder.Content("perf.prf2");
  // Keeping exactly the first 200 bytes is what makes the expected message end in "at byte 200".
  folder.Put("truncated.prf2", Bytes(performance.begin(), performance.begin() + 200));
  // Only the fourth letter is wrong: VST program and bank files begin with CcnK, so a reader that
  // looked at the FBCh further on alone would accept this one.
  folder.Put("wrong magic.fxb", Bytes{'C', 'c', 'n', 'X', 0, 0, 0, 0, 'F', 'B', 'C', 'h'});
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"empty.pch2", "empty file"},
      {"garbage.pch2", "not a G2 file (text)"},
      {"garbage.syx", "Invalid MIDI dump, 33 expected but 12 read"},
      {"truncated.prf2", "truncated at byte 200"},
      {"bad crc.pch2", "Crc error."},
      {"wrong magic.fxb", "not a G2 file"},
      {"patch-in-bank.fxb", "The file holds no performance."},
      {"missing.pch2", "cannot open: No such file or directory"},
  };
  // Taken after the bad files are in place and before the first run, so the comparison at the end
  // covers only what g2ctl itself left behind.
  const std::vector<std::string> before = folder.Names();
  for (const Case& c : cases) {
    const std::string line = c.file + ": " + c.error;
    // info and convert must fail in the same way: status 1, the message on standard error and
    // nothing on standard output. convert is given a valid output name, so the input alone is the
    // cause.
    for (const TRun& run : {Run({"info", c.file}), Run({"convert", c.file, "out.syx"})}) {
      EXPECT_EQ(run.Status, 1) << c.file;
      // Comparing the whole list, and not searching for the line, also rules out a second message.
      EXPECT_EQ(Lines(run.Err), std::vector<std::string>{line});
      EXPECT_EQ(run.Out, "") << c.file;
    }
    // For check the verdict on a file is its regular result, so the same line is expected on
    // standard output here.
    const TRun check = Run({"check", c.file});
    EXPECT_EQ(check.Status, 1) << c.file;
    EXPECT_EQ(Lines(check.Out), std::vector<std::string>{line});
  }
  EXPECT_EQ(folder.Names(), before) << "no output file, no temporary file";
}

TEST_F(G2ctl, CheckNamesEveryFileAndFailsWhenOneFails) {
  const TRun run = Run({"check", "patch.pch2", "bad crc.pch2", "perf.syx", "perf.fxb", "patch.fxp"});
  EXPECT_EQ(run.Status, 1);
  // The lines follow the order of the arguments, and the three files after the bad one are still
  // reported: a failure sets the status but does not end the run.
  EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{"patch.pch2: ok (patch, version 23)", "bad crc.pch2: Crc error.",
                                                      "perf.syx: ok (performance, version 23)",
                                                      "perf.fxb: ok (performance, version 23)",
                                                      "patch.fxp: ok (patch, version 23)"}));
  EXPECT_EQ(Run({"check", "patch.syx", "perf.prf2"}).Status, 0);
}

TEST_F(G2ctl, CheckNamesBytesAfterTheDataThatWereNotReadAndStaysOk) {
  Bytes padded = folder.Content("patch.pch2");
  // Twelve zero bytes after a complete patch leave its data and checksum as they were, so the file
  // stays ok and the warning gives the count 12. The second file on the command line shows that a
  // warning does not carry over to the next one.
  padded.insert(padded.end(), 12, 0);
  folder.Put("padded.pch2", padded);
  const TRun run = Run({"check", "padded.pch2", "patch.pch2"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(Lines(run.Out),
            (std::vector<std::string>{"padded.pch2: ok (patch, version 23), warning: 12 bytes after the data were not read",
                                      "patch.pch2: ok (patch, version 23)"}));
}

TEST_F(G2ctl, ConvertGoesThroughEveryContainerAndBack) {
  struct Case {
    std::vector<std::string> steps;  // file names; each is converted into the next
    std::string original;            // the file the last one must equal
  };
  const Case cases[] = {
      {{"patch.pch2", "a.syx", "b.fxp", "c.syx", "d.pch2"}, "patch.pch2"},
      {{"patch.fxp", "e.pch2"}, "patch.pch2"},
      {{"perf.prf2", "f.fxb", "g.syx", "h.fxb", "i.prf2"}, "perf.prf2"},
  };
  for (const Case& c : cases) {
    // Each step reads the output of the step before. The first case makes four conversions, pch2
    // to syx to fxp to syx to pch2, so a loss in any of them shows in the comparison after the
    // loop.
    for (size_t i = 1; i < c.steps.size(); ++i) {
      const TRun run = Run({"convert", c.steps[i - 1], c.steps[i]});
      EXPECT_EQ(run.Status, 0) << c.steps[i] << run.Err;
      EXPECT_EQ(run.Err, "");
    }
    // The comparison is byte for byte, so the text header and checksum of the last file must match
    // the original too.
    EXPECT_EQ(folder.Content(c.steps.back()), folder.Content(c.original)) << c.steps.back();
  }
  // b.fxp is still in the folder from the first case and was made from a.syx, hence the name "a".
  // at(0) throws when there is no output, where an index would be undefined behaviour.
  EXPECT_EQ(Lines(Run({"info", "b.fxp"}).Out).at(0), "b.fxp: patch \"a\", version 23")
      << "a program is named after the file it was made from";
}

TEST_F(G2ctl, ConvertRefusesTheOtherKindAndKeepsTheOutput) {
  // An output file that already exists, with content that is easily recognised. The refusal must
  // come before the file is opened for writing, or these four bytes would be gone.
  folder.Put("kept.prf2", Bytes{'k', 'e', 'p', 't'});
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"patch.pch2", "kept.prf2"}, "patch.pch2: a patch cannot be saved as a .prf2 file"},
      {{"patch.syx", "x.fxb"}, "patch.syx: a patch cannot be saved as a .fxb file"},
      {{"perf.fxb", "x.pch2"}, "perf.fxb: a performance cannot be saved as a .pch2 file"},
      {{"perf.syx", "x.fxp"}, "perf.syx: a performance cannot be saved as a .fxp file"},
      {{"patch.pch2", "x.bin"}, "x.bin: cannot tell the kind from the extension; name it with --to"},
      {{"patch.pch2", "x.pch2", "--to", "syx"}, "x.pch2: the extension says pch2 but --to says syx"},
      {{"patch.pch2", "no/such/dir/x.pch2"},
       "no/such/dir/x.pch2: cannot create a temporary file beside it: No such file or directory"},
  };
  // This covers two things after the loop: no refused output was created, and no temporary file
  // stayed behind.
  const std::vector<std::string> before = folder.Names();
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "convert");
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 1) << c.error;
    EXPECT_EQ(Lines(run.Err), std::vector<std::string>{c.error});
  }
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(folder.Content("kept.prf2"), (Bytes{'k', 'e', 'p', 't'}));

  // The extension .bin says nothing about the kind, so --to decides, and it is accepted in
  // capitals as well.
  EXPECT_EQ(Run({"convert", "patch.pch2", "dump.bin", "--to", "SYX"}).Status, 0);
  EXPECT_EQ(folder.Content("dump.bin"), folder.Content("patch.syx"));
  EXPECT_EQ(Run({"convert", "dump.bin", "back.pch2"}).Status, 0) << "an input is taken by its content";
  EXPECT_EQ(folder.Content("back.pch2"), folder.Content("patch.pch2"));
}

TEST_F(G2ctl, InfoShowsTheModelAsTextAndJson) {
  const TRun text = Run({"info", "patch.pch2"});
  EXPECT_EQ(text.Status, 0) << text.Err;
  // The module name is é in UTF-8 followed by the digit 3. The literal is split there because a
  // hex escape takes in every hex digit that follows, so \xA9 directly before 3 would be read as
  // one number.
  for (const char* expected : {"patch.pch2: patch \"patch\", version 23", "FX: 6 modules, 5 cables",
                               "\"M\xC3\xA9" "3\"", "knob   0: FX module 1 param 0", "\"Bright\"",
                               "\"A \\\"quoted\\\" note 0\""})
    EXPECT_NE(text.Out.find(expected), std::string::npos) << expected << "\n" << text.Out;

  const TRun json = Run({"info", "--json", "patch.fxp"});
  EXPECT_EQ(json.Status, 0) << json.Err;
  // These pieces include line breaks and indentation, so they hold the order of the keys and the
  // layout in place as well as the values. The notes show quotes, tabs and line breaks escaped as
  // JSON needs.
  for (const char* expected :
       {"{\n  \"files\": [\n    {\n      \"file\": \"patch.fxp\",\n      \"kind\": \"patch\",\n      \"container\": "
        "\"fxp\",\n      \"version\": 23,\n      \"name\": \"Sample\",\n      \"warnings\": [],",
        "\"index\": 3,\n                \"type\": 20,\n                \"name\": \"M\xC3\xA9" "3\",",
        "\"modes\": [1]", "\"from_module\": 1,\n                \"from_connector\": 0,\n                \"link_type\": 1,",
        "\"notes\": \"A \\\"quoted\\\" note 0\\r\\ntab\\there\\r\\n\""})
    EXPECT_NE(json.Out.find(expected), std::string::npos) << expected << "\n" << json.Out;

  // One good and one bad file: the status is 1 and the error goes to standard error, yet the JSON
  // document is still complete and has an entry for each file.
  const TRun several = Run({"info", "--json", "perf.syx", "bad crc.pch2"});
  EXPECT_EQ(several.Status, 1);
  EXPECT_EQ(Lines(several.Err), std::vector<std::string>{"bad crc.pch2: Crc error."});
  const std::string start = "{\n  \"files\": [\n    {\n      \"file\": \"perf.syx\",\n      \"kind\": \"performance\",";
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with start, without searching the rest.
  EXPECT_EQ(several.Out.rfind(start, 0), 0u) << several.Out;
  // The closing brackets are part of the text looked for, which shows that the failed file is the
  // last entry and that the document is properly ended.
  EXPECT_NE(several.Out.find("{\n      \"file\": \"bad crc.pch2\",\n      \"error\": \"Crc error.\"\n    }\n  ]\n}\n"),
            std::string::npos)
      << several.Out;

  const TRun defs = Run({"info", "--json", "--defs", std::string(G2_TEST_DATA_DIR) + "/defs", "patch.pch2"});
  EXPECT_EQ(defs.Status, 0) << defs.Err;
  EXPECT_NE(defs.Out.find("\"name\": \"Pitch\",\n                    \"value\": 64,\n                    \"text\": \""),
            std::string::npos)
      << defs.Out;
  // "." is the test folder, since Run changes into it, and it holds no ModuleDef.xml. Naming a
  // folder without definitions is an error and does not fall back to the facts.
  const TRun noDefs = Run({"info", "--defs", ".", "patch.pch2"});
  EXPECT_EQ(noDefs.Status, 1);
  EXPECT_EQ(Lines(noDefs.Err), std::vector<std::string>{".: Module definitions xml file not found : ./ModuleDef.xml"});
}

// How often text holds part.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after the last match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(G2ctl, ModulesThatNoDefinitionDescribesTakeTheFactsAndDefsWritesThemAsFiles) {
  g2::TG2File facts;
  folder.Put("every.pch2", g2::SaveContainer(*g2::MakeEveryFactsTypePatch(facts), g2::TContainerKind::PatchFile));
  // The number comes from the table of facts and not from a constant, so the counts below follow
  // when types are added to it.
  const size_t types = g2::ModuleFactTypes().size();

  const TRun text = Run({"info", "every.pch2"});
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("  121 SeqNote      \"SeqNote\""), std::string::npos) << text.Out;
  const TRun json = Run({"info", "--json", "every.pch2"});
  // Without --defs every module must be described by the facts, so the marker appears once for
  // each type in the patch.
  EXPECT_EQ(Occurrences(json.Out, "\"described_by\": \"facts\""), types);

  // Definitions that lack most types: those come from the facts.
  const TRun fixture = Run({"info", "--json", "--defs", std::string(G2_TEST_DATA_DIR) + "/defs", "every.pch2"});
  EXPECT_EQ(fixture.Status, 0) << fixture.Err;
  // The test definitions describe five of the types in this patch. The next line expects the facts
  // for all the others, so together the two counts account for each module once.
  EXPECT_EQ(Occurrences(fixture.Out, "\"described_by\": \"definition\""), 5u);
  EXPECT_EQ(Occurrences(fixture.Out, "\"described_by\": \"facts\""), types - 5);
  EXPECT_NE(fixture.Out.find("\"type_name\": \"Tone\""), std::string::npos);

  const TRun defs = Run({"defs", "--write", "out"});
  EXPECT_EQ(defs.Status, 0) << defs.Err;
  EXPECT_EQ(Lines(defs.Out), (std::vector<std::string>{"out/ModuleDef.xml", "out/ParamDef.xml"}));
  // Reads back what defs has just written. Now no module may fall back to the facts, so the count
  // of "definition" must equal the full number of types.
  const TRun fromFiles = Run({"info", "--json", "--defs", "out", "every.pch2"});
  EXPECT_EQ(fromFiles.Status, 0) << fromFiles.Err;
  EXPECT_EQ(Occurrences(fromFiles.Out, "\"described_by\": \"definition\""), types);
  EXPECT_NE(fromFiles.Out.find("\"name\": \"Param 37\""), std::string::npos) << "SeqNote's last parameter";
  // The same modules drawn from the files as from the facts.
  EXPECT_EQ(Run({"render", "every.pch2", "-o", "facts.svg"}).Status, 0);
  EXPECT_EQ(Run({"render", "--defs", "out", "every.pch2", "-o", "files.svg"}).Status, 0);
  EXPECT_EQ(folder.Content("facts.svg"), folder.Content("files.svg"));
  // Two empty or nearly empty drawings would also be equal, so the size shows that something was
  // really drawn.
  EXPECT_GT(folder.Content("facts.svg").size(), 10000u);

  // An ordinary file with the name of the parent folder, so that blocked/sub cannot be created.
  // Only the start of the message is compared, as the reason at its end is left open.
  folder.Put("blocked", {});
  const TRun blocked = Run({"defs", "--write", "blocked/sub"});
  EXPECT_EQ(blocked.Status, 1);
  EXPECT_EQ(Lines(blocked.Err).size(), 1u);
  EXPECT_EQ(blocked.Err.rfind("blocked/sub: Cannot create the folder blocked/sub: ", 0), 0u) << blocked.Err;
}

// A folder of real-looking files, good and bad, as a user's folder of patches is.
void PutMixedFolder(const container_test::TTempFolder& folder) {
  const container_test::TSampleFiles samples;
  // Creates mixed and mixed/tools in one call, so that both exist before files are put into them.
  fs::create_directories(folder.Path("mixed/tools"));
  folder.Put("mixed/Bass.pch2", samples.PatchFile);
  folder.Put("mixed/Live.prf2", samples.PerformanceFile);
  folder.Put("mixed/cut.pch2", container_test::Cut(samples.PatchFile, 200));
  const std::string text = "My patches\n\nBass.pch2: the one for the gig\n";
  folder.Put("mixed/README.txt", Bytes(text.begin(), text.end()));
  // The first four bytes are the mark of an ELF binary. Filling up to 4096 bytes makes the file
  // long enough that its content, not its length, is the reason for refusing it.
  Bytes elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3E, 0};
  elf.resize(4096, 0);
  folder.Put("mixed/tools/g2ctl", elf);  // and in a folder below
  // A good patch inside a wrapper and under an extension that is not a container's. check and info
  // on a folder take it by its content, while converting a folder passes over it by its name.
  folder.Put("mixed/Old Mac.bin", container_test::MacBinaryWrapped(samples.PatchFile, "Old Mac"));
  folder.Put("mixed/really a performance.pch2", samples.PerformanceFile);
  folder.Put("mixed/.hidden.pch2", {'x'});  // left out, as the temporary files of saving are
}

TEST_F(G2ctl, CheckAndInfoTakeAFolderOfGoodAndBadFiles) {
  PutMixedFolder(folder);
  const std::string macBinary = "read from inside a MacBinary wrapper (its 128-byte header was skipped)";
  const std::string extension = "the extension .pch2 names a patch file, but this is a performance file";
  const TRun check = Run({"check", "mixed"});
  EXPECT_EQ(check.Status, 1);
  // The list is sorted with capitals before small letters, so README.txt comes before cut.pch2,
  // and the folder below is included. The status 1 comes from the three files that are not ok; the
  // two with warnings do not cause it.
  EXPECT_EQ(Lines(check.Out), (std::vector<std::string>{
                                  "mixed/Bass.pch2: ok (patch, version 23)",
                                  "mixed/Live.prf2: ok (performance, version 23)",
                                  "mixed/Old Mac.bin: ok (patch, version 23), warning: " + macBinary,
                                  "mixed/README.txt: not a G2 file (text)",
                                  "mixed/cut.pch2: truncated at byte 200",
                                  "mixed/really a performance.pch2: ok (performance, version 23), warning: " + extension,
                                  "mixed/tools/g2ctl: not a G2 file (an ELF binary)",
                              }));

  const TRun json = Run({"check", "--json", "mixed/Bass.pch2", "mixed/Old Mac.bin", "mixed/cut.pch2"});
  EXPECT_EQ(json.Status, 1);
  // The whole document is compared, which fixes the order of its keys and the two shapes of an
  // entry: a good file has kind, container, version and warnings, a failed one only ok and error.
  EXPECT_EQ(json.Out,
            "{\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"file\": \"mixed/Bass.pch2\",\n"
            "      \"ok\": true,\n"
            "      \"kind\": \"patch\",\n"
            "      \"container\": \"pch2\",\n"
            "      \"version\": 23,\n"
            "      \"warnings\": []\n"
            "    },\n"
            "    {\n"
            "      \"file\": \"mixed/Old Mac.bin\",\n"
            "      \"ok\": true,\n"
            "      \"kind\": \"patch\",\n"
            "      \"container\": \"pch2\",\n"
            "      \"version\": 23,\n"
            "      \"warnings\": [\n"
            "        \"" + macBinary + "\"\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"file\": \"mixed/cut.pch2\",\n"
            "      \"ok\": false,\n"
            "      \"error\": \"truncated at byte 200\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // Seven entries are the four good files and the three bad ones; .hidden.pch2 is not among them.
  EXPECT_EQ(Occurrences(Run({"check", "--json", "mixed"}).Out, "\"file\": "), 7u);
  EXPECT_EQ(Run({"check", "mixed/Bass.pch2", "mixed/Live.prf2", "mixed/Old Mac.bin"}).Status, 0)
      << "a warning is no failure";

  // info: the same files, each error on standard error and in the document.
  const TRun info = Run({"info", "--json", "mixed"});
  EXPECT_EQ(info.Status, 1);
  EXPECT_EQ(Lines(info.Err), (std::vector<std::string>{"mixed/README.txt: not a G2 file (text)",
                                                       "mixed/cut.pch2: truncated at byte 200",
                                                       "mixed/tools/g2ctl: not a G2 file (an ELF binary)"}));
  EXPECT_EQ(info.Out.rfind("{\n  \"files\": [\n    {\n      \"file\": \"mixed/Bass.pch2\",\n", 0), 0u) << info.Out;
  // The line break and the six spaces tie the match to the entries of the outer list, so a "file"
  // key nested deeper would not be counted.
  EXPECT_EQ(Occurrences(info.Out, "\n      \"file\": "), 7u);
  for (const std::string& expected : std::vector<std::string>{
           "{\n      \"file\": \"mixed/cut.pch2\",\n      \"error\": \"truncated at byte 200\"\n    }",
        "\"file\": \"mixed/Old Mac.bin\",\n      \"kind\": \"patch\",\n      \"container\": \"pch2\",\n      "
        "\"version\": 23,\n      \"name\": \"Old Mac\",\n      \"warnings\": [\n        \"" + macBinary + "\"\n      ]",
        "\"name\": \"Live\",\n      \"warnings\": [],", "\"warnings\": [\n        \"" + extension + "\"\n      ]"})
    EXPECT_NE(info.Out.find(expected), std::string::npos) << expected << "\n" << info.Out;
  // One file has the shape of many.
  const TRun one = Run({"info", "--json", "mixed/Bass.pch2"});
  EXPECT_EQ(one.Status, 0);
  EXPECT_EQ(one.Out.rfind("{\n  \"files\": [\n    {\n      \"file\": \"mixed/Bass.pch2\",\n", 0), 0u) << one.Out;
  // The last 12 characters are the ends of three lines: 6 for the entry's brace, 4 for the list's
  // bracket and 2 for the final brace, each with its line break.
  EXPECT_EQ(one.Out.substr(one.Out.size() - 12), "    }\n  ]\n}\n");
  const TRun text = Run({"info", "mixed/really a performance.pch2"});
  EXPECT_EQ(Lines(text.Out).at(1), "  warning: " + extension);
}

TEST_F(G2ctl, DashIsStandardInputAndOutput) {
  const container_test::TSampleFiles samples;
  struct Case {
    std::vector<std::string> args;
    std::string input;   // the file on standard input
    std::string output;  // the file that standard output must equal; "" when it is text
    std::string firstLine;
  };
  const Case cases[] = {
      {{"convert", "-", "-", "--to", "syx"}, "patch.pch2", "patch.syx", ""},
      {{"convert", "perf.fxb", "-", "--to", "prf2"}, "", "perf.prf2", ""},
      {{"convert", "-", "in.fxp"}, "patch.pch2", "", ""},
      {{"check", "-"}, "perf.syx", "", "-: ok (performance, version 23)"},
      {{"check", "-"}, "bad crc.pch2", "", "-: Crc error."},
      {{"info", "-"}, "patch.syx", "", "-: patch \"No name\", version 23"},
      {{"render", "-", "-o", "-"}, "patch.pch2", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
  };
  for (const Case& c : cases) {
    const TRun run = Run(c.args, c.input);
    // Only the case with the damaged file may fail; its expected first line serves to pick it out.
    EXPECT_EQ(run.Status, c.firstLine == "-: Crc error." ? 1 : 0) << c.args[0] << " " << c.input << ": " << run.Err;
    if (!c.output.empty()) {
      const Bytes expected = folder.Content(c.output);
      // EXPECT_TRUE on a comparison, and not EXPECT_EQ, keeps a failure from printing two binary
      // files into the test's output.
      EXPECT_TRUE(run.Out == std::string(expected.begin(), expected.end())) << c.args[0] << " " << c.output;
    }
    if (!c.firstLine.empty()) {
      EXPECT_EQ(Lines(run.Out).at(0), c.firstLine) << c.args[0];
    }
  }
  // Only the size is compared, not the bytes: patch.fxp carries the name "Sample", as the JSON of
  // info shows, and standard input has no file name to take one from.
  EXPECT_EQ(folder.Content("in.fxp").size(), samples.Program.size());
  const TRun noKind = Run({"convert", "patch.pch2", "-"});
  EXPECT_EQ(noKind.Status, 1);
  EXPECT_EQ(Lines(noKind.Err), std::vector<std::string>{"-: cannot tell the kind from the extension; name it with --to"});
  // Run is given no input file here, so "-" reads /dev/null and the input is empty.
  const TRun empty = Run({"check", "-"});
  EXPECT_EQ(Lines(empty.Out), std::vector<std::string>{"-: empty file"});
}

TEST_F(G2ctl, ConvertMirrorsAFolderTree) {
  PutMixedFolder(folder);
  // Lead.syx and Lead.fxp would both become tools/Lead.syx. Lead.fxp sorts first and is written;
  // the other is reported by name and does not overwrite it.
  folder.Put("mixed/tools/Lead.syx", folder.Content("patch.syx"));
  folder.Put("mixed/tools/Lead.fxp", folder.Content("patch.fxp"));  // the same output as the one above
  // The output folder lies inside the input folder on purpose, so the walk over the input must not
  // pick up what the conversion is writing.
  const TRun run = Run({"convert", "--to", "syx", "mixed", "mixed/out"});
  EXPECT_EQ(run.Status, 1);
  // Only files with a container's extension are taken: README.txt, g2ctl and the
  // MacBinary .bin are not.
  const std::vector<std::string> errors = Lines(run.Err);
  ASSERT_EQ(errors.size(), 2u) << run.Err;
  EXPECT_EQ(errors[0], "mixed/cut.pch2: truncated at byte 200");
  EXPECT_EQ(errors[1], "mixed/tools/Lead.syx: would become mixed/out/tools/Lead.syx, which mixed/tools/Lead.fxp "
                       "became; not written");
  // Each output is loaded again to show that it really is a SysEx file and not just named so.
  // "really a performance" was a performance under the name .pch2 and is converted by its content.
  for (const char* made : {"Bass.syx", "Live.syx", "really a performance.syx", "tools/Lead.syx"})
    EXPECT_EQ(g2::LoadContainerFile(folder.Path(std::string("mixed/out/") + made)).Container, g2::TContainerKind::SysEx)
        << made;
  EXPECT_EQ(folder.Content("mixed/out/Bass.syx"), folder.Content("patch.syx"));
  EXPECT_FALSE(fs::exists(folder.Path("mixed/out/cut.syx")));
  // The count is exact: four inputs were converted, so a fifth file would be a leftover or an
  // output of the cut file. The bool from is_regular_file adds 0 for folders and 1 for files.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path("mixed/out"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);

  // Again into the same place: the earlier output inside the input is no input.
  EXPECT_EQ(Lines(Run({"convert", "--to", "syx", "mixed", "mixed/out"}).Err).size(), 2u);
  // A kind that not all inputs can take: the performance is refused with its own message, while
  // the patches beside it are still converted.
  const TRun patches = Run({"convert", "--to", "pch2", "mixed", "patches"});
  EXPECT_NE(patches.Err.find("mixed/Live.prf2: a performance cannot be saved as a .pch2 file"), std::string::npos)
      << patches.Err;
  EXPECT_EQ(folder.Content("patches/Bass.pch2"), folder.Content("patch.pch2"));

  const TRun noKind = Run({"convert", "mixed", "elsewhere"});
  EXPECT_EQ(noKind.Status, 1);
  EXPECT_EQ(Lines(noKind.Err), std::vector<std::string>{"mixed: a folder is converted with --to KIND"});
  const TRun intoFile = Run({"convert", "--to", "syx", "mixed", "patch.pch2"});
  EXPECT_EQ(Lines(intoFile.Err), std::vector<std::string>{"patch.pch2: not a folder; a folder converts into a folder"});
}

TEST_F(G2ctl, ConvertWritesThroughASymbolicLink) {
  fs::create_directory(folder.Path("kept"));
  folder.Put("kept/target.syx", {'o', 'l', 'd'});
  // A relative link target is resolved from the folder that holds the link, so kept/target.syx is
  // found beside link.syx.
  fs::create_symlink("kept/target.syx", folder.Path("link.syx"));
  const TRun run = Run({"convert", "patch.pch2", "link.syx"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // Saving goes by way of a temporary file beside the output. Renaming that file onto the link
  // would replace the link and leave the target old, so both the link and the target's content are
  // examined.
  EXPECT_TRUE(fs::is_symlink(folder.Path("link.syx")));
  EXPECT_EQ(folder.Content("kept/target.syx"), folder.Content("patch.syx"));
}

}  // namespace

// The bytes of a patch or performance file after its text header (from the zero byte
// that ends it).
Bytes AfterHeader(const Bytes& file) { return Bytes(std::find(file.begin(), file.end(), 0), file.end()); }

TEST_F(G2ctl, ConnectFailsAndSaysWhyWhenStartUpRequestsFail) {
  struct Case {
    const char* faults;
    const char* why;
  };
  const Case cases[] = {
      {"error:3C", "The start-up of the G2 did not finish: 4 requests failed; the first: G2 returns error 07!"},
      {"noanswer:28:2",
       "The start-up of the G2 did not finish: 1 request failed; the first: No answer from the G2 in time. "
       "Request 01 28 "},
  };
  for (const Case& c : cases) {
    // Set in the test process and inherited by the child. The object lives for one pass of the
    // loop, so a fault does not reach the next case.
    const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", c.faults);
    const TRun run = Run({"connect", "--virtual", "--json"});
    // An unfinished start-up has its own status, 5, which sets it apart from the 1 that a bad file
    // or a refused upload gives.
    EXPECT_EQ(run.Status, 5) << c.faults;
    EXPECT_EQ(run.Err.rfind(c.why, 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, "") << "no summary of an unfinished start-up";
  }
}

TEST_F(G2ctl, BackupWritesThePerformanceTheG2StartedWithAndItsFourPatches) {
  // The virtual G2 starts with this performance, so the backup can be compared with a file whose
  // content the test knows.
  const g2::TScopedEnv performance("G2_VIRTUAL_PERFORMANCE", folder.Path("perf.prf2"));
  const TRun run = Run({"backup", "--virtual", "backup"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::vector<std::string> paths = Lines(run.Out);
  // One performance and one patch for each of the four slots. ASSERT stops the test here because
  // the lines below index into the list.
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0], "backup/perf.prf2");
  // Only the bytes from the end of the text header on are compared, so the text before the data
  // may differ between the two files.
  EXPECT_EQ(AfterHeader(folder.Content(paths[0])), AfterHeader(folder.Content("perf.prf2")));
  const g2::TLoadedData original = g2::LoadContainerFile(folder.Path("perf.prf2"));
  // The cast is valid because perf.prf2 holds a performance. slots refers into original, which
  // must therefore live until the loop is done.
  const auto& slots = static_cast<const g2::TG2FilePerformance&>(*original.Data);
  for (uint8_t s = 0; s < g2::NSLOTS; ++s) {
    // The file name is the slot's letter, a space and the patch name: s = 2 gives "C " and then
    // the name. The paths follow in slot order after the performance, hence 1 + s.
    const std::string name = std::string(1, static_cast<char>('A' + s)) + " " + slots.GetSlot(s).PatchName();
    EXPECT_EQ(paths[1 + s], "backup/" + name + ".pch2");
    EXPECT_EQ(AfterHeader(folder.Content(paths[1 + s])),
              AfterHeader(g2::SaveContainer(*slots.GetSlot(s).Patch(), g2::TContainerKind::PatchFile)));
  }
}

TEST_F(G2ctl, BackupRefusesAFolderThatHoldsAnotherBackupUnlessForced) {
  const g2::TScopedEnv performance("G2_VIRTUAL_PERFORMANCE", folder.Path("perf.prf2"));
  // A folder with other files is no backup.
  fs::create_directory(folder.Path("backup"));
  // A file that belongs to no backup. It must not hinder the first backup, and the forced one must
  // leave it alone.
  folder.Put("backup/notes.txt", {'n'});
  ASSERT_EQ(Run({"backup", "--virtual", "backup"}).Status, 0);
  // The performance goes through a link to where the user keeps it; a stale patch of
  // another backup lies beside.
  fs::create_directory(folder.Path("kept"));
  fs::rename(folder.Path("backup/perf.prf2"), folder.Path("kept/perf.prf2"));
  // Overwrites the moved performance with a known old content, so that a new backup written
  // through the link can be told from one that left it untouched.
  folder.Put("kept/perf.prf2", {'o', 'l', 'd'});
  fs::create_symlink("../kept/perf.prf2", folder.Path("backup/perf.prf2"));
  // Slot C again but with another patch name, so the new backup does not overwrite this file by
  // itself; it has to be removed explicitly.
  folder.Put("backup/C Old patch.pch2", {'s', 't', 'a', 'l', 'e'});
  const std::vector<std::string> before = container_test::TTempFolder::NamesIn(folder.Path("backup"));

  const TRun refused = Run({"backup", "--virtual", "backup"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Out, "");
  const std::vector<std::string> errors = Lines(refused.Err);
  ASSERT_EQ(errors.size(), 1u) << refused.Err;
  EXPECT_EQ(errors[0].rfind("backup: holds another backup (A ", 0), 0u) << errors[0];
  // One name and "5 more" make six files: the performance, the four patches just saved and the old
  // patch of slot C. notes.txt is not counted.
  EXPECT_NE(errors[0].find(".pch2 and 5 more); choose another folder, or replace it with --force"), std::string::npos)
      << errors[0];
  // A refusal must come before the first write or removal, so the list of names is unchanged.
  EXPECT_EQ(container_test::TTempFolder::NamesIn(folder.Path("backup")), before);

  const TRun forced = Run({"backup", "--virtual", "--force", "backup"});
  EXPECT_EQ(forced.Status, 0) << forced.Err;
  EXPECT_EQ(Lines(forced.Out).size(), 5u);
  // Only the stale patch is reported as removed. The files that the new backup replaces under the
  // same name get no such line.
  EXPECT_EQ(Lines(forced.Err), std::vector<std::string>{"backup/C Old patch.pch2: removed (of the earlier backup)"});
  EXPECT_FALSE(fs::exists(folder.Path("backup/C Old patch.pch2")));
  EXPECT_EQ(folder.Content("backup/notes.txt"), Bytes{'n'});
  EXPECT_TRUE(fs::is_symlink(folder.Path("backup/perf.prf2")));
  EXPECT_EQ(AfterHeader(folder.Content("kept/perf.prf2")), AfterHeader(folder.Content("perf.prf2")));
}

TEST_F(G2ctl, UploadExitsZeroWhenTheG2AcknowledgesAndOneWithItsRefusal) {
  struct Case {
    std::vector<std::string> args;
    const char* faults;
    int status;
    const char* error;  // the last line of standard error
  };
  // The first case gives the slot in lower case, which is accepted. The cases with status 1 cover
  // a refusal by the G2 itself and mistakes in the input, and each message begins with the file's
  // name.
  const Case cases[] = {
      {{"patch.pch2", "--slot", "b"}, "", 0, ""},
      {{"perf.prf2"}, "", 0, ""},
      {{"patch.fxp"}, "", 0, ""},
      {{"patch.pch2"}, "error:37", 1, "patch.pch2: the G2 refused the upload (error 07)"},
      {{"perf.prf2"}, "error:37", 1, "perf.prf2: the G2 refused the upload (error 07)"},
      {{"perf.prf2", "--slot", "C"}, "", 1, "perf.prf2: a performance goes to no slot; leave out --slot"},
      {{"bad crc.pch2"}, "", 1, "bad crc.pch2: "},
  };
  for (const Case& c : cases) {
    const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", c.faults);
    std::vector<std::string> args = {"upload", "--virtual"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, c.status) << c.args[0] << " " << c.faults << ": " << run.Err;
    const std::vector<std::string> errors = Lines(run.Err);
    // The last line is cut to the length of the expected text, so only its beginning counts. With
    // an expected "" the cut gives "" for any line, so the successful cases do not require
    // standard error to be silent.
    EXPECT_EQ(errors.empty() ? "" : errors.back().substr(0, std::string(c.error).size()), c.error);
  }
  const TRun piped = Run({"upload", "--virtual", "-"}, "patch.syx");
  EXPECT_EQ(piped.Status, 0) << "a patch from standard input: " << piped.Err;
  folder.Put("text", {'h', 'i', '\n'});
  const TRun notG2 = Run({"upload", "--virtual", "-"}, "text");
  // The plain text arrives through standard input, so the message names the input as "-".
  EXPECT_EQ(notG2.Status, 1);
  EXPECT_EQ(Lines(notG2.Err), std::vector<std::string>{"-: not a G2 file (text)"});
}

// The sample performance with 100 modules in each location of each slot and notes of
// aNotes characters in each slot, as a file.
Bytes PerformanceFileOf(size_t aNotes) {
  // The variable g2 hides the namespace of the same name, yet g2:: below still works, because a
  // name before :: is looked up only among namespaces, types and templates.
  auto g2 = g2::SampleG2();
  auto performance = g2::MakeSamplePerformance(*g2, 100);
  // Each slot's notes repeat one letter, a to d, so aNotes sets the size of the file: one more
  // character each adds a character in all four slots.
  for (uint8_t s = 0; s < g2::NSLOTS; ++s)
    performance->GetSlot(s).Patch()->PatchNotes().SetLines({std::string(aNotes, static_cast<char>('a' + s))});
  return g2::SaveContainer(*performance, g2::TContainerKind::PerformanceFile, "");
}

TEST_F(G2ctl, UploadSendsAPerformanceThatFitsAFrameAndRefusesALargerOneBeforeItConnects) {
  // The upload carries the file's data after its header in one message of at most
  // 65,533 bytes: one that comes close to it, and one too large by a few bytes.
  const size_t base = AfterHeader(PerformanceFileOf(0)).size();
  // How many characters each of the four slots can take before the data reaches 65533 - 16 bytes.
  // base is the size with empty notes and must stay below that, as the subtraction is unsigned.
  const size_t notes = (65533 - 16 - base) / 4;
  // 400 characters less in each slot keep the data 1600 bytes under that mark, near 63,900 bytes.
  const Bytes fits = PerformanceFileOf(notes - 400);
  // 8 more in each slot add 32 bytes, which outweighs the 16 held back: 65533 - 16 + 32 is 65549,
  // less at most 3 lost in the division.
  const Bytes tooLarge = PerformanceFileOf(notes + 8);
  // The two ASSERTs guard the test's own input: if the sample's size changes so that a file no
  // longer lies on its side of the limit, the test stops here and not with a puzzling upload
  // result.
  ASSERT_GT(AfterHeader(fits).size(), 63000u);
  ASSERT_GT(AfterHeader(tooLarge).size(), 65533u);
  folder.Put("fits.prf2", fits);
  folder.Put("too large.prf2", tooLarge);
  const TRun sent = Run({"upload", "--virtual", "fits.prf2"});
  EXPECT_EQ(sent.Status, 0) << AfterHeader(fits).size() << " bytes: " << sent.Err;
  // No G2 is asked: with every request refused, a start-up would fail first.
  const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", "error:*");
  const TRun refused = Run({"upload", "--virtual", "too large.prf2"});
  // Status 1, and not the 5 of a failed start-up, shows that the size was examined before any
  // request went out.
  EXPECT_EQ(refused.Status, 1);
  const std::vector<std::string> errors = Lines(refused.Err);
  ASSERT_EQ(errors.size(), 1u) << refused.Err;
  EXPECT_NE(errors.front().find("too large.prf2: the performance is "), std::string::npos) << errors.front();
  EXPECT_NE(errors.front().find(" bytes long as an upload message; the G2 takes at most 65533, so it cannot be uploaded"),
            std::string::npos)
      << errors.front();
}
