// `g2ctl connect --virtual` run as a user runs it: the start-up's summary and log.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "g2_server.h"
#include "hostile_peer.h"
#include "run_command.h"

#include "scoped_env.h"

namespace {

// Runs g2ctl with arguments (a shell's words); Out is its standard output, or with
// aErrors its standard error.
TRun RunG2ctl(const std::string& arguments, bool aErrors = false) {
  // The order of the redirections matters: 2>&1 first sends standard error to where standard
  // output goes, the captured stream, and then standard output alone is dropped. Written the other
  // way round, both would end in /dev/null.
  const std::string redirect = aErrors ? " 2>&1 >/dev/null" : " 2>/dev/null";
  return RunCommand(std::string(G2CTL_PROGRAM) + " " + arguments + redirect);
}

// The whole text output of connect for the virtual G2, last newline included, since the tests
// compare it as a whole or as the exact end of the output.
constexpr const char* kSummary =
    "Synth: Virtual G2\nPerformance: Four Slots\nSlot A: Deep Bass\nSlot B: Warm Pad\nSlot C: PolySynth "
    "Layers\nSlot D: Drum Loop\n";

TEST(G2ctlConnect, PrintsASummaryOfTheStartUpAndNothingElse) {
  // Both streams are captured together here, so a stray line on standard error breaks the
  // comparison too.
  const TRun run = RunCommand(std::string(G2CTL_PROGRAM) + " connect --virtual 2>&1");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, kSummary);
}

TEST(G2ctlConnect, VerbosePrintsTheLogBeforeTheSummary) {
  for (const char* flag : {"--verbose", "-v"}) {
    const TRun run = RunG2ctl(std::string("connect --virtual ") + flag);
    EXPECT_EQ(run.Status, 0);
    for (const char* expected : {"Using device : ", "starting message threads.", "Empty recieve message buffer."})
      EXPECT_NE(run.Out.find(expected), std::string::npos) << expected;
    // Strictly longer than the summary, so something was printed before it. It must be an ASSERT:
    // with a shorter output the unsigned subtraction below would wrap and substr would throw.
    ASSERT_GT(run.Out.size(), std::string(kSummary).size());
    EXPECT_EQ(run.Out.substr(run.Out.size() - std::string(kSummary).size()), kSummary);
    EXPECT_EQ(run.Out.find("ERROR"), std::string::npos);
  }
  // Beside JSON the log goes to standard error, and the JSON stays alone on standard output.
  const TRun json = RunG2ctl("connect --virtual --json -v");
  // RunG2ctl captures one stream per run, so looking at both takes two runs with the same
  // arguments.
  const TRun log = RunG2ctl("connect --virtual --json -v", true);
  EXPECT_EQ(json.Out.front(), '{');
  EXPECT_NE(log.Out.find("Using device : "), std::string::npos);
}

TEST(G2ctlConnect, JsonHoldsOnlyTheSummary) {
  const TRun run = RunG2ctl("connect --virtual --json");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out,
            "{\n  \"synth\": \"Virtual G2\",\n  \"performance\": \"Four Slots\",\n  \"patches\": {\n    \"A\": \"Deep "
            "Bass\",\n    \"B\": \"Warm Pad\",\n    \"C\": \"PolySynth Layers\",\n    \"D\": \"Drum Loop\"\n  }\n}\n");
}

