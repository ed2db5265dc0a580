// The patch as a whole: its chunk sequence, reading and writing, the damage a reader
// must survive, the post-reading steps, the morph names chunk and the module copy.
#include <gtest/gtest.h>

#include <set>
#include <type_traits>

#include "bounded_stream.h"
#include "g2_file.h"
#include "g2_file_parameter.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "module_labels.h"
#include "parameter_labels.h"
#include "patch_test_util.h"

namespace g2 {
namespace {

// Reading must refuse this id. The tests that damage a sequence rely on it not being the id of a
// patch chunk.
constexpr uint8_t kUnknownChunk = 0x30;

// One chunk of a written sequence: its id, its location field (-1 for none) and where
// its id byte is.
struct TChunkHead {
  uint8_t Id;
  int Location;
  size_t Offset;
  // Offset is left out, so an expected sequence can be written down with 0 in its place.
  bool operator==(const TChunkHead& o) const { return Id == o.Id && Location == o.Location; }
};

// The chunks of a sequence followed by the two checksum bytes.
std::vector<TChunkHead> ChunkHeads(const Bytes& bytes, size_t start = 0) {
  // The body of these chunks begins with a location of two bits; for the others the first body
  // byte means something else and the location is given as -1.
  const std::set<uint8_t> located = {C_MODULE_LIST, C_CABLE_LIST, C_PARAM_LIST, C_PARAM_NAMES, C_MODULE_NAMES};
  std::vector<TChunkHead> heads;
  for (size_t at = start; at + 3 <= bytes.size() - 2;) {
    const size_t size = static_cast<size_t>(bytes[at + 1] << 8 | bytes[at + 2]);
    // The location is in the top two bits, so a first byte of 0x40 gives 1. An empty body has no
    // such byte, hence the test of size before the read.
    const int location = located.count(bytes[at]) && size > 0 ? bytes[at + 3] >> 6 : -1;
    heads.push_back({bytes[at], location, at});
    at += 3 + size;
  }
  return heads;
}

// A patch with the test definitions loaded, and a second one to read into.
class PatchContainer : public TModelTest {
protected:
  PatchContainer() { copy.SetG2(&g2); }

  // Fills patch through the editing operations with something of every kind.
  void Fill() {
    // The modules come first because the cables, values, labels and knobs below name them by
    // location and index.
    AddModuleWithValues(patch, ltVA, 1, 4, 0, 0);   // Tone: 3 parameters, 1 mode
    AddModuleWithValues(patch, ltVA, 2, 7, 0, 5);   // Gate
    AddModuleWithValues(patch, ltVA, 3, 12, 2, 0);  // Ctl, with a default label
    AddModuleWithValues(patch, ltVA, 4, 20, 4, 4);  // Sink, no parameters
    AddModuleWithValues(patch, ltFX, 1, 4, 0, 0);
    AddModuleWithValues(patch, ltFX, 2, 31, 1, 0);  // Meter, no parameters
    AddModuleWithValues(patch, ltFX, 3, 12, 3, 0);
    // This cable joins modules 1 and 4, the next one modules 2 and 1. The module copy test lists
    // only 1 and 2 and depends on that difference.
    patch.AddCableToPatch(ltVA, patch.CreateCable(ltVA, COLOR_RED, 1, 0, 1, 4, 0));
    patch.AddCableToPatch(ltVA, patch.CreateCable(ltVA, COLOR_YELLOW, 2, 0, 1, 1, 1));
    patch.AddCableToPatch(ltFX, patch.CreateCable(ltFX, COLOR_BLUE, 1, 0, 1, 2, 0));
    patch.SetParamValue(ltVA, 1, 0, 0, 10);
    patch.SetParamValue(ltVA, 1, 0, 3, 20);
    // Variation 8 is the last of the nine, so an error in the count at the end of the list would
    // show here.
    patch.SetParamValue(ltVA, 1, 0, 8, 127);
    patch.SetParamValue(ltVA, 3, 0, 1, 5);
    patch.SetParamValue(ltFX, 1, 2, 7, 0);
    patch.SetParamValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 4, 77);
    patch.SetParamValue(ltPatch, PATCH_MORPH, 2, 5, 99);       // a morph dial
    // The modes follow the eight dials in the same parameter numbering, so 8 + 2 is the mode that
    // goes with dial 2.
    patch.SetParamValue(ltPatch, PATCH_MORPH, 8 + 2, 5, 0);    // its mode
    patch.SetModeValue(ltVA, 1, 0, 1);
    patch.SetMorphValue(ltVA, 1, 0, 2, 30, 0);
    // 236 is the signed range -20; its top bit must come through writing and reading unchanged.
    patch.SetMorphValue(ltVA, 1, 0, 2, 236, 3);
    patch.SetMorphValue(ltFX, 1, 1, 0, 10, 8);
    patch.SetMorphValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 7, 5, 1);
    patch.AssignKnobInPatch(0, ltVA, 1, 0);
    patch.AssignKnobInPatch(5, ltFX, 3, 0);
    patch.AssignKnobInPatch(119, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
    patch.AssignMidiCCInPatchX(20, ltVA, 3, 0);
    patch.AssignMidiCCInPatchX(7, ltVA, 1, 1);
    patch.SetModuleLabel(ltVA, 2, "Clock gate");
    // All sixteen characters are expected back, so the label must not lose its last one to a
    // terminator.
    patch.SetModuleLabel(ltFX, 1, "SixteenCharsLong");
    patch.SetParameterLabel(ltVA, 3, 0, 0, "Depth");
    patch.SetParameterLabel(ltFX, 3, 0, 0, "Mix");
    // A second label on the same parameter, at index 1, makes the parameter names chunk carry more
    // than one text for it.
    patch.SetParameterLabel(ltFX, 3, 0, 1, "Wet");
    TPatchDescription& description = patch.PatchDescription();
    description.SetVoiceCount(5);
    description.SetMonoPoly(2);
    description.SetCategory(4);
    description.SetBarPosition(300);
    description.SetCableVisible(COLOR_ORANGE, 0);
    // The values above name their variation explicitly, so choosing the active one this late does
    // not affect where they went.
    patch.SetVariation(2);
    patch.PatchNotes().SetLines({"Play soft", "Use wheel"});
    patch.PatchSettings().GetMorph(1)->SetMorphName("Vel2");
    patch.CurrentNote().LastNote().Note = 60;
    patch.CurrentNote().AddNote(std::make_unique<TNote>(TNote{67, 100, 20}));
  }

