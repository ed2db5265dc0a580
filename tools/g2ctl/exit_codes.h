#pragma once

// The exit status of g2ctl: one table for every subcommand, read by the code that
// exits, by --help and by the manual page, so that the three never disagree. A
// subcommand fails by throwing CLI::RuntimeError with one of these codes; every
// failure also prints one line on standard error that says why.

#include <array>
#include <string_view>

enum TExitCode : int {
  ecSuccess = 0,
  ecFailed = 1,            // the work itself failed
  ecUsage = 2,             // the command line is wrong
  ecNoG2 = 3,              // no G2 to talk to
  ecConnectionFailed = 4,  // a G2 or a sharing server that could not be connected to
  ecG2Stopped = 5,         // a connection that started but did not carry the work through
};

struct TExitCodeText {
  TExitCode Code;
  std::string_view Meaning;
};

// Every exit status, in ascending order, with what it means.
inline constexpr std::array<TExitCodeText, 6> kExitCodes{{
    {ecSuccess, "Success (check: every file is sound; devices: a G2 was found)."},
    {ecFailed,
     "The work failed: a file that does not load or is not sound, a file that could not be written, a request "
     "that the G2 refused or did not answer, a self-test with problems."},
    {ecUsage,
     "The command line is wrong: an unknown subcommand or option, a missing or bad value, options that do not go "
     "together. Standard error holds the message and a hint to --help."},
    {ecNoG2, "No G2 was found (or not the one --device names), or the USB library could not be loaded."},
    {ecConnectionFailed,
     "The G2 could not be opened, configured or claimed; the sharing server (--client) could not be reached or "
     "refused the connection; serve: the port could not be opened."},
    {ecG2Stopped, "The start-up of the G2 did not finish, or the connection to the G2 was lost."},
}};

// The meaning of aCode; empty for a code that is not in the table.
constexpr std::string_view ExitCodeMeaning(int aCode) {
  for (const TExitCodeText& entry : kExitCodes)
    if (entry.Code == aCode) return entry.Meaning;
  return {};
}
