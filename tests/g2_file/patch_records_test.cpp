// The knob, controller, label, description, notes and current-note chunks of a patch.
#include <gtest/gtest.h>

#include <functional>

#include "cable_list.h"
#include "chunk_test_util.h"
#include "controller_list.h"
#include "current_note.h"
#include "g2_file_patch.h"
#include "knob_list.h"
#include "module_labels.h"
#include "module_list.h"
#include "module_parameters.h"
#include "parameter_labels.h"
#include "patch_description.h"
#include "patch_notes.h"

namespace g2 {
namespace {

// Every list of the model answers an index beyond it with the library's error.
TEST(IndexedAccess, AnIndexOutOfRangeRaisesTheLibrarysError) {
  auto patch = Construct<TG2FilePatch>();
  struct Case {
    std::function<void()> access;
    std::string error;
  };
  const Case cases[] = {
      {[&] { patch->GetModuleList(ltVA).Items(0); }, "Module index 0 out of range."},
      {[&] { patch->GetCableList(ltFX).Items(-1); }, "Cable index -1 out of range."},
      {[&] { patch->GetParameterList(ltVA).Items(3); }, "Parameter set index 3 out of range."},
      {[&] { patch->GetModuleLabels(ltVA).Items(0); }, "Module label index 0 out of range."},
      {[&] { patch->ControllerList().Items(2); }, "Controller index 2 out of range."},
      {[&] { patch->CurrentNote().Items(5); }, "Note index 5 out of range."},
  };
  for (const Case& c : cases) {
    try {
      c.access();
      ADD_FAILURE() << "no error: " << c.error;
    } catch (const EG2Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// Writes object, reads the bytes into a fresh object and writes that again.
template <typename T, typename Setup>
void ExpectRoundTrip(Setup setup) {
  // The comparison is on bytes, not fields: a field that Read loses changes the second writing,
  // while one that Write leaves out is missing from both. The exact layout is pinned by the tests
  // that compare with PackBits.
  T original;
  setup(original);
  const Bytes written = ChunkBytes([&](TPatchChunk& c) { original.Write(c); });
  T copy;
  ReadChunkBytes(written, [&](TPatchChunk& c) { copy.Read(c); });
  EXPECT_EQ(ChunkBytes([&](TPatchChunk& c) { copy.Write(c); }), written);
}

TEST(KnobList, NewPatchChunkIsCountAndOneZeroBitPerKnob) {
  TKnobList knobs;
  // The 16-bit count and 120 single bits make 136 bits, which is 17 bytes. The count goes out high
  // byte first, so 120 stands in byte 1 and byte 0 stays zero.
  Bytes expected(17, 0);
  expected[1] = 120;
  EXPECT_EQ(BodyBytes([&](TPatchChunk& c) { knobs.Write(c); }), expected);
}

TEST(KnobList, AssignedKnobTakesTwentyBits) {
  TKnobList knobs;
  TKnob& knob = knobs.Items(0);
  knob.SetAssigned(1);
  knob.SetLocation(2);
  knob.SetModuleIndex(2);
  const Bytes body = BodyBytes([&](TPatchChunk& c) { knobs.Write(c); });
  // 120 in 16 bits, then 1, 10, 00000010, 00, 0000000, then 119 zero bits.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), PackBits({{120, 16}, {1, 1}, {2, 2}, {2, 8}, {0, 2}, {0, 7}}));
  // The assigned knob takes 1 + 2 + 8 + 2 + 7 = 20 bits and the other 119 take one each. These 139
  // bits fill 18 bytes, and the two count bytes make it 20.
  EXPECT_EQ(body.size(), 2u + (20 + 119 + 7) / 8);
}

TEST(KnobList, RoundTripsAndFindsAssignments) {
  ExpectRoundTrip<TKnobList>([](TKnobList& knobs) {
    for (int i : {0, 5, 119}) {
      TKnob& k = knobs.Items(i);
      k.SetAssigned(1);
      k.SetLocation(static_cast<uint8_t>(i % 3));
      k.SetModuleIndex(static_cast<uint8_t>(i + 1));
      k.SetIsLed(1);
      k.SetParamIndex(static_cast<uint8_t>(i % 128));
    }
  });
  TKnobList knobs;
  knobs.Items(7).SetAssigned(1);
  knobs.Items(7).SetLocation(ltVA);
  knobs.Items(7).SetModuleIndex(3);
  knobs.Items(7).SetParamIndex(4);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), 7);
  EXPECT_EQ(knobs.FindKnob(ltFX, 3, 4), -1);
  // DeleteModule ends the assignment but leaves the knob's location, module and parameter: further
  // down, SetAssigned(1) alone makes knob 7 answer for the same parameter again.
  knobs.DeleteModule(ltVA, 3);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), -1);
  // The lookup follows every change of a knob: the first knob on the parameter wins.
  knobs.Items(9).SetAssigned(1);
  knobs.Items(9).SetLocation(ltVA);
  knobs.Items(9).SetModuleIndex(3);
  knobs.Items(9).SetParamIndex(4);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), 9);
  knobs.Items(7).SetAssigned(1);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), 7);
  // Knob 9 is still assigned to parameter 4, so moving knob 7 away uncovers it; a lookup that
  // remembered just one knob per parameter would answer -1.
  knobs.Items(7).SetParamIndex(5);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), 9);
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 5), 7);
  knobs.Items(9).Init();
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 4), -1);
  knobs.Init();
  EXPECT_EQ(knobs.FindKnob(ltVA, 3, 5), -1);
  EXPECT_EQ(knobs.Find(120), nullptr);
  EXPECT_EQ(ErrorText([&] { knobs.Items(120); }), "Knob index 120 out of range.");
}

