// `g2ctl backup DIR`: connects to the first G2, runs its start-up and writes what it
// holds into DIR: the performance as "<performance name>.prf2" and each slot's patch
// as "<slot letter> <patch name>.pch2", each file atomically, printing each path. A
// folder that holds another backup is refused unless --force, which replaces it.
// Exit status (exit_codes.h) 0 only when all five were written; a failure is one line
// on standard error per file or one for the connection.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bank_commands.h"
#include "commands.h"
#include "client_option.h"
#include "g2_transfer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TBackupOptions {
  std::string Folder;
  bool Force = false;
  bool Virtual = false;
  bool Verbose = false;
  TClientTarget Client;
  TUSBOptions Usb;
  bool Banks = false;   // also every stored entry (bank_backup.cpp)
  bool Resume = false;  // with Banks: keep the entries saved already
};

// Removes the files of the earlier backup that the new one did not replace, so that
// the folder holds one backup; each removal is named on standard error.
bool RemoveLeftovers(const std::vector<std::string>& earlier, const std::vector<std::string>& written) {
  bool all = true;
  for (const std::string& path : earlier) {
    const bool replaced = std::any_of(written.begin(), written.end(), [&](const std::string& w) {
      std::error_code error;
      return std::filesystem::equivalent(w, path, error);
    });
    if (replaced) continue;
    std::error_code error;
    if (std::filesystem::remove(path, error)) {
      std::cerr << path << ": removed (of the earlier backup)" << std::endl;
    } else if (error) {
      std::cerr << path << ": cannot remove this file of the earlier backup: " << error.message() << std::endl;
      all = false;
    }
  }
  return all;
}

TExitCode RunBackup(const TBackupOptions& options) {
  // Checked before connecting: two backups in one folder would mix.
  const std::vector<std::string> earlier = EarlierBackupFiles(options.Folder);
  // A resumed backup of the banks goes on with the one in the folder.
  if (!earlier.empty() && !options.Force && !(options.Banks && options.Resume)) {
    std::cerr << options.Folder << ": holds another backup (" << std::filesystem::path(earlier.front()).filename().string()
              << (earlier.size() > 1 ? " and " + std::to_string(earlier.size() - 1) + " more" : "")
              << "); choose another folder, or replace it with --force" << std::endl;
    return ecFailed;
  }
  TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "", LogLinesToStandardError(options.Verbose));
  session.SetDeviceNumber(options.Usb.Device);
  if (!ApplyUSBOptions(options.Usb)) return ecFailed;
  if (const TExitCode start = StartSayingWhy(session, options.Client); start != ecSuccess) return start;
  std::vector<std::string> written;
  if (options.Banks) {
    const int status = BackupBanks(session, {options.Folder, options.Resume, isatty(STDERR_FILENO) != 0, &written},
                                   std::cout, std::cerr);
    return status == 0 && RemoveLeftovers(earlier, written) ? ecSuccess : ecFailed;
  }
  const bool all = WriteBackup(
      session.G2(), options.Folder,
      [&written](const std::string& path) {
        written.push_back(path);
        std::cout << path << std::endl;
      },
      [](const std::string& path, const std::string& error) { std::cerr << path << ": " << error << std::endl; });
  // The earlier backup goes only once the new one is whole.
  if (!all) return ecFailed;
  return RemoveLeftovers(earlier, written) ? ecSuccess : ecFailed;
}

}  // namespace

void AddBackupCommand(CLI::App& app) {
  auto options = std::make_shared<TBackupOptions>();
  CLI::App* command = app.add_subcommand(
      "backup",
      "Connect to the first G2, read what it holds and write it into DIR (made when missing): the performance as "
      "\"<performance name>.prf2\" and each slot's patch as \"<slot letter> <patch name>.pch2\", printing each "
      "path; a symbolic link among them stays and its target is written. A DIR that holds another backup (a "
      ".prf2 file, or a .pch2 file named after a slot) is refused unless --force. Exit status 0 only when all "
      "five files were written.");
  command->add_option("DIR", options->Folder, "The folder to write into")->required();
  command->add_flag("--banks", options->Banks,
                    "Also every stored patch and performance: DIR/patches/<bank>/<place> <name>.pch2, "
                    "DIR/performances/<bank>/<place> <name>.prf2 and DIR/index.json; the G2 holds what it held "
                    "before at the end (exit status 1 when an entry was not saved or that could not be done)");
  command->add_flag("--resume", options->Resume, "With --banks: keep the entries whose file is there and sound")
      ->needs("--banks");
  command->add_flag("--force", options->Force,
                    "Replace the backup that DIR holds (once all five are written, the rest of the earlier one is removed)");
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  AddClientOption(*command, options->Client);
  AddVerboseFlag(*command, options->Verbose);
  command->callback([options] {
    if (const TExitCode result = RunBackup(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