  // copyOwner has to stay declared before copy: members are initialised in the order of their
  // declaration, and the reference is bound to the object that copyOwner holds.
  std::unique_ptr<TG2FilePatch> copyOwner = Construct<TG2FilePatch>();
  TG2FilePatch& copy = *copyOwner;
};

TEST_F(PatchContainer, NewPatchWritesItsEighteenChunksOneAfterTheOtherAndReadsBackToTheSameBytes) {
  const Bytes written = WritePatch(patch);
  // Where a kind of chunk occurs once for each location, the higher location comes first. The
  // zeros in the last column are not compared.
  const std::vector<TChunkHead> expected = {
      {C_PATCH_DESCR, -1, 0},    {C_MODULE_LIST, 1, 0},  {C_MODULE_LIST, 0, 0},  {C_CURRENT_NOTE_2, -1, 0},
      {C_CABLE_LIST, 1, 0},      {C_CABLE_LIST, 0, 0},   {C_PARAM_LIST, 2, 0},   {C_PARAM_LIST, 1, 0},
      {C_PARAM_LIST, 0, 0},      {C_MORPH_PARAM, -1, 0}, {C_KNOBS, -1, 0},       {C_CONTROLLERS, -1, 0},
      {C_PARAM_NAMES, 2, 0},     {C_PARAM_NAMES, 1, 0},  {C_PARAM_NAMES, 0, 0},  {C_MODULE_NAMES, 1, 0},
      {C_MODULE_NAMES, 0, 0},    {C_PATCH_NOTES, -1, 0}};
  EXPECT_EQ(ChunkHeads(written), expected);
  ReadPatch(copy, written);
  // Writing the copy again compares all that the format carries, without a check for each field.
  EXPECT_EQ(WritePatch(copy), written);
}

TEST_F(PatchContainer, FilledPatchWrittenReadBackAndWrittenAgainGivesTheSameBytes) {
  Fill();
  const Bytes written = WritePatch(patch);
  ReadPatch(copy, written);
  EXPECT_EQ(WritePatch(copy), written);

  // What the bytes carried arrived where it belongs.
  EXPECT_EQ(copy.GetModuleCount(ltVA), 4);
  EXPECT_EQ(copy.GetModuleCount(ltFX), 3);
  EXPECT_EQ(copy.GetParameterValue(ltVA, 1, 0, 3), 20);
  EXPECT_EQ(copy.GetParameterValue(ltVA, 1, 0, 8), 127);
  EXPECT_EQ(copy.GetParameterValue(ltVA, 1, 1, 8), 100);  // the definition's default
  EXPECT_EQ(copy.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 4), 77);
  EXPECT_EQ(copy.GetModeValue(ltVA, 1, 0), 1);
  ASSERT_NE(copy.GetMorph(ltVA, 1, 0, 2, 3), nullptr);
  EXPECT_EQ(copy.GetMorph(ltVA, 1, 0, 2, 3)->Range(), 236);
  EXPECT_EQ(copy.FindMidiCC(ltVA, 3, 0), 20);
  EXPECT_EQ(copy.FindMidiCC(ltVA, 1, 1), 7);
  EXPECT_EQ(copy.GetParameterLabel(ltFX, 3, 0, 1), "Wet");
  EXPECT_EQ(copy.GetModule(ltVA, 2)->ModuleName(), "Clock gate");
  EXPECT_EQ(copy.GetModule(ltFX, 1)->ModuleName(), "SixteenCharsLong");
  EXPECT_EQ(copy.GetVariation(), 2);
  EXPECT_EQ(copy.PatchSettings().GetMorph(1)->MorphName(), "Vel2");
  EXPECT_EQ(copy.PatchNotes().GetLines(), (std::vector<std::string>{"Play soft", "Use wheel"}));
  EXPECT_EQ(copy.CurrentNote().Count(), 2);
  // The knobs found their parameter objects.
  EXPECT_EQ(copy.GetKnob(0)->Parameter(), copy.GetModule(ltVA, 1)->GetParameter(0));
  EXPECT_EQ(copy.GetKnob(5)->Parameter(), copy.GetModule(ltFX, 3)->GetParameter(0));
  EXPECT_EQ(copy.GetKnob(119)->Parameter(), copy.GetParameter(PATCH_VOLUME, VOLUME_LEVEL));
  EXPECT_EQ(copy.GetParameter(PATCH_VOLUME, VOLUME_LEVEL)->Knob(), copy.GetKnob(119));
}

