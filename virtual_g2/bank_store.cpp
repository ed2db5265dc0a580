/*
 * Keeps the bank list in one vector sorted by mode, bank and place, with at most one entry per
 * place. Entries come in through Put, which finds the spot by binary search; Append only works out
 * a place and hands over to it. Append and ListBody count on the sorted order when they scan.
 */
#include "bank_store.h"

#include <algorithm>
#include <tuple>

#include "device_strings.h"

namespace g2 {

namespace {
constexpr uint8_t kListStartRun = 0x03;
constexpr uint8_t kListEndOfMode = 0x04;
constexpr uint8_t kListNextPlace = 0x05;
constexpr char kReplacement = '_';

auto Place(const TBankEntry& entry) { return std::make_tuple(entry.Mode, entry.Bank, entry.Patch); }

std::string ListName(const std::string& name) {
  std::string fit = name.substr(0, kMaxG2StringLength);
  for (char& c : fit)
    if (static_cast<unsigned char>(c) < 0x20) c = kReplacement;
  return fit;
}
}  // namespace

bool TBankStore::Put(TBankEntry entry) {
  if (entry.Mode >= kModes || entry.Bank >= kBanks || entry.Patch >= kPlacesPerBank) return false;
  entry.Name = ListName(entry.Name);
  // lower_bound gives the first entry that is not before the new one: either the same place, which
  // is replaced, or the spot where an insert keeps the order.
  auto at = std::lower_bound(FEntries.begin(), FEntries.end(), entry,
                             [](const TBankEntry& a, const TBankEntry& b) { return Place(a) < Place(b); });
  if (at != FEntries.end() && Place(*at) == Place(entry))
    *at = std::move(entry);
  else
    FEntries.insert(at, std::move(entry));
  return true;
}

bool TBankStore::Append(TBankEntry entry) {
  int next = 0;
  // The last match wins, and gaps before it stay free. A last entry at bank 2 place 127 gives 2 *
  // 128 + 127 + 1 = 384, so bank 3 place 0.
  for (const TBankEntry& e : FEntries)
    if (e.Mode == entry.Mode) next = e.Bank * kPlacesPerBank + e.Patch + 1;
  if (next >= kBanks * kPlacesPerBank) return false;
  entry.Bank = static_cast<uint8_t>(next / kPlacesPerBank);
  entry.Patch = static_cast<uint8_t>(next % kPlacesPerBank);
  return Put(std::move(entry));
}

const TBankEntry* TBankStore::Find(uint8_t mode, uint8_t bank, uint8_t patch) const {
  for (const TBankEntry& e : FEntries)
    if (Place(e) == std::make_tuple(mode, bank, patch)) return &e;
  return nullptr;
}

TBytes TBankStore::ListBody(uint8_t mode, uint8_t bank, uint8_t patch, int maxEntries) const {
  TBytes body{0, 0, 0, 0, mode};
  int listed = 0;
  bool counted = false;  // whether the host's counters point at the next entry
  uint8_t nextBank = 0, nextPatch = 0;
  for (const TBankEntry& e : FEntries) {
    if (e.Mode != mode || std::make_tuple(e.Bank, e.Patch) < std::make_tuple(bank, patch)) continue;
    // A cut before place 0 of a bank would need the counter below 0: list one more then.
    if (listed >= std::max(maxEntries, 1) && e.Patch > 0) {
      body.insert(body.end(), {kListStartRun, e.Bank, static_cast<uint8_t>(e.Patch - 1), kListNextPlace});
      return body;
    }
    // A new run starts at the first entry and after a gap: places 0-3 and 5 make two runs. After
    // place 127 nextPatch is 128, which no entry has, so a change of bank starts one too.
    if (!counted || e.Bank != nextBank || e.Patch != nextPatch) body.insert(body.end(), {kListStartRun, e.Bank, e.Patch});
    AppendG2String(body, e.Name);
    body.push_back(e.Category);
    counted = true;
    nextBank = e.Bank;
    nextPatch = static_cast<uint8_t>(e.Patch + 1);
    ++listed;
  }
  body.push_back(kListEndOfMode);
  return body;
}

}  // namespace g2
