#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

// One note: number, attack and release velocity, 7 bits each in the chunk.
struct G2SYNTH_EXPORT TNote {
  uint8_t Note = 64;
  uint8_t Attack = 0;
  uint8_t Release = 0;

  void Init() { *this = TNote{}; }
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
};

// The last note played and the notes held (chunk 0x69); never empty, at most 32 notes.
class G2SYNTH_EXPORT TCurrentNote {
public:
  static constexpr int MaxNotes = 32;

  TCurrentNote() { Init(); }
  // The last note and one held note with the defaults.
  void Init();
  // Replaces the last note and the list with the chunk's; raises "Read error." (and
  // changes nothing) when the chunk ends early.
  void Read(TPatchChunk& aChunk);
  // Raises "Note count N out of range." for an empty list or more than 32 notes.
  void Write(TPatchChunk& aChunk);
  int AddNote(std::unique_ptr<TNote> aValue);

  TNote& LastNote() { return FLastNote; }
  const TNote& LastNote() const { return FLastNote; }
  int Count() const { return static_cast<int>(FNotes.size()); }
  TNote& Items(int index) const { return *CheckedItem(FNotes, index, "Note"); }

private:
  TNote FLastNote;
  uint8_t FNoteCount = 0;
  std::vector<std::unique_ptr<TNote>> FNotes;
};

}  // namespace g2