TEST_F(PatchContainer, WritingTenVariationsAddsOneEverywhereWithTheDefaults) {
  Fill();
  const Bytes nine = WritePatch(patch, 9);
  // Writing with a larger count is not a pure output step: it extends the patch itself, as the
  // variation count of 10 below shows. That is why the nine-variation bytes are taken first.
  const Bytes ten = WritePatch(patch, 10);
  EXPECT_NE(ten, nine);
  EXPECT_EQ(patch.PatchSettings().VariationCount(), 10);
  EXPECT_EQ(WritePatch(patch, 9), nine);  // the tenth variation is not written with 9

  ReadPatch(copy, ten);
  EXPECT_EQ(WritePatch(copy, 10), ten);
  EXPECT_EQ(copy.GetPatchPart(ltVA)->FindParamSet(1)->Count(), 10);
  EXPECT_EQ(copy.GetPatchPart(ltFX)->FindParamSet(3)->Count(), 10);
  EXPECT_EQ(copy.GetParameterValue(ltVA, 1, 1, 9), 0);  // values of a new variation are 0
  // The patch settings start a new variation with defaults (100 for the volume, 2 for the octave
  // shift, 1 for a morph mode), while the module values above start at 0.
  EXPECT_EQ(copy.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 9), 100);
  EXPECT_EQ(copy.GetParameterValue(ltPatch, PATCH_SUSTAIN, OCTAVE_SHIFT, 9), 2);
  EXPECT_EQ(copy.PatchSettings().GetMorph(2)->GetMode(9), 1);
  EXPECT_EQ(copy.PatchSettings().GetVariation(9)->Count(), 0);  // no morph assignments
  EXPECT_EQ(copy.MorphParameters().VariationCount(), 10);
}

TEST_F(PatchContainer, AVariationCountTheMorphChunkCannotHoldIsRefusedBeforeAnythingChanges) {
  // 17 is one more than the largest count accepted, the 16 written at the end of this test; -1
  // lies below the range.
  for (int count : {-1, 17}) {
    TMemoryStream stream;
    TPatchChunk chunk(stream);
    EXPECT_EQ(ErrorText([&] { patch.Write(chunk, count); }), "Variation count " + std::to_string(count) + " out of range.");
    // The check comes before the first chunk, so a refused count leaves no half-written patch in
    // the stream.
    EXPECT_EQ(stream.Size(), 0);
  }
  EXPECT_EQ(patch.PatchSettings().VariationCount(), 9);
  ReadPatch(copy, WritePatch(patch, 16));
  EXPECT_EQ(copy.PatchSettings().VariationCount(), 16);
}

TEST_F(PatchContainer, ReadingStopsAfterTheNotesChunkOrAtTheEndOfItsStream) {
  Fill();
  Bytes first = WritePatch(patch);
  // Cutting off the two checksum bytes puts the first chunk of the second patch directly behind
  // the notes.
  first.resize(first.size() - 2);  // a performance holds the next patch right after the notes
  const Bytes twoPatches = first + WritePatch(patch);
  TMemoryStream stream(twoPatches);
  TPatchChunk chunk(stream);
  // Read expects its caller to have read the first chunk already and carries on from there.
  // Without this call it would have no chunk to begin with.
  chunk.ReadChunk();
  copy.Read(chunk);
  // The position is exactly the end of the first patch, so whoever reads the second one can start
  // there.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(first.size()));
  EXPECT_EQ(copy.GetModuleCount(ltVA), 4);

  // Without a notes chunk the reader stops where the window it is handed ends; the
  // bytes after it (a checksum, a chunk of no patch, a cut chunk) are never read.
  const Bytes description = ChunkBytes([&](TPatchChunk& c) { patch.PatchDescription().Write(c); }, C_PATCH_DESCR);
  for (const Bytes& tail : {Bytes{0x12, 0x34}, Bytes{kUnknownChunk, 0x00, 0x00}, Bytes{C_PATCH_NOTES, 0x00}}) {
    TMemoryStream buffer(description + tail);
    // The window covers the description alone; the tail lies in the buffer behind it, where
    // reading on by mistake would move the position.
    TBoundedStream body(buffer, 0, static_cast<int64_t>(description.size()));
    TPatchChunk c(body);
    // Clears the result of the round before, which would otherwise satisfy the checks below by
    // itself.
    copy.Init();
    c.ReadChunk();
    copy.Read(c);
    EXPECT_EQ(buffer.Position(), static_cast<int64_t>(description.size()));
    EXPECT_EQ(copy.PatchDescription().VoiceCount(), 5);
    EXPECT_EQ(copy.GetParameterCount(), 31);  // the post-reading steps ran
  }

  // A window that ends inside a chunk fails as a short chunk does.
  TMemoryStream buffer(first);
  // One byte short of the whole, the window ends within the notes, the last chunk of the patch.
  TBoundedStream cut(buffer, 0, static_cast<int64_t>(first.size()) - 1);
  TPatchChunk c(cut);
  copy.Init();
  c.ReadChunk();
  EXPECT_EQ(ErrorText([&] { copy.Read(c); }), "Read error");
}

