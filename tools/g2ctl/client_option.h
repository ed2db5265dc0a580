#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <g2synth/g2_session.h>

// The --client HOST:PORT option that every command talking to a G2 offers: the same
// work through another program's sharing server (`g2ctl serve`) instead of the USB
// device.
using TClientTarget = g2::TG2SessionServer;
using TG2Session = g2::TG2Session;

// Adds --client HOST:PORT to aCommand; CLI11 refuses a value that is not HOST:PORT with
// a port of 1-65535. aTarget must outlive the parsing.
void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget);

// For a subcommand that works on a G2 and prints only what goes wrong: a line sink that
// passes the log's error lines to standard error.
g2::TG2Session::TLineSink ErrorLinesToStandardError();
// Starts aSession (through aClient when it is enabled) and waits for its start-up,
// showing a progress line on standard error when aProgress; false when it did not start.
g2::TG2Session::TStart StartWithProgress(g2::TG2Session& aSession, const TClientTarget& aClient, bool aProgress);
// Starts aSession with a progress line when standard error is a terminal; when it does
// not start, says why on standard error and returns false.
bool StartOrSayWhy(g2::TG2Session& aSession, const TClientTarget& aClient = {});