// `g2ctl serve --virtual --port 0` and anExtra arguments in a process of its own, its
// output (with aErrors also standard error) read line by line.
class TServe {
public:
  // Port 0 lets the system choose a free port, so servers of several tests do not collide; the
  // tests learn the number from the first line printed. When the pipe cannot be made no process is
  // started, and Line gives empty strings.
  explicit TServe(std::vector<std::string> anExtra = {}, bool aErrors = false) {
    std::vector<std::string> args = {"g2ctl", "serve", "--virtual", "--port", "0"};
    args.insert(args.end(), anExtra.begin(), anExtra.end());
    // The pointers refer to the strings in args, so args must be complete before this loop and
    // must live until execv.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    // The child puts the pipe in place of its output and becomes g2ctl. If execv fails it returns,
    // and _exit ends the copy at once without running the test program's exit handlers or flushing
    // its buffered output a second time.
    if (FPid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      if (aErrors) dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(G2CTL_PROGRAM, argv.data());
      _exit(127);
    }
    // As long as the parent held a writing end too, Line would never see the end of the output and
    // would block after the server has gone.
    close(fds[1]);
    FOut = fdopen(fds[0], "r");
  }
  ~TServe() {
    // A test that leaves early through a failed ASSERT has not called Stop. The server still
    // running then is killed, and waitpid collects it so that no zombie stays behind.
    if (FPid > 0 && Status() == -1) kill(FPid, SIGKILL), waitpid(FPid, nullptr, 0);
    if (FOut != nullptr) fclose(FOut);
  }
  // The next line it prints; empty at its end.
  std::string Line() {
    // fgets blocks until a line or the end of the output comes, and keeps the newline, which the
    // callers compare or cut off. A line of more than 511 characters would come in pieces.
    char buffer[512];
    if (FOut == nullptr || fgets(buffer, sizeof buffer, FOut) == nullptr) return "";
    return buffer;
  }
  // Sends aSignal and waits (bounded) for the exit status; -1 when it did not end.
  int Stop(int aSignal) {
    kill(FPid, aSignal);
    // Asks every 10 ms for at most 30 seconds, so a server that ignores the signal fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const int status = Status(); status != -1) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

private:
  // Gives -1 while the process runs, its exit status once it has ended, and 128 when a signal
  // killed it, which no test takes for a clean end. The result is kept in FExit because waitpid
  // reports an ended child just once, and both Stop and the destructor ask.
  int Status() {
    if (FExit != -1) return FExit;
    int status = 0;
    // With WNOHANG waitpid returns 0 for a child still running, so FExit then stays -1.
    if (waitpid(FPid, &status, WNOHANG) == FPid) FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return FExit;
  }
  pid_t FPid = -1;
  FILE* FOut = nullptr;
  int FExit = -1;
};

// The port of the "Listening on 127.0.0.1:PORT" line; empty when the line is another.
std::string ListeningPort(const std::string& aLine) {
  const std::string prefix = "Listening on 127.0.0.1:";
  if (aLine.rfind(prefix, 0) != 0 || aLine.size() <= prefix.size() + 1) return "";
  return aLine.substr(prefix.size(), aLine.size() - prefix.size() - 1);
}

TEST(G2ctlServe, AClientGetsWhatTheDeviceGivesAndASignalStopsTheServerCleanly) {
  TServe serve;
  const std::string listening = serve.Line();
  const std::string port = ListeningPort(listening);
  ASSERT_FALSE(port.empty()) << listening;
  // Port 0 was asked for; the line must name the port really bound, or no client could use it.
  ASSERT_NE(port, "0");
  // The run without a server is the reference: the client's JSON must equal it byte for byte.
  const TRun direct = RunG2ctl("connect --virtual --json");
  const TRun shared = RunG2ctl("connect --json --client 127.0.0.1:" + port);
  EXPECT_EQ(shared.Status, 0);
  EXPECT_EQ(shared.Out, direct.Out);
  // rfind with position 0 tests for a prefix; the client's own port, which differs from run to
  // run, follows it.
  EXPECT_EQ(serve.Line().rfind("Client connect : 127.0.0.1, port : ", 0), 0u);
  EXPECT_EQ(serve.Line(), "Client disconnect : 127.0.0.1\n");
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

TEST(G2ctlServe, AnAddressOtherThanTheLoopbackIsListenedOnWithAWarning) {
  // Standard error is read through the same pipe, so the warning is seen as the line after the
  // listening one.
  TServe serve({"--listen", "0.0.0.0"}, true);
  const std::string listening = serve.Line();
  EXPECT_EQ(listening.rfind("Listening on 0.0.0.0:", 0), 0u) << listening;
  EXPECT_EQ(serve.Line(),
            "Warning: listening on 0.0.0.0, not a loopback address: anyone who can reach the port controls the G2 "
            "(there is no authentication).\n");
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

// Whether this machine has the IPv6 loopback (a container may have IPv6 turned off).
bool HasIPv6Loopback() {
  // A socket of the IPv6 family may be had although the address ::1 is missing, so the answer
  // comes from binding to it. The port stays 0 from the zeroed structure, so a port in use cannot
  // spoil the result.
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

TEST(G2ctlServe, AnIPv6AddressIsPrintedInBracketsAndTakenSoByAClient) {
  if (!HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  TServe serve({"--listen", "::1"}, true);
  const std::string listening = serve.Line();
  const std::string prefix = "Listening on [::1]:";
  ASSERT_EQ(listening.rfind(prefix, 0), 0u) << listening;
  // Takes "[::1]:PORT" out of the line: the last 6 characters of the prefix are "[::1]:", and the
  // newline is left out. With port 4321 the line has 24 characters and the prefix 19, so 24 - 19 +
  // 5 = 10 characters are taken from position 13.
  const std::string target = listening.substr(prefix.size() - 6, listening.size() - prefix.size() + 5);
  // Without the quotes the shell would read the brackets as a file name pattern.
  const TRun shared = RunG2ctl("connect --json --client '" + target + "'");
  EXPECT_EQ(shared.Status, 0) << target;
  EXPECT_EQ(shared.Out, RunG2ctl("connect --virtual --json").Out);
  EXPECT_EQ(serve.Line().rfind("Client connect : ::1, port : ", 0), 0u);
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

TEST(G2ctlServe, AClientWithoutServerFailsToConnect) {
  // Port 1 is privileged: nothing listens there.
  const TRun run = RunG2ctl("connect --client 127.0.0.1:1", true);
  EXPECT_EQ(run.Status, 4);
  EXPECT_EQ(run.Out,
            "The sharing server at 127.0.0.1:1 could not be reached: Cannot connect to 127.0.0.1:1: Connection "
            "refused\n");
}

TEST(G2ctlServe, AClientOfAFullServerIsToldSoAndExitsAsForAServerItCannotReach) {
  TServe serve;
  const std::string port = ListeningPort(serve.Line());
  ASSERT_FALSE(port.empty());
  // Holds the peers so that their connections outlast the loop and occupy every place when g2ctl
  // tries to connect.
  std::vector<std::unique_ptr<g2::TPeer>> clients;
  for (size_t i = 0; i < g2::TG2Server::kMaxConnections; ++i) {
    clients.push_back(std::make_unique<g2::TPeer>(static_cast<uint16_t>(std::stoi(port))));
    // A patch query, which the server answers from its model: answered, the client has
    // spoken and keeps its place.
    ASSERT_TRUE(clients.back()->Write(g2::Unit(g2::cmdSendMessage, {0x00, 0x05, 0x01, 0x28, 0x00, 0x3C})));
    // Waiting for the answer makes sure the server has dealt with this client before the next one
    // connects.
    std::vector<uint8_t> answer;
    ASSERT_EQ(clients.back()->Read(answer), g2::TUnitRead::urUnit);
  }
  const TRun full = RunG2ctl("connect --client 127.0.0.1:" + port, true);
  EXPECT_EQ(full.Status, 4);
  // The 16 is written out, so a change of kMaxConnections has to be made in this text as well.
  EXPECT_EQ(full.Out, "The sharing server at 127.0.0.1:" + port +
                          " refused the connection: The server is full (16 clients).\n");
  clients.clear();
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

// Every file of aFolder by name, with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& aFolder) {
  // Being sorted by name, two maps compare equal whatever order the folders list their files in. A
  // missing folder makes directory_iterator throw, which fails the test.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(aFolder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST(G2ctlServe, ABackupThroughTheServerGivesTheFilesOfABackupFromTheDevice) {
  TServe serve;
  const std::string port = ListeningPort(serve.Line());
  ASSERT_FALSE(port.empty());
  // mkdtemp writes the name it chose over the X characters, so this must be an array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/g2ctl_backup_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  const TRun direct = RunG2ctl("backup --virtual " + (folder / "direct").string());
  const TRun shared = RunG2ctl("backup --client 127.0.0.1:" + port + " " + (folder / "shared").string());
  EXPECT_EQ(direct.Status, 0);
  EXPECT_EQ(shared.Status, 0);
  const std::map<std::string, std::string> directFiles = Files(folder / "direct");
  // The fixed count keeps two empty folders from passing as equal backups.
  EXPECT_EQ(directFiles.size(), 5u);
  EXPECT_EQ(Files(folder / "shared"), directFiles);
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
  std::filesystem::remove_all(folder);
}

// A folder of its own below /tmp, removed with the object.
struct TTempFolder {
  // When the folder cannot be made Path stays empty, and the destructor then has nothing to
  // remove.
  TTempFolder() {
    char pattern[] = "/tmp/g2ctl_test_XXXXXX";
    if (mkdtemp(pattern) != nullptr) Path = pattern;
  }
  ~TTempFolder() {
    if (!Path.empty()) std::filesystem::remove_all(Path);
  }
  std::filesystem::path Path;
};

TEST(G2ctlFaults, ABackupFromAG2ThatTakesNoDataEndsSoonWithOneReasonAndNoFile) {
  for (const char* after : {"0", "5", "12"}) {
    TTempFolder folder;
    // g2ctl inherits the environment of the test, so the variable must be set before the command
    // is started.
    const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", std::string("stall-bulkout:") + after);
    const auto start = std::chrono::steady_clock::now();
    const TRun run = RunG2ctl("backup --virtual " + (folder.Path / "out").string(), true);
    // A bound far above the time it takes (seconds), not a measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << after;
    EXPECT_EQ(run.Status, 5) << after;
    EXPECT_EQ(run.Out, "The connection to the G2 ended: The G2 does not take data: writes to it time out.\n");
    EXPECT_EQ(run.Out.find("usb_bulk_write"), std::string::npos) << run.Out;
    // Not even the target folder may be left behind by the failed backup.
    EXPECT_FALSE(std::filesystem::exists(folder.Path / "out")) << after;
  }
}

// The G2 sends a slot's R_OK of its own just before it refuses the upload.
TEST(G2ctlFaults, AnUploadRefusedAfterAnUnaskedOkFailsDirectlyAndThroughAServerThatKeepsItsModel) {
  TTempFolder folder;
  // This backup supplies the patch file to upload, and it runs before the faults are set so that
  // they cannot touch it.
  ASSERT_EQ(RunG2ctl("backup --virtual " + folder.Path.string()).Status, 0);
  const std::string patch = "'" + (folder.Path / "B Warm Pad.pch2").string() + "'";
  // Set before both the direct upload and the server's start, as each process gets the environment
  // that holds when it is started.
  const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", "spurious:37:slotok,error:37");
  const TRun direct = RunG2ctl("upload " + patch + " --slot A --virtual", true);
  EXPECT_EQ(direct.Status, 1);
  EXPECT_NE(direct.Out.find("the G2 refused the upload (error 07)"), std::string::npos) << direct.Out;
  TServe serve;
  const std::string port = ListeningPort(serve.Line());
  ASSERT_FALSE(port.empty());
  // The state before the upload is taken through the same server, so that it can be compared with
  // the state after.
  const TRun before = RunG2ctl("connect --json --client 127.0.0.1:" + port);
  const TRun shared = RunG2ctl("upload " + patch + " --slot A --client 127.0.0.1:" + port, true);
  EXPECT_EQ(shared.Status, 1);
  EXPECT_NE(shared.Out.find("the G2 refused the upload (error 07)"), std::string::npos) << shared.Out;
  // A later client sees what the server's model holds: the patch the G2 kept.
  const TRun after = RunG2ctl("connect --json --client 127.0.0.1:" + port);
  EXPECT_EQ(after.Status, 0);
  // Pins down what slot A held, as two equal failures would also satisfy the comparison below. Had
  // the server taken the refused upload into its model, slot A would show Warm Pad afterwards.
  EXPECT_NE(before.Out.find("\"A\": \"Deep Bass\""), std::string::npos) << before.Out;
  EXPECT_EQ(after.Out, before.Out);
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

}  // namespace
