#include "g2_transfer.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include <g2synth/ansi_string.h>
#include "file_errors.h"
#include "file_inputs.h"
#include "file_report.h"
#include <g2synth/g2.h>
#include <g2synth/g2_usb_performance.h>
#include <g2synth/g2_usb_slot.h>

namespace {

// The longest name the G2 keeps.
constexpr size_t kMaxNameLength = 16;

// Writes data into aPath as a container of aKind; "" or the reason it was not written.
std::string WriteData(g2::TG2FileDataStream& aData, g2::TContainerKind aKind, const std::string& aPath) {
  return FileError([&] { g2::SaveContainerFile(aPath, aData, aKind); });
}

}  // namespace

std::string SafeFileName(const std::string& aName) {
  constexpr std::string_view kUnsafe = "/\\:*?\"<>|";
  std::string safe;
  for (const char c : aName) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || kUnsafe.find(c) != std::string_view::npos || (safe.empty() && c == '.'))
      safe += '_';
    else
      g2::AppendAnsiChar(safe, b);
  }
  return safe.empty() ? "_" : safe;
}

bool WriteBackup(g2::TG2USB& aG2, const std::string& aFolder, const std::function<void(const std::string&)>& aOnWritten,
                 const std::function<void(const std::string&, const std::string&)>& aOnError) {
  std::error_code error;
  std::filesystem::create_directories(aFolder, error);
  if (error) {
    aOnError(aFolder, error.message());
    return false;
  }
  const std::filesystem::path folder(aFolder);
  g2::TG2USBPerformance& performance = aG2.GetPerformance();
  bool all = true;
  const auto write = [&](g2::TG2FileDataStream* data, g2::TContainerKind kind, const std::string& name) {
    const std::string path = (folder / name).string();
    const std::string reason = data != nullptr ? WriteData(*data, kind, path) : "the slot holds no patch";
    if (reason.empty()) {
      aOnWritten(path);
    } else {
      aOnError(path, reason);
      all = false;
    }
  };
  write(&performance, g2::TContainerKind::PerformanceFile, SafeFileName(performance.PerformanceName()) + ".prf2");
  for (uint8_t s = 0; s < g2::NSLOTS; ++s) {
    g2::TG2USBSlot& slot = performance.GetSlot(s);
    write(slot.Patch(), g2::TContainerKind::PatchFile,
          std::string(1, static_cast<char>('A' + s)) + " " + SafeFileName(slot.PatchName()) + ".pch2");
  }
  return all;
}

std::vector<std::string> EarlierBackupFiles(const std::string& aFolder) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(aFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::optional<g2::TContainerKind> kind = g2::ContainerKindFromPath(name);
    const bool slotPatch = kind == g2::TContainerKind::PatchFile && name.size() > 2 && name[0] >= 'A' &&
                           name[0] < static_cast<char>('A' + g2::NSLOTS) && name[1] == ' ';
    std::error_code typeError;
    if ((kind == g2::TContainerKind::PerformanceFile || slotPatch) && it->is_regular_file(typeError))
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<g2::TG2SendMessage> UploadMessage(g2::TG2USB& aG2, const std::string& aPath, uint8_t aSlot,
                                                  bool& aIsPerformance) {
  g2::TLoadedData loaded = LoadInput(aPath);
  const std::string name = g2::Utf8ToAnsi(loaded.Name).substr(0, kMaxNameLength);
  aIsPerformance = loaded.IsPerformance();
  if (aIsPerformance)
    return aG2.GetPerformance().CreateSetPerformanceMessage(name, static_cast<g2::TG2FilePerformance&>(*loaded.Data));
  return aG2.GetSlot(aSlot).CreateSetPatchMessage(name, static_cast<g2::TG2FilePatch&>(*loaded.Data));
}
