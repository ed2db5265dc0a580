/*
 * Checks that the values of a patch survive being written to a chunk and read back, and that edits
 * and malformed chunks are handled as expected. Parameter values sit in a list for each location,
 * while the patch settings belong to the patch as a whole; both use one chunk layout, told apart
 * by the location in its first two bits. Morph assignments are stored in the variations of the
 * patch settings but travel in a chunk of their own. The helpers wrap single writers and readers,
 * so a test can fill a patch, turn it into bytes and feed these to a fresh one. Tests of bad input
 * build the bits by hand and compare the error text.
 */
#include <gtest/gtest.h>

#include "g2_file_module.h"
#include "model_fixture.h"
#include "module_parameters.h"
#include "morph_parameters.h"
#include "patch_settings.h"

namespace g2 {
namespace {

using S = TVariationSetting;

// A parameter value set of aParamCount values in aVariations variations; value i of
// variation v is (index + v + i) % 128.
void AddValueSet(TModuleParameters& list, uint8_t index, int aParamCount, int aVariations) {
  // The set is filled completely before the list takes it over. Its parameter count is stored
  // apart from the values, so both must agree: writing a set whose records hold more or fewer
  // values than the count fails.
  auto set = std::make_unique<TParamSet>(&list);
  set->SetModuleIndex(index);
  set->SetParameterCount(aParamCount);
  for (int v = 0; v < aVariations; ++v) {
    auto params = std::make_unique<TParams>(set.get());
    params->SetVariation(static_cast<uint8_t>(v));
    // The value depends on set, variation and position, so a mix-up of any of them shows. For
    // index 4, variation 8 and position 2 it is 14. The remainder keeps it within the 7 bits a
    // value has in the chunk.
    for (int i = 0; i < aParamCount; ++i) params->ParamValues().push_back(static_cast<uint8_t>((index + v + i) % 128));
    set->AddVariation(std::move(params));
  }
  list.AddParamSet(std::move(set));
}

// The parameter chunk (0x4D) of location aLocation: module values or patch settings.
Bytes WriteValues(TG2FilePatch& patch, uint8_t aLocation, uint8_t aVariationCount) {
  return ChunkBytes([&](TPatchChunk& c) {
    // The location is written here because neither Write method puts it out itself. ReadValues has
    // to take these two bits off again before it hands the chunk on.
    c.WriteBits(aLocation, 2);
    if (aLocation == ltPatch)
      patch.PatchSettings().Write(c, aVariationCount);
    else
      patch.GetPatchPart(aLocation)->ParameterList().Write(c, aVariationCount);
  });
}

// Uses the location found in the chunk to choose the reader, so the bytes alone decide which part
// of the patch is filled.
void ReadValues(TG2FilePatch& patch, const Bytes& bytes) {
  ReadChunkBytes(bytes, [&](TPatchChunk& c) {
    const auto location = static_cast<uint8_t>(c.ReadBits(2));
    if (location == ltPatch)
      patch.PatchSettings().Read(c);
    else
      patch.GetPatchPart(location)->ParameterList().Read(c);
  });
}

Bytes WriteMorphs(TG2FilePatch& patch, uint8_t aVariationCount) {
  // No location goes in front here: one morph chunk serves the whole patch, and each assignment in
  // it names its own location.
  return ChunkBytes([&](TPatchChunk& c) { patch.MorphParameters().Write(c, aVariationCount); });
}

void ReadMorphs(TG2FilePatch& patch, const Bytes& bytes) {
  ReadChunkBytes(bytes, [&](TPatchChunk& c) { patch.MorphParameters().Read(c); });
}

void AddColouredModule(TG2FilePatch& patch, uint8_t index, uint8_t type, uint8_t col, uint8_t row, uint8_t color) {
  // This helper takes the column before the row, while the call passes the row first. Swapping
  // them would put modules in the wrong place without any complaint from the compiler, as both
  // have the same type.
  g2::AddModule(patch, ltVA, index, type, row, col)->SetModuleColor(color);
}

TEST(PatchChunks, EveryKindWrittenReadIntoAFreshPatchAndWrittenAgainGivesTheSameBytes) {
  // Shared by the cases that need module definitions. It outlives the patches made in the loop,
  // which refer to it by pointer.
  TG2File g2;
  g2.LoadModuleDefs(DefsDir());
  struct Case {
    const char* name;
    TG2File* g2;
    std::function<void(TG2FilePatch&)> fill;
    std::function<Bytes(TG2FilePatch&)> write;
    std::function<void(TG2FilePatch&, const Bytes&)> read;
  };
  // Makes a writer for one location in nine variations. The inner lambda captures the location by
  // value, because it is called long after this parameter is gone.
  const auto values9 = [](uint8_t location) { return [location](TG2FilePatch& p) { return WriteValues(p, location, 9); }; };
  const Case cases[] = {
      {"no modules", &g2, [](TG2FilePatch&) {}, [](TG2FilePatch& p) { return WriteModuleList(p, ltVA); }, [](TG2FilePatch& p, const Bytes& b) { ReadModuleList(p, b); }},
      {"modules from definitions", &g2,
       [](TG2FilePatch& p) {
         AddColouredModule(p, 1, 4, 0, 0, 0);
         // Large numbers such as 200, 127 and 255 would show a field that is written or read with
         // too few bits.
         AddColouredModule(p, 200, 12, 127, 127, 255);
         AddColouredModule(p, 3, 7, 64, 1, 24);
         // Items takes a position in the list and not a module index, so this is not module 1.
         p.GetPatchPart(ltVA)->ModuleList().Items(1)->SetModeInfo(1, 63);
       },
       [](TG2FilePatch& p) { return WriteModuleList(p, ltVA); }, [](TG2FilePatch& p, const Bytes& b) { ReadModuleList(p, b); }},
      {"modules without definitions", nullptr,
       [](TG2FilePatch& p) {
         // Without definitions the module is made by reading a handwritten chunk. The 15 in four
         // bits announces the fifteen 6 bit values that follow, which run from 63 down to 49, so
         // each one differs and a changed order would show.
         ReadModuleList(p, ChunkBytes([](TPatchChunk& c) {
                       for (auto [value, bits] : {std::pair<uint32_t, uint8_t>{1, 2}, {1, 8}, {99, 8}, {7, 8}, {5, 7},
                                                  {6, 7}, {3, 8}, {1, 1}, {1, 1}, {63, 6}, {15, 4}})
                         c.WriteBits(value, bits);
                       for (int m = 0; m < 15; ++m) c.WriteBits(static_cast<uint32_t>(63 - m), 6);
                     }));
       },
       [](TG2FilePatch& p) { return WriteModuleList(p, ltVA); }, [](TG2FilePatch& p, const Bytes& b) { ReadModuleList(p, b); }},
      {"cables", nullptr,
       [](TG2FilePatch& p) {
         TG2FilePatchPart& part = *p.GetPatchPart(ltFX);
         part.CableList().SetUnknown(0xFFF);
         // No modules are added to this part: the cable list stores the numbers as they are and
         // does not check that the ends exist. The two cables put the highest and lowest numbers
         // at opposite ends.
         part.CableList().AddCable(part.CreateCable(6, 255, 63, 1, 0, 63));
         part.CableList().AddCable(part.CreateCable(0, 0, 0, 0, 255, 0));
       },
       [](TG2FilePatch& p) { return WriteCableList(p, ltFX); }, ReadCableList},
      {"no cables", nullptr, [](TG2FilePatch&) {}, [](TG2FilePatch& p) { return WriteCableList(p, ltFX); }, ReadCableList},
      {"no parameter values", nullptr, [](TG2FilePatch&) {}, values9(ltFX), ReadValues},
      {"parameter values", nullptr,
       [](TG2FilePatch& p) {
         TModuleParameters& values = p.GetPatchPart(ltVA)->ParameterList();
         values.SetVariationCount(9);
         AddValueSet(values, 1, 3, 9);
         // A set without parameters still has its nine variations in the chunk and has to come
         // back as such.
         AddValueSet(values, 2, 0, 9);
         // 127 is the largest parameter count that the 7 bit count field can hold.
         AddValueSet(values, 255, 127, 9);
       },
       values9(ltVA), ReadValues},
      {"patch settings of a new patch", nullptr, [](TG2FilePatch&) {}, values9(ltPatch), ReadValues},
      {"patch settings in ten variations", nullptr,
       [](TG2FilePatch& p) {
         // A new patch has nine variations, numbered 0 to 8, so variation 9 can be set only after
         // this call.
         p.AddVariation();
         TPatchSettings& s = p.PatchSettings();
         s.GetVariation(9)->SetSetting(S::Octaves, 3);
         s.GetVariation(0)->SetSetting(S::PatchVol, 127);
         // The first argument of SetDial and SetMode is the variation and the second the value:
         // this sets the dial of morph 7 in variation 9 to 127.
         s.GetMorph(7)->SetDial(9, 127);
         s.GetMorph(0)->SetMode(4, 0);
       },
       [](TG2FilePatch& p) { return WriteValues(p, ltPatch, 10); }, ReadValues},
      {"no morph assignments", nullptr, [](TG2FilePatch&) {}, [](TG2FilePatch& p) { return WriteMorphs(p, 9); },
       ReadMorphs},
      {"morph assignments and kept fields", nullptr,
       [](TG2FilePatch& p) {
         // The reserved and unknown fields get values other than zero, so that a reader which
         // skipped them would change the bytes written afterwards.
         TMorphParameters& m = p.MorphParameters();
         m.SetReserved1(0xABCDE);
         m.SetReserved2(0xA);
         m.Unknown1 = 0x5;
         m.Unknown2 = {1, 2, 3, 0xFD, 0xFE, 0xFF};
         m.Unknown3 = 0xC;
         // The arguments are location, module, parameter, morph and range. The assignments go to
         // the variations of the patch settings, from which the morph chunk is written.
         p.PatchSettings().GetVariation(0)->AddNewMorphParam(1, 7, 3, 2, 236);
         p.PatchSettings().GetVariation(0)->AddNewMorphParam(2, 2, 0, 7, 30);
         p.PatchSettings().GetVariation(8)->AddNewMorphParam(0, 255, 127, 0, 255);
       },
       [](TG2FilePatch& p) { return WriteMorphs(p, 9); }, ReadMorphs},
  };
  // The copy is a new patch with the same definitions as the original, so whatever it writes can
  // come only from the bytes read or from its defaults. Comparing bytes also covers fields that
  // have no getter in use here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto originalOwner = Construct<TG2FilePatch>();
    TG2FilePatch& original = *originalOwner;
    original.SetG2(c.g2);
    c.fill(original);
    const Bytes bytes = c.write(original);
    auto copyOwner = Construct<TG2FilePatch>();
    TG2FilePatch& copy = *copyOwner;
    copy.SetG2(c.g2);
    c.read(copy, bytes);
    EXPECT_EQ(c.write(copy), bytes);
  }
}

TEST(TModuleParameters, WritesZeroCountsForALocationWithoutSets) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // The variation count is 0 although nine were asked for: without sets the chunk holds just the
  // location and two zero counts, 18 bits in all.
  EXPECT_EQ(WriteValues(patch, ltFX, 9), ChunkBytes([](TPatchChunk& c) {
              c.WriteBits(0, 2);
              c.WriteBits(0, 8);
              c.WriteBits(0, 8);
            }));
  auto freshOwner = Construct<TG2FilePatch>();
  TG2FilePatch& fresh = *freshOwner;
  ReadValues(fresh, WriteValues(patch, ltFX, 9));
  EXPECT_EQ(fresh.GetPatchPart(ltFX)->ParameterList().VariationCount(), 0);
}

