// `g2ctl convert IN OUT`: a patch or performance from one container into another.
// Exit status 0 when OUT was written, else 1 (and OUT is as it was).

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "file_errors.h"
#include "file_report.h"
#include <g2synth/g2.h>

namespace {

struct TConvertOptions {
  std::string Input;
  std::string Output;
  std::string To;
};

// The container to write: --to, else OUT's extension; they must agree when both tell.
std::optional<g2::TContainerKind> OutputKind(const TConvertOptions& options, std::string& error) {
  const std::optional<g2::TContainerKind> byExtension = g2::ContainerKindFromPath(options.Output);
  if (options.To.empty()) {
    if (!byExtension) error = "cannot tell the kind from the extension; name it with --to";
    return byExtension;
  }
  const std::optional<g2::TContainerKind> byOption = g2::ContainerKindFromName(options.To);
  if (byExtension && byOption != byExtension)
    error = std::string("the extension says ") + g2::ContainerName(*byExtension) + " but --to says " + options.To;
  return byOption;
}

int RunConvert(const TConvertOptions& options) {
  std::string error;
  const std::optional<g2::TContainerKind> kind = OutputKind(options, error);
  if (!error.empty()) {
    std::cerr << options.Output << ": " << error << std::endl;
    return 1;
  }
  std::vector<uint8_t> bytes;
  error = FileError([&] {
    g2::TLoadedData loaded = g2::LoadContainerFile(options.Input);
    bytes = g2::SaveContainer(*loaded.Data, *kind, loaded.Name);
  });
  if (!error.empty()) {
    std::cerr << options.Input << ": " << error << std::endl;
    return 1;
  }
  error = FileError([&] { g2::WriteFileAtomically(options.Output, bytes); });
  if (!error.empty()) {
    std::cerr << options.Output << ": " << error << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

void AddConvertCommand(CLI::App& app) {
  auto options = std::make_shared<TConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert a patch or performance between patch files (.pch2), performance files (.prf2), SysEx dumps (.syx), "
      "VST program files (.fxp, a patch) and VST bank files (.fxb, a performance). IN is taken by its content "
      "(its extension only for bytes that look like no container), OUT by its extension. A patch cannot become a .prf2 or .fxb, "
      "nor a performance a .pch2 or .fxp. OUT is replaced only when it is completely written. Exit status: 0 "
      "done, 1 failed (the error is printed as FILE: error, and OUT is as it was).");
  command->add_option("input", options->Input, "The file to read")->required()->type_name("IN");
  command->add_option("output", options->Output, "The file to write")->required()->type_name("OUT");
  command->add_option("--to", options->To, "The kind of OUT when its extension does not tell it")
      ->type_name("KIND")
      ->check(CLI::IsMember({"pch2", "prf2", "syx", "fxp", "fxb"}, CLI::ignore_case));
  command->callback([options] {
    if (const int result = RunConvert(*options); result != 0) throw CLI::RuntimeError(result);
  });
}
