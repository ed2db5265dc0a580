/*
 * Checks how a host keeps its synth settings, writes them as a settings record and takes them back
 * from a settings answer. The setters are tried at their limits and just past them, through a
 * table of setter, getter and values. For the way back, a second TG2Mess writes the record, the
 * test puts four header bytes in front, and Answer() adds the CRC and passes the whole to the
 * fixture's host, whose settings are then compared with the writer's. A record that is cut short
 * must leave the tuning as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mess_test_util.h"
#include "message_reader.h"

namespace g2 {
namespace {

class SettingsTest : public TMessTest {
protected:
  // Returns the bare record without a command header, so a test that sends it as an answer must
  // put 01 0C 00 03 in front itself.
  Bytes Record() {
    TG2Message m;
    host.AddSetSynthSettingsMessage(m);
    return m.Bytes();
  }
};

TEST_F(SettingsTest, ANewObjectWritesTheDefaultRecord) {
  // The default name takes ten bytes, nine characters and a closing zero. A name of another length
  // would move the fields behind it and change the total of 16 + 16 + 16 = 48 bytes.
  const Bytes expected =
      Bytes{'G',  '2',  ' ',  'E',  'n',  'g',  'i',  'n',  'e',  0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x01, 0x02, 0x03, 0x0F, 0x10, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00} +
      Bytes(16, 0x00);
  EXPECT_EQ(Record(), expected);
  EXPECT_EQ(expected.size(), 48u);
}

TEST_F(SettingsTest, SettersAcceptTheirLimitsAndKeepTheValueOnARefusal) {
  struct Case {
    std::function<void(uint8_t)> set;
    std::function<uint8_t()> get;
    std::vector<uint8_t> accepted;
    std::vector<uint8_t> refused;
    const char* error;
  };
  TG2Mess& g = host;
  // Signed settings are passed as two's complement bytes: 156 is 156 - 256 = -100, and 250 is -6.
  // A valid range is therefore two pieces, 0 to 100 and 156 to 255 for the tune cent, and the
  // refused values 101 and 155 are the two ends of the gap between them.
  const Case cases[] = {
      {[&](uint8_t v) { g.SetTuneCent(v); },
       [&] { return g.TuneCent(); },
       {100, 156, 0, 255},
       {101, 155},
       "Tune cent must be between -100 ($9c) and 100 ($64)."},
      {[&](uint8_t v) { g.SetGlobalOctaveShift(v); },
       [&] { return g.GlobalOctaveShift(); },
       {2, 254},
       {3, 253},
       "Global shift active must be between -2 ($FE) or 2 ($02)."},
      {[&](uint8_t v) { g.SetTuneSemi(v); },
       [&] { return g.TuneSemi(); },
       {6, 250},
       {7, 249},
       "Tune semi must be between -6 ($FA) and 6 ($06)."},
      {[&](uint8_t v) { g.SetControlPedalGain(v); },
       [&] { return g.ControlPedalGain(); },
       {32},
       {33},
       "Control pedal gain must be between 0 and 32."},
      {[&](uint8_t v) { g.SetMidiChannelC(v); },
       [&] { return g.MidiChannelC(); },
       {16, 0},
       {17},
       "Midi channel must be between 0 and 16."},
      {[&](uint8_t v) { g.SetMidiGlobalChannel(v); },
       [&] { return g.MidiGlobalChannel(); },
       {16},
       {17},
       "Global midi channel must be between 0 and 16."},
      {[&](uint8_t v) { g.SetSysExID(v); },
       [&] { return g.SysExID(); },
       {16},
       {17},
       "Sysex ID must be between 0 and 16."},
      {[&](uint8_t v) { g.SetLocalOn(v); }, [&] { return g.LocalOn(); }, {1}, {2}, "Local on must be 0 or 1."},
      {[&](uint8_t v) { g.SetIgnoreExternalClock(v); },
       [&] { return g.IgnoreExternalClock(); },
       {1},
       {2},
       "Ignore external clock must be 0 or 1."},
  };
  for (const Case& c : cases) {
    for (uint8_t v : c.accepted) {
      c.set(v);
      EXPECT_EQ(c.get(), v) << c.error;
    }
    // The last accepted value is the one in force, 255 for the tune cent and 0 for MIDI channel C,
    // and a refusal must not disturb it.
    const uint8_t kept = c.get();
    for (uint8_t v : c.refused) {
      EXPECT_EQ(ErrorText([&] { c.set(v); }), c.error) << int(v);
      EXPECT_EQ(c.get(), kept) << c.error;
    }
  }
  // 17 characters is one over the limit, while an empty name has an error of its own. After both
  // refusals the name must still be the default.
  EXPECT_EQ(ErrorText([&] { g.SetSynthName(std::string(17, 'n')); }), "Synth name length max 16.");
  EXPECT_EQ(ErrorText([&] { g.SetSynthName(""); }), "Invalid synth name.");
  EXPECT_EQ(g.SynthName(), "G2 Engine");
}

// Every field written is read back by the settings answer, a name of 16 characters
// (without a zero byte) too; the event names the host.
TEST_F(SettingsTest, TheSettingsAnswerReadsWhatTheRecordWrites) {
  TG2Mess source;
  source.SetSynthName("Sixteen chars G2");
  // The MIDI channels and the SysEx ID get different numbers (16, 4, 5, 6, 7, 8), so two of them
  // swapped on reading would show up in the comparison.
  const std::vector<std::function<void()>> sets = {
      [&] { source.SetMemoryProtect(1); },
      [&] { source.SetMidiChannelA(16); },
      [&] { source.SetMidiChannelB(4); },
      [&] { source.SetMidiChannelC(5); },
      [&] { source.SetMidiChannelD(6); },
      [&] { source.SetMidiGlobalChannel(7); },
      [&] { source.SetSysExID(8); },
      [&] { source.SetLocalOn(1); },
      [&] { source.SetProgramChangeReceive(0); },
      [&] { source.SetProgramChangeSend(1); },
      [&] { source.SetControllersReceive(0); },
      [&] { source.SetControllersSend(0); },
      [&] { source.SetSendClock(1); },
      [&] { source.SetIgnoreExternalClock(1); },
      [&] { source.SetTuneCent(156); },
      [&] { source.SetGlobalOctaveShiftActive(1); },
      [&] { source.SetGlobalOctaveShift(254); },
      [&] { source.SetTuneSemi(250); },
      [&] { source.SetPedalPolarity(1); },
      [&] { source.SetControlPedalGain(32); },
  };
  for (const auto& set : sets) set();
  TG2Message record;
  source.AddSetSynthSettingsMessage(record);
  int events = 0;
  host.OnSynthSettingsUpdate = [&](TObject* sender, int senderID) {
    EXPECT_EQ(sender, &host);
    EXPECT_EQ(senderID, host.GetID());
    ++events;
  };
  // Header and record make 52 bytes, more than the 13 that fit in an interrupt packet, so Answer()
  // takes the extended path.
  ASSERT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00, 0x03} + record.Bytes()));
  EXPECT_EQ(events, 1);
  const TSynthSettingsRecord got = host.SynthSettings();
  const TSynthSettingsRecord want = source.SynthSettings();
  EXPECT_EQ(got.FSynthName, "Sixteen chars G2");
  const auto fields = [](const TSynthSettingsRecord& r) {
    return std::vector<int>{r.FMemoryProtect,
                            r.FMidiChannelA,
                            r.FMidiChannelB,
                            r.FMidiChannelC,
                            r.FMidiChannelD,
                            r.FMidiGlobalChannel,
                            r.FSysExID,
                            r.FLocalOn,
                            r.FProgramChangeReceive,
                            r.FProgramChangeSend,
                            r.FControllersReceive,
                            r.FControllersSend,
                            r.FSendClock,
                            r.FIgnoreExternalClock,
                            r.FTuneCent,
                            r.FGlobalOctaveShiftActive,
                            r.FGlobalOctaveShift,
                            r.FTuneSemi,
                            r.FPedalPolarity,
                            r.FControlPedalGain};
  };
  EXPECT_EQ(fields(got), fields(want));
  // Guards the comparison above, which would also hold if the setters had done nothing and both
  // sides were still at their defaults.
  EXPECT_NE(fields(got), fields(TSynthSettingsRecord{}));
}

TEST_F(SettingsTest, ACutRecordChangesNothing) {
  TG2Message record;
  host.AddSetSynthSettingsMessage(record);
  Bytes cut = Bytes{0x01, 0x0C, 0x00, 0x03} + record.Bytes();
  cut.resize(cut.size() - 17);  // the sixteen unread bytes and the pedal gain
  host.SetTuneSemi(3);
  // Answer() computes the CRC over the cut bytes, so the frame itself is valid and the refusal
  // comes from reading the record. The record was built before the tuning became 3, so applying
  // its fields one by one would have put the earlier value back.
  EXPECT_FALSE(Answer(cut));
  EXPECT_EQ(host.TuneSemi(), 3);
  EXPECT_EQ(LogCount(host, "Message too short."), 1);
}

}  // namespace
}  // namespace g2
