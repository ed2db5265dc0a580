/*
 * Moves patches and performances between the G2's banks, its slots and files, and keeps a sorted
 * copy of the bank list in FEntries. Commands go through Ask, which waits for the outcome and
 * leaves the reason for a failure in FWhy and FRefused. Loads and uploads mark what they overwrite
 * in FSlotChanged and FPerformanceChanged. RememberLoadedWork takes a snapshot and clears those
 * marks, and PutBackLoadedWork uses both to restore and check the loaded work, so the snapshot
 * must come before the first load.
 */
#include "g2_banks.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "bank_list_query.h"
#include "g2.h"
#include "g2_exception.h"
#include "global_knob_list.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "patch_chunk.h"
#include "stream.h"

namespace g2 {

namespace {

// The variations the G2 holds of every patch (and takes in an upload).
constexpr int kG2Variations = 10;

// The one sort key of FEntries: mode, then bank, then place. The sort and each binary search must
// agree on it.
auto PlaceOf(const TBankItem& aItem) { return std::make_tuple(aItem.Mode, aItem.Bank, aItem.Patch); }

// Counts from one for the reader: bank 0, place 4 of the patches reads "patch 1:5".
std::string PlaceText(const TBankPlace& aPlace) {
  return std::string(aPlace.IsPerformance() ? "performance " : "patch ") + std::to_string(aPlace.Bank + 1) + ":" +
         std::to_string(aPlace.Place + 1);
}

std::string SlotText(uint8_t aSlot) {
  return aSlot == kPerformanceSlot ? "the performance" : std::string("slot ") + static_cast<char>('A' + aSlot);
}

std::string OutcomeText(const TRequestOutcome& aOutcome) {
  if (aOutcome.Kind == TRequestOutcome::TKind::rkRefused) {
    char code[3];
    // The mask keeps the code to two hex digits, which with the terminator just fill the buffer.
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(aOutcome.ErrorNo) & 0xFFu);
    return std::string("the G2 refused it (error ") + code + ")";
  }
  return aOutcome.Reason.empty() ? "it failed" : aOutcome.Reason;
}

// The chunk sequence of aData written with the G2's variations (a performance with its
// settings chunk first); aData gains the variations it lacked.
std::vector<uint8_t> ChunksAsTheG2Holds(TG2FileDataStream& aData) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  // Only a performance has settings to write; for a patch the cast gives null and the chunks start
  // with its data.
  if (auto* performance = dynamic_cast<TG2FilePerformance*>(&aData)) performance->WriteSettings(chunk);
  aData.Write(chunk, kG2Variations);
  return stream.Bytes();
}

}  // namespace

// Starts from the list the model already holds; no request is sent.
TG2Librarian::TG2Librarian(TG2Session& aSession) : FSession(aSession) { TakeModelList(); }

// Rebuilds FEntries from the model with valid places only, sorted and with one entry per place, as
// Find and Store need it.
void TG2Librarian::TakeModelList() {
  FEntries.clear();
  TBankList& list = FSession.G2().BankList();
  for (int i = 0; i < list.Count(); ++i) {
    const TBankItem& item = list.GetBankItem(i);
    if (!TBankPlace{item.Mode, item.Bank, item.Patch}.Valid()) continue;
    FEntries.push_back(item);
  }
  // The sort must be stable: entries of one place keep their list order, so the last listed is
  // still last when duplicates go.
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const TBankItem& a, const TBankItem& b) { return PlaceOf(a) < PlaceOf(b); });
  // A place listed twice keeps its last entry.
  auto last = std::unique(FEntries.rbegin(), FEntries.rend(),
                          [](const TBankItem& a, const TBankItem& b) { return PlaceOf(a) == PlaceOf(b); });
  // Working backwards gathers the kept entries at the end. From A1, A2, B (A1 and A2 at one place)
  // A2 and B stay, last.base() points at A2, and the erase drops A1.
  FEntries.erase(FEntries.begin(), last.base());
}

// Replaces the model's list with copies, so the model owns its items apart from FEntries.
void TG2Librarian::PutModelList() {
  TBankList& list = FSession.G2().BankList();
  list.Clear();
  for (const TBankItem& item : FEntries) list.AddBankItem(std::make_unique<TBankItem>(item));
}

