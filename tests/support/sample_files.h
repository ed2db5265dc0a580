#pragma once

// Patches and performances with something in every part (modules with values and modes,
// cables, knobs, controllers, labels, morph names, notes), built through the library,
// for the tests and benchmarks of the file containers. Needs no test framework.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g2_consts.h"
#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "module_parameters.h"

namespace g2 {

// A component with the definitions written for the tests (tests/data/defs).
inline std::unique_ptr<TG2File> SampleG2() {
  auto g2 = std::make_unique<TG2File>();
  g2->LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
  return g2;
}

// Gives the parameters of a module of the location, in every variation, their default
// values shifted by the variation (a parameter set); nothing for a module without any.
inline void AddSampleValues(TG2FilePatch& patch, TLocationType aLocation, const TG2FileModule& module) {
  if (module.ParameterCount() == 0) return;
  TModuleParameters& values = patch.GetPatchPart(aLocation)->ParameterList();
  values.SetVariationCount(NVARIATIONS);
  auto set = std::make_unique<TParamSet>(&values);
  set->SetModuleIndex(module.ModuleIndex());
  set->SetParameterCount(module.ParameterCount());
  for (int v = 0; v < NVARIATIONS; ++v) {
    auto record = std::make_unique<TParams>(set.get());
    record->SetVariation(static_cast<uint8_t>(v));
    for (int p = 0; p < module.ParameterCount(); ++p)
      record->ParamValues().push_back(static_cast<uint8_t>((module.Param(p)->DefaultValue() + v) % 128));
    set->AddVariation(std::move(record));
  }
  values.AddParamSet(std::move(set));
}

// Appends module aIndex of aType (a type of the test definitions) to the location with
// AddSampleValues.
inline TG2FileModule* AddSampleModule(TG2FilePatch& patch, TLocationType aLocation, uint8_t aIndex, uint8_t aType) {
  std::unique_ptr<TG2FileModule> created = patch.CreateModule(aLocation, aIndex, aType);
  created->SetCol(static_cast<uint8_t>(aIndex % 4 * 3));
  created->SetRow(static_cast<uint8_t>(aIndex / 4 * 5 % 128));  // past the last row, from the top again
  created->SetModuleColor(static_cast<uint8_t>(aIndex % 25));
  TG2FileModule* module = patch.AddModuleToPatch(aLocation, std::move(created));
  AddSampleValues(patch, aLocation, *module);
  return module;
}

// Fills a new patch, whose G2 has the test definitions, with aModules modules in each
// location (cabled in a chain), a knob and a controller on each module's first
// parameter, module and parameter labels, a morph name and two lines of notes. aSeed
// varies the content.
inline void FillSamplePatch(TG2FilePatch& patch, int aModules, int aSeed = 0) {
  static constexpr uint8_t kTypes[] = {4, 7, 12, 20, 31};
  int knob = 0;
  for (const TLocationType location : {ltFX, ltVA}) {
    for (int i = 1; i <= aModules; ++i) {
      const auto index = static_cast<uint8_t>(i);
      const TG2FileModule* module =
          AddSampleModule(patch, location, index, kTypes[static_cast<size_t>(i + aSeed) % std::size(kTypes)]);
      if (i > 1)
        patch.AddCableToPatch(location, patch.CreateCable(location, static_cast<uint8_t>(i % 7),
                                                          static_cast<uint8_t>(i - 1), 0, 1, index, 1));
      if (i % 3 == 0) patch.SetModuleLabel(location, index, "M\xE9" + std::to_string(i + aSeed));
      if (module->ParameterCount() == 0) continue;
      if (knob < 120) patch.AssignKnobInPatch(knob++, location, index, 0);
      if (i % 2 == 0) patch.AssignMidiCCInPatchX(static_cast<uint8_t>(20 + i % 100), location, index, 0);
      if (i % 4 == 0) patch.SetParameterLabel(location, index, 0, 0, "Lbl" + std::to_string(i));
    }
  }
  patch.PatchDescription().SetVoiceCount(static_cast<uint8_t>(1 + aSeed % 8));
  patch.PatchSettings().GetMorph(1)->SetMorphName("Bright");
  patch.PatchNotes().SetLines({"A \"quoted\" note " + std::to_string(aSeed), "tab\there"});
}

inline std::unique_ptr<TG2FilePatch> MakeSamplePatch(TG2File& g2, int aModules = 6) {
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&g2);
  FillSamplePatch(*patch, aModules);
  return patch;
}

// A performance whose four slots hold sample patches, with slot settings and global
// knobs on the first module of slots 0 and 2.
inline std::unique_ptr<TG2FilePerformance> MakeSamplePerformance(TG2File& g2, int aModules = 6) {
  auto performance = Construct<TG2FilePerformance>();
  performance->SetG2(&g2);
  performance->SetMasterClock(120);
  performance->SetMasterClockRun(1);
  for (uint8_t s = 0; s < NSLOTS; ++s) {
    TG2FileSlot& slot = performance->GetSlot(s);
    FillSamplePatch(*slot.Patch(), aModules + s, s);
    slot.SetPatchName("Slot " + std::string(1, static_cast<char>('A' + s)));
    slot.SetEnabled(s % 2 == 0 ? 1 : 0);
    slot.SetKeyboardRangeFrom(static_cast<uint8_t>(12 * s));
    slot.SetKeyboardRangeTo(static_cast<uint8_t>(12 * s + 47));
  }
  performance->AssignGlobalKnobInPerf(0, 0, ltFX, 1, 0);
  performance->AssignGlobalKnobInPerf(7, 2, ltVA, 1, 0);
  return performance;
}

}  // namespace g2