TEST(TModuleParameters, ASetOfThreeParametersInNineVariationsTakes276Bits) {
  TModuleParameters values;
  values.SetVariationCount(10);
  AddValueSet(values, 4, 3, 10);
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  values.Items(0)->Write(chunk, 9);  // the tenth variation is not written
  // The set takes 8 bits for the module index, 7 for the parameter count, and 8 + 3 * 7 = 29 for
  // each of nine variations: 15 + 261 = 276. That leaves 4 bits used in the last byte and 4 free.
  // This has to be checked before WriteChunk, which puts the buffer out.
  EXPECT_EQ(chunk.GetWriteBufferBitsLeft(), 8 - 276 % 8);
  chunk.WriteChunk(0x4D);
  // Three bytes of chunk header come before the data, which is rounded up to whole bytes: 3 + 35 =
  // 38.
  EXPECT_EQ(stream.Size(), 3 + (276 + 7) / 8);

  auto patchOwner = Construct<TG2FilePatch>();

  TG2FilePatch& patch = *patchOwner;
  // The list holds ten variations but only nine are written, so the reader must end up with nine,
  // numbered 0 to 8.
  ReadValues(patch, ChunkBytes([&](TPatchChunk& c) {
               c.WriteBits(ltFX, 2);
               values.Write(c, 9);
             }));
  const TParamSet& set = *patch.GetPatchPart(ltFX)->ParameterList().FindParamSet(4);
  ASSERT_EQ(set.Count(), 9);
  EXPECT_EQ(set.Items(8)->Variation(), 8);
  EXPECT_EQ(set.Items(8)->GetParamValue(2), (4 + 8 + 2) % 128);
}

