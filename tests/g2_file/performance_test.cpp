// The performance, its slots and global knobs.
#include <gtest/gtest.h>

#include <algorithm>

#include "chunk_test_util.h"
#include "g2_file.h"
#include "g2_file_patch.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_performance.h"
#include "patch_test_util.h"

namespace g2 {
namespace {

// The cases run in order on one shared performance, and ErrorText turns the outcome of each into
// text: the message of the refusal, or "(no error)". Each limit is tried on both sides, such as
// 240 and 241 for the clock.
TEST(Performance, SettersCheckTheirRanges) {
  auto perf = Construct<TG2FilePerformance>();
  struct Case {
    std::function<void()> set;
    std::string error;
  };
  TG2FileSlot& slot = perf->GetSlot(1);
  // The lambdas capture perf and slot by reference and run only in the loop below. Their order
  // matters: 240 is the last clock accepted and sixteen n's the last name, and the checks after
  // the loop expect these two values.
  const Case cases[] = {
      {[&] { perf->SetMasterClock(30); }, "(no error)"},
      {[&] { perf->SetMasterClock(240); }, "(no error)"},
      {[&] { perf->SetMasterClock(29); }, "Master clock must be between 30 and 240."},
      {[&] { perf->SetMasterClock(241); }, "Master clock must be between 30 and 240."},
      {[&] { perf->SetMasterClockRun(2); }, "Master clock run must be 0 or 1."},
      {[&] { perf->SetKeyboardRangeEnabled(2); }, "Keyboard range enable must be 0 or 1."},
      {[&] { perf->SetPerformanceName(std::string(16, 'n')); }, "(no error)"},
      {[&] { perf->SetPerformanceName(std::string(17, 'n')); }, "Name length must be 16 max."},
      {[&] { slot.SetEnabled(2); }, "Slot enabled must be 0 or 1."},
      {[&] { slot.SetHold(2); }, "Slot hold must be 0 or 1."},
      {[&] { slot.SetKeyboard(2); }, "Slot keyboard must be 0 or 1."},
      {[&] { perf->GetSlot(4); }, "Slot index 4 out of range."},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.set), c.error);
  EXPECT_EQ(perf->MasterClock(), 240);  // the refused values left it as it was
  EXPECT_EQ(perf->PerformanceName(), std::string(16, 'n'));
  // An empty name raises no error but is replaced by a default text, so the name read back differs
  // from the one set.
  perf->SetPerformanceName("");
  EXPECT_EQ(perf->PerformanceName(), "No name");
}

// Each slot must lead to its patch, and the patch back to that same slot and to the performance.
// These back links are compared as addresses, so a copy of a slot or performance would fail.
TEST(Performance, SlotsKnowTheirIndexAndAStandaloneSlotHasNone) {
  auto perf = Construct<TG2FilePerformance>();
  for (uint8_t i = 0; i < NSLOTS; ++i) {
    EXPECT_EQ(perf->GetSlot(i).SlotIndex(), i);
    EXPECT_EQ(perf->GetSlot(i).Patch()->Slot(), &perf->GetSlot(i));
    EXPECT_EQ(perf->GetSlot(i).Patch()->Performance(), perf.get());
  }
  // 255 is the index of a slot that belongs to no performance. It lies outside 0 to 3, so it can't
  // be mistaken for a real slot.
  EXPECT_EQ(Construct<TG2FileSlot>()->SlotIndex(), 255);
  EXPECT_EQ(perf->Version(), 23);
  EXPECT_EQ(perf->PatchType(), PERF_DATA);
}

// The event isn't suppressed when the index stays the same: two calls with 2 must give two entries
// in the list.
TEST(Performance, SelectingASlotRaisesTheEventEvenForTheSameSlot) {
  TG2File g2;
  TG2FilePerformance* perf = g2.Performance();
  std::vector<int> slots;
  g2.OnSelectSlot = [&](TObject* sender, int, int slot) {
    EXPECT_EQ(sender, perf);
    slots.push_back(slot);
  };
  perf->SetSelectedSlotIndex(2);
  perf->SetSelectedSlotIndex(2);
  EXPECT_EQ(slots, (std::vector<int>{2, 2}));
}

// An unassigned knob takes a single 0 bit. An assigned one takes 1 + 2 + 8 + 2 + 7 + 2 = 22 bits:
// the flag, location, module, LED flag, parameter and slot.
TEST(GlobalKnobs, OneAssignedKnobTakesTwentyTwoBits) {
  TGlobalKnobList knobs;
  TGlobalKnob& knob = knobs.GetGlobalKnob(3);
  knob.SetAssigned(1);
  knob.SetLocation(1);
  knob.SetModuleIndex(5);
  knob.SetParamIndex(6);
  knob.SetSlotIndex(3);
  const Bytes body = BodyBytes([&](TPatchChunk& c) { knobs.Write(c); });
  // The count takes 16 bits and the 119 unassigned knobs one each, so with the 22 there are 157
  // bits. Adding 7 before the division rounds up to whole bytes: 164 / 8 gives 20.
  EXPECT_EQ(body.size(), static_cast<size_t>((16 + 119 + 22 + 7) / 8));
  // Only the start is spelled out: the count of 120, three 0 bits for knobs 0 to 2, then knob 3.
  // The 116 knobs after it are 0 bits, just like the padding, so zero bytes complete the expected
  // body.
  const Bytes head = PackBits({{120, 16}, {0, 3}, {1, 1}, {1, 2}, {5, 8}, {0, 2}, {6, 7}, {3, 2}});
  EXPECT_EQ(body, head + Bytes(body.size() - head.size(), 0));
}

TEST(GlobalKnobs, ACountOfTwoChangesTwoKnobsAndIsWrittenBack) {
  TGlobalKnobList knobs;
  // Knob 5 lies beyond the two knobs in the chunk. It shows whether reading clears the rest of the
  // list or leaves it alone.
  knobs.GetGlobalKnob(5).SetAssigned(1);
  const Bytes chunk = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(2, 16);
    c.WriteBits(0, 1);
    // After the 0 bit for knob 0 comes knob 1: assigned, location 2, module 7, LED flag 1,
    // parameter 0, slot 2.
    for (auto [v, n] : std::initializer_list<std::pair<uint32_t, uint8_t>>{{1, 1}, {2, 2}, {7, 8}, {1, 2}, {0, 7}, {2, 2}})
      c.WriteBits(v, n);
  });
  ReadChunkBytes(chunk, [&](TPatchChunk& c) { knobs.Read(c); });
  EXPECT_TRUE(knobs.GetGlobalKnob(1).IsAssigned());
  EXPECT_EQ(knobs.GetGlobalKnob(1).SlotIndex(), 2);
  EXPECT_TRUE(knobs.GetGlobalKnob(5).IsAssigned());  // beyond the count: unchanged
  // An assigned knob beyond the count read raises the count written, so that it is not
  // lost; without it the count read is written back.
  const Bytes withKnob5 = ChunkBytes([&](TPatchChunk& c) { knobs.Write(c); });
  // Bytes 0 to 2 of a chunk are its id and its 16-bit length, so the count sits in bytes 3 and 4,
  // high byte first. The last assigned index is 5, which makes the count 5 + 1 = 6.
  EXPECT_EQ(withKnob5[3] << 8 | withKnob5[4], 6);
  knobs.GetGlobalKnob(5).SetAssigned(0);
  EXPECT_EQ(ChunkBytes([&](TPatchChunk& c) { knobs.Write(c); }), chunk);
  // The search takes slot, location, module and parameter. The LED flag of 1 that was read for
  // this knob plays no part in it.
  EXPECT_EQ(knobs.FindGlobalKnobIndex(2, ltPatch, 7, 0), 1);

  // All 121 flag bits are really there, so the error must come from the check of the count and not
  // from running out of data.
  const Bytes tooMany = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(121, 16);
    for (int i = 0; i < 121; ++i) c.WriteBits(0, 1);
  });
  EXPECT_EQ(ErrorText([&] { ReadChunkBytes(tooMany, [&](TPatchChunk& c) { knobs.Read(c); }); }),
            "Global knob count 121 out of range.");
}

