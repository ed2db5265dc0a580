#pragma once

// A backup of the G2's banks on disk, as `g2ctl backup --banks DIR` writes it and
// `g2ctl restore DIR` reads it:
//   DIR/patches/<bank>/<place> <name>.pch2, DIR/performances/<bank>/<place> <name>.prf2
//   (bank 01-32 and place 001-128 as the G2 shows them, names made safe), and
//   DIR/index.json: {"entries": [{"kind", "bank", "place", "category", "name", "file",
//   "checksum"}, ...]} with the G2's name (UTF-8), the file relative to DIR and the
//   FNV-1a 64 checksum of the file's bytes as 16 hexadecimal digits.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <g2synth/bank_list.h>
#include <g2synth/g2_banks.h>

// "patch" or "performance".
const char* KindWord(const g2::TBankPlace& aPlace);
// "patch 1:5" (bank and place as the G2 shows them, from 1).
std::string PlaceName(const g2::TBankPlace& aPlace);
g2::TBankPlace PlaceOf(const g2::TBankItem& aItem);

// "BANK:PLACE" (1-32, 1-128) into aPlace of mode aMode; false when it is not that.
bool ParseBankPlace(const std::string& aText, uint8_t aMode, g2::TBankPlace& aPlace);

// The file of an entry relative to the backup's folder.
std::string EntryFile(const g2::TBankPlace& aPlace, const std::string& aName);

// The checksum of the index: FNV-1a 64 of aBytes as 16 lower-case hexadecimal digits.
std::string Checksum(const std::vector<uint8_t>& aBytes);

// One entry of a backup's index.
struct TIndexEntry {
  g2::TBankPlace Place;
  uint8_t Category = 0;
  std::string Name;      // the single-byte name of the G2
  std::string File;      // relative to the backup's folder
  std::string Checksum;  // of the file's bytes
};

// The index as JSON text; entries in the order given.
std::string IndexText(const std::vector<TIndexEntry>& aEntries);
// The entries of an index's text; raises std::runtime_error with the reason when it is
// not an index (not JSON, a bad kind, a number out of range, a file outside the folder).
std::vector<TIndexEntry> ParseIndex(std::string_view aText);
// The index file of aFolder read (ParseIndex); raises std::exception with the reason
// when it is not there or not an index.
std::vector<TIndexEntry> ReadIndex(const std::string& aFolder);
// The path of the index file of aFolder.
std::string IndexPath(const std::string& aFolder);

// A progress bar on a terminal: "[=====     ] 120/300, 0:42 left", drawn again in place
// at each step; nothing when not enabled.
class TProgressBar {
public:
  TProgressBar(std::ostream& aOut, bool aEnabled, int aTotal);
  // aDone of the total are done.
  void Show(int aDone);
  // Ends the bar's line (when one was drawn).
  void Finish();

private:
  std::ostream& FOut;
  bool FEnabled;
  int FTotal;
  bool FDrawn = false;
  std::chrono::steady_clock::time_point FStart;
};