TEST_F(PatchContainer, AChunkThatBelongsToNoPatchEndsReadingWithAParseError) {
  patch.PatchDescription().SetVoiceCount(5);
  const Bytes description = ChunkBytes([&](TPatchChunk& c) { patch.PatchDescription().Write(c); }, C_PATCH_DESCR);
  const Bytes notes = ChunkBytes([](TPatchChunk& c) { c.WriteBits('n', 8); }, C_PATCH_NOTES);
  // Builds a body of three bytes: 2 bits of location and 22 zero bits. The location is the part
  // that has to be refused.
  const auto located = [](uint8_t id, uint8_t location) {
    return ChunkBytes(
        [&](TPatchChunk& c) {
          c.WriteBits(location, 2);
          c.WriteBits(0, 22);
        },
        id);
  };
  // Two bits can hold the locations 0 to 3, but module lists, cable lists and module labels exist
  // for 0 and 1 only. Parameter values and parameter names are missing here because they treat
  // location 3 differently, as the next test shows.
  const std::pair<const char*, Bytes> cases[] = {
      {"unknown id", ChunkBytes([](TPatchChunk& c) { c.WriteBits(0, 8); }, kUnknownChunk)},
      {"module list of location 2", located(C_MODULE_LIST, 2)},
      {"module list of location 3", located(C_MODULE_LIST, 3)},
      {"cable list of location 2", located(C_CABLE_LIST, 2)},
      {"cable list of location 3", located(C_CABLE_LIST, 3)},
      {"module labels of location 2", located(C_MODULE_NAMES, 2)},
      {"module labels of location 3", located(C_MODULE_NAMES, 3)},
  };
  for (const auto& [name, bad] : cases) {
    SCOPED_TRACE(name);
    copy.Init();
    // The bad chunk stands between two good ones: the description before it takes effect, and the
    // error ends reading before the notes. The two zero bytes take the place of the checksum.
    EXPECT_EQ(ErrorText([&] { ReadPatch(copy, description + bad + notes + Bytes{0, 0}); }),
              "Error parsing patch data.");
    EXPECT_EQ(copy.PatchDescription().VoiceCount(), 5);  // what was read before stays
    EXPECT_EQ(copy.GetParameterCount(), 0);              // the post-reading steps did not run
    // Read as a single chunk, the same bytes are reported by a false result and not by an
    // exception.
    EXPECT_FALSE(ReadOneChunk(copy, bad));
  }
}

TEST_F(PatchContainer, ValuesAndLabelsOfLocationThreeAreAcceptedAndChangeNothing) {
  const Bytes before = WritePatch(patch);
  for (uint8_t id : {C_PARAM_LIST, C_PARAM_NAMES}) {
    // The top two bits of 0xFF are location 3. The chunk counts as handled, unlike a module list
    // of that location, which ends reading.
    EXPECT_TRUE(ReadOneChunk(patch, ChunkBytes([](TPatchChunk& c) { c.WriteBits(0xFF, 8); }, id)));
  }
  EXPECT_EQ(WritePatch(patch), before);
}

TEST_F(PatchContainer, ChunkIdTwoDStepsBackOneByteAndReadingGoesOn) {
  // 0x2D with a one-byte body: stepping back makes its last byte the next chunk's id.
  const Bytes description = ChunkBytes([&](TPatchChunk& c) { patch.PatchDescription().Write(c); }, C_PATCH_DESCR);
  // The notes id is read twice: first as the single body byte of 0x2D, then, after the step back,
  // as the id of the next chunk. The bytes 0x00 0x02 behind it are then the size of a body holding
  // "ok".
  const Bytes stepBack = {0x2D, 0x00, 0x01, C_PATCH_NOTES, 0x00, 0x02, 'o', 'k'};
  ReadPatch(copy, description + stepBack + Bytes{0, 0});
  EXPECT_EQ(copy.PatchNotes().Text(), "ok");
}

// The bytes of a patch file of patch, and the offsets of its chunk ids.
Bytes PatchFile(TG2FilePatch& patch) {
  TMemoryStream stream;
  patch.SaveToFile(stream);
  return stream.Bytes();
}

size_t ChunkDataStart(const Bytes& file) {
  // The header ends at its first zero byte; with that byte at index 10 the chunks start at 13. The
  // file must contain a zero byte, or the search runs past its end.
  size_t zero = 0;
  while (file[zero] != 0) ++zero;
  return zero + 3;  // the zero byte, version and type
}

TEST_F(PatchContainer, AFileCutAtEveryByteFailsWithAReadErrorAndKeepsTheTargetAsItWas) {
  Fill();
  const Bytes file = PatchFile(patch);
  // Which of these messages appears depends on where the cut falls: in the header, in a chunk or
  // in the checksum.
  const std::set<std::string> expected = {"Error reading chunk.", "Read error", "Read error.", "Crc error."};
  const Bytes before = WritePatch(copy);
  // The loop begins with an empty file and ends one byte short of the whole one, which is loaded
  // separately below.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE(cut);
    TMemoryStream stream(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
    const std::string error = ErrorText([&] { copy.LoadFromFile(stream); });
    EXPECT_TRUE(expected.count(error)) << error;
    // Compared after every failed load, so a load that stops halfway must not have changed the
    // target at all.
    EXPECT_EQ(WritePatch(copy), before);
  }
  TMemoryStream whole(file);
  EXPECT_TRUE(copy.LoadFromFile(whole));
  EXPECT_EQ(WritePatch(copy), WritePatch(patch));
}

