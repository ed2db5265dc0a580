/*
 * Gives index-checked access to bank items; setting a slot takes ownership and frees the item it
 * held.
 */
#include "bank_list.h"

#include "index_check.h"

namespace g2 {

TBankItem& TBankList::GetBankItem(int index) const { return *CheckedItem(FItems, index, "Bank item"); }

void TBankList::SetBankItem(int index, std::unique_ptr<TBankItem> item) {
  CheckedItem(FItems, index, "Bank item") = std::move(item);
}

}  // namespace g2
