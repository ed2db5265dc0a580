#pragma once

#include <cstddef>
#include <cstdint>

namespace g2 {

class TVirtualSynth;

// Applies the G2's patch-editing commands to the patch of one slot (and, for global
// knobs, to the performance): parameter, morph and mode changes; knob, global knob and
// MIDI controller assignments and their page selections; parameter and module labels;
// modules added, recoloured, moved, deleted and their uprate; cables added, deleted and
// recoloured; and the chunks that a command carries (description, notes, and the lists
// that come with new modules). All or nothing: a command that cannot be applied as a
// whole leaves the model as it was. Not thread-safe: the caller holds the device's model
// lock.
class TPatchEditor {
public:
  // synth is not owned and must outlive the editor; slot is 0-3.
  TPatchEditor(TVirtualSynth& synth, uint8_t slot) : FSynth(synth), FSlot(slot) {}

  // Whether sub opens an editing sub-message (the chunk ids count as sub-commands).
  static bool IsEditing(uint8_t sub);

  // Applies the sub-messages of one command, data[0..size), one after the other.
  // Returns 0 when every one was applied; otherwise, with nothing changed, the R_ERROR
  // code (TDeviceError): deBadArgument for no sub-message at all, a missing byte, a field
  // out of range, a module, parameter or cable that is not there, a module index that is
  // taken, an unknown module type, a cable that exists already, a module deleted while
  // cables hang on it; deBadData for a chunk that does not parse or adds what the patch
  // cannot hold (a second value set or label record of a module, a cable to nowhere), or
  // a patch that would no longer write; deUnknownCommand for a sub-command that is not
  // an edit.
  uint8_t Apply(const uint8_t* data, size_t size);

private:
  TVirtualSynth& FSynth;
  uint8_t FSlot;
};

}  // namespace g2