TEST(TModuleParameters, LookUpsCopiesAndDeletion) {
  TModuleParameters values;
  values.SetVariationCount(2);
  AddValueSet(values, 1, 3, 2);
  AddValueSet(values, 5, 2, 2);
  // The arguments are module index, variation and parameter. A miss at any of the three levels
  // gives 0 and no error, unlike GetParamValue on a record, so a 0 alone does not tell whether the
  // value exists.
  EXPECT_EQ(values.FindParamValue(5, 1, 1), 5 + 1 + 1);
  EXPECT_EQ(values.FindParamValue(5, 2, 1), 0);  // no such variation
  EXPECT_EQ(values.FindParamValue(5, 1, 2), 0);  // no such value
  EXPECT_EQ(values.FindParamValue(7, 0, 0), 0);  // no such set
  // Copies from variation 1 to variation 0. The last value of set 1 was 1 + 0 + 2 = 3 in variation
  // 0 and becomes 4.
  values.CopyVariation(1, 0);
  EXPECT_EQ(values.FindParamValue(1, 0, 2), 1 + 1 + 2);
  values.DeleteModule(1);
  EXPECT_EQ(values.ParamSetCount(), 1);
  EXPECT_EQ(values.FindParamSet(1), nullptr);
}

TEST(PatchValueReaders, CountsBeyondTheChunkAreRefusedBeforeAnythingIsMade) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // The counts announce 255 sets of 255 variations, but no data follows. The reader has to compare
  // them with what the chunk still holds, so that the list stays empty after the error.
  const Bytes hugeSets = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(ltVA, 2);
    c.WriteBits(255, 8);  // sets
    c.WriteBits(255, 8);  // variations
  });
  EXPECT_EQ(ErrorText([&] { ReadValues(patch, hugeSets); }), "Read error.");
  EXPECT_EQ(patch.GetPatchPart(ltVA)->ParameterList().Count(), 0);

  const Bytes hugeSet = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(ltVA, 2);
    // One set of 255 variations, for module 1 with 127 parameters. Here the set count is
    // plausible, and the size fails only with the numbers of the set itself.
    for (auto [value, bits] : {std::pair<uint32_t, uint8_t>{1, 8}, {255, 8}, {1, 8}, {127, 7}}) c.WriteBits(value, bits);
  });
  EXPECT_EQ(ErrorText([&] { ReadValues(patch, hugeSet); }), "Read error.");

  const Bytes hugeSettings = ChunkBytes([](TPatchChunk& c) {
    c.WriteBits(ltPatch, 2);
    c.WriteBits(7, 8);
    c.WriteBits(255, 8);
  });
  EXPECT_EQ(ErrorText([&] { ReadValues(patch, hugeSettings); }), "Read error.");
  // The refused chunk asked for 255 variations. The patch must keep its nine, so the check has to
  // come before the settings are resized.
  EXPECT_EQ(patch.PatchSettings().VariationCount(), 9);

  const Bytes hugeMorphBlocks = ChunkBytes([](TPatchChunk& c) {
    // The 255 variation blocks of this morph chunk are announced in its first field. The 8 is the
    // number of morphs, and the 20 bits after it complete the 32 bit head.
    c.WriteBits(255, 8);
    c.WriteBits(8, 4);
    c.WriteBits(0, 20);
  });
  EXPECT_EQ(ErrorText([&] { ReadMorphs(patch, hugeMorphBlocks); }), "Read error.");
}