// The result points into FEntries and holds only until the entries next change, as by Store or
// RefreshBankList. Null when the place is not listed.
const TBankItem* TG2Librarian::Find(const TBankPlace& aPlace) const {
  const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), std::make_tuple(aPlace.Mode, aPlace.Bank, aPlace.Place),
                                   [](const TBankItem& a, const auto& place) { return PlaceOf(a) < place; });
  return at != FEntries.end() && PlaceOf(*at) == std::make_tuple(aPlace.Mode, aPlace.Bank, aPlace.Place) ? &*at
                                                                                                        : nullptr;
}

// Sends one command and waits for its outcome until aDeadline at the latest. FWhy and FRefused are
// written on failure only, so after a success they may still tell of an earlier one.
bool TG2Librarian::Ask(std::unique_ptr<TG2SendMessage> aMessage, const std::string& aWhat,
                       TClock::time_point aDeadline) {
  // Without a connection the transport applies a command to the model at once, as
  // acknowledged: nothing of that would reach the G2.
  if (!FSession.G2().USBActive()) {
    FWhy = aWhat + ": the connection to the G2 ended.";
    FRefused = false;
    return false;
  }
  ++FRequests;
  // Callers pass one deadline through a series of commands, so each gets only the time the others
  // left, and never a negative one.
  const auto left = std::max(std::chrono::milliseconds{0},
                             std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TClock::now()));
  const TRequestOutcome outcome = FSession.Request(std::move(aMessage), left);
  if (outcome.Acknowledged()) return true;
  FWhy = aWhat + ": " + OutcomeText(outcome);
  FRefused = outcome.Kind == TRequestOutcome::TKind::rkRefused;
  return false;
}

bool TG2Librarian::RefreshBankList(std::chrono::milliseconds aTimeLimit) {
  const auto deadline = TClock::now() + aTimeLimit;
  TG2USB& g2 = FSession.G2();
  // Starts again from the default place, whatever an earlier listing left there.
  g2.NextBankListCmd = TNextBankListCmd{};
  TNextBankListCmd last{};
  int queries = 0;
  bool failed = false;
  for (;;) {
    std::string why;
    // A copy, because the model's value can change while the query runs and the place asked for is
    // still needed as last.
    const TNextBankListCmd next = g2.NextBankListCmd;
    switch (NextListQuery(next, last, queries, failed, why)) {
      case TListQueryStep::lqDone:
        TakeModelList();
        return true;
      case TListQueryStep::lqIncomplete:
        // After a failed query Ask has already set a more exact reason, which must not be
        // overwritten.
        if (!failed) {
          FWhy = "Reading the bank list: " + why + ".";
          FRefused = false;
        }
        // An incomplete list is taken over too, so the entries that did arrive can be found.
        TakeModelList();
        return false;
      case TListQueryStep::lqAsk:
        break;
    }
    ++queries;
    // Lets the next round see whether the answer moved the place on.
    last = next;
    failed = !Ask(g2.CreateListMessage(next.Mode, next.Bank, next.Patch), "Reading the bank list", deadline);
    // With the connection gone, FEntries stays as it was before the refresh.
    if (failed && !g2.USBActive()) return false;
  }
}

// Each message is made only once the one before it was acknowledged, and the first failure ends
// the chain with its reason in FWhy.
bool TG2Librarian::ReadSlot(uint8_t aSlot, bool aName, TClock::time_point aDeadline) {
  TG2USBSlot& slot = FSession.G2().GetSlot(aSlot);
  const std::string what = "Reading " + SlotText(aSlot);
  return Ask(slot.CreateGetPatchVersionMessage(), what, aDeadline) &&
         Ask(slot.CreateGetPatchMessage(), what, aDeadline) &&
         (!aName || Ask(slot.CreateGetPatchNameMessage(), what, aDeadline));
}

// Brings the model up to date with the G2: version, settings, the slots in turn, then the global
// knobs. It stops at the first failure, which can leave the model partly read.
bool TG2Librarian::ReadWholePerformance(TClock::time_point aDeadline) {
  TG2USB& g2 = FSession.G2();
  TG2USBPerformance& performance = g2.GetPerformance();
  const std::string what = "Reading the performance";
  if (!Ask(g2.CreateGetPatchVersionMessage(), what, aDeadline) ||
      !Ask(performance.CreateGetPerfSettingsMessage(), what, aDeadline))
    return false;
  for (uint8_t s = 0; s < NSLOTS; ++s)
    if (!ReadSlot(s, false, aDeadline)) return false;
  return Ask(performance.CreateGetGlobalKnobsMessage(), what, aDeadline);
}

