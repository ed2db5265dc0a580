// `g2ctl restore DIR`: the entries of a bank backup stored into their places.

#include <filesystem>

#include <g2synth/file_io.h>
#include <g2synth/g2.h>
#include <g2synth/g2_banks.h>
#include "bank_commands.h"
#include "bank_files.h"
#include "file_errors.h"
#include "g2_transfer.h"

namespace {

// Whether the restore takes aEntry.
bool Wanted(const TIndexEntry& aEntry, const TRestoreOptions& aOptions) {
  // An empty Only passes both tests, so both kinds are taken.
  if (aOptions.Only == "patches" && aEntry.Place.IsPerformance()) return false;
  if (aOptions.Only == "performances" && !aEntry.Place.IsPerformance()) return false;
  // The option counts banks from 1 and the entry from 0: option 3 matches Place.Bank 2.
  return aOptions.Bank == 0 || aEntry.Place.Bank + 1 == aOptions.Bank;
}

std::string Quoted(const std::string& aName) { return "\"" + g2::AnsiToUtf8(aName) + "\""; }

}  // namespace

int RestoreBanks(g2::TG2Session& aSession, const TRestoreOptions& aOptions, std::ostream& aOut, std::ostream& aErr) {
  std::vector<TIndexEntry> entries;
  // One bad entry makes ReadIndex throw, so a damaged index ends the restore here, before the
  // librarian is created.
  const std::string indexError = FileError([&] { entries = ReadIndex(aOptions.Folder); });
  if (!indexError.empty()) {
    aErr << IndexPath(aOptions.Folder) << ": " << indexError << std::endl;
    return 1;
  }
  // Filtering before the loop makes the bar's total and the final count cover only the wanted
  // entries.
  std::erase_if(entries, [&](const TIndexEntry& e) { return !Wanted(e, aOptions); });

  g2::TG2Librarian librarian(aSession);
  librarian.SetWorkSlot(aOptions.Slot);
  // Has to come before the first upload, which replaces what its slot holds. PutBackLoadedWork
  // after the loop is the counterpart.
  librarian.RememberLoadedWork();
  int stored = 0, unchanged = 0, refused = 0, failed = 0;
  // A non-empty stopped ends the loop and later becomes the reason printed. lastDone also moves on
  // for unchanged entries, since those need no further work.
  std::string lastDone, stopped;
  TProgressBar progress(aErr, aOptions.Progress && !aOptions.DryRun, static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size() && stopped.empty(); ++i) {
    progress.Show(static_cast<int>(i));
    const TIndexEntry& entry = entries[i];
    const std::string path = (std::filesystem::path(aOptions.Folder) / entry.File).string();
    const std::string where = entry.File + " -> " + PlaceName(entry.Place);
    const auto refuse = [&](const std::string& why) {
      progress.Finish();
      aErr << where << ": " << why << std::endl;
      ++refused;
    };
    std::vector<uint8_t> bytes;
    // The checksum is compared before the bytes are parsed, so an altered file is reported as such
    // and not as a loading error. The kind is checked last because it needs the parsed file.
    const std::string error = FileError([&] {
      bytes = g2::ReadInputFile(path);
      if (Checksum(bytes) != entry.Checksum) throw std::runtime_error("the file does not have the index's checksum");
      if (g2::LoadContainer(bytes).IsPerformance() != entry.Place.IsPerformance())
        throw std::runtime_error(std::string("the file does not hold a ") + KindWord(entry.Place));
    });
    if (!error.empty()) {
      refuse(error);
      continue;
    }
    std::string warning;
    // The name comes from the index and not from the file's name, which SafeFileName may have
    // changed.
    const std::string name = NameFromFile(g2::AnsiToUtf8(entry.Name), false, warning);
    if (!warning.empty()) aErr << where << ": warning: " << warning << std::endl;

    // A null result is treated as an empty place, which can be filled without --force.
    const g2::TBankItem* there = librarian.Find(entry.Place);
    const bool sameName = there != nullptr && there->PatchName == name;
    // Leaves before any read or upload. That is why a place with the same name is only announced
    // as a comparison: its content has not been read yet.
    if (aOptions.DryRun) {
      if (there == nullptr)
        aOut << "would store " << where << " " << Quoted(name) << std::endl;
      else if (sameName)
        aOut << "would compare " << where << " " << Quoted(name) << " with what the place holds" << std::endl;
      else if (aOptions.Force)
        aOut << "would replace " << Quoted(there->PatchName) << " by " << where << " " << Quoted(name) << std::endl;
      else
        aOut << "would refuse " << where << ": the place holds " << Quoted(there->PatchName) << " (--force replaces it)"
             << std::endl;
      continue;
    }
    if (there != nullptr && sameName) {
      // The same name: the same entry, unless its data differ.
      std::vector<uint8_t> held;
      if (!librarian.ReadEntry(entry.Place, held)) {
        stopped = where + ": " + librarian.Why();
        break;
      }
      // Equal content is not written again, even with --force. Running a stopped restore once more
      // therefore passes over the entries stored before as unchanged, as long as their names
      // match.
      if (g2::TG2Librarian::SameContent(held, bytes)) {
        ++unchanged;
        lastDone = where;
        continue;
      }
      if (!aOptions.Force) {
        refuse("the place holds another " + std::string(KindWord(entry.Place)) + " of the same name (--force replaces it)");
        continue;
      }
    } else if (there != nullptr && !aOptions.Force) {
      refuse("the place holds " + Quoted(there->PatchName) + " (--force replaces it)");
      continue;
    }
    // Performances have a slot value of their own. Patches go through the slot that was also given
    // to SetWorkSlot.
    const uint8_t slot = entry.Place.IsPerformance() ? g2::kPerformanceSlot : aOptions.Slot;
    // Store runs only after a successful Upload. Otherwise the place would receive whatever the
    // slot held before.
    if (!librarian.Upload(bytes, name, slot) || !librarian.Store(slot, entry.Place)) {
      // Only a refusal lets the others go on; no answer or no G2 ends the restore.
      if (!librarian.Refused() || !aSession.G2().USBActive()) {
        stopped = where + ": " + librarian.Why();
        break;
      }
      progress.Finish();
      aErr << where << ": " << librarian.Why() << std::endl;
      ++failed;
      continue;
    }
    if (aOptions.Verify) {
      std::vector<uint8_t> back;
      // Reads the place itself, so the comparison covers the store as well as the upload. A
      // mismatch counts as failed, but the new data stays in the place.
      if (!librarian.ReadEntry(entry.Place, back)) {
        stopped = where + ": verifying: " + librarian.Why();
        break;
      }
      if (!g2::TG2Librarian::SameContent(back, bytes)) {
        progress.Finish();
        aErr << where << ": the place holds other data than the file after the store" << std::endl;
        ++failed;
        continue;
      }
    }
    ++stored;
    lastDone = where;
    progress.Finish();
    aOut << "stored " << where << " " << Quoted(name) << (aOptions.Verify ? ", verified" : "") << std::endl;
  }
  progress.Finish();
  // A dry run has uploaded nothing, so there is no loaded work to put back and no tally to print.
  if (aOptions.DryRun) return 0;
  // Unchanged entries do not count against success, since their places already hold the wanted
  // data.
  bool complete = refused == 0 && failed == 0;
  if (!stopped.empty()) {
    aErr << "The restore stopped (" << (lastDone.empty() ? "nothing done" : "the last done: " + lastDone)
         << "): " << stopped << std::endl;
    complete = false;
  }
  // Attempted after an early stop too, because earlier uploads may already have replaced the
  // loaded work.
  if (!librarian.PutBackLoadedWork()) {
    aErr << librarian.Why() << std::endl;
    complete = false;
  }
  // After a stop the four counts add up to less than the total: if the fifth of 10 entries stops
  // the restore after four stores, the line says 4 stored of 10.
  aOut << "Stored " << stored << ", unchanged " << unchanged << ", refused " << refused << ", failed " << failed
       << " of " << entries.size() << " entries." << std::endl;
  return complete ? 0 : 1;
}
