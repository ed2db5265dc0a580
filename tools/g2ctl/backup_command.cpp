// `g2ctl backup DIR`: connects to the first G2, runs its start-up and writes what it
// holds into DIR: the performance as "<performance name>.prf2" and each slot's patch
// as "<slot letter> <patch name>.pch2", each file atomically, printing each path.
// Exit status (exit_codes.h) 0 only when all five were written; a failure is one line
// on standard error per file or one for the connection.

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "client_option.h"
#include "g2_transfer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TBackupOptions {
  std::string Folder;
  bool Virtual = false;
  bool Verbose = false;
  TClientTarget Client;
  TUSBOptions Usb;
};

TExitCode RunBackup(const TBackupOptions& options) {
  TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "", LogLinesToStandardError(options.Verbose));
  session.SetDeviceNumber(options.Usb.Device);
  if (!ApplyUSBOptions(options.Usb)) return ecFailed;
  if (const TExitCode start = StartSayingWhy(session, options.Client); start != ecSuccess) return start;
  const bool written = WriteBackup(
      session.G2(), options.Folder, [](const std::string& path) { std::cout << path << std::endl; },
      [](const std::string& path, const std::string& error) { std::cerr << path << ": " << error << std::endl; });
  return written ? ecSuccess : ecFailed;
}

}  // namespace

void AddBackupCommand(CLI::App& app) {
  auto options = std::make_shared<TBackupOptions>();
  CLI::App* command = app.add_subcommand(
      "backup",
      "Connect to the first G2, read what it holds and write it into DIR (made when missing): the performance as "
      "\"<performance name>.prf2\" and each slot's patch as \"<slot letter> <patch name>.pch2\", printing each "
      "path. Exit status 0 only when all five files were written.");
  command->add_option("DIR", options->Folder, "The folder to write into")->required();
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  AddClientOption(*command, options->Client);
  AddVerboseFlag(*command, options->Verbose);
  command->callback([options] {
    if (const TExitCode result = RunBackup(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