TEST(TPatchSettings, NewPatchDefaultsAsWritten) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // Reads the first two of the seven sections bit by bit, so the layout is checked without the
  // patch's own reader. Each section names itself and its parameter count, then repeats the
  // variation number before the values of that variation.
  ReadChunkBytes(WriteValues(patch, ltPatch, 9), [](TPatchChunk& c) {
    EXPECT_EQ(c.ReadBits(2), ltPatch);
    EXPECT_EQ(c.ReadBits(8), 7u);
    EXPECT_EQ(c.ReadBits(8), 9u);
    EXPECT_EQ(c.ReadBits(8), PATCH_MORPH);
    // The morph section has 16 parameters for eight morphs: first the eight dials, then the eight
    // modes.
    EXPECT_EQ(c.ReadBits(7), 16u);
    for (uint32_t v = 0; v < 9; ++v) {
      EXPECT_EQ(c.ReadBits(8), v);
      for (int dial = 0; dial < 8; ++dial) EXPECT_EQ(c.ReadBits(7), 0u);
      for (int mode = 0; mode < 8; ++mode) EXPECT_EQ(c.ReadBits(7), 1u);
    }
    EXPECT_EQ(c.ReadBits(8), PATCH_VOLUME);
    EXPECT_EQ(c.ReadBits(7), 2u);
    for (uint32_t v = 0; v < 9; ++v) {
      EXPECT_EQ(c.ReadBits(8), v);
      EXPECT_EQ(c.ReadBits(7), 100u);
      EXPECT_EQ(c.ReadBits(7), 1u);
    }
  });
  // The remaining defaults are looked up in the last variation, since a loop that stopped one
  // short would leave that one unset.
  const TVariation& v = *patch.PatchSettings().GetVariation(8);
  const std::pair<S, int> defaults[] = {{S::PatchVol, 100}, {S::ActiveMuted, 1}, {S::Glide, 0},       {S::GlideTime, 28},
                                        {S::Bend, 1},       {S::Semi, 1},        {S::Vibrato, 0},     {S::Cents, 50},
                                        {S::Rate, 64},      {S::Arpeggiator, 0}, {S::ArpTime, 3},     {S::ArpType, 0},
                                        {S::Octaves, 0},    {S::OctaveShift, 2}, {S::Sustain, 1}};
  for (auto [setting, value] : defaults) EXPECT_EQ(v.Setting(setting), value) << static_cast<int>(setting);
}

