/*
 * Carries patches and performances between container files and a connected G2. A backup goes
 * through the performance and its slots, turns each G2 name into a file name and has the data
 * written, reporting file by file through two callbacks. An upload runs the other way: the file is
 * loaded, a G2 name is settled, and the performance or one slot builds the message for the caller.
 * The letter and blank that a backup puts before a patch's name are what the search for earlier
 * backups looks for and what NameFromFile drops again.
 */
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

// Writes data into aPath as a container of aKind; "" or the reason it was not written.
std::string WriteData(g2::TG2FileDataStream& aData, g2::TContainerKind aKind, const std::string& aPath) {
  return FileError([&] { g2::SaveContainerFile(aPath, aData, aKind); });
}

}  // namespace

std::string SafeFileName(const std::string& aName) {
  constexpr std::string_view kUnsafe = "/\\:*?\"<>|";
  std::string safe;
  for (const char c : aName) {
    // As a signed char, a byte from 0x80 up would be negative, count as below 0x20 and be lost as
    // "_".
    const auto b = static_cast<unsigned char>(c);
    // The dot test can hold for the first character only, as safe is filled from then on: "..a"
    // gives "_.a".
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
    // The null test comes before the pointer is dereferenced. An empty slot is reported like a
    // failed write, and the remaining files are still tried.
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
  // A folder that cannot be opened sets error in the constructor, so the loop ends at once with an
  // empty list; a failure while stepping on keeps the files found until then.
  for (std::filesystem::directory_iterator it(aFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::optional<g2::TContainerKind> kind = g2::ContainerKindFromPath(name);
    const bool slotPatch = kind == g2::TContainerKind::PatchFile && name.size() > 2 && name[0] >= 'A' &&
                           name[0] < static_cast<char>('A' + g2::NSLOTS) && name[1] == ' ';
    std::error_code typeError;
    if ((kind == g2::TContainerKind::PerformanceFile || slotPatch) && it->is_regular_file(typeError))
      files.push_back(it->path().string());
  }
  // Directory iteration has no set order.
  std::sort(files.begin(), files.end());
  return files;
}

bool NameFromUser(const std::string& aText, std::string& aName, std::string& aError) {
  const std::string name = g2::G2NameFromText(aText);
  // Counted after mapping, because the limit applies to the mapped name; on refusal aName stays as
  // it was.
  if (name.size() > g2::kG2NameLength) {
    aError = "the name \"" + aText + "\" has " + std::to_string(name.size()) + " characters; the G2 keeps at most " +
             std::to_string(g2::kG2NameLength);
    return false;
  }
  aName = name;
  return true;
}

std::string NameFromFile(const std::string& aText, bool aFileName, std::string& aWarning) {
  std::string text = aText;
  const auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // At most one prefix goes, and only when text follows it: "B Bass" and "003 Bass" both give
  // "Bass", while "A 003 Bass" gives "003 Bass".
  if (aFileName && text.size() > 2 && text[0] >= 'A' && text[0] <= 'D' && text[1] == ' ')
    text.erase(0, 2);
  else if (aFileName && text.size() > 4 && digit(0) && digit(1) && digit(2) && text[3] == ' ')
    text.erase(0, 4);
  const std::string name = g2::G2NameFromText(text);
  aWarning.clear();
  if (name.size() <= g2::kG2NameLength) return name;
  const std::string cut = name.substr(0, g2::kG2NameLength);
  aWarning = "the name \"" + text + "\" is cut to the G2's 16 characters: \"" + cut + "\"";
  return cut;
}

TUpload MakeUpload(g2::TG2USB& aG2, const std::string& aPath, uint8_t aSlot, const std::string& aName) {
  g2::TLoadedData loaded = LoadInput(aPath);
  TUpload upload;
  upload.IsPerformance = loaded.IsPerformance();
  if (!aName.empty()) {
    upload.Name = aName;
  } else {
    // Patch files and dumps carry no name: it comes from the file name.
    const bool fromFileName = loaded.Name == std::filesystem::path(aPath).stem().string();
    upload.Name = NameFromFile(loaded.Name, fromFileName, upload.Warning);
  }
  // The casts are unchecked and rely on IsPerformance to tell which type Data has. aSlot matters
  // only for a patch.
  if (upload.IsPerformance)
    upload.Message = aG2.GetPerformance().CreateSetPerformanceMessage(upload.Name,
                                                                      static_cast<g2::TG2FilePerformance&>(*loaded.Data));
  else
    upload.Message = aG2.GetSlot(aSlot).CreateSetPatchMessage(upload.Name, static_cast<g2::TG2FilePatch&>(*loaded.Data));
  return upload;
}