// An index of -1 means no knob: assigning returns null and deassigning does nothing. An index of
// 120, one past the end, raises an error in both, while GetGlobalKnob answers it with null.
TEST(GlobalKnobs, AssignAndDeassignThroughThePerformance) {
  auto perf = Construct<TG2FilePerformance>();
  EXPECT_EQ(perf->AssignGlobalKnobInPerf(-1, 0, ltFX, 1, 1), nullptr);
  EXPECT_EQ(ErrorText([&] { perf->AssignGlobalKnobInPerf(120, 0, ltFX, 1, 1); }), "Knob index 120 out of range.");
  EXPECT_EQ(ErrorText([&] { perf->DeassignGlobalKnobInPerf(120); }), "Knob index 120 out of range.");
  perf->DeassignGlobalKnobInPerf(-1);
  EXPECT_EQ(perf->GetGlobalKnob(120), nullptr);
  TGlobalKnob* knob = perf->AssignGlobalKnobInPerf(9, 2, ltVA, 4, 3);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(perf->GlobalKnobList().FindGlobalKnobIndex(2, ltVA, 4, 3), 9);
  // Location and module index repeat from slot to slot, so the slot has to match too before a knob
  // is released.
  perf->DeleteModuleFromPerf(1, ltVA, 4);  // another slot: stays
  EXPECT_TRUE(knob->IsAssigned());
  perf->DeleteModuleFromPerf(2, ltVA, 4);
  EXPECT_FALSE(knob->IsAssigned());
}

