// `g2ctl check FILE...`: loads each file and verifies its checksums, one line per file
// (or one JSON document). Exit status 0 when every file is sound, else 1.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "file_errors.h"
#include "file_inputs.h"
#include "file_report.h"
#include <g2synth/g2.h>
#include "json_writer.h"

namespace {

struct TCheckOptions {
  std::vector<std::string> Files;
  bool Json = false;
};

// What check found of one file.
struct TCheckResult {
  std::string File;
  std::string Error;  // "" when the file is sound
  // The printers read this and the fields below only when Error is empty; a load that fails leaves
  // them at their defaults.
  std::string Kind;   // "patch" or "performance"
  std::string Container;
  int Version = 0;
  std::vector<std::string> Warnings;
};

// Loading is the check itself: nothing is compared here. The text that FileError returns for the
// lambda becomes Error, and the lambda fills the other fields by reference on the way.
TCheckResult CheckFile(const std::string& path) {
  TCheckResult result;
  result.File = path;
  result.Error = FileError([&] {
    const g2::TLoadedData loaded = LoadInput(path);
    result.Kind = loaded.IsPerformance() ? "performance" : "patch";
    result.Container = g2::ContainerName(loaded.Container);
    result.Version = loaded.Data->Version();
    result.Warnings = LoadWarnings(loaded);
  });
  return result;
}

void PrintResult(std::ostream& out, const TCheckResult& result) {
  if (!result.Error.empty()) {
    out << result.File << ": " << result.Error << '\n';
    return;
  }
  // A sound patch file reads like "a.pch2: ok (patch, version 5)", with its warnings appended to
  // the same line.
  out << result.File << ": ok (" << result.Kind << ", version " << result.Version << ")";
  // Sound data with something noticed on the way: named, but still ok.
  for (const std::string& warning : result.Warnings) out << ", warning: " << warning;
  out << '\n';
}

// Writes one element of the "files" array. A reader should test "ok" first, since it decides which
// of the two sets of keys follows.
void WriteResultJson(TJsonWriter& json, const TCheckResult& result) {
  json.BeginObject();
  json.Member("file", result.File);
  json.Member("ok", result.Error.empty());
  if (!result.Error.empty()) {
    json.Member("error", result.Error);
  } else {
    json.Member("kind", result.Kind);
    json.Member("container", result.Container);
    json.Member("version", result.Version);
    // Written for a sound file even when the list is empty, so that its keys stay the same.
    json.Member("warnings", result.Warnings);
  }
  json.EndObject();
}

TExitCode RunCheck(const TCheckOptions& options) {
  std::vector<TCheckResult> results;
  size_t files = 0, unsound = 0;
  // Folders are expanded first, so the counts are of files, not arguments: a folder with three
  // files counts as 3. An unsound file does not end the loop.
  for (const std::string& path : ExpandFolders(options.Files)) {
    TCheckResult result = CheckFile(path);
    ++files;
    // Counted before the move below, after which result.Error can no longer be relied on.
    if (!result.Error.empty()) ++unsound;
    // JSON is one document and has to wait for the last file; lines appear as each file is done.
    if (options.Json)
      results.push_back(std::move(result));
    else
      PrintResult(std::cout, result);
  }
  if (options.Json) WriteArrayDocument(std::cout, "files", results, WriteResultJson);
  // Flushed so that the report comes before the closing line on standard error when both reach the
  // same terminal.
  std::cout.flush();
  // An empty list leaves both counts at 0 and succeeds too. With one bad file of three the line
  // below reads "1 of 3 files are not sound".
  if (unsound == 0) return ecSuccess;
  // The report names each file; the failure's one line says how many.
  std::cerr << unsound << " of " << files << (files == 1 ? " file is" : " files are") << " not sound" << std::endl;
  return ecFailed;
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  auto options = std::make_shared<TCheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check",
      "Load each patch, performance, dump or preset file and verify its checksums (the CRC of the data, and in a "
      "dump every block's checksum as well). A folder stands for every file below it (hidden ones left out), "
      "\"-\" for standard input. Prints one line per file: FILE: ok (kind, version), with \", warning: ...\" for "
      "what was read past (bytes after the data, a MacBinary wrapper, an extension that names another kind), or "
      "FILE: and the error (\"not a G2 file (text)\", \"truncated at byte N\", \"Crc error.\", ...). Exit "
      "status: 0 when every file is sound, 1 when any is not.");
  command->add_option("files", options->Files, "The files or folders to check (- for standard input)")
      ->required()
      ->type_name("FILE|DIR");
  command->add_flag("--json", options->Json,
                    "Print one JSON document instead of lines: {\"files\": [...]}, per file \"file\", \"ok\" and "
                    "\"error\" or \"kind\", \"container\", \"version\", \"warnings\"");
  command->callback([options] {
    if (const TExitCode result = RunCheck(*options); result != ecSuccess) throw CLI::RuntimeError(result);
  });
}
