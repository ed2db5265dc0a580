/*
 * Follow compares the caller's count with the size of the done list, then drops or adds entries
 * until the two agree.
 */
#include "undo_history.h"

#include <utility>

namespace g2 {

void TUndoHistory::Clear() {
  FDone.clear();
  FUndone.clear();
  FTop = nullptr;
  FUndosSent = 0;
}

bool TUndoHistory::Follow(size_t aCount, const void* aTop, const QString& aName, TRedo aRedo) {
  const QString name = aName.isEmpty() ? QStringLiteral("Edit") : aName;
  bool changed = false;
  if (aCount == FDone.size() && aTop != FTop && aCount > 0) {
    // At the stack's bound a new entry pushes the oldest out.
    FDone.erase(FDone.begin());
    FDone.push_back({name, aRedo});
    changed = true;
  }
  // With two undos announced and a size going from 5 to 3, entry 4 moves first and entry 3 second,
  // so TakeRedo gives entry 3 back first. Unannounced drops are lost.
  while (FDone.size() > aCount) {
    if (FUndosSent > 0) {
      --FUndosSent;
      FUndone.push_back(std::move(FDone.back()));
    }
    FDone.pop_back();
    changed = true;
  }
  while (FDone.size() < aCount) {
    FDone.push_back({name, aRedo});
    changed = true;
  }
  FTop = aTop;
  return changed;
}

TUndoHistory::TEntry TUndoHistory::TakeRedo() {
  if (FUndone.empty()) return {};
  TEntry entry = std::move(FUndone.back());
  FUndone.pop_back();
  return entry;
}

}  // namespace g2