// Reads a hand-built settings chunk and expects the same bytes back, including the bits that have
// no accessor here.
TEST(Performance, SettingsChunkKeepsItsUnknownBytes) {
  const Bytes settings = ChunkBytes([](TPatchChunk& c) {
    // The first 16 bits are 8 + 4 + 2 + 2, so the slot shares a byte with its neighbours: 0xC, 2
    // and 1 pack into 0xC9. Six whole bytes follow, the second of which is the master clock.
    c.WriteBits(0xAB, 8);
    c.WriteBits(0xC, 4);
    c.WriteBits(2, 2);  // selected slot
    c.WriteBits(1, 2);
    for (uint32_t b : {1u, 120u, 0x11u, 1u, 0x22u, 0x33u}) c.WriteBits(b, 8);
    for (int slot = 0; slot < 4; ++slot) {
      c.WriteName("Slot patch " + std::to_string(slot));
      // Adding the slot number makes the ten bytes differ between slots. Slot 3 gets 3 to 12, and
      // the 9 expected from Upper is the seventh of them, 6 + 3.
      for (uint32_t b = 0; b < 10; ++b) c.WriteBits(b + static_cast<uint32_t>(slot), 8);
    }
  }, C_PERF_SETTINGS);
  // A settings chunk, a chunk of an unknown id (skipped) and a name chunk.
  Bytes sequence = settings;
  // The unknown chunk is an id, a length of 0x0001 and one data byte. Reading has to use the
  // length to step over it, or the name chunk behind it would be lost.
  for (uint8_t b : {0x77, 0x00, 0x01, 0x55}) sequence.push_back(b);
  const Bytes name = ChunkBytes([](TPatchChunk& c) { c.WriteName("Perf"); });
  sequence.push_back(C_PERF_NAME);
  // The id that ChunkBytes put first is dropped in favour of the one pushed above; the length and
  // data stay.
  sequence.insert(sequence.end(), name.begin() + 1, name.end());

  auto perf = Construct<TG2FilePerformance>();
  TMemoryStream stream(sequence);
  TPatchChunk reader(stream);
  // Read expects the first chunk to be loaded already and fetches the later ones itself, so this
  // call must come first.
  reader.ReadChunk();
  perf->Read(reader);
  EXPECT_EQ(perf->SelectedSlot(), 2);
  EXPECT_EQ(perf->MasterClock(), 120);
  EXPECT_EQ(perf->PerformanceName(), "Perf");
  EXPECT_EQ(perf->GetSlot(3).PatchName(), "Slot patch 3");
  EXPECT_EQ(perf->GetSlot(3).Upper(), 9);
  TMemoryStream written;
  TPatchChunk writer(written);
  perf->WriteSettings(writer);
  EXPECT_EQ(written.Bytes(), settings);

  // A selected slot the 2-bit field cannot hold is refused, not cut to another slot.
  perf->SetSelectedSlotIndex(5);
  TMemoryStream refused;
  TPatchChunk refusing(refused);
  // The setter accepted 5, so the check belongs to the writing: two bits hold only 0 to 3.
  EXPECT_EQ(ErrorText([&] { perf->WriteSettings(refusing); }), "Value 5 does not fit in 2 bits.");
}

}  // namespace
}  // namespace g2