TEST(KnobList, MoreKnobsThanTheListHoldsIsAnError) {
  // All 121 bits are present, so the read does not fail for want of data. It fails on asking for
  // knob 120, the 121st, which the list does not have.
  const Bytes chunk = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(121, 16);
    for (int i = 0; i < 121; ++i) c.WriteBits(0, 1);
  });
  TKnobList knobs;
  EXPECT_EQ(ErrorText([&] { ReadChunkBytes(chunk, [&](TPatchChunk& c) { knobs.Read(c); }); }),
            "Knob index 120 out of range.");
  // The refused count does not stay behind: the list still writes its 120 knobs.
  const Bytes written = BodyBytes([&](TPatchChunk& c) { knobs.Write(c); });
  EXPECT_EQ(written.size(), 17u);  // the 16-bit count and one bit a knob
}

TEST(KnobList, ChunkLogListsAssignedKnobs) {
  TKnobList knobs;
  knobs.Items(3).SetAssigned(1);
  knobs.Items(3).SetModuleIndex(12);
  knobs.Items(3).SetParamIndex(5);
  const Bytes chunk = ChunkBytes([&](TPatchChunk& c) { knobs.Write(c); });
  std::vector<std::string> log;
  TKnobList copy;
  ReadChunkBytes(chunk, [&](TPatchChunk& c) { copy.Read(c); }, &log);
  // The size is asserted first because log.end() - 3 is invalid on a shorter log. The knob's
  // location was never set and shows as 0.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"KnobList, count = 120", "Knb Loc Mod Isl Par", "  3   0  12   0   5"}));
}

