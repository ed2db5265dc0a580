/*
 * Shapes what g2ctl tells about its own command line: help pages and completion scripts for bash
 * and zsh, all derived from the CLI11 tree of commands. SetUpHelp first rewrites the option
 * labels, then gives every command one shared formatter and adds hidden options that print the
 * manual page or a script. The relabelling also records each option's choices in a static map
 * keyed by the option's address, which the script writers read later. SetUpHelp therefore has to
 * run after the commands and their options are added and before a script is written, and the
 * options must not be replaced in between.
 */
#include "help_format.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "exit_codes.h"
#include "man_page.h"

namespace {

// What each command does, in one line of `g2ctl --help`; the command's own --help and
// the manual page give its whole description.
const std::map<std::string, std::string>& Summaries() {
  // The key is the command's name as CLI11 knows it. A command without an entry still gets a line,
  // cut from its description by CommandSummary.
  static const std::map<std::string, std::string> summaries{
      {"connect", "Connect to the G2, read what it holds and print a summary"},
      {"backup", "Write the G2's performance and four patches (--banks: its banks) into a folder"},
      {"upload", "Send a patch to a slot of the G2, or a performance"},
      {"banks", "List the patches and performances stored in the G2's banks"},
      {"retrieve", "Load a stored patch into a slot, or a stored performance"},
      {"store", "Store a slot's patch, or the performance, into a bank place"},
      {"restore", "Store the patches and performances of a bank backup into the banks"},
      {"serve", "Share the G2 over TCP with other programs"},
      {"devices", "List the G2s on the USB bus"},
      {"selftest", "Check the connected G2 and print a report"},
      {"info", "Show what patch, performance, dump and preset files hold"},
      {"convert", "Convert a patch or performance into another kind of file"},
      {"check", "Load files and verify their checksums, one line per file"},
      {"render", "Draw a patch as an SVG picture"},
      {"defs", "Write the built-in module facts as definition files"},
  };
  return summaries;
}

// The types CLI11 names by itself, which say nothing to a reader.
bool GenericTypeName(const std::string& name) {
  return name.empty() || name == "TEXT" || name == "INT" || name == "UINT" || name == "FLOAT" || name == "NUMBER" ||
         name == "BOOLEAN";
}

// The options that take one of a set of values, with those values (space-separated), as
// their validators named them before TidyLabels made the labels.
std::map<const CLI::Option*, std::string>& ChoiceWords() {
  // Filled by TidyLabels and read by CompletionOf. The static lives until the program ends, so the
  // pointers serve only as keys and are not followed here.
  static std::map<const CLI::Option*, std::string> words;
  return words;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A flag takes nothing (it expects no value), an option or a positional one or more.
bool TakesValue(const CLI::Option& option) { return option.get_type_size() != 0 && option.get_expected_max() != 0; }
bool TakesMany(const CLI::Option& option) { return option.get_expected_max() > 1; }

// Labels that read well: a validator's description ("DIR", "INT in [1 - 127]") no longer
// trails the label, a set of choices becomes "A|B|C|D", and a positional of a plain type
// is labelled by its name ("DIR", not "DIR TEXT").
void TidyLabels(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    std::string choices;
    // The loop has no count of validators to go by: it asks for one index after another until
    // CLI11 throws OptionNotFound.
    for (int index = 0;; ++index) {
      CLI::Validator* validator = nullptr;
      try {
        validator = option->get_validator(index);
      } catch (const CLI::OptionNotFound&) {
        break;
      }
      const std::string description = validator->get_description();
      // A set of choices describes itself in braces: "{bash,zsh}" becomes "bash|zsh". The size
      // test leaves out an empty "{}".
      if (description.size() > 2 && description.front() == '{' && description.back() == '}') {
        choices = description.substr(1, description.size() - 2);
        for (char& c : choices)
          if (c == ',') c = '|';
      }
      // Only the description goes; the validator still checks values. It has to be read first, as
      // the choices cannot be recovered from it afterwards.
      validator->description("");
    }
    // This follows the loop because CLI11 appends validator descriptions to the type name: only
    // once they are cleared does a positional read as plain "TEXT" and pass for a generic type.
    // The label keeps the bars, while the map gets blanks, which separate words in both shells'
    // lists.
    if (!choices.empty()) {
      option->type_name(choices);
      std::replace(choices.begin(), choices.end(), '|', ' ');
      ChoiceWords()[option] = choices;
    }
    else if (option->get_positional() && GenericTypeName(option->get_type_name()))
      option->type_name(Upper(option->get_name(true)));
  }
  // With a filter, get_subcommands returns the commands that were added; without one it would give
  // those parsed, of which there are none at set-up.
  for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) TidyLabels(*subcommand);
}