// Has the G2 load a bank entry and then reads the result back into the model. For a performance
// place aSlot is ignored, as the whole performance is replaced. Bad places and slots throw before
// any request is sent.
bool TG2Librarian::Load(const TBankPlace& aPlace, uint8_t aSlot, bool aName, TClock::time_point aDeadline) {
  if (!aPlace.Valid()) throw EG2Error("Bank place out of range.");
  if (!aPlace.IsPerformance() && aSlot >= NSLOTS) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  const uint8_t slot = aPlace.IsPerformance() ? kPerformanceSlot : aSlot;
  TG2USBPerformance& performance = FSession.G2().GetPerformance();
  const std::string what = "Retrieving " + PlaceText(aPlace) + " into " + SlotText(slot);
  if (!Ask(performance.CreateRetrieveMessage(slot, aPlace.Bank, aPlace.Place), what, aDeadline)) return false;
  // Marked before the reading back, so the work counts as changed even if that part fails.
  if (aPlace.IsPerformance())
    FPerformanceChanged = true;
  else
    FSlotChanged[slot] = true;
  if (aPlace.IsPerformance()) return ReadWholePerformance(aDeadline);
  if (!ReadSlot(slot, aName, aDeadline)) return false;
  // Without asking, the slot takes the name the list gives the entry.
  if (!aName)
    if (const TBankItem* item = Find(aPlace)) performance.GetSlot(slot).SetPatchName(item->PatchName);
  return true;
}

// The limit becomes one deadline for the retrieve and all the reads after it.
bool TG2Librarian::Retrieve(const TBankPlace& aPlace, uint8_t aSlot, std::chrono::milliseconds aTimeLimit) {
  return Load(aPlace, aSlot, true, TClock::now() + aTimeLimit);
}

// Once the G2 acknowledges the store, the entry is built from the model and put into the list,
// which saves reading the bank list again.
bool TG2Librarian::Store(uint8_t aSlot, const TBankPlace& aPlace, std::chrono::milliseconds aTimeLimit) {
  if (!aPlace.Valid()) throw EG2Error("Bank place out of range.");
  if (aSlot > kPerformanceSlot) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  if ((aSlot == kPerformanceSlot) != aPlace.IsPerformance())
    throw EG2Error(aPlace.IsPerformance() ? "A performance place takes the performance, not a slot."
                                          : "A patch place takes a slot's patch, not the performance.");
  TG2USBPerformance& performance = FSession.G2().GetPerformance();
  if (!Ask(performance.CreateStoreMessage(aSlot, aPlace.Bank, aPlace.Place),
           "Storing " + SlotText(aSlot) + " into " + PlaceText(aPlace), TClock::now() + aTimeLimit))
    return false;
  TBankItem item;
  item.Mode = aPlace.Mode;
  item.Bank = aPlace.Bank;
  item.Patch = aPlace.Place;
  if (aSlot == kPerformanceSlot) {
    item.PatchName = performance.PerformanceName();
  } else {
    TG2USBSlot& slot = performance.GetSlot(aSlot);
    item.PatchName = slot.PatchName();
    // With no patch in the model the item keeps its default category.
    if (slot.Patch() != nullptr) item.Category = slot.Patch()->PatchDescription().Category();
  }
  item.PatchName = item.PatchName.substr(0, 16);
  // Finds either the entry of this place, which is replaced, or the spot to insert at. Both keep
  // FEntries sorted with one entry per place.
  const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), item,
                                   [](const TBankItem& a, const TBankItem& b) { return PlaceOf(a) < PlaceOf(b); });
  if (at != FEntries.end() && PlaceOf(*at) == PlaceOf(item))
    *at = item;
  else
    FEntries.insert(at, item);
  PutModelList();
  return true;
}

