/*
 * Fills a performance with four patches built from a table of module type lists, then makes bank
 * entries from the chunks of that performance. A seed of 1 to 4, the slot number plus one, shifts
 * colours, modes, values, knobs and settings so that the patches differ. The helpers share one
 * numbering: a module's index is its position in its list plus one. AddBuiltinBanks pairs the
 * table's names with data read from the slots, so it has to run after FillBuiltinPerformance.
 */
#include "builtin_content.h"

#include <memory>
#include <string>
#include <vector>

#include "bank_store.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "g2_protocol.h"
#include "model_bytes.h"
#include "module_kinds.h"
#include "module_parameters.h"

namespace g2 {

namespace {

// The built-in kind of a type the content below uses.
const TModuleKind& Kind(uint8_t type) { return *FindBuiltinKind(type); }

// The recipe of one patch. Reordering VA or FX renumbers the modules and so changes which of them
// get the cables, labels and knobs.
struct TPatchSpec {
  const char* Name;
  uint8_t Category;
  uint8_t Voices;
  std::vector<uint8_t> VA;  // module types, indices 1, 2, ...
  std::vector<uint8_t> FX;
  const char* Notes;
};

// Indexed by slot number, so it needs an entry for each of the NSLOTS slots. Each VA list must
// hold a module with parameters, because FillPatch uses the index of the first one without testing
// it for 0.
const TPatchSpec kPatches[] = {
    {"Deep Bass", 3, 1, {12, 4, 4, 7, 20}, {4, 31, 20}, "Mono bass\r\nThe wheel opens the sub oscillator.\r\n"},
    {"Warm Pad", 10, 6, {4, 4, 4, 12, 20, 31}, {20}, "Slow pad\r\n"},
    {"PolySynth Layers", 12, 4, {4, 7, 12, 4, 20}, {4, 20}, "Two layers, one gated.\r\n"},
    {"Drum Loop", 5, 2, {7, 7, 7, 31, 20}, {}, ""},
};

// The module list chunk of one location, read into the patch: the model gives a module
// made without definitions no modes and no LED flag, which the chunk carries.
void AddModules(TG2FilePatch& patch, TLocationType location, const std::vector<uint8_t>& types, int seed) {
  // The reader takes the fields back by position, so their order and bit widths are fixed. The
  // counts of modules and of modes are written before the items they count.
  const TBytes bytes = OneChunk(C_MODULE_LIST, [&](TPatchChunk& c) {
    c.WriteBits(location, 2);
    c.WriteBits(static_cast<uint32_t>(types.size()), 8);
    int row = 0;
    for (size_t i = 0; i < types.size(); ++i) {
      const TModuleKind& kind = Kind(types[i]);
      c.WriteBits(kind.Type, 8);
      c.WriteBits(static_cast<uint32_t>(i + 1), 8);
      c.WriteBits(static_cast<uint32_t>(i % 2), 7);  // column
      // Modules stand in pairs: an even i goes to column 0 and the following odd i to column 1 of
      // the same row. The row then moves down by the height of the odd module.
      c.WriteBits(static_cast<uint32_t>(row), 7);
      c.WriteBits(static_cast<uint32_t>((i + static_cast<size_t>(seed)) % 7), 8);  // colour
      c.WriteBits(kind.Uprate, 1);
      c.WriteBits(kind.Led, 1);
      c.WriteBits(0, 6);
      c.WriteBits(static_cast<uint32_t>(kind.Modes.size()), 4);
      // The remainder keeps each mode in 0 to 2: mode 0 with seed 4 is written as 1.
      for (uint8_t mode : kind.Modes) c.WriteBits(static_cast<uint32_t>((mode + seed) % 3), 6);
      if (i % 2 == 1) row += kind.Height;
    }
  });
  TMemoryStream stream(bytes);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  patch.ReadChunk(chunk);
}

// Values in every variation: the default moved by the seed and the variation.
void AddValues(TG2FilePatch& patch, TLocationType location, const std::vector<uint8_t>& types, int seed) {
  TModuleParameters& values = patch.GetPatchPart(location)->ParameterList();
  values.SetVariationCount(NVARIATIONS);
  for (size_t i = 0; i < types.size(); ++i) {
    const TModuleKind& kind = Kind(types[i]);
    // A module without parameters gets no parameter set, though it still uses up its index.
    if (kind.Defaults.empty()) continue;
    auto set = std::make_unique<TParamSet>(&values);
    // The same index that AddModules wrote for this module; the two must stay in step.
    set->SetModuleIndex(static_cast<uint8_t>(i + 1));
    set->SetParameterCount(static_cast<int>(kind.Defaults.size()));
    for (int v = 0; v < NVARIATIONS; ++v) {
      auto record = std::make_unique<TParams>(set.get());
      record->SetVariation(static_cast<uint8_t>(v));
      for (size_t p = 0; p < kind.Defaults.size(); ++p) {
        // The remainder by Highest + 1 keeps the value in 0 to Highest. With default 64, highest
        // 127, seed 1, variation 2 and i = 0 it is (64 + 1 + 2 * 3 + 0) % 128 = 71; a two-valued
        // parameter moves by 1 per variation instead.
        const int step = kind.Highest[p] > 1 ? 3 : 1;
        record->ParamValues().push_back(
            static_cast<uint8_t>((kind.Defaults[p] + seed + v * step + static_cast<int>(i)) % (kind.Highest[p] + 1)));
      }
      set->AddVariation(std::move(record));
    }
    values.AddParamSet(std::move(set));
  }
}

// Each module with an output feeds the next module with an input.
void AddCables(TG2FilePatch& patch, TLocationType location, const std::vector<uint8_t>& types) {
  for (size_t from = 0; from < types.size(); ++from) {
    if (Kind(types[from]).Outputs == 0) continue;
    // The search only goes forward and stops at the first match, so a source gets at most one
    // cable and it leads to a higher index. A source with no later module that has inputs stays
    // unconnected.
    for (size_t to = from + 1; to < types.size(); ++to) {
      const TModuleKind& target = Kind(types[to]);
      if (target.Inputs == 0) continue;
      const auto color = static_cast<uint8_t>(from % 2);
      // Spreads the sources over the inputs of the target: with 2 inputs, from = 0, 1, 2 give
      // connectors 0, 1, 0.
      const auto toConnector = static_cast<uint8_t>(from % static_cast<size_t>(target.Inputs));
      patch.AddCableToPatch(location, patch.CreateCable(location, color, static_cast<uint8_t>(from + 1), 0, 1,
                                                        static_cast<uint8_t>(to + 1), toConnector));
      break;
    }
  }
}

// The index of the first module with parameters, or 0.
uint8_t FirstWithParameters(const std::vector<uint8_t>& types, size_t skip = 0) {
  // The && keeps skip from being counted down by modules without parameters, so skip = 1 gives the
  // second module that has some.
  for (size_t i = 0; i < types.size(); ++i)
    if (!Kind(types[i]).Defaults.empty() && skip-- == 0) return static_cast<uint8_t>(i + 1);
  return 0;
}

// Modules go in before the cables, labels, knobs and controllers that refer to them by index.
void FillPatch(TG2FilePatch& patch, const TPatchSpec& spec, int seed) {
  AddModules(patch, ltVA, spec.VA, seed);
  AddModules(patch, ltFX, spec.FX, seed);
  AddValues(patch, ltVA, spec.VA, seed);
  AddValues(patch, ltFX, spec.FX, seed);
  AddCables(patch, ltVA, spec.VA);
  AddCables(patch, ltFX, spec.FX);

  const uint8_t first = FirstWithParameters(spec.VA);
  const uint8_t second = FirstWithParameters(spec.VA, 1);
  // Seeds 1 to 4 give the labels "Src B" to "Src E".
  patch.SetModuleLabel(ltVA, first, std::string("Src ") + static_cast<char>('A' + seed));
  patch.SetParameterLabel(ltVA, first, 0, 0, "Amt");
  patch.AssignKnobInPatch(0, ltVA, first, 0);
  // Seeds 1 to 4 use knobs 9 to 12, which stay clear of knobs 0 and 17 assigned here as well. A
  // patch with a single module that has parameters skips this.
  if (second != 0) patch.AssignKnobInPatch(8 + seed, ltVA, second, 0);
  patch.AssignKnobInPatch(17, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
  patch.AssignMidiCCInPatchX(static_cast<uint8_t>(20 + seed), ltVA, first, 0);
  patch.AssignMidiCCInPatchX(7, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
  // The volume differs per variation, starting at 91 for seed 1, while the glide speed is the same
  // in all variations of a patch: 10 for seed 1, 40 for seed 4.
  for (int v = 0; v < NVARIATIONS; ++v) {
    patch.SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, static_cast<uint8_t>(v),
                          static_cast<uint8_t>(90 + seed + v));
    patch.SetParamInPatch(ltPatch, PATCH_GLIDE, GLIDE_SPEED, static_cast<uint8_t>(v), static_cast<uint8_t>(10 * seed));
  }
  patch.SetMorphValue(ltVA, first, 0, static_cast<uint8_t>(seed % NMORPHS), static_cast<uint8_t>(20 + seed), 0);
  patch.SetMorphValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 1, 100, 1);
  patch.PatchDescription().SetCategory(spec.Category);
  patch.PatchDescription().SetVoiceCount(spec.Voices);
  patch.PatchDescription().SetMonoPoly(static_cast<uint8_t>(seed % 2));
  patch.PatchDescription().SetActiveVariation(static_cast<uint8_t>(seed % 3));
  patch.PatchNotes().SetText(spec.Notes);
}

}  // namespace

void FillBuiltinPerformance(TG2FilePerformance& performance) {
  performance.SetPerformanceName("Four Slots");
  performance.SetMasterClock(124);
  performance.SetMasterClockRun(1);
  performance.SetKeyboardRangeEnabled(1);
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    TG2FileSlot& slot = performance.GetSlot(s);
    // The seed is s + 1 rather than s, so slot 0 gets shifted values as well.
    FillPatch(*slot.Patch(), kPatches[s], s + 1);
    slot.SetPatchName(kPatches[s].Name);
    slot.SetEnabled(1);
    slot.SetKeyboard(s < 2 ? 1 : 0);
    slot.SetHold(s == 1 ? 1 : 0);
    // The ranges overlap and climb by 12 per slot: slot 0 has 0 to 60, slot 3 has 36 to 96.
    slot.SetKeyboardRangeFrom(static_cast<uint8_t>(12 * s));
    slot.SetKeyboardRangeTo(static_cast<uint8_t>(60 + 12 * s));
    const uint8_t first = FirstWithParameters(kPatches[s].VA);
    // Takes global knobs 0, 3, 6 and 9, clear of knob 40 below.
    performance.AssignGlobalKnobInPerf(3 * s, s, ltVA, first, 0);
  }
  performance.AssignGlobalKnobInPerf(40, 2, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
  performance.SetSelectedSlotIndex(1);
  // Written and read once, so that the model holds exactly what its chunks carry.
  LoadChunks(performance, PerformanceChunks(performance, NVARIATIONS));
}

void AddBuiltinBanks(TBankStore& banks, TG2FilePerformance& performance) {
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    TG2FilePatch& patch = *performance.GetSlot(s).Patch();
    banks.Put({0, 0, s, patch.PatchDescription().Category(), kPatches[s].Name, PatchChunks(patch, NVARIATIONS)});
  }
  // A patch as construction leaves it, stored at place 5 so that the list has a gap at place 4.
  std::unique_ptr<TG2FilePatch> empty = Construct<TG2FilePatch>();
  banks.Put({0, 0, 5, 0, "Init Patch", PatchChunks(*empty, NVARIATIONS)});
  // Find(0, 0, 1) is the "Warm Pad" entry stored by the loop above, so the pointer is not null.
  // Its data is copied into the new entry before Put runs, so it does not matter that inserting
  // can move the elements of the store.
  banks.Put({0, 2, 0, 1, "Bell Tree", banks.Find(0, 0, 1)->Data});
  const TBytes perf = PerformanceChunks(performance, NVARIATIONS);
  banks.Put({1, 0, 0, 0, performance.PerformanceName(), perf});
  banks.Put({1, 0, 1, 0, "Live Set", perf});
}

}  // namespace g2
