/*
 * Holds the modules of a patch part, either as owner or as a list of links to modules owned
 * elsewhere, and finds them by index or by position on the grid. Ownership is fixed at
 * construction and decides which of AddModule and AddModuleLink is allowed. Reading creates
 * modules through the patch part, so a list without one can read only an empty chunk.
 */
#include "module_list.h"

#include <algorithm>
#include <cmath>

#include "chunk_fields.h"
#include "g2_consts.h"
#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_file_patch_part.h"

namespace g2 {

// One item type serves both kinds of list: the flag in the deleter says whether dropping the item
// frees the module.
void TModuleList::TItemDeleter::operator()(TG2FileModule* aModule) const {
  if (FOwns) delete aModule;
}

TModuleList::TModuleList(bool AOwnsObjects, TG2FilePatchPart* aPatchPart)
    : FOwnsObjects(AOwnsObjects), FPatchPart(aPatchPart) {}

TModuleList::~TModuleList() { Init(); }

// The copies are made for the given patch part. They go in through AddModule, so a non-empty
// source needs AOwnsObjects to be true.
std::unique_ptr<TModuleList> TModuleList::CopySelected(bool AOwnsObjects, TG2FilePatchPart* aPatchPart,
                                                       const TModuleList& aModuleList) {
  auto list = std::make_unique<TModuleList>(AOwnsObjects, aPatchPart);
  list->FModuleCount = static_cast<uint8_t>(aModuleList.GetSelectedCount());
  for (const TItem& module : aModuleList.FItems) list->AddModule(module->CreateCopy(aPatchPart));
  return list;
}

void TModuleList::Init() {
  // A freed module deselects itself in its patch part; the list is taken apart first so
  // that nothing it calls sees a half-emptied list.
  std::vector<TItem> items = std::move(FItems);
  // A moved-from vector is not promised to be empty, hence the clear.
  FItems.clear();
  while (!items.empty()) items.pop_back();
  FLocation = 0;
}

int TModuleList::AddModule(std::unique_ptr<TG2FileModule> aValue) {
  if (!FOwnsObjects) throw EG2Error("Module list does not own its modules.");
  FItems.emplace_back(aValue.release(), TItemDeleter{true});
  return Count() - 1;
}

int TModuleList::AddModuleLink(TG2FileModule* aValue) {
  if (FOwnsObjects) throw EG2Error("Module list owns its modules.");
  FItems.emplace_back(aValue, TItemDeleter{false});
  return Count() - 1;
}

// Also takes null, which DeleteModule passes when no module has the index; it matches nothing and
// the list stays as it is.
void TModuleList::RemoveModule(TG2FileModule* aValue) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [aValue](const TItem& m) { return m.get() == aValue; });
  if (it == FItems.end()) return;
  // Moved out first, so the module is freed at the end of the method, when the list no longer
  // contains it.
  TItem item = std::move(*it);
  FItems.erase(it);
}

TG2FileModule* TModuleList::FindModule(int aModuleIndex) const {
  for (const TItem& module : FItems)
    if (module->ModuleIndex() == aModuleIndex) return module.get();
  return nullptr;
}

void TModuleList::DeleteModule(uint8_t aModuleIndex) { RemoveModule(FindModule(aModuleIndex)); }

int TModuleList::GetMaxModuleIndex() const {
  // An empty list gives 0, the same as a list whose only module has index 0.
  int result = 0;
  for (const TItem& module : FItems) result = std::max<int>(result, module->ModuleIndex());
  return result;
}

int TModuleList::GetSelectedCount() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const TItem& m) { return m->Selected(); }));
}

template <class TInDirection>
TG2FileModule* TModuleList::Neighbour(uint8_t aModuleIndex, TInDirection inDirection) const {
  TG2FileModule* module = FindModule(aModuleIndex);
  if (!module) return nullptr;
  // Starting from the module itself means it is returned when nothing lies in that direction; null
  // is returned only for an unknown index.
  TG2FileModule* best = module;
  float bestDistance = 0;
  for (const TItem& candidate : FItems) {
    // Modules without parameters are passed over. The direction test looks at one axis only, so a
    // module lower down but several columns aside still counts as under.
    if (candidate->ParameterCount() == 0 || !inDirection(*candidate, *module)) continue;
    // Columns and rows are scaled to common units first, as a step across and a step down differ
    // in size.
    const int dx = candidate->Col() * UNITS_COL - module->Col() * UNITS_COL;
    const int dy = candidate->Row() * UNITS_ROW - module->Row() * UNITS_ROW;
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    // 0 stands for no candidate yet. A real candidate differs in row or column, so its distance is
    // above 0. On a tie the earlier one in the list stays.
    if (bestDistance == 0 || distance < bestDistance) {
      best = candidate.get();
      bestDistance = distance;
    }
  }
  return best;
}

TG2FileModule* TModuleList::GetModuleAbove(uint8_t aModuleIndex) const {
  return Neighbour(aModuleIndex, [](const TG2FileModule& c, const TG2FileModule& m) { return c.Row() < m.Row(); });
}

TG2FileModule* TModuleList::GetModuleUnder(uint8_t aModuleIndex) const {
  return Neighbour(aModuleIndex, [](const TG2FileModule& c, const TG2FileModule& m) { return c.Row() > m.Row(); });
}

TG2FileModule* TModuleList::GetModuleLeft(uint8_t aModuleIndex) const {
  return Neighbour(aModuleIndex, [](const TG2FileModule& c, const TG2FileModule& m) { return c.Col() < m.Col(); });
}

TG2FileModule* TModuleList::GetModuleRight(uint8_t aModuleIndex) const {
  return Neighbour(aModuleIndex, [](const TG2FileModule& c, const TG2FileModule& m) { return c.Col() > m.Col(); });
}

void TModuleList::Read(TPatchChunk& aChunk) {
  FModuleCount = static_cast<uint8_t>(aChunk.ReadBits(8));
  if (aChunk.Logging()) {
    aChunk.Log("Module list, count = " + std::to_string(FModuleCount));
    aChunk.Log("Typ Idx Row Col Clr Upr Isl Un1 Mde");
  }
  // The count is weighed against what is left in the chunk before memory is reserved and modules
  // are made.
  CheckRecordsFit(aChunk, FModuleCount, TModuleRecord::MinBits());
  FItems.reserve(FItems.size() + FModuleCount);
  for (int i = 0; i < FModuleCount; ++i) {
    // The whole record first: its type and index say what to make.
    TModuleRecord record;
    record.Read(aChunk);
    if (!FPatchPart) throw EG2Error("Patch not assigned to patchpart");
    std::unique_ptr<TG2FileModule> module = FPatchPart->CreateModule(record.ModuleIndex, record.TypeID);
    // The module gets its record before it joins the list, so a failure up to here leaves no
    // half-filled module behind.
    module->SetRecordFields(record);
    AddModule(std::move(module));
  }
}

void TModuleList::Write(TPatchChunk& aChunk) {
  // Written before the cast below, so a size that does not fit in 8 bits is caught rather than cut
  // short.
  WriteField(aChunk, static_cast<uint32_t>(FItems.size()), 8);
  FModuleCount = static_cast<uint8_t>(FItems.size());
  for (const TItem& module : FItems) module->Record().Write(aChunk);
}

}  // namespace g2
