/*
 * Prints the manual page section by section, partly from the CLI11 description of the program and
 * partly from the tables below. WriteManPage goes through the named subcommands three times: for
 * the synopsis, for the list of summaries and for the full sections, where WriteSynopsis and
 * WriteOptions do the work. Plain text passes through Roff on its way out, while roff requests and
 * font changes are written as they are, or they would be printed instead of obeyed. The
 * subcommands must have been added to app beforehand, as just those present are described.
 */
#include "man_page.h"

#include <string>

#include "exit_codes.h"
#include "help_format.h"

// Where the packages put the files that the manual page names (set by the build).
#ifndef G2_INSTALLED_VIRTUAL_G2
#define G2_INSTALLED_VIRTUAL_G2 "/usr/lib/g2synth/libvirtualg2.so"
#endif
#ifndef G2_INSTALLED_UDEV_RULE
// Must be a string literal, because kDescription joins it to the literals beside it.
#define G2_INSTALLED_UDEV_RULE "/usr/lib/udev/rules.d/60-g2synth.rules"
#endif

namespace {

// Text escaped for roff: backslashes and minus signs as roff wants them, and a line that
// starts with a dot or an apostrophe (a request to roff) protected.
std::string Roff(const std::string& text) {
  std::string escaped;
  // The text is taken to begin a line, since Roff cannot see what was written before it. In
  // mid-line the protection does no harm: \& has no width.
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) escaped += "\\&";
    // Each character is looked at once, so added backslashes are not escaped again: -o becomes
    // \-o. For the same reason a text must go through Roff just once.
    if (c == '\\') escaped += "\\e";
    else if (c == '-') escaped += "\\-";
    else escaped += c;
    lineStart = c == '\n';
  }
  return escaped;
}

// CLI11 leaves options with an empty group name out of --help; the page leaves them out too.
bool Visible(const CLI::Option* option) { return !option->get_group().empty(); }

// With a filter, CLI11 searches all the subcommands defined; without one it would return those
// parsed from the command line. Nameless ones, which is how CLI11 keeps option groups, are
// dropped.
std::vector<const CLI::App*> Commands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
}

// Each entry is a .TP paragraph: the line after the request is the tag, the text below it is
// indented. A positional shows its label in italics; an option shows its names in bold, then its
// label, if it takes a value.
void WriteOptions(std::ostream& out, const CLI::App& app) {
  for (const CLI::Option* option : app.get_options(Visible)) {
    std::string name = option->get_positional() ? OptionLabel(*option) : option->get_name(false, true);
    // Puts a blank after each comma: -o,--out becomes -o, --out. The search resumes two characters
    // on, past the comma and the new blank.
    for (size_t comma = name.find(','); comma != std::string::npos; comma = name.find(',', comma + 2))
      name.replace(comma, 1, ", ");
    if (option->get_positional()) out << ".TP\n\\fI" << Roff(name) << "\\fR";
    else out << ".TP\n\\fB" << Roff(name) << "\\fR";
    if (const std::string label = OptionLabel(*option); !option->get_positional() && !label.empty())
      out << " \\fI" << Roff(label) << "\\fR";
    out << "\n" << Roff(option->get_description()) << "\n";
  }
}

// The synopsis line of a command: the program, the command, [OPTIONS] and its positionals.
void WriteSynopsis(std::ostream& out, const CLI::App& command, const std::string& program) {
  out << ".B " << Roff(program) << "\n.B " << Roff(command.get_name()) << "\n[\\fIOPTIONS\\fR]";
  for (const CLI::Option* option : command.get_options(Visible)) {
    if (!option->get_positional()) continue;
    // A positional that takes several values gets dots, and an optional one brackets around both:
    // FILE... when required, [FILE...] when not.
    const std::string label = "\\fI" + Roff(OptionLabel(*option)) + "\\fR" + (option->get_expected_max() > 1 ? "..." : "");
    out << "\n" << (option->get_required() ? label : "[" + label + "]");
  }
  // The break keeps the next command's synopsis from being filled into the same line.
  out << "\n.br\n";
}

void WriteExitStatus(std::ostream& out) {
  for (const TExitStatus& status : ExitStatuses()) {
    out << ".TP\n.B " << status.Code << "\n";
    // An empty Command marks a status that is not tied to one command. The pointer itself must not
    // be null.
    if (*status.Command != '\0') out << "\\fB" << Roff(status.Command) << "\\fR: ";
    out << Roff(status.Meaning) << "\n";
  }
}

// One element per paragraph; adjacent literals join, so a comma left out would merge two of them.
// The last element introduces the list of commands that WriteManPage prints straight after it, and
// so has to stay last.
const char* const kDescription[] = {
    "g2ctl talks to the G2 over USB (through libusb 0.1, loaded at run time) or through a sharing server, and "
    "works with the G2's files: patch files (.pch2), performance files (.prf2), SysEx dumps (.syx) and VST presets "
    "(.fxp for a patch, .fxb for a performance). The kind of a file is found by its content; its extension decides "
    "only for bytes that look like no container.",
    "A user who is not root opens the G2 when the udev rule " G2_INSTALLED_UDEV_RULE " gives its device node to the "
    "group audio and the user is a member: sudo adduser \"$USER\" audio, then log in again. Every command that "
    "talks to a G2 takes --virtual to use the virtual G2 instead, which needs no device.",
    "The commands:"};

