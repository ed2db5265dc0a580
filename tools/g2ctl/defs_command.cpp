// `g2ctl defs --write DIR`: the built-in module facts as ModuleDef.xml and ParamDef.xml.
// Exit status 0 when both files were written, else 1.

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "file_errors.h"
#include <g2synth/g2.h>

namespace {

// The write runs inside FileError, so an exception from it arrives here as text and ends as one
// line on standard error.
int RunDefs(const std::string& folder) {
  if (const std::string error = FileError([&] { g2::WriteModuleFactsDefinitions(folder); }); !error.empty()) {
    std::cerr << folder << ": " << error << std::endl;
    return 1;
  }
  // Reached only after a write that raised nothing, so standard output names files that exist: for
  // the folder "out" it prints out/ModuleDef.xml and out/ParamDef.xml.
  std::cout << folder << "/ModuleDef.xml\n" << folder << "/ParamDef.xml" << std::endl;
  return 0;
}

}  // namespace

void AddDefsCommand(CLI::App& app) {
  // Parsing happens after this function has returned, and add_option keeps a reference to the
  // string; the callback's copy of the shared pointer keeps it alive until then.
  auto folder = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "defs",
      "Write the built-in module facts (what about 4,500 patch and performance files of the G2's users show of "
      "each module type: its name, height, connectors and their kinds, the range users set for each parameter "
      "and mode and the value they set most) as the definition files ModuleDef.xml and ParamDef.xml, printing "
      "each path. Names the facts do not have are written as \"Param 1\", \"In 1\", ...; the files can be edited "
      "by hand and given to --defs of info and render. Exit status: 0 done, 1 failed (the error is printed as "
      "DIR: error; a file already there is replaced only by a complete one).");
  command->add_option("--write", *folder, "The folder to write the two files into (made when missing)")
      ->required()
      ->type_name("DIR");
  // A nonzero result leaves the parser as a CLI::RuntimeError that carries the exit status.
  command->callback([folder] {
    if (const int result = RunDefs(*folder); result != 0) throw CLI::RuntimeError(result);
  });
}
