// g2ctl: the command-line tool of the G2 library.

#include <iostream>

#include "commands.h"
#include <g2synth/g2_version.h>
#include "man_page.h"

int main(int argc, char** argv) {
  CLI::App app{"Works with the G2 over USB and with its patch and performance files from the command line.",
               "g2ctl"};
  app.require_subcommand(1);
  app.set_version_flag("--version", G2SYNTH_VERSION);
  // --man prints the manual page made from these same texts (hidden: the build uses it).
  app.add_flag_callback("--man", [&app] {
       WriteManPage(std::cout, app, G2SYNTH_VERSION);
       throw CLI::Success();
     })
      ->group("");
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
  CLI11_PARSE(app, argc, argv);
  return 0;
}
