// g2ctl: the command-line tool of the G2 library.

#include <iostream>

#include "commands.h"
#include <g2synth/g2_version.h>
#include "help_format.h"

int main(int argc, char** argv) {
  CLI::App app{"Works with the G2 over USB and with its patch and performance files from the command line.",
               "g2ctl"};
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
  CLI11_PARSE(app, argc, argv);
  return 0;
}