TEST(ControllerList, NewPatchHasVolumeAndOctaveShift) {
  // After the 7-bit count, a controller takes 24 bits: its MIDI number in 7, the location in 2,
  // the module or section in 8 and the parameter in 7. The defaults are number 7 on section 2 and
  // number 17 on section 7.
  TControllerList controllers;
  EXPECT_EQ(BodyBytes([&](TPatchChunk& c) { controllers.Write(c); }),
            PackBits({{2, 7}, {7, 7}, {2, 2}, {2, 8}, {0, 7}, {17, 7}, {2, 2}, {7, 8}, {0, 7}}));
  EXPECT_EQ(controllers.FindMidiCC(ltPatch, PATCH_VOLUME, VOLUME_LEVEL), 7);
  // FindMidiCC answers 0 when no controller matches. The location is part of the key, since a
  // module and a section of the patch settings can have the same number.
  EXPECT_EQ(controllers.FindMidiCC(ltFX, 2, 0), 0);
  controllers.DeleteModule(ltFX, 2);  // the patch settings' section 2 keeps its controller
  ASSERT_EQ(controllers.Count(), 2);
  controllers.DeleteModule(ltPatch, 2);
  ASSERT_EQ(controllers.Count(), 1);
  EXPECT_EQ(controllers.Items(0).MidiCC(), 17);
}

TEST(ControllerList, ReadReplacesTheListAndRoundTrips) {
  // A new list starts with two defaults, so four controllers are written, and the copy has to drop
  // its own two before it takes them.
  ExpectRoundTrip<TControllerList>([](TControllerList& list) {
    list.AddController(std::make_unique<TController>(127, 1, 255, 127));
    list.AddController(std::make_unique<TController>(0, 0, 0, 0));
  });
  const Bytes oneController = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(1, 7);
    c.WriteBits(64, 7);
    c.WriteBits(1, 2);
    c.WriteBits(9, 8);
    c.WriteBits(3, 7);
  });
  TControllerList list;
  ReadChunkBytes(oneController, [&](TPatchChunk& c) { list.Read(c); });
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindMidiCC(ltVA, 9, 3), 64);
}

TEST(ControllerList, MoreControllersThanTheCountFieldHoldsAreNotWritten) {
  TControllerList list;
  // The two default controllers and these 126 make 128, one more than a 7-bit count can express.
  // Numbers 7 and 17 now occur twice: AddController does not replace an equal one.
  for (int cc = 0; cc < 126; ++cc) list.AddController(std::make_unique<TController>(cc, 0, 1, 0));
  EXPECT_EQ(ErrorText([&] { BodyBytes([&](TPatchChunk& c) { list.Write(c); }); }), "Controller count 128 out of range.");
}

TEST(ParameterLabels, EntryLengthTellsTheLabelCount) {
  // module 4, length 3 + 14 + 3: an entry with two labels and one without labels
  const Bytes chunk = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(1, 8);
    c.WriteBits(4, 8);
    c.WriteBits(20, 8);
    // The second byte of an entry is the length of what follows: 15 is the parameter index and 14
    // characters, so (15 - 1) / 7 = 2 labels. In the last entry, 1 covers the index alone.
    for (uint32_t b : {1u, 15u, 2u}) c.WriteBits(b, 8);
    for (char ch : std::string("Lo\0\0\0\0\0Hi\0\0\0\0\0", 14)) c.WriteBits(static_cast<uint8_t>(ch), 8);
    for (uint32_t b : {1u, 1u, 3u}) c.WriteBits(b, 8);
  });
  TParameterLabels labels;
  ReadChunkBytes(chunk, [&](TPatchChunk& c) { labels.Read(c); });
  EXPECT_EQ(labels.GetParameterLabelCount(4, 2), 2);
  EXPECT_EQ(labels.FindParamLabel(4, 2, 1), "Hi");
  EXPECT_EQ(labels.FindParamLabel(4, 2, 9), "Lo");  // past the labels: label 0
  EXPECT_EQ(labels.FindParamLabel(4, 3, 0), "");    // an entry without labels
  EXPECT_EQ(labels.FindParamLabel(5, 2, 0), "");
  EXPECT_EQ(ChunkBytes([&](TPatchChunk& c) { labels.Write(c); }), chunk);
}

