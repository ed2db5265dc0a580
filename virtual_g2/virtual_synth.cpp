/*
 * Builds the state of the virtual G2 from a device setup and hands out its slots and patches. The
 * constructor loads module definitions first, then the performance, then the banks, since the
 * built-in banks are made from the performance already in place. Load errors derived from
 * std::exception are caught and printed, so construction goes on with built-in content or without
 * the failed file.
 */
#include "virtual_synth.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "builtin_content.h"
#include "g2_exception.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "model_bytes.h"
#include "stream.h"

namespace g2 {

namespace {

void Report(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "virtual G2: %s: %s\n", what.c_str(), error.c_str());
}

// The lower-case extension of path.
std::string Extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
  // would be undefined.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension;
}

}  // namespace

TVirtualSynth::TVirtualSynth(const TDeviceSetup& setup)
    : StrictVersions(setup.StrictVersions), ListEntries(setup.ListEntries) {
  if (!setup.DefsFolder.empty()) {
    try {
      FComponent.LoadModuleDefs(setup.DefsFolder + "/");
    } catch (const std::exception& e) {
      Report(setup.DefsFolder, e.what());
    }
  }
  if (!setup.PerformanceFile.empty()) LoadPerformanceFile(setup.PerformanceFile);
  // An empty name is the signal that no performance was loaded: either no file was given or
  // LoadPerformanceFile cleared the name after a failure.
  if (Performance().PerformanceName().empty()) FillBuiltinPerformance(Performance());
  // A folder that can be read gives the banks, an empty one empty banks.
  if (setup.BanksFolder.empty() || !LoadBanksFolder(setup.BanksFolder)) AddBuiltinBanks(Banks, Performance());
}

// The destructor body runs before members are destroyed, so the performance inside FComponent
// still exists here.
TVirtualSynth::~TVirtualSynth() { UnlinkGlobalKnobs(Performance()); }

TG2FileSlot& TVirtualSynth::Slot(uint8_t slot) { return Performance().GetSlot(slot); }

TG2FilePatch& TVirtualSynth::Patch(uint8_t slot) { return *Slot(slot).Patch(); }

void TVirtualSynth::LoadPerformanceFile(const std::string& fileName) {
  try {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    Performance().LoadFromFile(file);
    // A nameless file takes its own name, cut to 16 bytes, which also keeps the constructor from
    // replacing it.
    if (Performance().PerformanceName().empty() || Performance().PerformanceName() == "No name")
      Performance().SetPerformanceName(std::filesystem::path(fileName).stem().string().substr(0, 16));
  } catch (const std::exception& e) {
    Report(fileName, e.what());
    // A failed load may have changed part of the performance, so it is reset before the name is
    // cleared.
    Performance().Init();
    Performance().SetPerformanceName("");
  }
}

bool TVirtualSynth::LoadBanksFolder(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // If the folder cannot be opened, error is set and the loop runs zero times.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string extension = Extension(item.path());
    if (item.is_regular_file() && (extension == ".pch2" || extension == ".prf2")) files.push_back(item.path());
  }
  if (error) {
    Report(folder, error.message());
    return false;
  }
  // Directory order is unspecified; sorting by path makes the bank order repeatable.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& path : files) {
    try {
      TFileStream file(path.string(), TFileMode::fmOpenRead);
      std::unique_ptr<TG2FileDataStream> data = TG2FileDataStream::LoadFileData(file);
      TBankEntry entry;
      entry.Name = path.stem().string();
      // The type of the loaded object, not the extension, decides between patch and performance.
      if (auto* patch = dynamic_cast<TG2FilePatch*>(data.get())) {
        entry.Mode = PATCH_DATA;
        entry.Category = patch->PatchDescription().Category();
        entry.Data = PatchChunks(*patch, OwnVariationCount(*patch));
      } else if (auto* performance = dynamic_cast<TG2FilePerformance*>(data.get())) {
        entry.Mode = PERF_DATA;
        entry.Data = PerformanceChunks(*performance, OwnVariationCount(*performance));
      } else {
        continue;
      }
      if (!Banks.Append(std::move(entry))) Report(path.string(), "the bank list is full");
    } catch (const std::exception& e) {
      Report(path.string(), e.what());
    }
  }
  return true;
}

}  // namespace g2
