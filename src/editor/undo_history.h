#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

namespace g2 {

// What the undo list of the window shows, and what redo does, beside the library's undo
// stack of one patch (which holds the undo messages themselves: the window undoes
// through it). Each entry of the stack gets the name of the edit that filed it; an edit
// the window did not make itself (none is expected) is named "Edit". Undoing moves the
// entry to the redo list with the action that makes the edit again; a new edit empties
// the redo list, and so does a patch that is read anew (its stack starts afresh).
//
// The stack's size and newest entry are all the library shows of it, so the history
// follows them (Follow): a stack that grew got new entries, one that shrank lost its
// newest (an undo), one at its bound whose newest entry changed lost its oldest.
class TUndoHistory {
public:
  // Makes an edit again; false when it could not be sent.
  using TRedo = std::function<bool()>;
  struct TEntry {
    QString Name;
    TRedo Redo;
  };

  // The entries that can be undone, oldest first, and those that can be redone, the
  // next one to redo last.
  const std::vector<TEntry>& Done() const { return FDone; }
  const std::vector<TEntry>& Undone() const { return FUndone; }

  // Everything forgotten (a patch read anew, another patch selected).
  void Clear();
  // The library's stack now holds aCount entries, aTop its newest (any identity of
  // it; nullptr for none). aName names what filed the entries it gained (the edit
  // that just ended), aRedo makes it again. Returns whether anything changed.
  bool Follow(size_t aCount, const void* aTop, const QString& aName = QString(), TRedo aRedo = nullptr);
  // An undo is on its way: when the stack shrinks next, its entry goes to the redo list.
  void UndoSent() { ++FUndosSent; }
  // The undo announced last was not sent after all.
  void UndoNotSent() {
    if (FUndosSent > 0) --FUndosSent;
  }
  // The next entry to redo, taken off the redo list; none (an empty name) when the list
  // is empty. While it runs, the edit it makes does not empty the redo list.
  TEntry TakeRedo();
  // An edit of the user (not a redo) was sent: the redo list goes.
  void NewEdit() { FUndone.clear(); }

private:
  std::vector<TEntry> FDone;
  std::vector<TEntry> FUndone;
  const void* FTop = nullptr;
  int FUndosSent = 0;
};

}  // namespace g2
