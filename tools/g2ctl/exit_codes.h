#pragma once

// The exit status of g2ctl: one table for every subcommand, read by the code that
// exits, by --help and by the manual page, so that the three never disagree. A
// subcommand fails by throwing CLI::RuntimeError with one of these codes; every
// failure also prints one line on standard error that says why.

#include <span>

enum TExitCode : int {
  ecSuccess = 0,
  ecFailed = 1,            // the work itself failed
  ecUsage = 2,             // the command line is wrong
  ecNoG2 = 3,              // no G2 to talk to
  ecConnectionFailed = 4,  // a G2 or a sharing server that could not be connected to
  ecG2Stopped = 5,         // a connection that started but did not carry the work through
};

// A row of the table. A row with no command holds for every command; a command's own
// rows add to those.
struct TExitStatus {
  int Code;
  const char* Command;  // "" for every command
  const char* Meaning;
};

// Every exit status, in ascending order of the code.
inline constexpr TExitStatus kExitStatuses[] = {
    {ecSuccess, "", "success (check: every file is sound; devices: a G2 was found)"},
    {ecFailed, "",
     "the work failed: a file that does not load or is not sound, a file that could not be written, a request "
     "that the G2 refused or did not answer"},
    {ecFailed, "selftest", "a problem was found, the start-up of the G2 that did not finish included"},
    {ecUsage, "",
     "the command line is wrong: an unknown subcommand or option, a missing or bad value, options that do not go "
     "together (the message names it, with a hint to --help)"},
    {ecNoG2, "", "no G2 was found (or not the one --device names), or the USB library could not be loaded"},
    {ecConnectionFailed, "",
     "the G2 could not be opened, configured or claimed, or the sharing server (--client) could not be reached or "
     "refused the connection"},
    {ecConnectionFailed, "serve", "the port could not be opened"},
    {ecG2Stopped, "", "the start-up of the G2 did not finish, or the connection to the G2 was lost"},
};

inline std::span<const TExitStatus> ExitStatuses() { return kExitStatuses; }
