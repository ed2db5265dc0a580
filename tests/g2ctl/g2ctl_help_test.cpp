// g2ctl's help as a reader meets it: the command list, each command's own help, the
// manual page and the bash and zsh completions, all made from the same texts.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "container_files.h"
#include "exit_codes.h"
#include "run_command.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string G2ctl(const std::string& args) { return std::string("'") + G2CTL_PROGRAM + "' " + args; }

// The commands that `g2ctl --help` lists, with their summaries.
std::vector<std::pair<std::string, std::string>> ListedCommands() {
  const TRun run = RunCommand(G2ctl("--help"));
  EXPECT_EQ(run.Status, 0);
  std::vector<std::pair<std::string, std::string>> commands;
  bool inList = false;
  const std::regex entry("  ([a-z][a-z-]*) +(\\S.*)");
  for (const std::string& line : Lines(run.Out)) {
    if (line == "Commands:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line.empty()) break;
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, entry)) << "not one command on one line: " << line;
    if (!match.empty()) commands.emplace_back(match[1], match[2]);
  }
  EXPECT_GE(commands.size(), 11u) << run.Out;
  return commands;
}

TEST(G2ctlHelp, ListsEveryCommandWithAOneLineSummaryAndTheDetailInItsOwnHelp) {
  const auto commands = ListedCommands();
  for (const auto& [command, summary] : commands) {
    EXPECT_LE(summary.size(), 80u) << command << ": " << summary;
    EXPECT_EQ(summary.find(". "), std::string::npos) << command << " has more than a sentence: " << summary;
    const TRun own = RunCommand(G2ctl(command + " --help"));
    EXPECT_EQ(own.Status, 0) << command;
    const std::vector<std::string> lines = Lines(own.Out);
    ASSERT_GE(lines.size(), 2u) << command;
    // The command's help opens with its whole description: the summary or more (a
    // command may keep its detail after its options).
    EXPECT_GE(lines[0].size(), summary.size()) << command;
    EXPECT_EQ(lines[1].rfind("Usage: g2ctl " + command, 0), 0u) << command << ": " << lines[1];
  }
}

TEST(G2ctlHelp, OptionLabelsNameWhatIsGivenNotTheParsersTypes) {
  for (const auto& [command, summary] : ListedCommands()) {
    const TRun own = RunCommand(G2ctl(command + " --help"));
    for (const std::string& line : Lines(own.Out)) {
      if (line.rfind("  ", 0) != 0) continue;  // option and positional lines only
      const std::string label = line.substr(0, std::min<size_t>(line.size(), 30));
      for (const char* parserWord : {"TEXT", "INT", "FLOAT", "REQUIRED", ":DIR", ":FILE", "{", " in ["})
        EXPECT_EQ(label.find(parserWord), std::string::npos) << command << ": " << line;
    }
  }
  // A choice reads as its values, a positional as what it is.
  EXPECT_NE(RunCommand(G2ctl("upload --help")).Out.find("  --slot A|B|C|D "), std::string::npos);
  EXPECT_NE(RunCommand(G2ctl("backup --help")).Out.find("Usage: g2ctl backup [OPTIONS] DIR\n"), std::string::npos);
  EXPECT_NE(RunCommand(G2ctl("info --help")).Out.find("  --defs DIR "), std::string::npos);
}

// Each row of the exit-status table, as the manual page shows it.
std::string ManPageRow(const TExitStatus& status) {
  std::string row = ".TP\n.B " + std::to_string(status.Code) + "\n";
  if (*status.Command != '\0') row += "\\fB" + std::string(status.Command) + "\\fR: ";
  std::string meaning = status.Meaning;
  for (size_t minus = meaning.find('-'); minus != std::string::npos; minus = meaning.find('-', minus + 2))
    meaning.replace(minus, 1, "\\-");
  return row + meaning + "\n";
}

