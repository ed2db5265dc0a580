// `g2ctl backup DIR`: connects to the first G2, runs its start-up and writes what it
// holds into DIR: the performance as "<performance name>.prf2" and each slot's patch
// as "<slot letter> <patch name>.pch2", each file atomically, printing each path.
// Exit status 0 only when all five were written, else 1 (standard error says why).

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "bank_commands.h"
#include "commands.h"
#include "client_option.h"
#include "g2_transfer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TBackupOptions {
  std::string Folder;
  bool Virtual = false;
  TClientTarget Client;
  TUSBOptions Usb;
  bool Banks = false;   // also every stored entry (bank_backup.cpp)
  bool Resume = false;  // with Banks: keep the entries saved already
};

int RunBackup(const TBackupOptions& options) {
  TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "", ErrorLinesToStandardError());
  session.SetDeviceNumber(options.Usb.Device);
  if (!StartRecording(options.Usb) || !StartOrSayWhy(session, options.Client)) return 1;
  if (options.Banks)
    return BackupBanks(session, {options.Folder, options.Resume, isatty(STDERR_FILENO) != 0}, std::cout, std::cerr);
  const bool written = WriteBackup(
      session.G2(), options.Folder, [](const std::string& path) { std::cout << path << std::endl; },
      [](const std::string& path, const std::string& error) { std::cerr << path << ": " << error << std::endl; });
  return written ? 0 : 1;
}

}  // namespace

void AddBackupCommand(CLI::App& app) {
  auto options = std::make_shared<TBackupOptions>();
  CLI::App* command = app.add_subcommand(
      "backup",
      "Connect to the first G2, read what it holds and write it into DIR (made when missing): the performance as "
      "\"<performance name>.prf2\" and each slot's patch as \"<slot letter> <patch name>.pch2\", printing each "
      "path. Exit status 0 only when all five files were written, else 1.");
  command->add_option("DIR", options->Folder, "The folder to write into")->required();
  command->add_flag("--banks", options->Banks,
                    "Also every stored patch and performance: DIR/patches/<bank>/<place> <name>.pch2, "
                    "DIR/performances/<bank>/<place> <name>.prf2 and DIR/index.json; the G2 holds what it held "
                    "before at the end (exit status 1 when an entry was not saved or that could not be done)");
  command->add_flag("--resume", options->Resume, "With --banks: keep the entries whose file is there and sound")
      ->needs("--banks");
  AddVirtualFlag(*command, options->Virtual);
  AddClientOption(*command, options->Client);
  AddUSBOptions(*command, options->Usb);
  command->callback([options] {
    const int result = RunBackup(*options);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