// Replaces the parts of CLI11's help where its own wording would repeat type names or differ
// between usage line and option list. Both now take their words from OptionLabel, so a change of
// label shows in both places.
class TFormatter : public CLI::Formatter {
public:
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_name(), CommandSummary(*sub), column_width_);
    return out.str();
  }

  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    // A positional is listed under its label, the same word that the usage line shows, rather than
    // under its CLI11 name.
    return positional ? OptionLabel(*option) : CLI::Formatter::make_option_name(option, positional);
  }

  // Builds the text after an option's name, such as " A|B|C|D (required)". A positional gets no
  // label here because make_option_name has already printed it, and an optional flag gets an empty
  // string.
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string opts;
    if (!option->get_positional() && TakesValue(*option)) opts += " " + OptionLabel(*option);
    if (TakesValue(*option) && TakesMany(*option)) opts += " ...";
    if (!option->get_positional() && option->get_required()) opts += " (required)";
    return opts;
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = "Usage: " + name;
    if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); }).empty())
      usage += " [OPTIONS]";
    for (const CLI::Option* option : app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      // The dots belong to the label and so go inside the brackets: an optional FILE that takes
      // several values reads "[FILE...]", a required one "FILE...".
      std::string label = OptionLabel(*option) + (TakesMany(*option) ? "..." : "");
      usage += " " + (option->get_required() ? label : "[" + label + "]");
    }
    if (!app->get_subcommands([](const CLI::App*) { return true; }).empty()) usage += " COMMAND";
    return usage + "\n";
  }
};

std::string ExitStatusFooter() {
  std::string footer = "Exit status:";
  // A status with an empty Command is not tied to one command; only these are listed here.
  for (const TExitStatus& status : ExitStatuses())
    if (*status.Command == '\0') footer += "\n  " + std::to_string(status.Code) + "  " + status.Meaning;
  return footer + "\nA command's own --help and the manual page g2ctl(1) name the statuses of each command.";
}

// CLI11 copies the parent's formatter when a subcommand is created, so commands that already exist
// have to be given the new one one by one.
void SetFormatter(CLI::App& app, const std::shared_ptr<CLI::FormatterBase>& formatter) {
  app.formatter(formatter);
  for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) SetFormatter(*subcommand, formatter);
}

// What completes after an option or as a positional: files, folders, given words or
// nothing (a number, an address).
struct TCompletion {
  enum TKind { Nothing, Files, Folders, Choices };
  TKind Kind = Nothing;
  std::string Words;  // the choices, space-separated
};

// Recorded choices come first, since their label could be any text. "DIR" and "OUTDIR" must match
// whole, so "FILE|DIR" goes on to the file test, and file completion offers folders too. A label
// that matches nothing gives Nothing, the default Kind.
TCompletion CompletionOf(const CLI::Option& option) {
  if (const auto found = ChoiceWords().find(&option); found != ChoiceWords().end())
    return {TCompletion::Choices, found->second};
  const std::string label = OptionLabel(option);
  if (label == "DIR" || label == "OUTDIR") return {TCompletion::Folders, ""};
  // A file, or a file or folder ("FILE|DIR"): names of both.
  if (label.find("FILE") != std::string::npos || label == "IN" || label == "OUT") return {TCompletion::Files, ""};
  return {};
}

// Returns shell code that WriteBash puts both into a case arm and between single quotes, so
// neither this text nor the choices may contain a single quote. With "filenames" set, bash treats
// the replies as paths and, for example, adds a slash to folders.
std::string BashReply(const TCompletion& completion) {
  switch (completion.Kind) {
    case TCompletion::Files: return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
    case TCompletion::Folders: return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
    case TCompletion::Choices: return std::string{"COMPREPLY=($(compgen -W \""} + completion.Words + "\" -- \"$cur\"))";
    case TCompletion::Nothing: break;
  }
  // Emptying COMPREPLY makes bash offer nothing from this function.
  return "COMPREPLY=()";
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
  // CLI11 keeps option groups as subcommands without a name; they are not commands a user can
  // type.
  return app.get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
}