// The file's content decides between performance and patch; aSlot matters only for a patch. The
// name is cut to 16 characters.
bool TG2Librarian::Upload(const std::vector<uint8_t>& aFile, const std::string& aName, uint8_t aSlot,
                          std::chrono::milliseconds aTimeLimit) {
  TLoadedData loaded = LoadContainer(aFile, std::nullopt, &FSession.G2());
  const std::string name = aName.substr(0, 16);
  const auto deadline = TClock::now() + aTimeLimit;
  TG2USBPerformance& performance = FSession.G2().GetPerformance();
  if (TG2FilePerformance* data = loaded.Performance()) {
    // Set before the request, so an upload that fails or runs out of time still counts as a change
    // to put back. The slot's mark below works the same way.
    FPerformanceChanged = true;
    return Ask(performance.CreateSetPerformanceMessage(name, *data), "Uploading the performance", deadline);
  }
  if (aSlot >= NSLOTS) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  FSlotChanged[aSlot] = true;
  return Ask(performance.GetSlot(aSlot).CreateSetPatchMessage(name, *loaded.Patch()),
             "Uploading the patch into " + SlotText(aSlot), deadline);
}

// The snapshot is taken from the model without asking the G2, and as file bytes, so later changes
// to the model do not reach it.
void TG2Librarian::RememberLoadedWork() {
  FRemembered = SaveContainer(FSession.G2().GetPerformance(), TContainerKind::PerformanceFile);
  // A performance file keeps no name of its own.
  FRememberedName = FSession.G2().GetPerformance().PerformanceName();
  FPerformanceChanged = false;
  std::fill(std::begin(FSlotChanged), std::end(FSlotChanged), false);
}

// Tells what was marked as overwritten; no content is compared here.
bool TG2Librarian::LoadedWorkChanged() const {
  return FPerformanceChanged || std::find(std::begin(FSlotChanged), std::end(FSlotChanged), true) != std::end(FSlotChanged);
}

// Sets the slot that ReadEntry loads patches into, overwriting what it holds.
void TG2Librarian::SetWorkSlot(uint8_t aSlot) {
  if (aSlot >= NSLOTS) throw EG2Error("Slot index " + std::to_string(aSlot) + " out of range.");
  FWorkSlot = aSlot;
}

// Goes through the loaded work: a patch replaces the one in FWorkSlot, a performance replaces
// everything. aFile is written only when the load succeeded.
bool TG2Librarian::ReadEntry(const TBankPlace& aPlace, std::vector<uint8_t>& aFile, std::chrono::milliseconds aTimeLimit) {
  if (!Load(aPlace, FWorkSlot, false, TClock::now() + aTimeLimit)) return false;
  TG2USBPerformance& performance = FSession.G2().GetPerformance();
  if (aPlace.IsPerformance()) {
    aFile = SaveContainer(performance, TContainerKind::PerformanceFile);
  } else {
    TG2FilePatch* patch = performance.GetSlot(FWorkSlot).Patch();
    if (patch == nullptr) throw EG2Error("Patch in slot unassigned!");
    aFile = SaveContainer(*patch, TContainerKind::PatchFile);
  }
  return true;
}

