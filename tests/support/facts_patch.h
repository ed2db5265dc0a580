#pragma once

// Patches of modules that the built-in module facts describe, for the tests and the
// benchmarks: packed column by column as the facts' heights say, with cables on every
// connector.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "g2_file_connector.h"
#include "g2_file_patch.h"
#include "module_facts.h"
#include "sample_files.h"

namespace g2 {

// Appends a module of each of aTypes to the location, under the indices from 1 on, with
// AddSampleValues. Each sits right below the one before it in its column; a module that
// would reach below aRows rows starts the next column. Modules of a type that no
// definition describes are as high as a type without a height.
inline void AddPackedModules(TG2FilePatch& patch, TLocationType aLocation, const std::vector<int>& aTypes,
                             int aRows = 40) {
  int col = 0, row = 0;
  for (size_t i = 0; i < aTypes.size(); ++i) {
    const auto index = static_cast<uint8_t>(i + 1);
    std::unique_ptr<TG2FileModule> created = patch.CreateModule(aLocation, index, static_cast<uint8_t>(aTypes[i]));
    const int height = std::max(created->HeightUnits(), 1);
    if (row > 0 && row + height > aRows) {
      ++col;
      row = 0;
    }
    created->SetCol(static_cast<uint8_t>(col));
    created->SetRow(static_cast<uint8_t>(row));
    created->SetModuleColor(static_cast<uint8_t>(i % 25));
    row += height;
    AddSampleValues(patch, aLocation, *patch.AddModuleToPatch(aLocation, std::move(created)));
  }
}

// Cables every connector of the location's modules in list order: each output to an
// input of the next module that has inputs (after the last, the first), each input not
// reached so from an output of the module before it that has outputs, and on each module
// with two inputs or more a link from its first input to its last. Every cable takes the
// colour of the connector it starts at.
inline void CableEveryConnector(TG2FilePatch& patch, TLocationType aLocation) {
  const TModuleList& modules = patch.GetPatchPart(aLocation)->ModuleList();
  const int count = modules.Count();
  std::vector<std::vector<bool>> reached(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) reached[static_cast<size_t>(i)].resize(static_cast<size_t>(modules.Items(i)->InConnectorCount()));
  // The position of the nearest module from position aFrom in direction aStep whose
  // inputs (outputs) are not none; -1 when no other module has any.
  const auto nearest = [&](int aFrom, int aStep, bool aOutputs) {
    for (int k = 1; k < count; ++k) {
      const int j = ((aFrom + aStep * k) % count + count) % count;
      const TG2FileModule& m = *modules.Items(j);
      if ((aOutputs ? m.OutConnectorCount() : m.InConnectorCount()) > 0) return j;
    }
    return -1;
  };
  const auto add = [&](const TG2FileModule& from, int fromConnector, bool fromOutput, const TG2FileModule& to,
                       int toConnector) {
    const TG2FileConnector* start =
        fromOutput ? from.OutConnector(fromConnector) : from.InConnector(fromConnector);
    patch.AddCableToPatch(aLocation, patch.CreateCable(aLocation, start->KindColor(), from.ModuleIndex(),
                                                       static_cast<uint8_t>(fromConnector), fromOutput ? 1 : 0,
                                                       to.ModuleIndex(), static_cast<uint8_t>(toConnector)));
  };
  for (int i = 0; i < count; ++i) {
    const TG2FileModule& from = *modules.Items(i);
    const int next = nearest(i, 1, false);
    for (int o = 0; next >= 0 && o < from.OutConnectorCount(); ++o) {
      const TG2FileModule& to = *modules.Items(next);
      const int input = o % to.InConnectorCount();
      reached[static_cast<size_t>(next)][static_cast<size_t>(input)] = true;
      add(from, o, true, to, input);
    }
  }
  for (int i = 0; i < count; ++i) {
    const TG2FileModule& to = *modules.Items(i);
    const int before = nearest(i, -1, true);
    for (int c = 0; before >= 0 && c < to.InConnectorCount(); ++c)
      if (!reached[static_cast<size_t>(i)][static_cast<size_t>(c)])
        add(*modules.Items(before), c % modules.Items(before)->OutConnectorCount(), true, to, c);
    if (to.InConnectorCount() >= 2) add(to, 0, false, to, to.InConnectorCount() - 1);
  }
}

// A patch of one module of every type the facts describe, in the voice area, packed and
// cabled as above; g2 (facts in use, not owned) is its component.
inline std::unique_ptr<TG2FilePatch> MakeEveryFactsTypePatch(TG2File& g2) {
  auto patch = Construct<TG2FilePatch>();
  patch->SetG2(&g2);
  AddPackedModules(*patch, ltVA, ModuleFactTypes());
  CableEveryConnector(*patch, ltVA);
  return patch;
}

}  // namespace g2