// Loading goes into a fresh patch that replaces the old contents only when it is whole:
// the target is not written first, so a value its field cannot store does not stop it
// from loading a valid file.
TEST_F(PatchContainer, APatchHoldingAnUnstorableValueStillLoadsAValidFile) {
  Fill();
  const Bytes file = PatchFile(patch);
  // Creating and adding the cable accept colour 8, which needs four bits (1000 in binary). Only
  // writing refuses it, and so the patch gets into the state this test needs.
  copy.AddCableToPatch(ltFX, copy.CreateCable(ltFX, 8, 1, 0, 1, 2, 0));  // a colour of 3 bits holds 0-7
  EXPECT_EQ(ErrorText([&] { WritePatch(copy); }), "Value 8 does not fit in 3 bits.");
  TMemoryStream stream(file);
  EXPECT_TRUE(copy.LoadFromFile(stream));
  EXPECT_EQ(WritePatch(copy), WritePatch(patch));
}

// A location whose parameter chunk holds fewer variations than the patch settings (1
// against 9) loads; it must save as well, each location padded on its own.
TEST_F(PatchContainer, ALocationReadWithFewerVariationsThanTheSettingsStillSaves) {
  for (uint8_t m = 1; m <= 17; ++m) AddModule(patch, ltFX, m, 4);
  TMemoryStream original(PatchFile(patch));
  ASSERT_TRUE(copy.LoadFromFile(original));
  // Each chunk brings the values 1, 2, 3 for a single variation. The parameter list of ltFX then
  // counts 1, while the patch settings still count 9.
  for (uint8_t m = 1; m <= 17; ++m) ASSERT_TRUE(ReadOneChunk(copy, ModuleValuesChunk(ltFX, m, {1, 2, 3}, 1)));
  EXPECT_EQ(copy.GetParameterList(ltFX).VariationCount(), 1);
  const Bytes written = WritePatch(copy);
  auto againOwner = Construct<TG2FilePatch>();
  ReadPatch(*againOwner, written);
  const TParamSet& set = *againOwner->GetParameterList(ltFX).FindParamSet(9);
  // Writing has filled the list up to the common count: variation 0 keeps the values read, and the
  // variations added behind it hold zeros.
  ASSERT_EQ(set.Count(), NVARIATIONS);
  EXPECT_EQ(set.Items(0)->ParamValues(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(set.Items(8)->ParamValues(), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(set.Items(8)->Variation(), 8);
}

// Patches, slots and performances exist only whole: through Construct.
static_assert(!std::is_default_constructible_v<TG2FilePatch>);
static_assert(!std::is_default_constructible_v<TG2FileSlot>);
static_assert(!std::is_default_constructible_v<TG2FilePerformance>);

TEST_F(PatchContainer, EveryChunkIdReplacedByAnUnknownOneFailsWithTheParseError) {
  Fill();
  const Bytes file = PatchFile(patch);
  const std::vector<TChunkHead> heads = ChunkHeads(file, ChunkDataStart(file));
  // Makes sure that the walk found the whole sequence; with an empty list the loop below would
  // pass without testing anything.
  ASSERT_EQ(heads.size(), 18u);
  for (const TChunkHead& head : heads) {
    SCOPED_TRACE(head.Offset);
    Bytes damaged = file;
    // Only the id changes, so the size behind it still fits the body. The checksum no longer
    // matches either, but the parse error is the one reported.
    damaged[head.Offset] = kUnknownChunk;
    TMemoryStream stream(damaged);
    EXPECT_EQ(ErrorText([&] { copy.LoadFromFile(stream); }), "Error parsing patch data.");
  }
}

TEST_F(PatchContainer, AnyDamagedByteEndsInTheModelsOwnErrorOrAPatchThatStillWrites) {
  Fill();
  const Bytes written = WritePatch(patch);
  int refused = 0, taken = 0;
  // The last two bytes are left out, as they are the checksum and not part of the patch data.
  for (size_t at = 0; at + 2 < written.size(); ++at)
    for (uint8_t change : {0xFF, 0x01, 0x80}) {
      Bytes damaged = written;
      // 0xFF flips all bits, 0x01 the lowest and 0x80 the highest: a byte of 0x05 becomes 0xFA,
      // 0x04 and 0x85.
      damaged[at] ^= change;
      // A fresh target for each change keeps the effect of one damaged byte out of the next round.
      auto targetOwner = Construct<TG2FilePatch>();
      TG2FilePatch& target = *targetOwner;
      target.SetG2(&g2);
      // Any other exception, or a crash, fails the test.
      Bytes again;
      try {
        ReadPatch(target, damaged);
        again = WritePatch(target);  // may refuse what it read, with its own error
      } catch (const EG2Error&) {
        ++refused;
        continue;
      }
      // What it wrote is a patch of its own: read back, it writes the same bytes.
      auto checkOwner = Construct<TG2FilePatch>();
      checkOwner->SetG2(&g2);
      ReadPatch(*checkOwner, again);
      // The result is compared with again and not with damaged, because reading may drop or
      // replace part of a damaged input. What has to hold is that a second round changes nothing
      // more.
      ASSERT_EQ(WritePatch(*checkOwner), again) << "byte " << at << " ^ " << int(change);
      ++taken;
    }
  // Both outcomes occur: the damage is not all caught by one check, nor all let through.
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}

TEST_F(PatchContainer, KnobsAreLinkedToTheirParametersAfterReadingWhereTheParameterExists) {
  AddModuleWithValues(patch, ltVA, 4, 4);
  TKnob& knob = *patch.AssignKnobInPatch(5, ltVA, 4, 1);
  // The flag set here does not come back: after writing and reading, the knob assigned to Level
  // has it at 0.
  knob.SetIsLed(1);
  // Neither of the next two assignments has a parameter object to point to. They must still
  // survive reading as assigned, with a null Parameter, so code that uses a knob has to test both.
  patch.AssignKnobInPatch(6, ltVA, 9, 0);  // no such module
  patch.AssignKnobInPatch(7, ltPatch, PATCH_SUSTAIN, 2);  // no such setting
  ReadPatch(copy, WritePatch(patch));
  TG2FileParameter* level = copy.GetModule(ltVA, 4)->GetParameter(1);
  EXPECT_EQ(copy.GetKnob(5)->IsLed(), 0);
  EXPECT_EQ(copy.GetKnob(5)->Parameter(), level);
  // The link is made in both directions, from the knob to its parameter and back.
  EXPECT_EQ(level->Knob(), copy.GetKnob(5));
  for (int k : {6, 7}) {
    EXPECT_TRUE(copy.GetKnob(k)->IsAssigned());
    EXPECT_EQ(copy.GetKnob(k)->Parameter(), nullptr);
  }
}

TEST_F(PatchContainer, ModulesTakeTheirLabelAsNameAfterReading) {
  AddModuleWithValues(patch, ltVA, 7, 4);
  AddModuleWithValues(patch, ltVA, 200, 7);
  patch.SetModuleLabel(ltVA, 200, "Trigger");
  // Module 7 exists only in ltVA. If labels were matched by index alone, it would take this name;
  // it must keep "Tone" from its definition.
  patch.SetModuleLabel(ltFX, 7, "Elsewhere");  // a label of the other location
  ReadPatch(copy, WritePatch(patch));
  EXPECT_EQ(copy.GetModule(ltVA, 7)->ModuleName(), "Tone");
  EXPECT_EQ(copy.GetModule(ltVA, 200)->ModuleName(), "Trigger");
}

TEST_F(PatchContainer, PatchSettingsParametersFollowTheirTable) {
  ReadPatch(copy, WritePatch(patch));
  ASSERT_EQ(copy.GetParameterCount(), 31);
  const TG2FileParameter* octave = copy.GetParameter(PATCH_SUSTAIN, OCTAVE_SHIFT);
  ASSERT_NE(octave, nullptr);
  EXPECT_EQ(octave->ParamName(), "Oct.Shft");
  EXPECT_EQ(octave->ModuleName(), "Oct Shft");
  // The stored values start at 0 while the texts start at "-2", so the number shown differs from
  // the number stored.
  EXPECT_EQ(std::make_pair(octave->LowValue(), octave->HighValue()), std::make_pair(uint8_t{0}, uint8_t{4}));
  EXPECT_EQ(octave->GetButtonText(0), "-2");
  // A setting that does not exist gives a null pointer and no error; the knob test above relies on
  // the same rule.
  EXPECT_EQ(copy.GetParameter(PATCH_SUSTAIN, 2), nullptr);
  EXPECT_EQ(copy.GetParameter(PATCH_VOLUME, VOLUME_LEVEL)->DefaultValue(), 100);
  // The modes lie behind the eight dials, so 8 + 7 is the mode of the last morph. Its name is also
  // its text for the value 1.
  const TG2FileParameter* mode = copy.GetParameter(PATCH_MORPH, 8 + 7);
  EXPECT_EQ(mode->ParamName(), "G.Wh2");
  EXPECT_EQ(mode->GetButtonText(1), "G.Wh2");
  EXPECT_EQ(mode->GetButtonText(0), "Knob");
  EXPECT_EQ(copy.GetParameter(PATCH_MORPH, 3)->HighValue(), 127);
  EXPECT_EQ(copy.GetParameter(PATCH_MORPH, 3)->Location(), ltPatch);
  copy.Init();
  EXPECT_EQ(copy.GetParameterCount(), 0);
}

TEST_F(PatchContainer, IndexedAccessorsNameTheirIndexInTheError) {
  // The last entry uses a valid index, which shows that ErrorText returns "(no error)" when
  // nothing is thrown, so the other entries cannot pass by accident.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { patch.GetPatchPart(2); }, "Patch part index out of range."},
      {[&] { patch.GetPatchPart(-1); }, "Patch part index out of range."},
      {[&] { patch.GetModuleList(2); }, "Module list index 2 out of range."},
      {[&] { patch.GetCableList(3); }, "Cable list index 3 out of range."},
      {[&] { patch.GetParameterList(2); }, "Parameter list index 2 out of range."},
      {[&] { patch.GetModuleLabels(-1); }, "ModuleLabels index -1 out of range."},
      {[&] { patch.GetParameterLabels(2); }, "ParameterLabels index 2 out of range."},
      {[&] { patch.GetModuleLabels(1); }, "(no error)"},
  };
  for (const auto& [action, error] : cases) EXPECT_EQ(ErrorText(action), error);
}

TEST_F(PatchContainer, InitReturnsToTheNewPatchStateButKeepsTheSelectedMorphAndLocation) {
  // Has to be taken before Fill, as it is the state that Init is expected to restore.
  const Bytes fresh = WritePatch(patch);
  Fill();
  patch.SetEditAllVariations(true);
  patch.SetSelectedMorphIndex(3);
  patch.SetSelectedLocation(ltVA);
  patch.SetVersion(1);
  patch.Init();
  EXPECT_EQ(WritePatch(patch), fresh);
  EXPECT_FALSE(patch.EditAllVariations());
  EXPECT_EQ(patch.SelectedMorphIndex(), 3);
  EXPECT_EQ(patch.SelectedLocation(), ltVA);
  EXPECT_EQ(patch.Version(), 23);
  // The parts, the label lists and the morph names must keep their own location through Init,
  // since it is written into their chunks.
  EXPECT_EQ(patch.GetPatchPart(ltVA)->Location(), ltVA);
  EXPECT_EQ(patch.GetModuleLabels(ltVA).Location(), ltVA);
  EXPECT_EQ(patch.MorphNames().Location(), 2);
  EXPECT_EQ(patch.PatchSettings().GetMorph(7)->MorphName(), "G.Wh 2");
}

TEST(PatchConstruction, ADerivedPatchIsInitialisedAndCreatesThroughItsOwnOverrides) {
  struct TCountingPatch : TG2FilePatch {
    int Inits = 0;
    int Parameters = 0;
    void Init() override {
      // The override still has to run the base version, which puts the patch into its initial
      // state.
      TG2FilePatch::Init();
      ++Inits;
    }
    std::unique_ptr<TG2FileParameter> CreateParameter(uint8_t aModuleIndex) override {
      ++Parameters;
      return TG2FilePatch::CreateParameter(aModuleIndex);
    }
  };
  // A base constructor cannot reach an override in a derived class, because the derived part does
  // not exist yet. Construct therefore runs Init on the finished object, and exactly once.
  auto patch = Construct<TCountingPatch>();
  EXPECT_EQ(patch->Inits, 1);
  ReadPatch(*patch, WritePatch(*patch));
  // The patch has no modules, so the count comes from the 31 patch settings parameters alone, all
  // created through the override.
  EXPECT_EQ(patch->Parameters, 31);
}

TEST(PatchName, ComesFromTheSlotAndIsEmptyWithoutOne) {
  auto performance = Construct<TG2FilePerformance>();
  TG2FilePatch& inSlot = *performance->GetSlot(2).Patch();
  // The name is kept in the slot, not in the patch: both getters below read the same text, and a
  // patch without a slot drops the name it is given.
  inSlot.SetPatchName("Strings");
  EXPECT_EQ(performance->GetSlot(2).PatchName(), "Strings");
  EXPECT_EQ(inSlot.GetPatchName(), "Strings");
  auto aloneOwner = Construct<TG2FilePatch>();
  TG2FilePatch& alone = *aloneOwner;
  alone.SetPatchName("Ignored");
  EXPECT_EQ(alone.GetPatchName(), "");
}

// --- Morph names

Bytes MorphNamesBody(TG2FilePatch& patch) {
  return BodyBytes([&](TPatchChunk& c) { patch.MorphNames().Write(c); });
}

TEST(MorphNames, DefaultNamesAreEightEntriesOfSevenBytes) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  // The third byte matches the size of the entries that follow: 8 x (3 + 7) = 80.
  Bytes expected = {1, 1, 80};
  for (int i = 0; i < NMORPHS; ++i) {
    // The second byte counts one byte more than the name, so seven name bytes give 8. The third
    // byte numbers the entries from 8 to 15.
    expected.insert(expected.end(), {1, 8, static_cast<uint8_t>(8 + i)});
    std::string name(STD_MORPH_NAMES[static_cast<size_t>(i)]);
    // Brings each name to exactly seven bytes: shorter ones are filled with zeros, longer ones
    // would be cut.
    name.resize(7, '\0');
    expected.insert(expected.end(), name.begin(), name.end());
  }
  EXPECT_EQ(MorphNamesBody(patch), expected);
  // "G.Wh 2" has six characters and one zero behind it. The explicit length 7 keeps that zero in
  // the comparison.
  EXPECT_EQ(std::string(expected.end() - 7, expected.end()), std::string("G.Wh 2\0", 7));
}

TEST(MorphNames, ReadingDropsZeroBytesAndTakesTheLengthFromEachEntry) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  const Bytes chunk = ChunkBytes([](TPatchChunk& c) {
    for (uint8_t b : {3, 4, 5}) c.WriteBits(b, 8);  // the header is kept as read
    // The length 5 is needed to keep the zero byte inside the first name; without it the string
    // would end after "Ab".
    const std::vector<std::string> names = {std::string("Ab\0cd", 5), "", "LongerThanSeven", "x", "", "", "", ""};
    for (size_t i = 0; i < names.size(); ++i) {
      c.WriteBits(9, 8);  // first and third bytes are not used
      // The count includes the entry's third byte, so the 15 characters of "LongerThanSeven" are
      // announced as 16.
      c.WriteBits(static_cast<uint32_t>(names[i].size() + 1), 8);
      c.WriteBits(0, 8);
      for (char ch : names[i]) c.WriteBits(static_cast<uint8_t>(ch), 8);
    }
  });
  ReadChunkBytes(chunk, [&](TPatchChunk& c) { patch.MorphNames().Read(c); });
  TPatchSettings& settings = patch.PatchSettings();
  EXPECT_EQ(settings.GetMorph(0)->MorphName(), "Abcd");
  EXPECT_EQ(settings.GetMorph(1)->MorphName(), "");
  EXPECT_EQ(settings.GetMorph(2)->MorphName(), "LongerThanSeven");
  EXPECT_EQ(settings.GetMorph(3)->MorphName(), "x");
  // The header bytes do not fit the entries and are kept all the same: the reader goes by the
  // length in each entry and writes the header back unchanged.
  EXPECT_EQ(std::make_tuple(patch.MorphNames().EntryCount(), patch.MorphNames().Entry(), patch.MorphNames().Length()),
            std::make_tuple(3, 4, 5));
  const Bytes body = MorphNamesBody(patch);
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 3), (Bytes{3, 4, 5}));
  // Entry 2 starts behind the 3 header bytes and two entries of 10, and its name 3 bytes further
  // on, at 26. The range up to 33 is seven bytes, so a longer name is kept in memory but cut when
  // written.
  EXPECT_EQ(std::string(body.begin() + 3 + 2 * 10 + 3, body.begin() + 3 + 3 * 10), "LongerT");
}

