/*
 * Gives checked access to owned items: an index outside 0..size-1 raises EG2Error before the list
 * is touched.
 */
#include "bank_list.h"

#include "g2_exception.h"

namespace g2 {

namespace {
void CheckIndex(int index, size_t count) {
  if (index < 0 || static_cast<size_t>(index) >= count)
    throw EG2Error("Bank item index " + std::to_string(index) + " out of range.");
}
}  // namespace

TBankItem& TBankList::GetBankItem(int index) const {
  CheckIndex(index, FItems.size());
  return *FItems[static_cast<size_t>(index)];
}

// Destroys the item held there before, which ends references to it from GetBankItem.
void TBankList::SetBankItem(int index, std::unique_ptr<TBankItem> item) {
  CheckIndex(index, FItems.size());
  FItems[static_cast<size_t>(index)] = std::move(item);
}

}  // namespace g2