TEST(G2ctlHelp, TheManualPageHasEverySectionEveryCommandAndTheExitStatusTable) {
  const TRun man = RunCommand(G2ctl("--man"));
  ASSERT_EQ(man.Status, 0);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT",
                              "FILES", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(man.Out.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  for (const auto& [command, summary] : ListedCommands())
    EXPECT_NE(man.Out.find("\n.SS " + command + "\n"), std::string::npos) << command;
  for (const TExitStatus& status : ExitStatuses())
    EXPECT_NE(man.Out.find(ManPageRow(status)), std::string::npos) << ManPageRow(status);
  // The rows for every command also close `g2ctl --help`.
  const std::string help = RunCommand(G2ctl("--help")).Out;
  for (const TExitStatus& status : ExitStatuses()) {
    if (*status.Command != '\0') continue;
    EXPECT_NE(help.find("  " + std::to_string(status.Code) + "  " + status.Meaning + "\n"), std::string::npos)
        << status.Meaning;
  }
}

struct CompletionCase {
  const char* Words;  // the command line so far; the last word is the one completed
  std::vector<std::string> Expected;
};

TEST(G2ctlHelp, BashCompletesCommandsOptionsChoicesAndFiles) {
  const container_test::TTempFolder folder("g2ctl_help_");
  folder.Put("patch.pch2", {1});
  folder.Put("perf.prf2", {1});
  const std::string script = folder.Path("g2ctl.bash");
  ASSERT_EQ(RunCommand(G2ctl("--completion bash > '" + script + "'")).Status, 0);
  const CompletionCase cases[] = {
      {"g2ctl co", {"connect", "convert"}},
      {"g2ctl upload --slot ", {"A", "B", "C", "D"}},
      {"g2ctl convert --to s", {"syx"}},
      {"g2ctl render --s", {"--slot"}},
      {"g2ctl connect --cl", {"--client"}},
      {"g2ctl check pa", {"patch.pch2"}},
      {"g2ctl info p", {"patch.pch2", "perf.prf2"}},  // FILE|DIR: names, not the words FILE and DIR
      {"g2ctl check --bogus pe", {"perf.prf2"}},
      {"g2ctl upload --device ", {}},
      {"g2ctl bogus ", {}},
  };
  for (const CompletionCase& c : cases) {
    std::string words = c.Words;
    const bool empty = words.back() == ' ';
    const std::string command = "cd '" + folder.Folder().string() + "' && bash -c '. \"" + script + "\"; COMP_WORDS=(" +
                                words + (empty ? "\"\"" : "") +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _g2ctl; printf \"%s\\n\" "
                                "\"${COMPREPLY[@]}\"' | sort";
    const TRun run = RunCommand(command);
    EXPECT_EQ(run.Status, 0) << c.Words;
    std::vector<std::string> got;
    for (const std::string& line : Lines(run.Out))
      if (!line.empty()) got.push_back(line);
    EXPECT_EQ(got, c.Expected) << c.Words;
  }
}

struct ZshCase {
  const char* Words;  // the command line so far, the last word being completed (\"\" for a new one)
  std::vector<std::string> Handed;  // lines that zsh's completion functions must be handed
};

// The zsh script runs in zsh with its completion functions replaced by ones that print
// what they are handed: the commands with their summaries to _describe, each command's
// option specs to _arguments, with the command as the first word.
TEST(G2ctlHelp, ZshHandsTheCommandsAndEachCommandsOptionsToItsCompletionFunctions) {
  const container_test::TTempFolder folder("g2ctl_zsh_");
  const std::string script = folder.Path("_g2ctl");
  ASSERT_EQ(RunCommand(G2ctl("--completion zsh > '" + script + "'")).Status, 0);
  const ZshCase cases[] = {
      {"g2ctl co", {"connect:Connect to the G2, read what it holds and print a summary", "convert:"}},
      {"g2ctl upload --slot \"\"", {"words upload --slot CURRENT 3", "--slot[The slot of a patch]:A|B|C|D:(A B C D)",
                                  "1:FILE:_files", "--client[Work through the sharing server at HOST\\:PORT]:HOST\\:PORT: "}},
      {"g2ctl check a", {"words check a CURRENT 2", "*:FILE|DIR:_files", "--help[Print this help message and exit]"}},
      {"g2ctl backup \"\"", {"1:DIR:_files -/"}},
      {"g2ctl render -o \"\"", {"-o[Write the SVG to OUT]:OUT:_files", "--output[Write the SVG to OUT]:OUT:_files"}},
  };
  for (const ZshCase& c : cases) {
    const std::string command =
        "zsh -f -c '_describe() { local list=${@[-1]}; print -rl -- ${(P)list}; }; "
        "_arguments() { print -r -- words $words CURRENT $CURRENT; print -rl -- \"$@\"; }; "
        "words=(" + std::string(c.Words) + "); CURRENT=${#words}; . \"" + script + "\"'";
    const TRun run = RunCommand(command);
    EXPECT_EQ(run.Status, 0) << c.Words;
    const std::vector<std::string> handed = Lines(run.Out);
    for (const std::string& expected : c.Handed) {
      const bool found = std::any_of(handed.begin(), handed.end(),
                                     [&](const std::string& line) { return line.rfind(expected, 0) == 0; });
      EXPECT_TRUE(found) << c.Words << ": no line starts with " << expected << "\n" << run.Out;
    }
  }
}

}  // namespace