TEST(TPatchSettings, ParametersMapOntoTheVariationAndMorphFields) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  TPatchSettings& s = patch.PatchSettings();
  s.GetMorph(2)->SetMode(2, 0);
  s.GetVariation(4)->SetSetting(S::Octaves, 3);
  s.GetVariation(4)->SetSetting(S::OctaveShift, 4);
  // Parameters 0 to 7 of the morph section are the dials and 8 to 15 the modes, so 10 means 10 - 8
  // = 2, the mode of morph 2.
  EXPECT_EQ(s.GetParameterValue(PATCH_MORPH, 10, 2), 0);  // mode of morph 2
  EXPECT_EQ(s.GetParameterValue(PATCH_MORPH, 10, 3), 1);
  EXPECT_EQ(s.GetParameterValue(PATCH_ARPEGGIATOR, ARP_OCTAVES, 4), 3);
  // The section and the setting need not share a name: the octave shift is a parameter of the
  // sustain section, and the bend range set further down is stored as Semi.
  EXPECT_EQ(s.GetParameterValue(PATCH_SUSTAIN, OCTAVE_SHIFT, 4), 4);
  EXPECT_EQ(s.GetParameterValue(PATCH_VOLUME, VOLUME_LEVEL, 0), 100);
  EXPECT_EQ(s.GetParameterValue(PATCH_VIBRATO, 3, 0), 0);
  EXPECT_EQ(s.GetParameterValue(PATCH_VOLUME, VOLUME_LEVEL, 9), 0);  // no such variation
  // This write and the next two address a parameter, a variation and a section that do not exist.
  // They must be ignored without an error, and the comparison of bytes at the end shows that they
  // left no trace.
  s.SetParameterValue(PATCH_VIBRATO, 3, 0, 9);                        // names no setting
  s.SetParameterValue(PATCH_VOLUME, VOLUME_LEVEL, 9, 9);
  s.SetParameterValue(0, 0, 0, 9);
  s.SetParameterValue(PATCH_MORPH, 3, 1, 77);
  s.SetParameterValue(PATCH_BEND, BEND_RANGE, 1, 12);
  EXPECT_EQ(s.GetMorph(3)->GetDial(1), 77);
  EXPECT_EQ(s.GetVariation(1)->Setting(S::Semi), 12);
  // The expected patch is built with the direct setters, so equal bytes show that access by
  // parameter number reaches the same fields and changes nothing else.
  EXPECT_EQ(WriteValues(patch, ltPatch, 9), [&] {
    auto expectedOwner = Construct<TG2FilePatch>();
    TG2FilePatch& expected = *expectedOwner;
    expected.PatchSettings().GetMorph(2)->SetMode(2, 0);
    expected.PatchSettings().GetVariation(4)->SetSetting(S::Octaves, 3);
    expected.PatchSettings().GetVariation(4)->SetSetting(S::OctaveShift, 4);
    expected.PatchSettings().GetMorph(3)->SetDial(1, 77);
    expected.PatchSettings().GetVariation(1)->SetSetting(S::Semi, 12);
    return WriteValues(expected, ltPatch, 9);
  }());
}

