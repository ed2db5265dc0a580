#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

// One stored patch or performance as the G2 lists it.
struct G2SYNTH_EXPORT TBankItem {
  uint8_t Cmd = 0;
  uint8_t Mode = 0;
  uint8_t Bank = 0;
  uint8_t Patch = 0;
  uint8_t Category = 0;
  std::string PatchName;
};

// The G2's bank entries; owns its items.
class G2SYNTH_EXPORT TBankList {
public:
  // Appends item and returns its index.
  int AddBankItem(std::unique_ptr<TBankItem> item) {
    FItems.push_back(std::move(item));
    return static_cast<int>(FItems.size()) - 1;
  }
  // The item at index; raises "Bank item index N out of range." outside the list.
  TBankItem& GetBankItem(int index) const;
  void SetBankItem(int index, std::unique_ptr<TBankItem> item);
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TBankItem>> FItems;
};

}  // namespace g2
