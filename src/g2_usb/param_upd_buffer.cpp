/*
 * Keeps one record per parameter, so a burst of changes collapses into the last value before it is
 * written. Add files a change and marks its record; TakeChanged turns the marked records into
 * framed messages and clears the marks. Records outlive the write, which lets Add recognise a
 * repeated value. A lock guards the list together with FChangedCount, which must equal the number
 * of marked records.
 */
#include "param_upd_buffer.h"

#include "g2_protocol.h"
#include "g2_message.h"

namespace g2 {

namespace {

// Value, Negative and Version are left out because they are what a later change overwrites.
// ClientID belongs to the key, so two clients changing one parameter hold separate records and
// each frame keeps its own client.
bool SameParameter(const TParamUpdRec& a, const TParamUpdRec& b) {
  return a.SubCmd == b.SubCmd && a.Location == b.Location && a.Module == b.Module && a.Param == b.Param &&
         a.Morph == b.Morph && a.Variation == b.Variation && a.ClientID == b.ClientID;
}

}  // namespace

// Builds the unframed message; Frame adds the framing through PrepareForSend. The byte order of
// each case is the wire layout, so it must not be rearranged.
std::unique_ptr<TG2SendMessage> TParamUpdBuffer::Message(uint8_t aSlot, const TParamUpdRec& r) {
  auto message = std::make_unique<TG2SendMessage>();
  const uint8_t head[] = {MESSAGE_R, static_cast<uint8_t>(CMD_NO_RESP + CMD_SLOT + aSlot), r.Version, r.SubCmd};
  for (uint8_t b : head) message->WriteMessage(b);
  const auto write = [&message](std::initializer_list<uint8_t> aBytes) {
    for (uint8_t b : aBytes) message->WriteMessage(b);
  };
  switch (r.SubCmd) {
    case S_SET_PARAM:
      write({r.Location, r.Module, r.Param, r.Value, r.Variation});
      break;
    case S_SEL_PARAM:
      write({0x00, r.Location, r.Module, r.Param});
      break;
    default:  // S_SET_MORPH_RANGE
      write({r.Location, r.Module, r.Param, r.Morph, r.Value, r.Negative, r.Variation});
      break;
  }
  return message;
}

namespace {

// The frame of one record, framed as PrepareForSend frames a command.
std::vector<uint8_t> Frame(uint8_t aSlot, const TParamUpdRec& r) {
  std::unique_ptr<TG2SendMessage> message = TParamUpdBuffer::Message(aSlot, r);
  message->PrepareForSend();
  return message->Bytes();
}

}  // namespace

TParamUpdBuffer::TAddResult TParamUpdBuffer::Add(const TParamUpdRec& aRec) {
  TLock recordsLock(FRecordsLock);
  TParamUpdRec* record = nullptr;
  for (TParamUpdRec& r : FRecords)
    if (SameParameter(r, aRec)) {
      record = &r;
      break;
    }
  if (record == nullptr) {
    if (FRecords.size() >= kMaxRecords) {
      // A record without a pending change holds only the value written last: such
      // records make room (the next change of their parameter is written, even when it
      // repeats that value), so that a long session never runs out of records.
      std::erase_if(FRecords, [](const TParamUpdRec& r) { return !r.Changed; });
      // Still full means that every record waits to be written; the new change is refused and the
      // list stays as it is.
      if (FRecords.size() >= kMaxRecords) return TAddResult::arFull;
    }
    if (FRecords.capacity() <= FRecords.size() + 1) FRecords.reserve(FRecords.capacity() + kGrowBy);
    TParamUpdRec fresh = aRec;
    // 0x80 lies just above the parameter range of 0 to 127, so a first change to 0 differs from it
    // and is not taken for a repeat.
    fresh.Value = 0x80;
    fresh.Negative = 0;
    fresh.Changed = false;
    FRecords.push_back(fresh);
    record = &FRecords.back();
  }
  if (record->Value == aRec.Value && record->Negative == aRec.Negative) return TAddResult::arUnchanged;
  record->Value = aRec.Value;
  record->Negative = aRec.Negative;
  record->Version = aRec.Version;
  // Counts a record once however often it changes before the write: 10, 20, 30 in a row add 1 to
  // the count and yield one frame with 30.
  if (!record->Changed) ++FChangedCount;
  record->Changed = true;
  return TAddResult::arChanged;
}

void TParamUpdBuffer::TakeChanged(uint8_t aSlot, std::vector<std::vector<uint8_t>>& aFrames) {
  std::vector<int> clientIDs;
  TakeChanged(aSlot, aFrames, clientIDs);
}

// Appends to both lists without clearing them; frame and client ID are pushed together so their
// positions match.
void TParamUpdBuffer::TakeChanged(uint8_t aSlot, std::vector<std::vector<uint8_t>>& aFrames,
                                  std::vector<int>& aClientIDs) {
  TLock recordsLock(FRecordsLock);
  if (FChangedCount == 0) return;
  for (TParamUpdRec& r : FRecords) {
    if (!r.Changed) continue;
    // A record of another kind is not written (nothing sends one); its flag goes too.
    if (r.SubCmd == S_SET_PARAM || r.SubCmd == S_SEL_PARAM || r.SubCmd == S_SET_MORPH_RANGE) {
      aFrames.push_back(Frame(aSlot, r));
      aClientIDs.push_back(r.ClientID);
    }
    r.Changed = false;
    --FChangedCount;
  }
  // Orphaned records had to stay until their last change was framed; now they can go.
  std::erase_if(FRecords, [](const TParamUpdRec& r) { return r.Orphaned; });
}

void TParamUpdBuffer::RemoveClient(int aClientID) {
  if (aClientID == 0) return;
  TLock recordsLock(FRecordsLock);
  for (TParamUpdRec& r : FRecords)
    if (r.ClientID == aClientID) r.Orphaned = true;
  // Erasing only unmarked records leaves FChangedCount correct; a departed client's pending change
  // is still written.
  std::erase_if(FRecords, [](const TParamUpdRec& r) { return r.Orphaned && !r.Changed; });
}

void TParamUpdBuffer::DropChanges() {
  TLock recordsLock(FRecordsLock);
  for (TParamUpdRec& r : FRecords) r.Changed = false;
  FChangedCount = 0;
  std::erase_if(FRecords, [](const TParamUpdRec& r) { return r.Orphaned; });
}

size_t TParamUpdBuffer::Count() const {
  TLock recordsLock(FRecordsLock);
  return FRecords.size();
}

size_t TParamUpdBuffer::Length() const {
  TLock recordsLock(FRecordsLock);
  return FRecords.capacity();
}

bool TParamUpdBuffer::HasChanges() const {
  TLock recordsLock(FRecordsLock);
  return FChangedCount > 0;
}

}  // namespace g2