TEST(TPatchSettings, AChunkWithTenVariationsIsStoredWhole) {
  auto sourceOwner = Construct<TG2FilePatch>();
  TG2FilePatch& source = *sourceOwner;
  source.AddVariation();
  source.PatchSettings().GetVariation(9)->SetSetting(S::PatchVol, 77);
  source.PatchSettings().GetMorph(3)->SetDial(9, 55);
  source.PatchSettings().GetMorph(3)->SetMode(9, 0);
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // The target is a new patch with nine variations. Reading has to enlarge both the variations and
  // the lists of dials and modes in each morph, or index 9 would be out of range.
  ReadValues(patch, WriteValues(source, ltPatch, 10));
  const TPatchSettings& s = patch.PatchSettings();
  EXPECT_EQ(s.VariationCount(), 10);
  EXPECT_EQ(s.GetMorph(3)->VariationCount(), 10);
  EXPECT_EQ(s.GetVariation(9)->Setting(S::PatchVol), 77);
  EXPECT_EQ(std::make_pair(s.GetMorph(3)->GetDial(9), s.GetMorph(3)->GetMode(9)), (std::pair<uint8_t, uint8_t>(55, 0)));
}

TEST(PatchValueReaders, NumbersPointingOutsideTheModelAreParseErrors) {
  // A patch settings chunk of one variation whose morph section names variation 1.
  const Bytes settings = ChunkBytes([](TPatchChunk& c) {
    // The chunk announces one variation, so only number 0 is valid, yet the first record is
    // numbered 1.
    for (auto [value, bits] : {std::pair<uint32_t, uint8_t>{ltPatch, 2}, {7, 8}, {1, 8}, {1, 8}, {16, 7}, {1, 8}})
      c.WriteBits(value, bits);
    // These 384 zero bits make the chunk long enough for the counts it names. Without them the
    // reader would stop with a read error before it came to the variation number.
    for (int i = 0; i < 12; ++i) c.WriteBits(0, 32);
  });
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  EXPECT_EQ(ErrorText([&] { ReadValues(patch, settings); }), "Patch settings variation 1 out of range.");

  // Builds one block with one assignment. After the 32 bit head come the variation, 56 bits of
  // kept fields and an 8 bit count, 68 bits together. The assignment takes 29: location 2, module
  // 8, parameter 7, morph 4 and range 8.
  const auto morphChunk = [](uint32_t variation, uint32_t location) {
    return ChunkBytes([=](TPatchChunk& c) {
      for (auto [value, bits] : {std::pair<uint32_t, uint8_t>{1, 8}, {8, 4}, {0, 20}, {variation, 4}, {0, 4}, {0, 32},
                                 {0, 16}, {0, 4}, {1, 8}, {location, 2}, {1, 8}, {0, 7}, {0, 4}, {5, 8}})
        c.WriteBits(value, bits);
    });
  };
  auto freshOwner = Construct<TG2FilePatch>();
  TG2FilePatch& fresh = *freshOwner;
  EXPECT_EQ(ErrorText([&] { ReadMorphs(fresh, morphChunk(9, 0)); }), "Morph parameter variation 9 out of range.");
  EXPECT_EQ(ErrorText([&] { ReadMorphs(fresh, morphChunk(8, 3)); }), "Morph parameter location 3 out of range.");
  // The second chunk named a valid variation and failed only at the location, so this shows that
  // the check comes before the assignment is stored.
  EXPECT_EQ(fresh.PatchSettings().GetVariation(8)->Count(), 0);
  // Location 2 is the highest that is accepted. The same patch takes this chunk normally after the
  // two refused ones.
  ReadMorphs(fresh, morphChunk(8, 2));
  ASSERT_EQ(fresh.PatchSettings().GetVariation(8)->Count(), 1);
  EXPECT_EQ(fresh.PatchSettings().GetVariation(8)->Items(0)->Range(), 5);
}

