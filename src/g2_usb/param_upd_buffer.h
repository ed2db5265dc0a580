#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "g2_message.h"
#include "thread_annotations.h"

namespace g2 {

// One parameter of one slot whose changes go to the G2 without an answer: a parameter
// value (S_SET_PARAM), a parameter selection (S_SEL_PARAM) or a morph range
// (S_SET_MORPH_RANGE). Its identity is (SubCmd, Location, Module, Param, Morph,
// Variation, ClientID); Value, Negative and Version are the latest change.
struct TParamUpdRec {
  uint8_t SubCmd = 0;
  uint8_t Location = 0;
  uint8_t Module = 0;
  uint8_t Param = 0;
  uint8_t Morph = 0;
  uint8_t Value = 0x80;  // outside 0-127: the first value stored always counts as a change
  uint8_t Negative = 0;
  uint8_t Variation = 0;
  int ClientID = 0;       // the sharing client that made the change; 0 for a local change
  uint8_t Version = 0;    // the slot's patch version when the change was made
  bool Changed = false;   // holds a value not yet written to the G2
  bool Orphaned = false;  // its client has gone: removed once its change is written
};

// The parameter changes of one slot waiting to be written, one record per parameter,
// so that while the G2 answers a request a knob turned many times leaves one record
// with its last value. The user-interface thread adds; the send thread takes the
// changed records as frames. Every member may be called from any thread (one lock).
//
// Bound: at most kMaxRecords records. At the bound the records without a pending change
// are dropped to make room; only when every record holds a change not yet written is a
// change to a further parameter refused (arFull), and the caller logs it. The records of
// a sharing client also go when it goes (RemoveClient).
class TParamUpdBuffer {
public:
  static constexpr size_t kGrowBy = 100;
  static constexpr size_t kMaxRecords = 16384;

  enum class TAddResult { arUnchanged, arChanged, arFull };

  // Records a change of the parameter that aRec identifies to aRec's Value and
  // Negative (with aRec's Version). arUnchanged when the record already holds them.
  TAddResult Add(const TParamUpdRec& aRec);
  // Appends one framed message (length, 01 38+s v sub args, CRC) per changed record of
  // slot aSlot to aFrames and clears their Changed flags. A record of another SubCmd
  // than the three gives no frame.
  void TakeChanged(uint8_t aSlot, std::vector<std::vector<uint8_t>>& aFrames);
  // The same, appending to aClientIDs the ClientID of each frame's record.
  void TakeChanged(uint8_t aSlot, std::vector<std::vector<uint8_t>>& aFrames, std::vector<int>& aClientIDs);
  // Forgets the records of sharing client aClientID: at once those without a pending
  // change, the others once their change was taken.
  void RemoveClient(int aClientID);
  // The command of aRec for slot aSlot, not framed: 01 38+s v sub args after the two
  // length bytes.
  static std::unique_ptr<TG2SendMessage> Message(uint8_t aSlot, const TParamUpdRec& aRec);
  // Clears every Changed flag (a stop drops what was not written).
  void DropChanges();
  // Records in use, and the length of the record array (grown by kGrowBy).
  size_t Count() const;
  size_t Length() const;
  // True when a record holds a change not yet taken.
  bool HasChanges() const;

private:
  mutable TMutex FRecordsLock;
  std::vector<TParamUpdRec> FRecords GUARDED_BY(FRecordsLock);
  size_t FChangedCount GUARDED_BY(FRecordsLock) = 0;
};

}  // namespace g2
