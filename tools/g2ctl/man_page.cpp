/*
 * Writes a roff manual page from the descriptions held in a CLI11 app, so the help and the manual
 * share their texts. WriteManPage puts out the header, a synopsis line per subcommand and the
 * program's options, then a section per subcommand with its usage and options. Text taken from the
 * app passes through Roff, so that it cannot act as markup.
 */
#include "man_page.h"

#include <string>

namespace {

// Text escaped for roff: backslashes doubled, and a line that starts with a dot or an
// apostrophe (a request to roff) protected.
std::string Roff(const std::string& text) {
  std::string escaped;
  bool lineStart = true;
  for (const char c : text) {
    // The \& has no width; it only keeps the dot or apostrophe from being first on the line.
    if (lineStart && (c == '.' || c == '\'')) escaped += "\\&";
    if (c == '\\') escaped += "\\e";
    else if (c == '-') escaped += "\\-";
    else escaped += c;
    lineStart = c == '\n';
  }
  return escaped;
}

// Hidden options have an empty group, as --man does in main.cpp.
bool Visible(const CLI::Option* option) { return !option->get_group().empty(); }

void WriteOptions(std::ostream& out, const CLI::App& app) {
  for (const CLI::Option* option : app.get_options(Visible)) {
    std::string name = option->get_positional() ? option->get_name(true) : option->get_name(false, true);
    // The search resumes after the inserted blank: in "-h,--help" the comma is at 2 and the next
    // search starts at 4. Resuming at the comma itself would find it again without end.
    for (size_t comma = name.find(','); comma != std::string::npos; comma = name.find(',', comma + 2))
      name.replace(comma, 1, ", ");
    out << ".TP\n\\fB" << Roff(name) << "\\fR";
    // Flags have type size 0 and take no value, so no type is printed for them.
    if (const std::string type = option->get_type_name(); !type.empty() && option->get_type_size() != 0)
      out << " \\fI" << Roff(type) << "\\fR";
    out << "\n" << Roff(option->get_description()) << "\n";
  }
}

std::string Usage(const CLI::App& app, const std::string& program) {
  std::string usage = program;
  // Only a subcommand has a parent; for the top-level app the program name stands alone.
  if (app.get_parent() != nullptr) usage += " " + app.get_name();
  usage += " [OPTIONS]";
  // Positionals appear by type name, with "?" when optional, as in "g2ctl info [OPTIONS] FILE".
  for (const CLI::Option* option : app.get_options(Visible))
    if (option->get_positional()) usage += " " + option->get_type_name() + (option->get_required() ? "" : "?");
  return usage;
}

}  // namespace

void WriteManPage(std::ostream& out, const CLI::App& app, const std::string& version) {
  const std::string program = app.get_name();
  out << ".TH " << Roff(program) << " 1 \"\" \"" << Roff(program + " " + version) << "\" \"User Commands\"\n";
  out << ".SH NAME\n" << Roff(program) << " \\- " << Roff(app.get_description()) << "\n";
  out << ".SH SYNOPSIS\n";
  // The filter accepts every subcommand; the overload without one returns just those parsed on the
  // command line.
  const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  for (const CLI::App* subcommand : subcommands) out << ".B " << Roff(Usage(*subcommand, program)) << "\n.br\n";
  out << ".SH OPTIONS\n";
  WriteOptions(out, app);
  out << ".SH COMMANDS\n";
  for (const CLI::App* subcommand : subcommands) {
    out << ".SS " << Roff(subcommand->get_name()) << "\n";
    out << ".B " << Roff(Usage(*subcommand, program)) << "\n.PP\n";
    out << Roff(subcommand->get_description()) << "\n";
    WriteOptions(out, *subcommand);
  }
}