TEST(TMorphParameters, TheLastBlockEndsWithPaddingOnly) {
  // One block of four assignments ends on a byte boundary: no padding is written.
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  for (uint8_t i = 0; i < 4; ++i) patch.PatchSettings().GetVariation(0)->AddNewMorphParam(1, i, i, i, i);
  patch.MorphParameters().SetReserved2(0xF);
  // The head has 32 bits, the block 68 and four assignments 4 * 29 = 116. That makes 216 bits or
  // exactly 27 bytes, and 30 with the chunk header. Reserved2 was set to 0xF, and it must not add
  // a byte.
  EXPECT_EQ(WriteMorphs(patch, 1).size(), 3u + (32 + 68 + 4 * 29) / 8);

  // With five assignments the block ends three bits before the chunk's end; they are
  // padding, not the reserved field, and reading leaves them to the chunk.
  patch.PatchSettings().GetVariation(0)->AddNewMorphParam(0, 9, 9, 1, 1);
  auto copyOwner = Construct<TG2FilePatch>();
  TG2FilePatch& copy = *copyOwner;
  // Five assignments make 32 + 68 + 145 = 245 bits, and the chunk is filled up to 248. The reader
  // must not take the 3 bits that remain for the start of another field.
  ReadChunkBytes(WriteMorphs(patch, 1), [&](TPatchChunk& c) {
    copy.MorphParameters().Read(c);
    EXPECT_EQ(c.GetReadBufferBitsLeft(), 3);
  });
  EXPECT_EQ(copy.PatchSettings().GetVariation(0)->Count(), 5);
  EXPECT_EQ(copy.MorphParameters().Reserved2(), 0);
}

