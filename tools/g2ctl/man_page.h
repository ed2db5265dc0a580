#pragma once

#include <CLI/CLI.hpp>

#include <ostream>

// Writes the manual page (roff, section 1) of the program that app describes: its
// description, and for the program and each of its subcommands the usage, the
// description and every visible option with its own help text. So the manual page and
// --help are made from one source and cannot drift apart.
void WriteManPage(std::ostream& out, const CLI::App& app, const std::string& version);
