// The index of a bank backup, read as `g2ctl restore` and `backup --banks --resume` read
// one.

#include <stdexcept>
#include <string_view>

#include "bank_files.h"
#include "fuzz_targets.h"

namespace g2::fuzz {

int FuzzBankIndex(const uint8_t* data, size_t size) {
  std::vector<TIndexEntry> entries;
  try {
    entries = ParseIndex(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  // What was read, written again, reads back the same.
  const std::vector<TIndexEntry> again = ParseIndex(IndexText(entries));
  if (again.size() != entries.size()) throw TFuzzFailure("an index written again has other entries");
  for (size_t i = 0; i < entries.size(); ++i) {
    const TIndexEntry& a = entries[i];
    const TIndexEntry& b = again[i];
    if (!(a.Place == b.Place) || a.Category != b.Category || a.Name != b.Name || a.File != b.File ||
        a.Checksum != b.Checksum)
      throw TFuzzFailure("entry " + std::to_string(i) + " of an index written again reads otherwise");
  }
  return 0;
}

}  // namespace g2::fuzz