TEST(MorphNames, AnEntryWithLengthZeroHasNoNameBytesAndAShortChunkIsAReadError) {
  auto patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
  const Bytes emptyEntries = ChunkBytes([](TPatchChunk& c) {
    for (uint8_t b : {1, 1, 80}) c.WriteBits(b, 8);
    // A length of 0 does not even cover the third byte that it normally counts. The name length
    // must become 0 here, not 0 - 1.
    for (int i = 0; i < NMORPHS; ++i)
      for (uint8_t b : {1, 0, 8}) c.WriteBits(b, 8);
  });
  ReadChunkBytes(emptyEntries, [&](TPatchChunk& c) { patch.MorphNames().Read(c); });
  EXPECT_EQ(patch.PatchSettings().GetMorph(7)->MorphName(), "");
  Bytes cut = ChunkBytes([&](TPatchChunk& c) { Construct<TG2FilePatch>()->MorphNames().Write(c); });
  cut.resize(cut.size() - 1);
  // Lowers the size in the chunk header to match the byte removed. The chunk itself is then
  // complete, and the data runs out only within the last name.
  cut[2] = static_cast<uint8_t>(cut[2] - 1);
  EXPECT_EQ(ErrorText([&] { ReadChunkBytes(cut, [&](TPatchChunk& c) { patch.MorphNames().Read(c); }); }),
            "Read error.");
  EXPECT_EQ(patch.PatchSettings().GetMorph(6)->MorphName(), "P.Stick");  // named before the error
}