TEST(ParameterLabels, AddingLabels) {
  TParameterLabels labels;
  labels.AddParamLabels(3, 1, "Lo;Hi");
  EXPECT_EQ(labels.FindParamLabel(3, 1, 0), "Lo");
  EXPECT_EQ(labels.FindParamLabel(3, 1, 1), "Hi");
  labels.AddParamLabel(3, 1, 5, "Third");  // beyond the count: appended
  EXPECT_EQ(labels.GetParameterLabelCount(3, 1), 3);
  labels.AddParamLabel(3, 1, 0, "LongerThanSeven");
  EXPECT_EQ(labels.FindParamLabel(3, 1, 0), "LongerT");
  ExpectRoundTrip<TParameterLabels>([](TParameterLabels& l) {
    l.AddParamLabels(3, 1, "A;B;C");
    l.AddParamLabel(200, 0, 0, "x");
  });
  labels.DeleteParamLabel(3);
  EXPECT_EQ(labels.Count(), 0);
}

TEST(ParameterLabels, CopySelectedKeepsOnlyTheChosenModules) {
  TParameterLabels source;
  source.SetLocation(1);
  source.AddParamLabel(1, 0, 0, "one");
  source.AddParamLabel(2, 0, 0, "two");
  TParameterLabels copy;
  // The predicate is asked with module indexes. The location is taken along from the source,
  // though it was not set on the copy.
  copy.CopySelected(source, [](uint8_t m) { return m == 2; });
  EXPECT_EQ(copy.Location(), 1);
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.FindParamLabel(2, 0, 0), "two");
  source.AddParamLabel(2, 0, 0, "changed");  // the copy is deep
  EXPECT_EQ(copy.FindParamLabel(2, 0, 0), "two");
}

TEST(ModuleLabels, LabelsRoundTripAndSixteenCharactersHaveNoTerminator) {
  TModuleLabels labels;
  labels.AddNewModuleLabel(9, std::string(16, 'L'));
  const Bytes body = BodyBytes([&](TPatchChunk& c) {
    c.WriteBits(1, 2);  // the location, as the patch writes it
    labels.Write(c);
  });
  EXPECT_EQ(body.size(), 1u + 1 + 1 + 16);
  // The names start on a byte boundary after the patch's 2-bit location.
  TModuleLabels two;
  two.AddNewModuleLabel(1, "Bass");
  // FindModuleLabel answers an empty text both for an empty label and for no label, so the byte
  // comparison below is what shows that module 2 keeps its entry.
  two.AddNewModuleLabel(2, "");
  const auto writeWithLocation = [](TModuleLabels& l) {
    return ChunkBytes([&](TPatchChunk& c) {
      c.WriteBits(1, 2);
      l.Write(c);
    });
  };
  const Bytes written = writeWithLocation(two);
  TModuleLabels copy;
  ReadChunkBytes(written, [&](TPatchChunk& c) {
    // Write and Read leave the location to their caller. These two bits have to be taken first, or
    // Read would start two bits early and get a wrong count.
    c.ReadBits(2);
    copy.Read(c);
  });
  EXPECT_EQ(copy.FindModuleLabel(1), "Bass");
  EXPECT_EQ(writeWithLocation(copy), written);
  labels.AddNewModuleLabel(9, "Renamed");
  EXPECT_EQ(labels.Count(), 1);
  EXPECT_EQ(labels.FindModuleLabel(9), "Renamed");
  labels.DeleteModuleLabel(9);
  EXPECT_EQ(labels.FindModuleLabel(9), "");
}

TEST(PatchDescription, NewPatchBits) {
  TPatchDescription description;
  // The fields add up to 120 bits, so the body is exactly 15 bytes with no padding.
  EXPECT_EQ(BodyBytes([&](TPatchChunk& c) { description.Write(c); }),
            PackBits({{0, 32}, {0, 24}, {0, 5}, {1, 5}, {600, 14}, {2, 3}, {0x7F, 7}, {1, 2}, {0, 8}, {0, 8}, {0, 12}}));
  ExpectRoundTrip<TPatchDescription>([](TPatchDescription& d) {
    d.SetVoiceCount(31);
    d.SetBarPosition(0x3FFF);
    d.SetCableVisible(COLOR_GREEN, 0);
    d.SetMonoPoly(2);
    d.SetActiveVariation(8);
    d.SetCategory(15);
  });
}

