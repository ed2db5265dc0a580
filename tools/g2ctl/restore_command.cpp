// `g2ctl restore DIR`: stores the entries of a bank backup (`g2ctl backup --banks`)
// into their places of the G2's banks.

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <memory>

#include "bank_commands.h"
#include "client_option.h"
#include "commands.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

// What the command line gives. Slot stays a letter here, and RunRestore turns it into the number
// in Restore.Slot.
struct TRestoreCommand {
  TRestoreOptions Restore;
  std::string Slot;
  bool Virtual = false;
  bool Verbose = false;
  TClientTarget Client;
  TUSBOptions Usb;
};

// Selects the device and applies the USB options before the start, so that they are in place when
// the connection is made. A failure on the way returns its code, and RestoreBanks is not reached.
int RunRestore(TRestoreCommand& aCommand) {
  TG2Session session(aCommand.Virtual ? VirtualG2LibraryPath() : "", LogLinesToStandardError(aCommand.Verbose));
  session.SetDeviceNumber(aCommand.Usb.Device);
  if (!ApplyUSBOptions(aCommand.Usb)) return ecFailed;
  if (const TExitCode start = StartSayingWhy(session, aCommand.Client); start != ecSuccess) return start;
  // No --slot leaves the text empty, which has to be caught before its first character is used; it
  // means 0, slot A. The letter d gives D - A = 3.
  aCommand.Restore.Slot = static_cast<uint8_t>(aCommand.Slot.empty() ? 0 : std::toupper(aCommand.Slot[0]) - 'A');
  // Progress is asked for only when standard error is a terminal, so that a redirected log does
  // not collect it.
  aCommand.Restore.Progress = isatty(STDERR_FILENO) != 0;
  return RestoreBanks(session, aCommand.Restore, std::cout, std::cerr);
}

}  // namespace

void AddRestoreCommand(CLI::App& app) {
  // Shared with the callback, which keeps it alive after this function returns; the options below
  // write straight into its members.
  auto options = std::make_shared<TRestoreCommand>();
  CLI::App* command =
      app.add_subcommand("restore", "Store the patches and performances of a bank backup into the G2's banks");
  command->footer(
      "Reads DIR/index.json of a backup that `g2ctl backup --banks DIR` wrote and stores each file into its bank "
      "place under the name the index gives it (patches go through a slot, --slot, A by default). A place that "
      "holds the same entry already is left alone; one that holds something else is refused unless --force. "
      "At the end the G2 holds the performance and patches it held before. Exit status 0 when every entry was "
      "stored or there already.");
  command->add_option("DIR", options->Restore.Folder, "The backup's folder")->required()->type_name("");
  // Exact lower-case words only, unlike --slot, which takes either case.
  command->add_option("--only", options->Restore.Only, "Only the patches or only the performances")
      ->type_name("KIND")
      ->check(CLI::IsMember({"patches", "performances"}));
  command->add_option("--bank", options->Restore.Bank, "Only the entries of bank N (1-32)")
      ->type_name("N")
      ->check(CLI::Range(1, 32));
  command->add_flag("--force", options->Restore.Force, "Replace places that hold something else");
  command->add_flag("--verify", options->Restore.Verify, "Read each place back and compare it with its file");
  command->add_flag("--dry-run", options->Restore.DryRun, "Print what would be done and change nothing");
  command->add_option("--slot", options->Slot, "The slot the patches go through (default A)")
      ->type_name("SLOT")
      ->check(CLI::IsMember({"A", "B", "C", "D"}, CLI::ignore_case));
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  AddClientOption(*command, options->Client);
  AddVerboseFlag(*command, options->Verbose);
  command->callback([options] {
    const int result = RunRestore(*options);
    // The exception is how a failing status leaves the parse.
    if (result != 0) throw CLI::RuntimeError(result);
  });
}