std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// An empty group is how CLI11 hides an option from the help, and hidden options are kept out of
// the scripts as well.
bool Visible(const CLI::Option* option) { return !option->get_group().empty(); }

void WriteBash(std::ostream& out, const CLI::App& app) {
  const std::string program = app.get_name();
  std::string commands;
  for (const CLI::App* command : Commands(app)) commands += command->get_name() + " ";
  // The generated function takes the first word before the cursor that does not start with "-" as
  // the command. While there is none, it offers the command names and the two global options, then
  // returns.
  out << "# bash completion for " << program << " (made by " << program << " --completion bash)\n"
      << "_" << program << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command=\"\" i\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case ${COMP_WORDS[i]} in\n"
      << "      -*) ;;\n"
      << "      *) command=${COMP_WORDS[i]}; break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  local options=\"\" positional=\"COMPREPLY=()\"\n"
      << "  case $command in\n"
      << "    \"\") COMPREPLY=($(compgen -W \"" << commands << "--help --version\" -- \"$cur\")); return ;;\n";
  for (const CLI::App* command : Commands(app)) {
    std::string options;
    std::string values;
    // One completion serves all positionals of a command; with several, the last visible one sets
    // it. WriteZsh numbers them instead.
    TCompletion positional;
    for (const CLI::Option* option : command->get_options(Visible)) {
      if (option->get_positional()) {
        positional = CompletionOf(*option);
        continue;
      }
      std::string names;
      for (const std::string& name : OptionNames(*option)) {
        // The same names are gathered in two forms: "-o --out " as words for compgen and
        // "-o|--out" as the pattern of a case arm.
        options += name + " ";
        names += (names.empty() ? "" : "|") + name;
      }
      // A flag gets no arm, so the word after it is completed as an option or a positional.
      if (TakesValue(*option))
        values += "        " + names + ") " + BashReply(CompletionOf(*option)) + "; return ;;\n";
    }
    // Single quotes keep $cur unexpanded in the stored positional code; the eval at the end of the
    // script runs it with the current word.
    out << "    " << command->get_name() << ")\n"
        << "      options=\"" << options << "\"\n"
        << "      positional='" << BashReply(positional) << "'\n";
    if (!values.empty()) out << "      case $prev in\n" << values << "      esac\n";
    out << "      ;;\n";
  }
  // Reached when no option awaiting a value stands before the cursor, since those arms return. An
  // unknown command gets no completions.
  out << "    *) return ;;\n"
      << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "  else\n"
      << "    eval \"$positional\"\n"
      << "  fi\n"
      << "}\n"
      << "complete -F _" << program << " " << program << "\n";
}

// Text for zsh's completion specs: brackets, colons and backslashes escaped.
std::string ZshEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A word in single quotes for the shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The first clause of an option's description, for the line beside its name.
std::string Clause(const std::string& description) {
  // npos is the largest size_t, so min picks whichever mark is found first, and the whole text
  // when there is none. "Folder to use; made when missing" gives "Folder to use".
  std::string clause = description.substr(0, std::min(description.find_first_of(";("), description.find(". ")));
  while (!clause.empty() && (clause.back() == ' ' || clause.back() == '.')) clause.pop_back();
  return clause;
}

std::string ZshAction(const TCompletion& completion) {
  switch (completion.Kind) {
    case TCompletion::Files: return "_files";
    case TCompletion::Folders: return "_files -/";
    case TCompletion::Choices: return "(" + completion.Words + ")";
    case TCompletion::Nothing: break;
  }
  // For _arguments, an action of one blank means that a value is expected but no matches can be
  // offered.
  return " ";
}