// Uploads only what is marked as changed, reads it back and compares it with the snapshot. Without
// marks it returns true and sends nothing.
bool TG2Librarian::PutBackLoadedWork(std::chrono::milliseconds aTimeLimit) {
  if (!LoadedWorkChanged()) return true;
  if (FRemembered.empty()) {
    FWhy = "Nothing was remembered to put back.";
    return false;
  }
  const auto deadline = TClock::now() + aTimeLimit;
  TG2USB& g2 = FSession.G2();
  TG2USBPerformance& performance = g2.GetPerformance();
  // Must live to the end of the method, as before refers into it.
  TLoadedData remembered = LoadContainer(FRemembered, TContainerKind::PerformanceFile, &g2);
  TG2FilePerformance& before = *remembered.Performance();
  // The reason passed in may be FWhy itself. That works because the new text is built in full
  // before it is assigned.
  const auto fail = [this](const std::string& why) {
    FWhy = "The loaded work was not put back: " + why;
    FRefused = false;
    return false;
  };
  // A patch's upload (as its retrieve) drops the global knobs on that slot: with such
  // knobs the whole performance goes back.
  const TGlobalKnobList& knobs = before.GlobalKnobList();
  // One assigned knob is enough: with a knob on slot 1 and slot 1 changed, the whole performance
  // is sent. The mark is a member, so after a failure the next call takes the same way.
  for (int i = 0; i < knobs.Count() && !FPerformanceChanged; ++i)
    if (knobs.GetGlobalKnob(i).IsAssigned() && knobs.GetGlobalKnob(i).SlotIndex() < NSLOTS &&
        FSlotChanged[knobs.GetGlobalKnob(i).SlotIndex()])
      FPerformanceChanged = true;
  if (FPerformanceChanged) {
    // The reading back matters: the comparison below looks at the model, which must first show
    // what the G2 now holds.
    if (!Ask(performance.CreateSetPerformanceMessage(FRememberedName, before), "Uploading the performance",
             deadline) ||
        !ReadWholePerformance(deadline))
      return fail(FWhy);
    if (performance.PerformanceName() != FRememberedName ||
        !SameContent(SaveContainer(performance, TContainerKind::PerformanceFile), FRemembered))
      return fail("the G2 holds another performance than before.");
    // Cleared only after the comparison, so a failed attempt keeps its marks and can be repeated.
    FPerformanceChanged = false;
    std::fill(std::begin(FSlotChanged), std::end(FSlotChanged), false);
    return true;
  }
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    if (!FSlotChanged[s]) continue;
    // Patch and name both come from the snapshot, not from the model, whose slot was overwritten.
    TG2FileSlot& was = before.GetSlot(s);
    if (!Ask(performance.GetSlot(s).CreateSetPatchMessage(was.PatchName(), *was.Patch()),
             "Uploading the patch into " + SlotText(s), deadline) ||
        !ReadSlot(s, true, deadline))
      return fail(FWhy);
  }
  // The whole performance compared, the global knobs read again too.
  if (!Ask(performance.CreateGetGlobalKnobsMessage(), "Reading the global knobs", deadline)) return fail(FWhy);
  // Names are compared for unchanged slots too, and apart from the content check that follows.
  for (uint8_t s = 0; s < NSLOTS; ++s)
    if (performance.GetSlot(s).PatchName() != before.GetSlot(s).PatchName())
      return fail(SlotText(s) + " holds another patch than before.");
  if (!SameContent(SaveContainer(performance, TContainerKind::PerformanceFile), FRemembered))
    return fail("the G2 holds other patches than before.");
  // FPerformanceChanged is already false on this path, so clearing the slots leaves no mark.
  std::fill(std::begin(FSlotChanged), std::end(FSlotChanged), false);
  return true;
}

// Remembers the loaded work, reads the entry and puts the work back, all within one time limit.
// When only the putting back fails the result is false, although aFile has been filled.
bool TG2Librarian::ReadEntryKeepingWork(const TBankPlace& aPlace, std::vector<uint8_t>& aFile,
                                        std::chrono::milliseconds aTimeLimit) {
  const auto deadline = TClock::now() + aTimeLimit;
  RememberLoadedWork();
  const bool read = ReadEntry(aPlace, aFile, aTimeLimit);
  // Saved because PutBackLoadedWork may overwrite FWhy with a reason of its own.
  const std::string why = FWhy;
  const auto left = std::max(std::chrono::milliseconds{0},
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()));
  // Runs even after a failed read, since the load may already have replaced a slot or the
  // performance.
  const bool putBack = PutBackLoadedWork(left);
  // Two failures are joined, the reading first. If only the reading failed its reason is restored;
  // if only the putting back failed, FWhy already holds that one.
  if (!read && !putBack) FWhy = why + "; " + FWhy;
  if (!read && putBack) FWhy = why;
  return read && putBack;
}

// Compares by writing both files' data again in the same form, so differences in the container or
// in the number of variations stored do not by themselves count.
bool TG2Librarian::SameContent(const std::vector<uint8_t>& aFile1, const std::vector<uint8_t>& aFile2) {
  TLoadedData one = LoadContainer(aFile1);
  TLoadedData two = LoadContainer(aFile2);
  // A patch and a performance never match, so their chunks need not be written.
  if (one.IsPerformance() != two.IsPerformance()) return false;
  return ChunksAsTheG2Holds(*one.Data) == ChunksAsTheG2Holds(*two.Data);
}

}  // namespace g2