// --- Copying modules

TEST_F(PatchContainer, CopyHoldsTheListedModulesWithTheirCablesValuesAndLabelsInTheirOwnLocation) {
  Fill();
  TG2FilePatchPart& va = *patch.GetPatchPart(ltVA);
  // The list holds links to modules that stay in the patch; it only tells CopyModules which ones
  // to take.
  TModuleList listed(false, nullptr);
  listed.AddModuleLink(va.FindModule(1));
  listed.AddModuleLink(va.FindModule(2));
  const auto copiedOwner = TG2FilePatch::CopyModules(patch, listed);
  const TG2FilePatch& copied = *copiedOwner;
  EXPECT_EQ(copied.G2(), nullptr);
  const TG2FilePatchPart& to = *copied.GetPatchPart(ltVA);
  ASSERT_EQ(to.ModuleList().Count(), 2);
  // The copy has a module of its own under the same index, and the next check ties it to the new
  // part, not to the one it came from.
  EXPECT_NE(to.FindModule(1), va.FindModule(1));
  EXPECT_EQ(to.FindModule(1)->PatchPart(), &to);
  EXPECT_EQ(to.FindModule(2)->Location(), ltVA);
  EXPECT_EQ(to.Location(), ltVA);
  ASSERT_EQ(to.CableList().Count(), 1);  // the cable to module 4 stays behind
  EXPECT_EQ(to.CableList().Items(0)->ModuleFrom(), 2);
  EXPECT_EQ(to.FindParamValue(1, 3, 0), 20);
  // Module 3 was not listed, so its values are left behind, and so is its label, checked below.
  EXPECT_EQ(to.FindParamSet(3), nullptr);
  EXPECT_EQ(to.FindModuleLabel(2), "Clock gate");
  EXPECT_EQ(to.GetParameterLabelCount(3, 0), 0);
  EXPECT_EQ(to.SelectedModuleList().Count(), 0);
  // The other location receives nothing of the listed modules.
  EXPECT_EQ(copied.GetModuleCount(ltFX), 0);
  EXPECT_EQ(copied.GetCableList(ltFX).Count(), 0);
  EXPECT_EQ(copied.GetModuleLabels(ltFX).Count(), 0);
}

}  // namespace
}  // namespace g2