void WriteZsh(std::ostream& out, const CLI::App& app) {
  const std::string program = app.get_name();
  // compinit looks for the #compdef tag on the first line of a file, so nothing may be written
  // before it.
  out << "#compdef " << program << "\n"
      << "# zsh completion for " << program << " (made by " << program << " --completion zsh)\n"
      << "_" << program << "() {\n"
      << "  local -a commands\n"
      << "  commands=(\n";
  // _describe splits each entry at the colon into name and description. The quoting matters
  // because summaries contain apostrophes, as in "the G2's banks".
  for (const CLI::App* command : Commands(app))
    out << "    " << ShellQuoted(command->get_name() + ":" + CommandSummary(*command)) << "\n";
  // The command is read before shift drops the program name. CURRENT has to go down with it: for
  // "g2ctl info x" with the cursor on the third word, it becomes 2 and "info" is word one, so that
  // _arguments counts positionals from the word after the command.
  out << "  )\n"
      << "  if (( CURRENT == 2 )); then\n"
      << "    _describe -t commands '" << program << " command' commands\n"
      << "    return\n"
      << "  fi\n"
      << "  local command=${words[2]}\n"
      << "  shift words\n"
      << "  (( CURRENT-- ))\n"
      << "  case $command in\n";
  for (const CLI::App* command : Commands(app)) {
    out << "    " << command->get_name() << ")\n      _arguments";
    int position = 0;
    for (const CLI::Option* option : command->get_options(Visible)) {
      const std::string label = ZshEscaped(OptionLabel(*option));
      const std::string action = ZshAction(CompletionOf(*option));
      if (option->get_positional()) {
        // A positional that takes many values gets "*" and does not use up a number; the others
        // count from 1, giving specs such as "1:FILE:_files".
        const std::string where = TakesMany(*option) ? "*" : std::to_string(++position);
        out << " \\\n        " << ShellQuoted(where + ":" + label + ":" + action);
        continue;
      }
      for (const std::string& name : OptionNames(*option)) {
        // Each name gets a spec of its own. An option with a value reads
        // "--out[text]:FILE:_files", a flag stops after the bracket.
        std::string spec = name + "[" + ZshEscaped(Clause(option->get_description())) + "]";
        if (TakesValue(*option)) spec += ":" + label + ":" + action;
        out << " \\\n        " << ShellQuoted(spec);
      }
    }
    out << "\n      ;;\n";
  }
  // When zsh autoloads the script, its first run merely defines the function, so the closing call
  // is needed for that first completion to give results.
  out << "  esac\n"
      << "}\n"
      << "_" << program << " \"$@\"\n";
}

}  // namespace

std::string CommandSummary(const CLI::App& command) {
  if (const auto found = Summaries().find(command.get_name()); found != Summaries().end()) return found->second;
  const std::string& description = command.get_description();
  // The fallback is the first sentence without its full stop: "Draws a patch. Needs a file." gives
  // "Draws a patch".
  const size_t end = description.find(". ");
  return end == std::string::npos ? description : description.substr(0, end);
}

std::string OptionLabel(const CLI::Option& option) {
  return TakesValue(option) ? option.get_type_name() : std::string{};
}

void SetUpHelp(CLI::App& app, const std::string& version) {
  // Runs before --man and --completion are added, so their labels stay as CLI11 makes them.
  TidyLabels(app);
  SetFormatter(app, std::make_shared<TFormatter>());
  // The list of `g2ctl --help` is headed by the commands' group.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    if (command->get_group() == "Subcommands") command->group("Commands");
  app.footer(ExitStatusFooter());
  // The callback holds app by reference, so app must outlive parsing, while version is copied.
  // Throwing CLI::Success ends the parse as a success rather than an error.
  app.add_flag_callback("--man", [&app, version] {
       WriteManPage(std::cout, app, version);
       throw CLI::Success();
     })
      ->group("");
  app.add_option_function<std::string>(
         "--completion",
         [&app](const std::string& shell) {
           // An unknown shell has written nothing by this point, so the user sees only the error.
           if (!WriteCompletion(std::cout, app, shell))
             throw CLI::ValidationError("--completion", "bash or zsh");
           throw CLI::Success();
         })
      ->group("");
}

bool WriteCompletion(std::ostream& out, const CLI::App& app, const std::string& shell) {
  // The shell's name must match exactly, in lower case.
  if (shell == "bash") WriteBash(out, app);
  else if (shell == "zsh") WriteZsh(out, app);
  else return false;
  return true;
}