TEST(PatchNotes, LinesAreJoinedWithCrLfAndReadBackWhole) {
  TPatchNotes notes;
  notes.SetLines({"A", "B"});
  EXPECT_EQ(notes.Text(), "A\r\nB\r\n");
  notes.SetLines({"caf\xC3\xA9"});  // UTF-8 in, one byte per character in the model
  EXPECT_EQ(notes.Text(), "caf\xE9\r\n");
  EXPECT_EQ(notes.GetLines(), std::vector<std::string>{"caf\xC3\xA9"});
  // The explicit length keeps the zero byte and what follows it in the text; a writer or reader
  // that stopped at a zero byte would lose the last two characters.
  ExpectRoundTrip<TPatchNotes>([](TPatchNotes& n) { n.SetText(std::string("x\0y\xFF", 4)); });
}

TEST(CurrentNote, CountFieldIsNotesMinusOne) {
  // The last note comes first as three 7-bit values, then the 5-bit count and the notes
  // themselves. The count is stored less one, so 0 announces a single note.
  const Bytes chunk = ChunkBytes([](TPatchChunk& c) {
    for (uint32_t v : {60u, 1u, 2u}) c.WriteBits(v, 7);
    c.WriteBits(0, 5);
    for (uint32_t v : {61u, 3u, 4u}) c.WriteBits(v, 7);
  });
  TCurrentNote notes;
  ReadChunkBytes(chunk, [&](TPatchChunk& c) { notes.Read(c); });
  EXPECT_EQ(notes.LastNote().Note, 60);
  ASSERT_EQ(notes.Count(), 1);
  EXPECT_EQ(notes.Items(0).Release, 4);
  ExpectRoundTrip<TCurrentNote>([](TCurrentNote& n) {
    // A new list already holds one note, so 31 more make 32, the most that the 5-bit field can
    // express: it is written as 31.
    for (int i = 0; i < 31; ++i) n.AddNote(std::make_unique<TNote>(TNote{static_cast<uint8_t>(i), 5, 6}));
  });
  notes.AddNote(std::make_unique<TNote>());
  // One note read, one added and 31 more make 33; less one that is 32, which needs six bits.
  for (int i = 0; i < 31; ++i) notes.AddNote(std::make_unique<TNote>());
  EXPECT_EQ(ErrorText([&] { BodyBytes([&](TPatchChunk& c) { notes.Write(c); }); }), "Note count 33 out of range.");
}

TEST(CurrentNote, AChunkThatEndsEarlyLeavesTheNotesAsTheyWere) {
  // Four notes would need 84 bits after the 26 bits of last note and count, but the padded chunk
  // has only 22 left.
  const Bytes cut = ChunkBytes([](TPatchChunk& c) {
    for (uint32_t v : {60u, 1u, 2u}) c.WriteBits(v, 7);
    c.WriteBits(3, 5);  // four notes, of which the chunk holds one
    for (uint32_t v : {61u, 3u, 4u}) c.WriteBits(v, 7);
  });
  TCurrentNote notes;
  // 50 marks the old state. Read may replace the last note and the list only after the announced
  // notes have come in; otherwise 60 would be found here.
  notes.LastNote().Note = 50;
  EXPECT_EQ(ErrorText([&] { ReadChunkBytes(cut, [&](TPatchChunk& c) { notes.Read(c); }); }), "Read error.");
  EXPECT_EQ(notes.LastNote().Note, 50);
  EXPECT_EQ(notes.Count(), 1);
  EXPECT_NO_THROW(BodyBytes([&](TPatchChunk& c) { notes.Write(c); }));
}

}  // namespace
}  // namespace g2
