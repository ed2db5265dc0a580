/*
 * Carries the last note and the list of current notes to and from a patch chunk. The last note
 * comes first, then the count, then the notes, a note being three 7-bit values.
 */
#include "current_note.h"

#include "chunk_fields.h"
#include "g2_exception.h"

namespace g2 {

void TNote::Read(TPatchChunk& aChunk) {
  Note = static_cast<uint8_t>(aChunk.ReadBits(7));
  Attack = static_cast<uint8_t>(aChunk.ReadBits(7));
  Release = static_cast<uint8_t>(aChunk.ReadBits(7));
}

void TNote::Write(TPatchChunk& aChunk) const {
  WriteField(aChunk, Note, 7);
  WriteField(aChunk, Attack, 7);
  WriteField(aChunk, Release, 7);
}

void TCurrentNote::Init() {
  FLastNote.Init();
  FNotes.clear();
  // The chunk stores the count less one, so an empty list has no encoding; a fresh object
  // therefore holds one default note.
  AddNote(std::make_unique<TNote>());
  FNoteCount = 1;
}

void TCurrentNote::Read(TPatchChunk& aChunk) {
  // Read aside and taken whole: a chunk that ends early leaves the notes as they were.
  TNote last;
  last.Read(aChunk);
  // Stored values 0 to 31 mean 1 to 32 notes.
  const auto count = static_cast<uint8_t>(aChunk.ReadBits(5) + 1);
  if (aChunk.Logging()) aChunk.Log("Num Notes = " + std::to_string(count));
  aChunk.Log("Nte Att Rel");
  std::vector<std::unique_ptr<TNote>> notes;
  notes.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto note = std::make_unique<TNote>();
    note->Read(aChunk);
    if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({note->Note, note->Attack, note->Release}));
    notes.push_back(std::move(note));
  }
  FLastNote = last;
  FNoteCount = count;
  FNotes = std::move(notes);
}

void TCurrentNote::Write(TPatchChunk& aChunk) {
  // Checked before the first bit is written; with no notes the stored count would be -1.
  if (Count() < 1 || Count() > MaxNotes) throw EG2Error("Note count " + std::to_string(Count()) + " out of range.");
  FLastNote.Write(aChunk);
  FNoteCount = static_cast<uint8_t>(Count());
  aChunk.WriteBits(static_cast<uint32_t>(FNoteCount - 1), 5);
  for (const auto& note : FNotes) note->Write(aChunk);
}

int TCurrentNote::AddNote(std::unique_ptr<TNote> aValue) {
  FNotes.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
