#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <g2synth/g2_session.h>

#include "exit_codes.h"

// The --client HOST:PORT option that every command talking to a G2 offers: the same
// work through another program's sharing server (`g2ctl serve`) instead of the USB
// device.
using TClientTarget = g2::TG2SessionServer;
using TG2Session = g2::TG2Session;

// Adds --client HOST:PORT (or [IPV6]:PORT) to aCommand; CLI11 refuses a value that is
// not HOST:PORT with a port of 1-65535, and --client beside the options of the USB
// device (--virtual, --device, --record) that aCommand already has. aTarget must
// outlive the parsing.
void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget);

// Whether anAddress (a name or a numeric IPv4 or IPv6 address) is this machine's
// loopback: "localhost", 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
bool IsLoopbackAddress(const std::string& anAddress);

// Adds --verbose (-v): print the library's log as it goes.
void AddVerboseFlag(CLI::App& aCommand, bool& aValue);

// For a subcommand that works on a G2 and prints only its result and what goes wrong:
// the library's log on standard error when aVerbose, else nowhere (what goes wrong
// reaches the subcommand as Why() or a request's reason, said once).
g2::TG2Session::TLineSink LogLinesToStandardError(bool aVerbose);
// The exit status of a start-up that ended in aStart: ecSuccess for stStarted.
TExitCode StartExitCode(g2::TG2Session::TStart aStart);
// Starts aSession (through aClient when it is enabled) and waits for its start-up,
// showing a progress line on standard error when aProgress; false when it did not start.
g2::TG2Session::TStart StartWithProgress(g2::TG2Session& aSession, const TClientTarget& aClient, bool aProgress);
// Starts aSession with a progress line when standard error is a terminal; when it does
// not start, says why in one line on standard error. The exit status of the start
// (ecSuccess when it started).
TExitCode StartSayingWhy(g2::TG2Session& aSession, const TClientTarget& aClient = {});
