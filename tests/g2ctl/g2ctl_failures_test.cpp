// Every way a g2ctl subcommand fails, run as a user runs it: the exit status (the table
// of exit_codes.h) and the one line it prints on standard error.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "container_files.h"
#include "exit_codes.h"
#include "run_command.h"

namespace {

using container_test::Bytes;

// Whether aLine is aPattern, in which each "*" stands for any text.
bool Matches(const std::string& aLine, const std::string& aPattern) {
  // The text before the first star must open the line; the pattern after the star is then tried on
  // what remains. A pattern without a star must equal the whole line, and a star itself cannot be
  // asked for literally.
  const size_t star = aPattern.find('*');
  if (star == std::string::npos) return aLine == aPattern;
  if (aLine.compare(0, star, aPattern, 0, star) != 0) return false;
  // Tries each place where the star's text could end, nearest first, and lets the recursion deal
  // with further stars. The end of the line counts as such a place: "x*" matches "x" because at
  // from = 1 the empty rest equals the empty pattern. A line shorter than the head was turned away
  // above, so from never starts beyond its end.
  for (size_t from = star; from <= aLine.size(); ++from)
    if (Matches(aLine.substr(from), aPattern.substr(star + 1))) return true;
  return false;
}

// Gives each test a fresh folder with the sample files that the arguments in the table name, and
// the means to run g2ctl in it. A file that a new row needs has to be put there by the
// constructor.
class G2ctlFailures : public ::testing::Test {
protected:
  G2ctlFailures() {
    const container_test::TSampleFiles samples;
    folder.Put("patch.pch2", samples.PatchFile);
    folder.Put("perf.prf2", samples.PerformanceFile);
    Bytes badCrc = samples.PatchFile;
    // Flipping one bit of the last byte keeps the length and the rest of the file intact, so the
    // upload gets as far as the checksum and fails there.
    badCrc.back() ^= 1;
    folder.Put("bad crc.pch2", badCrc);
    // A plain file where a path expects a folder: blocker/out cannot be created whoever runs the
    // test, whereas missing permissions would not stop root.
    folder.Put("blocker", Bytes{'x'});
  }

  // g2ctl run in the test folder with anEnvironment (assignments after the defaults: one
  // virtual G2 without faults) and anArguments (shell words); Out is standard error.
  TRun Errors(const std::string& anEnvironment, const std::string& anArguments) const {
    // The cd lets rows and messages use bare file names; G2CTL_PROGRAM must therefore not be a
    // relative path. env drops the USB settings of the caller and applies assignments from left to
    // right, so G2_VIRTUAL_DEVICES=0 in a row wins over the default 1 before it. The redirections
    // keep standard error and discard standard output, and depend on their order.
    return RunCommand("cd '" + folder.Folder().string() +
                      "' && env -u G2_USB_LIBRARY -u G2_USB_DEBUG G2_VIRTUAL_DEVICES=1 G2_VIRTUAL_FAIL= "
                      "G2_VIRTUAL_FAULTS= G2_VIRTUAL_FOREIGN= " +
                      anEnvironment + " " + G2CTL_PROGRAM + " " + anArguments + " 2>&1 >/dev/null");
  }

  // The subcommands that `g2ctl --help` lists (under "Subcommands:" or "Commands:").
  std::vector<std::string> Subcommands() const {
    // Reading the names from the program's own help brings a new subcommand under the test of
    // unknown options without a list to maintain here.
    const TRun help = RunCommand(std::string(G2CTL_PROGRAM) + " --help");
    std::vector<std::string> names;
    bool listed = false;
    for (const std::string& line : OutputLines(help.Out)) {
      if (line.rfind("Subcommands:", 0) == 0 || line.rfind("Commands:", 0) == 0) {
        // The heading itself is no entry; collecting starts with the line after it.
        listed = true;
      } else if (listed && (line.empty() || line[0] != ' ')) {
        break;  // the end of the list
      } else if (listed) {
        // In the indented lines of the list the first word is the name, and the description after
        // it is ignored.
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
      }
    }
    return names;
  }

