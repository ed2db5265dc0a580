// `g2ctl check FILE...`: loads each file and verifies its checksums, one line per file.
// Exit status 0 when every file is sound, else 1.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "file_errors.h"
#include <g2synth/g2.h>

namespace {

int RunCheck(const std::vector<std::string>& files) {
  int result = 0;
  for (const std::string& path : files) {
    std::string summary;
    const std::string error = FileError([&] {
      const g2::TLoadedData loaded = g2::LoadContainerFile(path);
      summary = std::string(loaded.IsPerformance() ? "performance" : "patch") + ", version " +
                std::to_string(loaded.Data->Version()) + ")";
      // Sound data followed by bytes the loader left alone: named, but still ok.
      if (loaded.UnreadBytes > 0)
        summary += ", warning: " + std::to_string(loaded.UnreadBytes) + " bytes after the data were not read";
    });
    if (error.empty()) {
      std::cout << path << ": ok (" << summary << "\n";
    } else {
      std::cout << path << ": " << error << '\n';
      result = 1;
    }
  }
  std::cout.flush();
  return result;
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand(
      "check",
      "Load each patch, performance, dump or preset file and verify its checksums (the CRC of the data, and in a "
      "dump every block's checksum as well). Prints one line per file: FILE: ok (kind, version), or FILE: and "
      "the error; bytes after the data that were not read are named on the line as a warning. Exit status: 0 "
      "when every file is sound, 1 when any is not.");
  command->add_option("files", *files, "The files to check")->required()->type_name("FILE");
  command->callback([files] {
    if (const int result = RunCheck(*files); result != 0) throw CLI::RuntimeError(result);
  });
}
