// g2ctl: the command-line tool of the G2 library.

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Works with the G2 over USB and with its patch and performance files from the command line."};
  app.require_subcommand(1);
  AddConnectCommand(app);
  AddInfoCommand(app);
  AddConvertCommand(app);
  AddCheckCommand(app);
  AddRenderCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