  // A member is constructed before the constructor's body runs, so the folder is there when the
  // files are put into it.
  container_test::TTempFolder folder{"g2ctl_failures_"};
};

struct TFailure {
  // Assignments as the shell reads them, separated by spaces; empty keeps the defaults that Errors
  // sets.
  const char* Environment;
  // Pasted into the command line as it is, so a file name with a space needs its own quotes, as
  // 'bad crc.pch2' has.
  const char* Arguments;
  TExitCode Status;
  const char* Line;  // the one line on standard error; "*" stands for any text
};

// Shared by all subcommands that open the USB library, as the reason must read the same for each.
// The part after the colon is the dynamic loader's own wording.
constexpr const char* kNoLibrary =
    "Cannot load the USB library /nonexistent.so that G2_USB_LIBRARY names: cannot open shared object file: No such "
    "file or directory.";
// Connection refused is the system's text for a port on which nobody listens.
constexpr const char* kNoServer =
    "The sharing server at 127.0.0.1:1 could not be reached: Cannot connect to 127.0.0.1:1: Connection refused";
constexpr const char* kNotOpened = "The G2 could not be opened, configured or claimed: Unable to open device.";
constexpr const char* kNotClaimed = "The G2 could not be opened, configured or claimed: Unable to claim the interface.";
// The number of refused requests is part of the text, so a start-up that sends more or fewer of
// them changes this line.
constexpr const char* kRefused =
    "The start-up of the G2 did not finish: 4 requests failed; the first: G2 returns error 07!";
constexpr const char* kStalled = "The connection to the G2 ended: The G2 does not take data: writes to it time out.";

// Each row is a test of its own, run in a fresh folder, and the rows are grouped by the kind of
// failure. A star stands where the text may vary, such as the list of subcommands or the number of
// problems. The self-test passes on the status of a start-up that found no G2 or could not open
// it, but ends with ecFailed when the G2 refuses the requests, where the other subcommands give
// ecG2Stopped.
const TFailure kFailures[] = {
    // The command line.
    {"", "", ecUsage, "g2ctl: A subcommand is required (connect, *); see 'g2ctl --help'."},
    {"", "--bogus", ecUsage,
     "g2ctl: Unknown option '--bogus' and no subcommand; a subcommand is required (connect, *); see 'g2ctl --help'."},
    {"", "bogus", ecUsage, "g2ctl: Unknown subcommand 'bogus' (the subcommands: connect, *); see 'g2ctl --help'."},
    {"", "connect --device 0", ecUsage,
     "g2ctl connect: --device: Value 0 not in range 1 to 127; see 'g2ctl connect --help'."},
    {"", "connect --client nohost", ecUsage,
     "g2ctl connect: --client: expected HOST:PORT or [IPV6]:PORT with a port of 1-65535, not nohost; see 'g2ctl "
     "connect --help'."},
    {"", "connect --virtual --client 127.0.0.1:9", ecUsage,
     "g2ctl connect: --virtual excludes --client; see 'g2ctl connect --help'."},
    {"", "backup --client [::1]:9 --device 2 out", ecUsage,
     "g2ctl backup: --device excludes --client; see 'g2ctl backup --help'."},
    {"", "upload --record x.pcap --client h:9 patch.pch2", ecUsage,
     "g2ctl upload: --record excludes --client; see 'g2ctl upload --help'."},
    {"", "backup", ecUsage, "g2ctl backup: DIR is required; see 'g2ctl backup --help'."},
    {"", "upload", ecUsage, "g2ctl upload: FILE is required; see 'g2ctl upload --help'."},
    {"", "upload --slot E patch.pch2", ecUsage, "g2ctl upload: --slot: E not in {A,B,C,D}; see 'g2ctl upload --help'."},
    {"", "serve --port 65536", ecUsage,
     "g2ctl serve: --port: Value 65536 not in range 0 to 65535; see 'g2ctl serve --help'."},
    {"", "devices extra", ecUsage,
     "g2ctl devices: The following argument was not expected: extra; see 'g2ctl devices --help'."},
    {"", "info", ecUsage, "g2ctl info: * is required; see 'g2ctl info --help'."},
    {"", "check", ecUsage, "g2ctl check: * is required; see 'g2ctl check --help'."},
    {"", "convert patch.pch2", ecUsage, "g2ctl convert: * is required; see 'g2ctl convert --help'."},
    {"", "render", ecUsage, "g2ctl render: * is required; see 'g2ctl render --help'."},
    {"", "defs", ecUsage, "g2ctl defs: --write is required; see 'g2ctl defs --help'."},
    {"", "retrieve", ecUsage, "g2ctl retrieve: BANK:PLACE is required; see 'g2ctl retrieve --help'."},
    {"", "retrieve --virtual 40:1", ecUsage,
     "g2ctl retrieve: BANK:PLACE: expected BANK:PLACE, 1-32:1-128; see 'g2ctl retrieve --help'."},
    {"", "store --virtual --slot A --performance 1:1", ecUsage,
     "g2ctl store: --slot excludes --performance; see 'g2ctl store --help'."},
    {"", "banks --virtual --client 127.0.0.1:9", ecUsage,
     "g2ctl banks: --virtual excludes --client; see 'g2ctl banks --help'."},
    {"", "restore", ecUsage, "g2ctl restore: DIR is required; see 'g2ctl restore --help'."},
    {"", "backup --virtual --resume out", ecUsage,
     "g2ctl backup: --resume requires --banks; see 'g2ctl backup --help'."},

    // No G2: none on the bus, not the one asked for, or no USB library.
    {"G2_VIRTUAL_DEVICES=0", "connect --virtual", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "connect --virtual --json", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "backup --virtual out", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "upload --virtual patch.pch2", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "serve --virtual --port 0", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "devices --virtual", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "banks --virtual", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "banks --virtual --json", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "retrieve --virtual 1:1", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "store --virtual 1:1", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "restore --virtual out", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "backup --banks --virtual out", ecNoG2, "No G2 was found."},
    {"G2_VIRTUAL_DEVICES=0", "selftest --virtual", ecNoG2,
     "The self-test FAILED (* problems; the first: The start-up failed: No G2 was found.)"},
    {"G2_VIRTUAL_DEVICES=2", "connect --virtual --device 3", ecNoG2, "There is no G2 number 3."},
    {"G2_VIRTUAL_DEVICES=2", "serve --virtual --device 3 --port 0", ecNoG2, "There is no G2 number 3."},
    {"G2_USB_LIBRARY=/nonexistent.so", "connect", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "connect --json", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "backup out", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "upload patch.pch2", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "serve --port 0", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "devices", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "banks", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "restore out", ecNoG2, kNoLibrary},
    {"G2_USB_LIBRARY=/nonexistent.so", "selftest", ecNoG2,
     "The self-test FAILED (* problems; the first: The start-up failed: Cannot load the USB library "
     "/nonexistent.so *)"},

    // No connection: a G2 that cannot be opened or claimed, a sharing server not there
    // (port 1 is privileged: nothing listens on it).
    {"G2_VIRTUAL_FAIL=open", "connect --virtual", ecConnectionFailed, kNotOpened},
    {"G2_VIRTUAL_FAIL=open", "connect --virtual --json", ecConnectionFailed, kNotOpened},
    {"G2_VIRTUAL_FAIL=open", "backup --virtual out", ecConnectionFailed, kNotOpened},
    {"G2_VIRTUAL_FAIL=open", "upload --virtual patch.pch2", ecConnectionFailed, kNotOpened},
    {"G2_VIRTUAL_FAIL=open", "serve --virtual --port 0", ecConnectionFailed, kNotOpened},
    {"G2_VIRTUAL_FAIL=open", "selftest --virtual", ecConnectionFailed,
     "The self-test FAILED (* problems; the first: The start-up failed: The G2 could not be opened, *)"},
    {"G2_VIRTUAL_FAIL=claim", "connect --virtual", ecConnectionFailed, kNotClaimed},
    {"G2_VIRTUAL_FAIL=claim", "serve --virtual --port 0", ecConnectionFailed, kNotClaimed},
    {"", "connect --client 127.0.0.1:1", ecConnectionFailed, kNoServer},
    {"", "connect --json --client 127.0.0.1:1", ecConnectionFailed, kNoServer},
    {"", "backup --client 127.0.0.1:1 out", ecConnectionFailed, kNoServer},
    {"", "upload --client 127.0.0.1:1 patch.pch2", ecConnectionFailed, kNoServer},
    {"", "banks --client 127.0.0.1:1", ecConnectionFailed, kNoServer},
    {"", "retrieve --client 127.0.0.1:1 1:1", ecConnectionFailed, kNoServer},
    {"", "store --client 127.0.0.1:1 1:1", ecConnectionFailed, kNoServer},
    {"", "restore --client 127.0.0.1:1 out", ecConnectionFailed, kNoServer},
    {"G2_VIRTUAL_FAIL=claim", "banks --virtual", ecConnectionFailed, kNotClaimed},

    // A G2 that stops answering: every request refused, or it takes no data.
    {"G2_VIRTUAL_FAULTS=error:3C", "connect --virtual", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "connect --virtual --json", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "backup --virtual out", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "upload --virtual patch.pch2", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=stall-bulkout:5", "connect --virtual", ecG2Stopped, kStalled},
    {"G2_VIRTUAL_FAULTS=error:3C", "banks --virtual", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "retrieve --virtual 1:1", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "store --virtual 1:1", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=error:3C", "backup --banks --virtual out", ecG2Stopped, kRefused},
    {"G2_VIRTUAL_FAULTS=stall-bulkout:5", "backup --virtual out", ecG2Stopped, kStalled},
    {"G2_VIRTUAL_FAULTS=error:3C", "selftest --virtual", ecFailed,
     "The self-test FAILED (* problems; the first: The start-up failed: The start-up of the G2 did not finish: *)"},

    // The work itself.
    {"G2_VIRTUAL_FAULTS=error:37", "upload --virtual patch.pch2", ecFailed,
     "patch.pch2: the G2 refused the upload (error 07)"},
    {"", "upload --virtual 'bad crc.pch2'", ecFailed, "bad crc.pch2: Crc error."},
    {"", "upload --virtual perf.prf2 --slot B", ecFailed, "perf.prf2: a performance goes to no slot; leave out --slot"},
    {"", "retrieve --virtual 32:128", ecFailed, "patch 32:128 holds nothing"},
    {"", "restore --virtual missing", ecFailed, "missing/index.json: cannot open: No such file or directory"},
    {"", "upload --virtual missing.pch2", ecFailed, "missing.pch2: cannot open: No such file or directory"},
    {"", "backup --virtual blocker/out", ecFailed, "blocker/out: Not a directory"},
    {"", "connect --virtual --save-log blocker/log.txt", ecFailed, "Cannot save the log to blocker/log.txt"},
    {"", "connect --virtual --record blocker/x.pcap", ecFailed, "Cannot record to blocker/x.pcap: *"},
    {"", "check 'bad crc.pch2'", ecFailed, "1 of 1 file is not sound"},
    {"", "check --json patch.pch2 'bad crc.pch2' missing.pch2", ecFailed, "2 of 3 files are not sound"},
    {"", "info missing.pch2", ecFailed, "missing.pch2: cannot open: No such file or directory"},
    {"", "info --json missing.pch2", ecFailed, "missing.pch2: cannot open: No such file or directory"},
    {"", "info --defs blocker patch.pch2", ecUsage,
     "g2ctl info: --defs: Directory is actually a file: blocker; see 'g2ctl info --help'."},
    {"", "convert missing.pch2 out.syx", ecFailed, "missing.pch2: cannot open: No such file or directory"},
    {"", "convert patch.pch2 blocker/out.syx", ecFailed, "blocker/out.syx: *"},
    {"", "render missing.pch2", ecFailed, "missing.pch2: cannot open: No such file or directory"},
    {"", "defs --write blocker", ecFailed, "blocker: Cannot create the folder blocker: Not a directory"},
};

// Adds the table row to the fixture. It is a class apart so that the TEST_F tests on G2ctlFailures
// run once and not once for each row.
class G2ctlFailure : public G2ctlFailures, public ::testing::WithParamInterface<TFailure> {};

TEST_P(G2ctlFailure, HasItsExitStatusAndOneLineOnStandardError) {
  const TFailure& f = GetParam();
  const TRun run = Errors(f.Environment, f.Arguments);
  // The captured standard error is printed with a wrong status, since it usually names the reason.
  EXPECT_EQ(run.Status, f.Status) << run.Out;
  const std::vector<std::string> lines = OutputLines(run.Out);
  // Exactly one line: a second message or a log line in between is a failure as well. It is an
  // ASSERT because the next check reads lines[0].
  ASSERT_EQ(lines.size(), 1u) << run.Out;
  EXPECT_TRUE(Matches(lines[0], f.Line)) << "printed: " << lines[0] << "\nexpected: " << f.Line;
}

// "connect --virtual --json" with G2_VIRTUAL_DEVICES=0 as "G2_VIRTUAL_DEVICES_0__connect_virtual_json".
std::string CaseName(const ::testing::TestParamInfo<TFailure>& anInfo) {
  // The index keeps the names unique, which googletest demands, even where two rows differ just in
  // characters that are replaced below. The row with the argument --bogus has index 1 and no
  // environment, so "1__--bogus" becomes "1____bogus".
  std::string name = std::to_string(anInfo.index) + "_" + anInfo.param.Environment + "_" + anInfo.param.Arguments;
  // googletest takes letters, digits and underscores in a test name. The cast is needed because
  // isalnum is undefined for a negative char.
  for (char& c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  return name;
}

// Without this the TEST_P above would have no rows to run. A row put in the middle shifts the
// index, and with it the test name, of all rows after it.
INSTANTIATE_TEST_SUITE_P(Table, G2ctlFailure, ::testing::ValuesIn(kFailures), CaseName);

// An unknown option, or a required argument missing beside it (which CLI11 names first).
TEST_F(G2ctlFailures, EverySubcommandRefusesAnUnknownOptionWithExitStatus2AndAHintToItsHelp) {
  const std::vector<std::string> subcommands = Subcommands();
  // Should the layout of the help change, Subcommands could come back empty and the loop would
  // pass without checking anything; the lower bound prevents that.
  ASSERT_GE(subcommands.size(), 11u);
  for (const std::string& name : subcommands) {
    const TRun run = Errors("", name + " --bogus");
    EXPECT_EQ(run.Status, ecUsage) << name;
    const std::vector<std::string> lines = OutputLines(run.Out);
    ASSERT_EQ(lines.size(), 1u) << run.Out;
    // For backup the second pattern below becomes "g2ctl backup: * is required; see 'g2ctl backup
    // --help'.", where the star takes the place of the missing argument's name.
    const std::string head = "g2ctl " + name + ": ", tail = "; see 'g2ctl " + name + " --help'.";
    EXPECT_TRUE(Matches(lines[0], head + "The following argument was not expected: --bogus" + tail) ||
                Matches(lines[0], head + "* is required" + tail))
        << lines[0];
  }
}

TEST_F(G2ctlFailures, ServeOnAPortInUseSaysSo) {
  // A port of this process's own, held while serve tries it.
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  // The zeroed port makes bind choose a free one, so the test depends on no fixed number.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(socketFd, 1), 0);
  // Overwrites address with what the socket was really bound to; before this call its port is
  // still 0.
  ASSERT_EQ(getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The port is stored in network byte order and must be converted before it is printed as a
  // number.
  const std::string port = std::to_string(ntohs(address.sin_port));
  const TRun run = Errors("", "serve --virtual --port " + port);
  // Closed after the run and not before: with the port free again, serve would start up and go on
  // running instead of failing.
  close(socketFd);
  EXPECT_EQ(run.Status, ecConnectionFailed);
  // Comparing the whole list checks the text and that nothing else was printed. The port is the
  // one held above, and the reason is the system's text.
  EXPECT_EQ(OutputLines(run.Out),
            std::vector<std::string>{"Cannot listen on 127.0.0.1:" + port + ": Address already in use"});
}

TEST(G2ctlExitCodes, TheTableHoldsEachCodeForEveryCommandInOrderWithAMeaning) {
  std::vector<int> general;
  // Below every valid code, so the first row passes with 0.
  int last = -1;
  for (const TExitStatus& status : ExitStatuses()) {
    // Equal neighbours are allowed, since one code may have several rows with meanings for
    // particular commands; a step back is not.
    EXPECT_GE(status.Code, last) << status.Meaning;
    last = status.Code;
    EXPECT_NE(std::string(status.Meaning), "");
    // An empty Command marks a row that holds for every command; the others are checked for order
    // and meaning but not collected.
    if (std::string(status.Command).empty()) general.push_back(status.Code);
  }
  // The exact list catches a general code that is missing, doubled or out of place, so a new
  // general row needs its entry here too.
  EXPECT_EQ(general, (std::vector<int>{ecSuccess, ecFailed, ecUsage, ecNoG2, ecConnectionFailed, ecG2Stopped}));
}

}  // namespace
