// `g2ctl info FILE...`: what patch and performance files, dumps and preset files hold,
// as text or as one JSON document. Exit status 0 when every file was read, else 1.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "file_errors.h"
#include "file_inputs.h"
#include "file_report.h"
#include <g2synth/g2.h>
#include "json_writer.h"

namespace {

// CLI11 fills these fields while it parses the command line, and RunInfo reads them once from the
// command's callback.
struct TInfoOptions {
  std::vector<std::string> Files;
  bool Json = false;
  // Empty when --defs was not given; RunInfo then loads no definitions and asks BuildReport for no
  // parameters.
  std::string DefsFolder;
};

// Returns the exit status. Definitions that cannot be loaded end the run before a file is read,
// while a file that fails just sets the status to 1 and the loop goes on to the next.
int RunInfo(const TInfoOptions& options) {
  // Types that no loaded definition describes take the built-in module facts.
  auto g2 = std::make_unique<g2::TG2File>();
  const bool withParams = !options.DefsFolder.empty();
  if (withParams) {
    // FileError runs the lambda and hands back the error as text; an empty string counts as
    // success here and in the loop below.
    const std::string error = FileError([&] { g2->LoadModuleDefs(options.DefsFolder + "/"); });
    if (!error.empty()) {
      std::cerr << options.DefsFolder << ": " << error << std::endl;
      return 1;
    }
  }
  // Filled for --json alone, because one document must hold all the files; text reports are
  // printed as soon as each is built.
  std::vector<TFileReport> reports;
  int result = 0;
  for (const std::string& path : ExpandFolders(options.Files)) {
    TFileReport report;
    // Every file is loaded with the same g2 object, so the definitions are read once and serve
    // them all.
    const std::string error = FileError([&] { report = BuildReport(path, LoadInput(path, g2.get()), withParams); });
    if (!error.empty()) {
      // Starts from a blank report, so that an entry for a failed file carries nothing but its
      // path and its error.
      report = TFileReport{};
      report.File = path;
      report.Error = error;
      // Errors go to standard error in both modes, which keeps standard output a single JSON
      // document under --json.
      std::cerr << path << ": " << error << std::endl;
      result = 1;
    } else if (!options.Json) {
      PrintReport(std::cout, report);
    }
    if (options.Json) reports.push_back(std::move(report));
  }
  // Written even if no file could be read: the array then holds just error entries, and the status
  // is 1.
  if (options.Json) WriteArrayDocument(std::cout, "files", reports, WriteReportJson);
  std::cout.flush();
  return result;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and uses them after this function has returned. The
  // callback's copy of the shared pointer keeps them alive until then; a local struct would leave
  // the references dangling.
  auto options = std::make_shared<TInfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info",
      "Show what patch and performance files (.pch2, .prf2), SysEx dumps (.syx) and VST presets (.fxp, .fxb) "
      "hold: kind, version, names, the modules (with the names of their types) and cables of each location, knob "
      "and controller assignments, morph names, description and notes. Module types that no loaded definition "
      "describes are named by the built-in module facts. Each file is taken by its content; a folder stands "
      "for every file below it (hidden ones left out), \"-\" for standard input. Patch files and dumps carry no "
      "name; their name is the file name. What was read past (bytes after the data, a MacBinary wrapper, an "
      "extension that names another kind) is a \"warning:\" line. Exit status: 0 when every file was read, 1 when "
      "one could not be (its error is printed as FILE: error on standard error and the others are still shown).");
  command->add_option("files", options->Files, "The files or folders to show (- for standard input)")
      ->required()
      ->type_name("FILE|DIR");
  command->add_flag("--json", options->Json,
                    "Print one JSON document instead of text: an object whose \"files\" array holds per file, in "
                    "the order given, an object with \"file\", \"kind\" (\"patch\" or \"performance\"), "
                    "\"container\", \"version\", \"name\", \"warnings\" and \"patches\" (one entry for a "
                    "patch, four for a performance: \"name\", \"description\", \"fx\" and \"va\" with \"modules\" "
                    "(with \"type_name\" and \"described_by\", \"definition\" or \"facts\", where something "
                    "describes the type) and \"cables\", \"knobs\", \"controllers\", \"morph_names\", \"notes\"; a performance also has "
                    "\"settings\", \"global_knobs\" and per patch \"slot\"); a file that could not be read is an "
                    "object with \"file\" and \"error\" only");
  // The folder's existence is checked during parsing, so a missing DIR is a usage error and
  // RunInfo never starts, whereas definitions that exist but fail to load give status 1.
  command->add_option("--defs", options->DefsFolder,
                      "Load the module definitions (ModuleDef.xml, ParamDef.xml) from DIR and also list each "
                      "module's parameters (\"params\": index, name, value in the active variation and \"text\", the "
                      "value as the G2 shows it); types that DIR lacks take the built-in module facts")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  // Runs inside app.parse. The exception carries a status other than 0 out to main, which returns
  // it without printing more, as RunInfo has already written the errors.
  command->callback([options] {
    if (const int result = RunInfo(*options); result != 0) throw CLI::RuntimeError(result);
  });
}
