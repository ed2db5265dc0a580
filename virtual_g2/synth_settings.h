#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "device_framing.h"

namespace g2 {

// The G2's synth settings as its settings record carries them (answer to the synth
// settings query, and the set-settings command). The defaults differ from a new host's,
// so that a host that does not apply the record stays visibly different.
struct TSynthSettings {
  std::string Name = "Virtual G2";
  uint8_t MemoryProtect = 0;
  uint8_t MidiChannelA = 1;
  uint8_t MidiChannelB = 2;
  uint8_t MidiChannelC = 3;
  uint8_t MidiChannelD = 4;
  uint8_t MidiGlobalChannel = 16;
  uint8_t SysExID = 5;
  uint8_t LocalOn = 1;
  uint8_t ProgramChangeReceive = 1;
  uint8_t ProgramChangeSend = 1;
  uint8_t ControllersReceive = 1;
  uint8_t ControllersSend = 0;
  uint8_t SendClock = 1;
  uint8_t IgnoreExternalClock = 0;
  uint8_t TuneCent = 0xFE;  // -2
  uint8_t GlobalOctaveShiftActive = 1;
  uint8_t GlobalOctaveShift = 0xFF;  // -1
  uint8_t TuneSemi = 2;
  uint8_t PedalPolarity = 1;
  uint8_t ControlPedalGain = 12;

  // Appends the record: the name as a G2 string, 80 00 00 00, the fields with their bit
  // places, and 16 zero bytes.
  void Write(TBytes& bytes) const;
  // Reads a record at position of data (size bytes): the name (up to a zero byte or 16
  // characters) and the 22 bytes after it; the 16 trailing bytes are not needed. Returns
  // false, with nothing changed, when the bytes are missing.
  bool Read(const uint8_t* data, size_t size, size_t position);
};

}  // namespace g2
