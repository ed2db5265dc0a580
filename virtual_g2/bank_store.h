#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_framing.h"

namespace g2 {

// One stored patch (mode 0) or performance (mode 1) of the device's bank list.
struct TBankEntry {
  uint8_t Mode = 0;
  uint8_t Bank = 0;
  uint8_t Patch = 0;
  uint8_t Category = 0;
  std::string Name;  // at most 16 characters, none below 0x20
  TBytes Data;       // the chunk sequence (model_bytes.h); empty for a name without data
};

// The device's bank list, ordered by mode, bank and place. Not thread-safe.
class TBankStore {
public:
  static constexpr int kModes = 2;
  static constexpr int kBanks = 32;
  static constexpr int kPlacesPerBank = 128;

  // Puts entry at its place (replacing what is there); its name is made fit for the
  // list (cut to 16 characters, control characters become '_'). False for a mode, bank
  // or place beyond the list.
  bool Put(TBankEntry entry);
  // Puts entry at the place after the last one of its mode; false when the mode is full.
  bool Append(TBankEntry entry);
  // The entry at that place, or none.
  const TBankEntry* Find(uint8_t mode, uint8_t bank, uint8_t patch) const;
  const std::vector<TBankEntry>& Entries() const { return FEntries; }

  // The answer to a list query for (mode, bank, patch), after its header bytes
  // (01 0C pv 13): four zero bytes, the mode, then the entries of that mode from that
  // place on, each run started by 03 bank place, each entry its name, a zero byte unless
  // the name has 16 characters, and its category. It ends with 04 after the mode's last
  // entry; when more than maxEntries remain it ends earlier with 03 bank place-1 05, so
  // that the host's counters (one more after each entry and after 05) ask next for
  // exactly the first entry not listed.
  TBytes ListBody(uint8_t mode, uint8_t bank, uint8_t patch, int maxEntries) const;

private:
  std::vector<TBankEntry> FEntries;
};

}  // namespace g2