// Pairs of name and meaning. They are not derived from app, so a change to a variable has to be
// repeated here.
const char* const kEnvironment[][2] = {
    {"G2_USB_LIBRARY", "The USB library (libusb 0.1 API) to load instead of the system's libusb-0.1.so.4."},
    {"G2_VIRTUAL_DEVICES", "The virtual G2: the number of G2s on its bus (0 to 16, default 1)."},
    {"G2_VIRTUAL_PERFORMANCE", "The virtual G2: a performance file (.prf2) it starts with."},
    {"G2_VIRTUAL_FAIL", "The virtual G2: open, config or claim (a comma list) fails."},
    {"G2_VIRTUAL_LATENCY_MS", "The virtual G2: it waits this long before each answer."},
};

// Pairs of command line and explanation. The command lines are plain text that nothing here checks
// against app: a renamed command or option must be changed here by hand.
const char* const kExamples[][2] = {
    {"g2ctl connect --virtual", "Connect to the virtual G2 and print what it holds."},
    {"g2ctl backup ~/g2-backup", "Write the G2's performance and its four patches into ~/g2-backup."},
    {"g2ctl upload lead.pch2 --slot B", "Send the patch of lead.pch2 to slot B."},
    {"g2ctl serve --port 2501", "Share the G2 on 127.0.0.1, port 2501; g2ctl connect --client 127.0.0.1:2501 uses it."},
    {"g2ctl check *.pch2 *.prf2", "Check files: one line each, exit status 1 if any is bad."},
    {"g2ctl info --json song.prf2", "What a performance file holds, as JSON."},
    {"g2ctl convert a.pch2 a.syx", "A patch file as a SysEx dump."},
    {"g2ctl render a.pch2 -o a.svg", "A patch drawn as an SVG picture."},
};

}  // namespace

void WriteManPage(std::ostream& out, const CLI::App& app, const std::string& version) {
  const std::string program = app.get_name();
  // The date field is left empty, so the page does not depend on the day it is made.
  out << ".TH " << Roff(program) << " 1 \"\" \"" << Roff(program + " " + version) << "\" \"User Commands\"\n";
  // Tools that index manual pages expect this form: the name, \- and a short description.
  out << ".SH NAME\n" << Roff(program) << " \\- " << Roff(app.get_description()) << "\n";
  out << ".SH SYNOPSIS\n";
  for (const CLI::App* command : Commands(app)) WriteSynopsis(out, *command, program);
  out << ".B " << Roff(program) << "\n.B \\-\\-help\n|\n.B \\-\\-version\n";
  out << ".SH DESCRIPTION\n";
  // Compares pointers, not text, to find the first paragraph: it follows the heading directly, and
  // the others need .PP to be set apart.
  for (const char* paragraph : kDescription) out << (paragraph == kDescription[0] ? "" : ".PP\n") << Roff(paragraph) << "\n";
  for (const CLI::App* command : Commands(app))
    out << ".TP\n.B " << Roff(command->get_name()) << "\n" << Roff(CommandSummary(*command)) << "\n";
  out << ".SH OPTIONS\n";
  // Just the program's own options; those of each subcommand follow in its section below.
  WriteOptions(out, app);
  out << ".SH COMMANDS\n";
  // Here each command gets its whole description, where the list above gave one line.
  for (const CLI::App* command : Commands(app)) {
    out << ".SS " << Roff(command->get_name()) << "\n";
    WriteSynopsis(out, *command, program);
    out << ".PP\n" << Roff(command->get_description()) << "\n";
    WriteOptions(out, *command);
  }
  out << ".SH EXIT STATUS\n";
  WriteExitStatus(out);
  out << ".SH ENVIRONMENT\n";
  for (const auto& [name, meaning] : kEnvironment) out << ".TP\n.B " << Roff(name) << "\n" << Roff(meaning) << "\n";
  out << ".SH FILES\n"
      << ".TP\n.I " << Roff(G2_INSTALLED_UDEV_RULE) << "\n"
      << Roff("The udev rule that gives the G2 (USB vendor 0ffc, product 0002) to the group audio.") << "\n"
      << ".TP\n.I " << Roff(G2_INSTALLED_VIRTUAL_G2) << "\n"
      << Roff("The virtual G2, which --virtual loads.") << "\n"
      << ".TP\n.I libusb-0.1.so.4\n" << Roff("The system's USB library, loaded when G2_USB_LIBRARY names none.") << "\n";
  out << ".SH EXAMPLES\n";
  // The tag is escaped like other text, so the minus signs of an example can be copied into a
  // shell.
  for (const auto& [command, meaning] : kExamples)
    out << ".TP\n.B " << Roff(command) << "\n" << Roff(meaning) << "\n";
  out << ".SH SEE ALSO\n.BR g2tester (1),\n.BR udev (7),\n.BR adduser (8)\n";
}