TEST(TG2FilePatch, AddVariationGrowsEveryPartTogether) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  TModuleParameters& fx = patch.GetPatchPart(ltFX)->ParameterList();
  fx.SetVariationCount(9);
  AddValueSet(fx, 3, 2, 9);
  // A value in the last old variation that differs from the default: if the new variation were a
  // copy of variation 8, its dial would read 90 and not 0.
  patch.PatchSettings().GetMorph(1)->SetDial(8, 90);
  patch.AddVariation();
  const TParamSet& set = *fx.FindParamSet(3);
  ASSERT_EQ(set.Count(), 10);
  EXPECT_EQ(set.Items(9)->Variation(), 9);
  // The new variation of a value set starts with zeros, as many as the set has parameters, while
  // the patch settings start with their defaults. Both have to grow in one call, since they are
  // written with the same variation count.
  EXPECT_EQ(set.Items(9)->ParamValues(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(fx.VariationCount(), 10);
  const TPatchSettings& s = patch.PatchSettings();
  EXPECT_EQ(s.VariationCount(), 10);
  EXPECT_EQ(s.GetVariation(9)->Setting(S::GlideTime), 28);
  for (int m = 0; m < NMORPHS; ++m) {
    EXPECT_EQ(s.GetMorph(m)->VariationCount(), 10);
    EXPECT_EQ(std::make_pair(s.GetMorph(m)->GetDial(9), s.GetMorph(m)->GetMode(9)), (std::pair<uint8_t, uint8_t>(0, 1)));
  }
  EXPECT_EQ(patch.MorphParameters().VariationCount(), 10);
}

TEST(TVariation, CopyTakesEverySettingButTheMuteSwitch) {
  TVariation from, to;
  from.SetDefaults();
  from.SetSetting(S::ActiveMuted, 0);
  from.SetSetting(S::Rate, 3);
  to.SetSetting(S::ActiveMuted, 1);
  // Only the target has an assignment. Its count must still be 1 after the copy, so Copy neither
  // takes over nor clears the morph assignments.
  to.AddNewMorphParam(0, 1, 2, 3, 4);
  to.Copy(from);
  EXPECT_EQ(to.Setting(S::ActiveMuted), 1);
  EXPECT_EQ(to.Setting(S::Rate), 3);
  EXPECT_EQ(to.Setting(S::PatchVol), 100);
  EXPECT_EQ(to.Count(), 1);
}

TEST(TVariation, MorphAssignmentsByLocationModuleParameterAndMorph) {
  TVariation v;
  v.AddNewMorphParam(1, 4, 0, 2, 10);
  v.AddNewMorphParam(1, 4, 0, 3, 20);
  v.AddNewMorphParam(0, 4, 1, 2, 30);
  v.AddNewMorphParam(1, 4, 5, 2, 40);
  EXPECT_EQ(v.FindMorphParam(ltVA, 4, 0, 3, 7)->Range(), 20);
  EXPECT_EQ(v.FindMorphParam(ltFX, 4, 0, 3, 0), nullptr);
  // Removes just the assignment to morph 2. The one to morph 3 on the same parameter stays until
  // the module is deleted.
  v.DelMorphParam(1, 4, 0, 2);
  EXPECT_EQ(v.FindMorphParam(ltVA, 4, 0, 2, 0), nullptr);
  // Deletes by location and module together: both remaining VA assignments go, while the FX one
  // stays although its module also has index 4.
  v.DeleteModule(1, 4);
  ASSERT_EQ(v.Count(), 1);
  EXPECT_EQ(v.Items(0)->Location(), 0);
}

TEST(PatchValues, ValueSetsOfEverySizeReadChangeAndWriteBack) {
  for (const int count : {0, 5, 32, 33, 127}) {
    SCOPED_TRACE(count);
    TModuleParameters written;
    written.SetVariationCount(2);
    AddValueSet(written, 7, count, 2);
    const Bytes bytes = ChunkBytes([&](TPatchChunk& c) { written.Write(c, 2); });
    TModuleParameters read;
    ReadChunkBytes(bytes, [&](TPatchChunk& c) { read.Read(c); });
    TParamSet& set = *read.Items(0);
    for (int v = 0; v < 2; ++v)
      for (int i = 0; i < count; ++i) ASSERT_EQ(set.Items(v)->GetParamValue(i), (7 + v + i) % 128);
    // The values as a vector: growing it shows in the record, shrinking it back writes
    // the same chunk.
    TParams& record = *set.Items(1);
    // With a count of 127 the record now holds 128 values, more than the count field can express.
    // That is allowed in memory, but the extra value has to go before the set is written.
    record.ParamValues().push_back(99);
    EXPECT_EQ(record.ValueCount(), count + 1);
    EXPECT_EQ(record.GetParamValue(count), 99);
    record.ParamValues().pop_back();
    EXPECT_EQ(ChunkBytes([&](TPatchChunk& c) { read.Write(c, 2); }), bytes);
    // After the copy variation 0 holds the values of variation 1, (7 + 1 + i) % 128. With 127
    // values the last one is (8 + 126) % 128 = 6.
    set.CopyVariation(1, 0);
    for (int i = 0; i < count; ++i) ASSERT_EQ(set.Items(0)->GetParamValue(i), (8 + i) % 128);
  }
}

TEST(PatchValues, ErrorTexts) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  TPatchSettings& s = patch.PatchSettings();
  TModuleParameters values;
  values.SetVariationCount(1);
  AddValueSet(values, 4, 3, 1);
  TParams& params = *values.Items(0)->Items(0);
  // The cases run in this order and share patch and values, so each relies on the state left by
  // those before it. This matters for the last two, which change the same record.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { params.GetParamValue(3); }, "Param value index 3 out of range."},
      {[&] { params.SetParamValue(-1, 0); }, "Param value index -1 out of range."},
      {[&] { s.GetMorph(0)->GetDial(9); }, "Dial index 9 out of range."},
      {[&] { s.GetMorph(0)->SetMode(9, 0); }, "Mode index 9 out of range."},
      {[&] { s.GetVariation(9); }, "Variation index 9 out of range."},
      {[&] { s.GetMorph(8); }, "Morph index 8 out of range."},
      {[&] { WriteValues(patch, ltPatch, 10); }, "Dial index 9 out of range."},
      {[&] { WriteMorphs(patch, 10); }, "Variation index 9 out of range."},
      {[&] { ChunkBytes([&](TPatchChunk& c) { values.Write(c, 2); }); },
       "Parameter set of module 4 has no variation at position 1."},
      {[&] {
         // Adds a fourth value without changing the set's count of 3, which the writer notices
         // when it compares the two.
         params.ParamValues().push_back(0);
         ChunkBytes([&](TPatchChunk& c) { values.Write(c, 1); });
       },
       "Parameter set of module 4 holds 4 values, not 3."},
      {[&] {
         // Takes back the extra value of the case before, as otherwise the count would fail first.
         // The setter accepts 128, and only writing it in 7 bits, where 127 is the limit, raises
         // the error.
         params.ParamValues().resize(3);
         params.SetParamValue(0, 128);
         ChunkBytes([&](TPatchChunk& c) { values.Write(c, 1); });
       },
       "Value 128 does not fit in 7 bits."},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(ErrorText(action), text);
}

}  // namespace
}  // namespace g2
