#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// What a program run through the shell printed and its exit status (-1 when it could not
// be run or did not exit).
struct TRun {
  int Status = -1;
  std::string Out;
};

// Runs aShellCommand through /bin/sh and collects its standard output (the command's own
// redirections decide what that holds).
inline TRun RunCommand(const std::string& aShellCommand) {
  TRun run;
  FILE* pipe = popen(aShellCommand.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

// The lines of a program's output, without their line breaks.
inline std::vector<std::string> OutputLines(const std::string& aText) {
  std::vector<std::string> lines;
  std::istringstream in(aText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
