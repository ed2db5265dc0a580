/*
 * Turns the synth settings into the byte record of the protocol and back. Write appends the name,
 * four lead bytes, 18 field bytes and a tail of zeros; Read takes the same layout apart by fixed
 * offsets after the name. The two share no table, so a field moved in one has to move in the
 * other.
 */
#include "synth_settings.h"

#include "device_strings.h"

namespace g2 {

namespace {
constexpr size_t kFieldBytes = 22;   // after the name: 4 unused bytes and 18 field bytes
constexpr size_t kTrailingZeros = 16;
}  // namespace

void TSynthSettings::Write(TBytes& bytes) const {
  AppendG2String(bytes, Name);
  // Flags are shifted without a mask, so they must be 0 or 1: a ProgramChangeSend of 2 would set
  // the bit of ProgramChangeReceive.
  const uint8_t fields[] = {0x80,
                            0x00,
                            0x00,
                            0x00,
                            static_cast<uint8_t>(MemoryProtect << 7),
                            MidiChannelA,
                            MidiChannelB,
                            MidiChannelC,
                            MidiChannelD,
                            MidiGlobalChannel,
                            SysExID,
                            static_cast<uint8_t>(LocalOn << 7),
                            static_cast<uint8_t>(ProgramChangeReceive << 1 | ProgramChangeSend),
                            static_cast<uint8_t>(ControllersReceive << 1 | ControllersSend),
                            static_cast<uint8_t>(SendClock << 6 | IgnoreExternalClock << 5),
                            TuneCent,
                            static_cast<uint8_t>(GlobalOctaveShiftActive << 7),
                            GlobalOctaveShift,
                            TuneSemi,
                            0x00,
                            static_cast<uint8_t>(PedalPolarity << 7 | 0x40),
                            ControlPedalGain};
  bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
  bytes.insert(bytes.end(), kTrailingZeros, 0);
}

bool TSynthSettings::Read(const uint8_t* data, size_t size, size_t position) {
  std::string name;
  // The name goes to a local first, so that a record cut short after it leaves Name as it was.
  if (!ReadG2String(data, size, position, name) || size - position < kFieldBytes) return false;
  // Skips the lead bytes: f[0] is the MemoryProtect byte and f[17] the last of the 22.
  const uint8_t* f = data + position + 4;
  Name = name;
  MemoryProtect = f[0] >> 7 & 1;
  MidiChannelA = f[1];
  MidiChannelB = f[2];
  MidiChannelC = f[3];
  MidiChannelD = f[4];
  MidiGlobalChannel = f[5];
  SysExID = f[6];
  LocalOn = f[7] >> 7 & 1;
  ProgramChangeReceive = f[8] >> 1 & 1;
  ProgramChangeSend = f[8] & 1;
  ControllersReceive = f[9] >> 1 & 1;
  ControllersSend = f[9] & 1;
  SendClock = f[10] >> 6 & 1;
  IgnoreExternalClock = f[10] >> 5 & 1;
  TuneCent = f[11];
  GlobalOctaveShiftActive = f[12] >> 7 & 1;
  GlobalOctaveShift = f[13];
  TuneSemi = f[14];
  PedalPolarity = f[16] >> 7 & 1;
  ControlPedalGain = f[17];
  return true;
}

}  // namespace g2
