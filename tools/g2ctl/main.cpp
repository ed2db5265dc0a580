// g2ctl: the command-line tool of the G2 library.

#include <cstring>
#include <iostream>
#include <string>

#include <g2synth/g2_version.h>
#include "commands.h"
#include "exit_codes.h"
#include "help_format.h"

namespace {

// The one line of a command line that does not parse: CLI11's message, the unknown
// subcommand named, and where the help is.
TExitCode UsageError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  std::string path = app.get_name();
  const std::vector<CLI::App*> selected = app.get_subcommands();
  for (const CLI::App* command = selected.empty() ? nullptr : selected.front(); command != nullptr;) {
    path += " " + command->get_name();
    const std::vector<CLI::App*> deeper = command->get_subcommands();
    command = deeper.empty() ? nullptr : deeper.front();
  }
  std::string message = error.what();
  if (selected.empty()) {
    // The first word that is not an option names the subcommand; CLI11 only says that
    // one is required.
    const char* word = nullptr;
    const char* option = nullptr;  // the first option before it
    for (int i = 1; i < argc && word == nullptr; ++i)
      if (argv[i][0] != '-')
        word = argv[i];
      else if (option == nullptr)
        option = argv[i];
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + command->get_name();
      known = known || (word != nullptr && command->check_name(word));
    }
    if (word != nullptr && !known)
      message = std::string("Unknown subcommand '") + word + "' (the subcommands: " + names + ")";
    else if (word == nullptr && std::strstr(error.what(), "subcommand") != nullptr)
      message = option != nullptr ? std::string("Unknown option '") + option +
                                        "' and no subcommand; a subcommand is required (" + names + ")"
                                  : "A subcommand is required (" + names + ")";
  }
  std::cerr << path << ": " << message << "; see '" << path << " --help'." << std::endl;
  return ecUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Works with the G2 over USB and with its patch and performance files from the command line.", "g2ctl"};
  app.require_subcommand(1);
  app.set_version_flag("--version", G2SYNTH_VERSION);
  AddConnectCommand(app);
  AddBackupCommand(app);
  AddUploadCommand(app);
  AddBanksCommand(app);
  AddRetrieveCommand(app);
  AddStoreCommand(app);
  AddRestoreCommand(app);
  AddServeCommand(app);
  AddDevicesCommand(app);
  AddSelftestCommand(app);
  AddInfoCommand(app);
  AddConvertCommand(app);
  AddCheckCommand(app);
  AddRenderCommand(app);
  AddDefsCommand(app);
  // One-line summaries, readable labels, the exit statuses; --man and --completion.
  SetUpHelp(app, G2SYNTH_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& failure) {
    return failure.get_exit_code();  // a subcommand that failed; it said why
  } catch (const CLI::ParseError& error) {
    // --help, --version and --man end the parsing with success.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    return UsageError(app, error, argc, argv);
  }
  return ecSuccess;
}
