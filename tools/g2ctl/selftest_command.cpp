// `g2ctl selftest`: checks the connected G2, leaving it as it was, and prints a report to
// attach to a bug report (see selftest.h). Exit status 0 passed, else see exit_codes.h.

#include <iostream>
#include <memory>

#include "commands.h"
#include "selftest.h"
#include "virtual_g2_path.h"

namespace {

struct TSelftestOptions {
  bool Virtual = false;
  TUSBOptions Usb;
};

}  // namespace

void AddSelftestCommand(CLI::App& app) {
  auto options = std::make_shared<TSelftestOptions>();
  CLI::App* command = app.add_subcommand(
      "selftest",
      "Check the connected G2 and leave it as it was: read everything, select another variation of slot A and the "
      "active one again, read everything again and compare, and check the USB traffic (whole messages, CRCs, one "
      "answer per request, nothing unasked or refused), timing the round trips. Prints a report to attach to a "
      "bug report (with --record, also the USB traffic). Exit status 0 passed.");
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  command->callback([options] {
    const TExitCode result = RunSelftest(options->Virtual ? VirtualG2LibraryPath() : "", options->Usb, std::cout);
    if (result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
