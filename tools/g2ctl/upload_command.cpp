// `g2ctl upload FILE [--slot A|B|C|D] [--name NAME]`: connects to the first G2, runs its
// start-up and sends the patch of FILE to a slot (A by default), or the performance of
// FILE as the performance, named NAME or as the file names it (a backup's "A Bass.pch2"
// and "003 Bass.pch2" give "Bass"), and waits for the G2's acknowledgement. Exit status
// (exit_codes.h) 0 when the G2 acknowledged it; a failure (the G2's refusal, no answer, a
// file that does not load, no G2) is one line on standard error.

#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "file_errors.h"
#include "client_option.h"
#include "g2_transfer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

struct TUploadOptions {
  std::string File;
  std::string Slot;
  std::string Name;  // a G2 name, checked; empty: the file's
  bool Virtual = false;
  bool Verbose = false;
  TClientTarget Client;
  TUSBOptions Usb;
};

TExitCode RunUpload(const TUploadOptions& options) {
  TG2Session session(options.Virtual ? VirtualG2LibraryPath() : "", LogLinesToStandardError(options.Verbose));
  // The file is loaded first, so that a bad one fails without talking to the G2.
  const uint8_t slot = options.Slot.empty() ? 0 : static_cast<uint8_t>(std::toupper(options.Slot[0]) - 'A');
  TUpload upload;
  const std::string error = FileError([&] { upload = MakeUpload(session.G2(), options.File, slot, options.Name); });
  if (!error.empty()) {
    std::cerr << options.File << ": " << error << std::endl;
    return ecFailed;
  }
  if (!upload.Warning.empty()) std::cerr << options.File << ": warning: " << upload.Warning << std::endl;
  std::unique_ptr<g2::TG2SendMessage>& message = upload.Message;
  const bool performance = upload.IsPerformance;
  if (performance && !options.Slot.empty()) {
    std::cerr << options.File << ": a performance goes to no slot; leave out --slot" << std::endl;
    return ecFailed;
  }
  // One message carries the upload; the G2 frames no longer one, so it is refused here,
  // before anything is sent.
  if (static_cast<size_t>(message->Size()) > g2::TG2SendMessage::kMaxUnframedSize) {
    std::cerr << options.File << ": the " << (performance ? "performance" : "patch") << " is "
              << message->Size() << " bytes long as an upload message; the G2 takes at most "
              << g2::TG2SendMessage::kMaxUnframedSize << ", so it cannot be uploaded" << std::endl;
    return ecFailed;
  }
  session.SetDeviceNumber(options.Usb.Device);
  if (!ApplyUSBOptions(options.Usb)) return ecFailed;
  if (const TExitCode start = StartSayingWhy(session, options.Client); start != ecSuccess) return start;
  const g2::TRequestOutcome outcome = session.Request(std::move(message));
  switch (outcome.Kind) {
    case g2::TRequestOutcome::TKind::rkAcknowledged:
      return ecSuccess;
    case g2::TRequestOutcome::TKind::rkRefused: {
      char code[3];  // the G2's error code, one byte in two hexadecimal digits
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(outcome.ErrorNo) & 0xFFu);
      std::cerr << options.File << ": the G2 refused the upload (error " << code << ")" << std::endl;
      return ecFailed;
    }
    case g2::TRequestOutcome::TKind::rkFailed:
      std::cerr << options.File << ": the upload failed: " << outcome.Reason << std::endl;
      return ecFailed;
  }
  return ecFailed;
}

}  // namespace

void AddUploadCommand(CLI::App& app) {
  auto options = std::make_shared<TUploadOptions>();
  CLI::App* command = app.add_subcommand(
      "upload",
      "Connect to the first G2, read what it holds, send it the patch of FILE into a slot or the performance of "
      "FILE as its performance, and wait for its acknowledgement. Exit status 0 when the G2 acknowledged it.");
  command->add_option("FILE", options->File,
                      "A patch or performance in any container (.pch2, .prf2, .syx, .fxp, .fxb); - for standard input")
      ->required();
  command->add_option("--slot", options->Slot, "The slot of a patch (default A)")
      ->check(CLI::IsMember({"A", "B", "C", "D"}, CLI::ignore_case));
  command
      ->add_option_function<std::string>(
          "--name",
          [options](const std::string& aText) {
            std::string error;
            if (!NameFromUser(aText, options->Name, error)) throw CLI::ValidationError("--name", error);
          },
          "The name the patch or performance gets on the G2 (at most 16 characters; default: the file's, after "
          "its slot letter \"A \" or place number \"003 \")")
      ->type_name("NAME");
  AddVirtualFlag(*command, options->Virtual);
  AddUSBOptions(*command, options->Usb);
  AddClientOption(*command, options->Client);
  AddVerboseFlag(*command, options->Verbose);
  command->callback([options] {
    if (const TExitCode result = RunUpload(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