namespace g2 {
namespace {

// A performance of the component, with the test definitions loaded.
class PerformanceModel : public ::testing::Test {
protected:
  PerformanceModel() { g2.LoadModuleDefs(DefsDir()); }
  TG2FilePerformance& Perf() { return *g2.Performance(); }
  TG2FilePatch& PatchOf(uint8_t slot) { return *Perf().GetSlot(slot).Patch(); }

  // Four different patches and a few global knobs.
  void Fill() {
    Perf().SetPerformanceName("Four");
    for (uint8_t slot = 0; slot < NSLOTS; ++slot) {
      TG2FilePatch& patch = PatchOf(slot);
      Perf().GetSlot(slot).SetPatchName("Patch " + std::to_string(slot));
      // Slot s gets modules 1 to s + 1, odd ones in ltVA and even ones in ltFX. Slot 3 thus holds
      // 1 and 3 in ltVA, 2 and 4 in ltFX, which gives the count of 2 checked after reading.
      for (uint8_t m = 1; m <= slot + 1; ++m) AddModuleWithValues(patch, m % 2 ? ltVA : ltFX, m, 4, m, m);
      patch.PatchDescription().SetVoiceCount(static_cast<uint8_t>(slot + 2));
      patch.PatchNotes().SetLines({"Slot " + std::to_string(slot)});
    }
    // Knob 5 goes on a module parameter of slot 2 and knob 7 on a patch setting of slot 3, so both
    // kinds of link are covered. The tests below rely on these two indexes.
    PatchOf(2).GetModule(ltVA, 1)->GetParameter(0)->AssignGlobalKnob(Perf(), 2, 5);
    Perf().AssignGlobalKnobInPerf(7, 3, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
  }

  // The performance's chunk sequence as a file carries it: settings, patches and global
  // knobs.
  Bytes Sequence() {
    TMemoryStream stream;
    TPatchChunk chunk(stream);
    // Write doesn't include the settings, so they are written first, into the same stream.
    Perf().WriteSettings(chunk);
    Perf().Write(chunk, NVARIATIONS);
    return stream.Bytes();
  }

  void ReadSequence(TG2FilePerformance& perf, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TPatchChunk chunk(stream);
    // Init clears what the performance held, since reading leaves some things alone, such as
    // global knobs beyond the count read.
    perf.Init();
    chunk.ReadChunk();
    perf.Read(chunk);
  }

  TG2File g2;
};

TEST_F(PerformanceModel, FourPatchesAndGlobalKnobsRoundTrip) {
  Fill();
  const Bytes written = Sequence();
  TG2File other;
  other.LoadModuleDefs(DefsDir());
  ReadSequence(*other.Performance(), written);
  TG2FilePerformance& copy = *other.Performance();
  EXPECT_EQ(copy.GetSlot(3).PatchName(), "Patch 3");
  EXPECT_EQ(copy.GetSlot(3).Patch()->GetModuleCount(ltFX), 2);
  EXPECT_EQ(copy.GetSlot(1).Patch()->PatchNotes().GetLines(), std::vector<std::string>{"Slot 1"});

  // Comparing the bytes of a second write covers everything that is stored, beyond the few values
  // checked above.
  TMemoryStream again;
  TPatchChunk chunk(again);
  copy.WriteSettings(chunk);
  copy.Write(chunk, NVARIATIONS);
  EXPECT_EQ(again.Bytes(), written);
}

TEST_F(PerformanceModel, ReadingLinksGlobalKnobsToExistingParameters) {
  Fill();
  // Knob 5 sits on an ordinary parameter, so this flag contradicts its target. Linking after the
  // read must bring it back to 0.
  Perf().GetGlobalKnob(5)->SetIsLed(1);
  Perf().AssignGlobalKnobInPerf(8, 0, ltVA, 99, 0);  // no such module
  const Bytes written = Sequence();
  TG2File other;
  other.LoadModuleDefs(DefsDir());
  ReadSequence(*other.Performance(), written);
  TG2FilePerformance& copy = *other.Performance();
  TGlobalKnob& knob = *copy.GetGlobalKnob(5);
  EXPECT_EQ(knob.IsLed(), 0);
  TG2FileParameter* pitch = copy.GetSlot(2).Patch()->GetModule(ltVA, 1)->GetParameter(0);
  // The link runs both ways, and both ends must be set: the knob finds its parameter and the
  // parameter its knob.
  EXPECT_EQ(knob.Parameter(), pitch);
  EXPECT_EQ(pitch->GlobalKnob(), &knob);
  EXPECT_EQ(copy.GetGlobalKnob(7)->Parameter(), copy.GetSlot(3).Patch()->GetParameter(PATCH_VOLUME, VOLUME_LEVEL));
  // A knob whose module doesn't exist keeps its assignment and merely has no parameter, so code
  // using Parameter must allow for null even on an assigned knob.
  EXPECT_TRUE(copy.GetGlobalKnob(8)->IsAssigned());
  EXPECT_EQ(copy.GetGlobalKnob(8)->Parameter(), nullptr);
}

TEST_F(PerformanceModel, DeletingAModuleOrResettingAPatchReleasesItsGlobalKnobs) {
  Fill();
  TG2FilePatch& patch = PatchOf(2);
  TGlobalKnob& knob = *Perf().GetGlobalKnob(5);
  // Deleting through the patch also ends the assignment in the performance. Knob 7 belongs to
  // another slot and must survive.
  patch.DeleteModuleFromPatch(ltVA, patch.GetModule(ltVA, 1));
  EXPECT_FALSE(knob.IsAssigned());
  EXPECT_EQ(knob.Parameter(), nullptr);
  EXPECT_TRUE(Perf().GetGlobalKnob(7)->IsAssigned());
  PatchOf(3).Init();  // slot 3's knobs go with its patch
  EXPECT_FALSE(Perf().GetGlobalKnob(7)->IsAssigned());
}

// Real performances have global knobs on patch settings (slot A's volume) as well as on
// module parameters of later slots. However the performance is taken apart, no knob may
// keep a link to a parameter that is gone (the sanitizer build checks every access).
TEST_F(PerformanceModel, GlobalKnobsOnSettingsAndModulesAreUnlinkedWhateverGoesFirst) {
  enum class TFirst { Performance, SlotPatch, Module, LoadedFile };
  for (const TFirst first : {TFirst::Performance, TFirst::SlotPatch, TFirst::Module, TFirst::LoadedFile}) {
    SCOPED_TRACE(static_cast<int>(first));
    auto perf = Construct<TG2FilePerformance>();
    perf->SetG2(&g2);
    for (uint8_t slot = 0; slot < NSLOTS; ++slot) {
      TG2FilePatch& patch = *perf->GetSlot(slot).Patch();
      AddModuleWithValues(patch, ltVA, 1, 4, 1, 1);
      // This comes before any knob is assigned, because a later call unlinks knobs on patch
      // settings, as the Module case below shows.
      patch.InitParameters();
    }
    TG2FilePatch& slotA = *perf->GetSlot(0).Patch();
    slotA.GetParameter(PATCH_VOLUME, VOLUME_LEVEL)->AssignGlobalKnob(*perf, 0, 0);
    slotA.GetModule(ltVA, 1)->GetParameter(0)->AssignGlobalKnob(*perf, 0, 1);
    perf->GetSlot(3).Patch()->GetModule(ltVA, 1)->GetParameter(0)->AssignGlobalKnob(*perf, 3, 2);
    perf->GetSlot(2).Patch()->GetParameter(PATCH_GLIDE, GLIDE_SPEED)->AssignGlobalKnob(*perf, 2, 3);
    // The knobs belong to the performance, so these references outlive the patch or module that a
    // case removes.
    TGlobalKnob& volumeKnob = *perf->GetGlobalKnob(0);
    TGlobalKnob& moduleKnob = *perf->GetGlobalKnob(1);
    switch (first) {
      case TFirst::Performance:
        // Nothing is removed beforehand: the reset at the end of the round destroys the
        // performance with all four links in place.
        break;
      case TFirst::SlotPatch:
        perf->GetSlot(0).SetPatch(Construct<TG2FilePatch>());
        EXPECT_EQ(volumeKnob.Parameter(), nullptr);
        EXPECT_EQ(moduleKnob.Parameter(), nullptr);
        break;
      case TFirst::Module:
        // This deletes straight from the module list, without the patch's own delete method, and
        // the link must still be cut.
        slotA.GetPatchPart(ltVA)->ModuleList().DeleteModule(1);
        EXPECT_EQ(moduleKnob.Parameter(), nullptr);
        slotA.InitParameters();
        EXPECT_EQ(volumeKnob.Parameter(), nullptr);
        break;
      case TFirst::LoadedFile: {
        TMemoryStream file;
        perf->SaveToFile(file);
        perf->LoadFromFile(file);
        // Loading replaces the parameters, so the knob is fetched again and compared with the one
        // the slot holds now.
        EXPECT_EQ(perf->GetGlobalKnob(0)->Parameter(), perf->GetSlot(0).Patch()->GetParameter(PATCH_VOLUME, VOLUME_LEVEL));
        break;
      }
    }
    perf.reset();
  }
}

TEST_F(PerformanceModel, AFifthPatchIsRefused) {
  Fill();
  Bytes written = Sequence();
  // Insert slot 3's patch once more before the global knobs.
  TMemoryStream patchStream;
  TPatchChunk chunk(patchStream);
  PatchOf(3).Write(chunk, NVARIATIONS);
  const Bytes extra = patchStream.Bytes();
  // The search finds slot 3's patch inside the sequence, and adding its length gives the position
  // right behind it, where the global knobs begin.
  const auto knobs = std::search(written.begin(), written.end(), extra.begin(), extra.end()) + static_cast<long>(extra.size());
  ASSERT_LE(knobs, written.end());
  written.insert(knobs, extra.begin(), extra.end());
  TG2File other;
  EXPECT_EQ(ErrorText([&] { ReadSequence(*other.Performance(), written); }), "Performance data holds more than 4 patches.");
}

TEST_F(PerformanceModel, PerformanceFileAndBankFileRoundTrip) {
  Fill();
  TMemoryStream file;
  Perf().SaveToFile(file);
  // Saving leaves the position at the end of the stream, so it has to go back to the start before
  // loading.
  file.SetPosition(0);
  // The loader decides from the data which kind of object to create and returns it by its base
  // type; the cast checks the choice.
  auto loaded = TG2FileDataStream::LoadFileData(file);
  ASSERT_NE(dynamic_cast<TG2FilePerformance*>(loaded.get()), nullptr);
  TMemoryStream again;
  loaded->SaveToFile(again);
  EXPECT_EQ(again.Bytes(), file.Bytes());

  TMemoryStream bank;
  Perf().SaveAsFXB(bank);
  EXPECT_EQ(Bytes(bank.Bytes().begin(), bank.Bytes().begin() + 4), (Bytes{'C', 'c', 'n', 'K'}));
  // This performance is given no G2 and so no module definitions, yet it must save the same bytes
  // as the original.
  auto fromBank = Construct<TG2FilePerformance>();
  EXPECT_TRUE(fromBank->LoadFromFXB(bank));
  TMemoryStream third;
  fromBank->SaveToFile(third);
  EXPECT_EQ(third.Bytes(), file.Bytes());
  // Only the fourth letter differs from the bank's opening mark, so all four have to be compared.
  TMemoryStream notABank(Bytes{'C', 'c', 'n', 'X'});
  EXPECT_EQ(ErrorText([&] { fromBank->LoadFromFXB(notABank); }), "Unknown filetype");
}

}  // namespace
}  // namespace g2
