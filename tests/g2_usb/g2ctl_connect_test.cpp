// `g2ctl connect --virtual` run as a user runs it: the start-up's summary and log.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Status stays -1 when the program could not be started or did not exit normally.
struct TRun {
  int Status = -1;
  std::string Out;
};

TRun RunG2ctl(const std::string& arguments) {
  TRun run;
  // The command goes through a shell, which splits the arguments. Standard error is dropped, so
  // Out holds standard output alone.
  FILE* pipe = popen((std::string(G2CTL_PROGRAM) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads to the end of the output before pclose, so the program never writes to a closed pipe.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

TEST(G2ctlConnect, PrintsTheLogAndASummaryOfTheStartUp) {
  const TRun run = RunG2ctl("connect --virtual");
  EXPECT_EQ(run.Status, 0);
  for (const char* expected : {"Using device : ", "starting message threads.", "Empty recieve message buffer.",
                               "Synth: Virtual G2\nPerformance: Four Slots\nSlot A: Deep Bass\nSlot B: Warm Pad\n"
                               "Slot C: PolySynth Layers\nSlot D: Drum Loop\n"})
    EXPECT_NE(run.Out.find(expected), std::string::npos) << expected;
  EXPECT_EQ(run.Out.find("ERROR"), std::string::npos);
}

TEST(G2ctlConnect, JsonHoldsOnlyTheSummary) {
  const TRun run = RunG2ctl("connect --virtual --json");
  EXPECT_EQ(run.Status, 0);
  // The whole output is compared, so a single log line on standard output would fail the test.
  EXPECT_EQ(run.Out,
            "{\n  \"synth\": \"Virtual G2\",\n  \"performance\": \"Four Slots\",\n  \"patches\": {\n    \"A\": \"Deep "
            "Bass\",\n    \"B\": \"Warm Pad\",\n    \"C\": \"PolySynth Layers\",\n    \"D\": \"Drum Loop\"\n  }\n}\n");
}

}  // namespace
