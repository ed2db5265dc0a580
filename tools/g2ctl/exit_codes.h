#pragma once

#include <span>

// The exit statuses of g2ctl, in one table that `g2ctl --help` and the manual page show.
// A row with no command holds for every command; a command's own rows add to those.
struct TExitStatus {
  int Code;
  const char* Command;  // "" for every command
  const char* Meaning;
};

inline constexpr TExitStatus kExitStatuses[] = {
    {0, "", "success"},
    {1, "", "failure: no G2 found, a file that could not be read or written, a G2 that refused or did not answer; "
            "standard error says why"},
    {2, "", "usage error: an unknown command or option, a missing or bad argument (the message names it)"},
    {2, "connect", "the device could not be opened, configured or claimed; with --client: the server could not be "
                   "reached or is full"},
    {2, "serve", "the device or the port could not be opened"},
    {3, "connect", "the log could not be saved"},
    {4, "connect", "the start-up did not finish (a request of it failed, or it stopped)"},
    {5, "serve", "the connection to the G2 was lost"},
};

inline std::span<const TExitStatus> ExitStatuses() { return kExitStatuses; }
