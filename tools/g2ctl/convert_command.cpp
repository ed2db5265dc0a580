// `g2ctl convert IN OUT`: a patch or performance from one container into another;
// `g2ctl convert --to KIND DIR OUTDIR`: every file of a folder, into a mirrored tree.
// Exit status 0 when everything was written, else 1 (and what failed is as it was).

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "commands.h"
#include "file_errors.h"
#include "file_inputs.h"
#include <g2synth/g2.h>

namespace {

namespace fs = std::filesystem;

struct TConvertOptions {
  std::string Input;
  std::string Output;
  std::string To;
};

// The container to write: --to, else OUT's extension; they must agree when both tell.
std::optional<g2::TContainerKind> OutputKind(const TConvertOptions& options, std::string& error) {
  const std::optional<g2::TContainerKind> byExtension =
      IsStandardStream(options.Output) ? std::nullopt : g2::ContainerKindFromPath(options.Output);
  if (options.To.empty()) {
    if (!byExtension) error = "cannot tell the kind from the extension; name it with --to";
    return byExtension;
  }
  const std::optional<g2::TContainerKind> byOption = g2::ContainerKindFromName(options.To);
  if (byExtension && byOption != byExtension)
    error = std::string("the extension says ") + g2::ContainerName(*byExtension) + " but --to says " + options.To;
  return byOption;
}

// Converts the file input into output as a container of that kind; false (the reason
// printed as FILE: error) when it fails.
bool ConvertFile(const std::string& input, const std::string& output, g2::TContainerKind kind) {
  std::vector<uint8_t> bytes;
  std::string error = FileError([&] {
    g2::TLoadedData loaded = LoadInput(input);
    bytes = g2::SaveContainer(*loaded.Data, kind, loaded.Name);
  });
  if (!error.empty()) {
    std::cerr << input << ": " << error << std::endl;
    return false;
  }
  error = FileError([&] { WriteOutput(output, bytes); });
  if (!error.empty()) {
    std::cerr << output << ": " << error << std::endl;
    return false;
  }
  return true;
}

// Whether path lies in folder (or is it); either may exist or not.
bool IsInside(const fs::path& path, const fs::path& folder) {
  std::error_code pathError, folderError;
  const fs::path p = fs::weakly_canonical(path, pathError), f = fs::weakly_canonical(folder, folderError);
  if (pathError || folderError) return false;
  const auto [end, _] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return end == f.end();
}

// Every file with a container's extension below the folder options.Input, into the same
// place below options.Output with the extension of the kind.
int ConvertFolder(const TConvertOptions& options, g2::TContainerKind kind) {
  std::error_code error;
  if (fs::exists(options.Output, error) && !fs::is_directory(options.Output, error)) {
    std::cerr << options.Output << ": not a folder; a folder converts into a folder" << std::endl;
    return 1;
  }
  int status = 0;
  std::map<std::string, std::string> written;  // output -> the input it was made from
  for (const std::string& input : ExpandFolders({options.Input})) {
    // Earlier output in a folder inside the input is no input.
    if (!HasContainerExtension(input) || IsInside(input, options.Output)) continue;
    fs::path output = fs::path(options.Output) / fs::path(input).lexically_relative(options.Input);
    output.replace_extension(g2::ContainerName(kind));
    const auto [taken, isNew] = written.emplace(output.string(), input);
    if (!isNew) {
      std::cerr << input << ": would become " << output.string() << ", which " << taken->second
                << " became; not written" << std::endl;
      status = 1;
      continue;
    }
    fs::create_directories(output.parent_path(), error);
    if (error) {
      std::cerr << output.parent_path().string() << ": cannot create the folder: " << error.message() << std::endl;
      status = 1;
      continue;
    }
    if (!ConvertFile(input, output.string(), kind)) status = 1;
  }
  return status;
}

int RunConvert(const TConvertOptions& options) {
  std::error_code error;
  if (!IsStandardStream(options.Input) && fs::is_directory(options.Input, error)) {
    if (options.To.empty()) {
      std::cerr << options.Input << ": a folder is converted with --to KIND" << std::endl;
      return 1;
    }
    return ConvertFolder(options, *g2::ContainerKindFromName(options.To));
  }
  std::string kindError;
  const std::optional<g2::TContainerKind> kind = OutputKind(options, kindError);
  if (!kindError.empty()) {
    std::cerr << options.Output << ": " << kindError << std::endl;
    return 1;
  }
  return ConvertFile(options.Input, options.Output, *kind) ? 0 : 1;
}

}  // namespace

void AddConvertCommand(CLI::App& app) {
  auto options = std::make_shared<TConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert a patch or performance between patch files (.pch2), performance files (.prf2), SysEx dumps (.syx), "
      "VST program files (.fxp, a patch) and VST bank files (.fxb, a performance). IN is taken by its content "
      "(its extension only for bytes that look like no container), OUT by its extension. A patch cannot become a .prf2 or .fxb, "
      "nor a performance a .pch2 or .fxp. OUT is replaced only when it is completely written; a symbolic link "
      "stays and its target is written. \"-\" as IN is standard input, as OUT standard output (with --to). "
      "With --to, IN may be a folder: every file below it with one of those extensions (hidden ones left out) "
      "is converted into the same place below the folder OUT (made when missing) with the extension of KIND. "
      "Exit status: 0 done, 1 failed (each error is printed as FILE: error, and what failed is as it was).");
  command->add_option("input", options->Input, "The file or folder to read (- for standard input)")
      ->required()
      ->type_name("IN");
  command->add_option("output", options->Output, "The file or folder to write (- for standard output)")
      ->required()
      ->type_name("OUT");
  command->add_option("--to", options->To, "The kind of OUT: when its extension does not tell it, or IN is a folder")
      ->type_name("KIND")
      ->check(CLI::IsMember({"pch2", "prf2", "syx", "fxp", "fxb"}, CLI::ignore_case));
  command->callback([options] {
    if (const int result = RunConvert(*options); result != 0) throw CLI::RuntimeError(result);
  });
}
