#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

// How g2ctl's help reads: `g2ctl --help` lists each command with a one-line summary and
// ends with the exit statuses; `g2ctl COMMAND --help` shows the command's whole text.
// Option labels name what is given (FILE, DIR, N, A|B|C|D), not the parser's types.

// The one-line summary of a command: its entry in the summary table, else the first
// sentence of its description.
std::string CommandSummary(const CLI::App& command);

// The label of what an option or positional takes ("FILE", "A|B|C|D"); "" for a flag.
std::string OptionLabel(const CLI::Option& option);

// Sets up the help of app and of every subcommand added so far: the formatter, the
// labels, the exit statuses after `g2ctl --help`, and the hidden --man (the manual page)
// and --completion bash|zsh (the shell completion scripts), which the build installs.
void SetUpHelp(CLI::App& app, const std::string& version);

// The completion script of app for bash (a function for complete -F) or zsh (a #compdef
// file that hands each command's options to _arguments); false for another shell.
bool WriteCompletion(std::ostream& out, const CLI::App& app, const std::string& shell);
