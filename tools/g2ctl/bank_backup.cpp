// `g2ctl backup --banks`: every stored patch and performance into files, with an index.

#include <filesystem>
#include <map>
#include <set>

#include <g2synth/file_io.h>
#include <g2synth/g2.h>
#include <g2synth/g2_banks.h>
#include "bank_commands.h"
#include "bank_files.h"
#include "file_errors.h"
#include "g2_transfer.h"

namespace {

// The checksums of the files that an earlier backup in aFolder indexed, by file; none
// when there is no index or it does not read (said on aErr).
std::map<std::string, std::string> EarlierChecksums(const std::string& aFolder, std::ostream& aErr) {
  std::map<std::string, std::string> checksums;
  if (!std::filesystem::exists(IndexPath(aFolder))) return checksums;
  const std::string error = FileError([&] {
    for (const TIndexEntry& e : ReadIndex(aFolder)) checksums[e.File] = e.Checksum;
  });
  if (!error.empty()) aErr << IndexPath(aFolder) << ": " << error << "; every file is checked by loading it" << std::endl;
  return checksums;
}

// Whether the file at aPath is there and sound: it loads as data of aPlace's kind and,
// when the earlier index knows it, has its checksum. Its bytes into aBytes.
bool SoundFile(const std::string& aPath, const g2::TBankPlace& aPlace, const std::string& aChecksum,
               std::vector<uint8_t>& aBytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(aPath, error)) return false;
  return FileError([&] {
           aBytes = g2::ReadInputFile(aPath);
           if (!aChecksum.empty() && Checksum(aBytes) != aChecksum) throw std::runtime_error("checksum");
           if (g2::LoadContainer(aBytes).IsPerformance() != aPlace.IsPerformance()) throw std::runtime_error("kind");
         }).empty();
}

}  // namespace

int BackupBanks(g2::TG2Session& aSession, const TBankBackupOptions& aOptions, std::ostream& aOut, std::ostream& aErr) {
  const std::filesystem::path folder(aOptions.Folder);
  const auto printPath = [&](const std::string& path) {
    aOut << path << std::endl;
    if (aOptions.Written != nullptr) aOptions.Written->push_back(path);
  };
  bool complete = WriteBackup(aSession.G2(), aOptions.Folder, printPath,
                              [&aErr](const std::string& path, const std::string& error) {
                                aErr << path << ": " << error << std::endl;
                              });
  g2::TG2Librarian librarian(aSession);
  librarian.RememberLoadedWork();
  const std::vector<g2::TBankItem> entries = librarian.Entries();
  const std::map<std::string, std::string> earlier = EarlierChecksums(aOptions.Folder, aErr);

  std::vector<TIndexEntry> index;
  std::string lastDone;
  std::string stopped;  // why the backup stopped before its end
  int kept = 0;
  int refused = 0;  // entries the G2 refused to load
  TProgressBar progress(aErr, aOptions.Progress, static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size() && stopped.empty(); ++i) {
    progress.Show(static_cast<int>(i));
    const g2::TBankItem& item = entries[i];
    const g2::TBankPlace place = PlaceOf(item);
    TIndexEntry entry{place, item.Category, item.PatchName, EntryFile(place, item.PatchName), ""};
    const std::string path = (folder / entry.File).string();
    std::vector<uint8_t> bytes;
    const auto known = earlier.find(entry.File);
    if (aOptions.Resume && SoundFile(path, place, known != earlier.end() ? known->second : "", bytes)) {
      ++kept;
    } else if (!librarian.ReadEntry(place, bytes)) {
      const std::string what = PlaceName(place) + " \"" + g2::AnsiToUtf8(item.PatchName) + "\": " + librarian.Why();
      // The G2 refused this one and answers: the others may still be read.
      if (librarian.Refused() && aSession.G2().USBActive()) {
        progress.Finish();
        aErr << what << std::endl;
        ++refused;
        continue;
      }
      stopped = what;
      break;
    } else {
      const std::string error = FileError([&] {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        g2::WriteFileAtomically(path, bytes);
      });
      if (!error.empty()) {
        stopped = path + ": " + error;
        break;
      }
      progress.Finish();
      printPath(path);
    }
    entry.Checksum = Checksum(bytes);
    index.push_back(std::move(entry));
    lastDone = path;
  }
  progress.Show(static_cast<int>(index.size()));
  progress.Finish();

  // The index lists what is done, also when the backup stopped, so that --resume can
  // check the files.
  const std::string indexError = FileError([&] {
    const std::string text = IndexText(index);
    g2::WriteFileAtomically(IndexPath(aOptions.Folder), std::vector<uint8_t>(text.begin(), text.end()));
  });
  if (!indexError.empty()) {
    aErr << IndexPath(aOptions.Folder) << ": " << indexError << std::endl;
    complete = false;
  }
  if (!stopped.empty()) {
    aErr << "The backup of the banks stopped after " << index.size() << " of " << entries.size() << " entries ("
         << (lastDone.empty() ? "none saved" : "the last saved: " + lastDone) << "): " << stopped << std::endl
         << "Run it again with --resume to go on from there." << std::endl;
    complete = false;
  }
  if (!librarian.PutBackLoadedWork()) {
    aErr << librarian.Why() << (aSession.G2().USBActive() ? "" : " The G2 may hold a stored entry instead of it.")
         << std::endl;
    complete = false;
  }
  if (refused > 0) {
    aErr << refused << " of " << entries.size() << " entries could not be read." << std::endl;
    complete = false;
  }
  if (complete) {
    // The files of the earlier backup that this one does not hold go.
    std::set<std::string> now;
    for (const TIndexEntry& e : index) now.insert(e.File);
    for (const auto& [file, checksum] : earlier) {
      if (now.count(file) != 0) continue;
      std::error_code error;
      const std::string path = (folder / file).string();
      if (std::filesystem::remove(path, error)) aErr << path << ": removed (of the earlier backup)" << std::endl;
    }
  }
  if (kept > 0) aOut << kept << " of " << entries.size() << " entries were there already and sound." << std::endl;
  return complete ? 0 : 1;
}
