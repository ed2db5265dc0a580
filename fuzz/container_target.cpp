// Any container through the one door, loaded and saved twice; the patches it holds are
// laid out as a picture of them is.

#include <g2synth/patch_geometry.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace g2::fuzz {

namespace {

// The geometry of a loaded patch: every drawn cable ends on the centres of drawn
// connectors, and every connector lies inside its module's box.
void CheckGeometry(const TG2FilePatch& aPatch) {
  const TPatchGeometry geometry(aPatch);
  for (const TLocationGeometry* area : geometry.Areas()) {
    for (const TModuleGeometry& module : area->Modules)
      for (const auto* side : {&module.Inputs, &module.Outputs})
        for (const TConnectorGeometry& c : *side)
          if (!module.Box.Contains(c.Centre)) throw TFuzzFailure("a connector is drawn outside its module");
    for (const TCableGeometry& cable : area->Cables) {
      const TModuleGeometry* from = area->FindModule(cable.ModuleFrom);
      const TModuleGeometry* to = area->FindModule(cable.ModuleTo);
      const TConnectorGeometry* start = from ? from->Connector(cable.FromOutput, cable.ConnectorFrom) : nullptr;
      const TConnectorGeometry* end = to ? to->Connector(false, cable.ConnectorTo) : nullptr;
      if (!start || !end || cable.Points.empty() || cable.Points.front().X != start->Centre.X ||
          cable.Points.back().Y != end->Centre.Y)
        throw TFuzzFailure("a drawn cable does not end on its connectors");
    }
  }
}

}  // namespace

int FuzzContainer(const uint8_t* data, size_t size) {
  // Models are built with the test definitions for inputs of even length, without any
  // for the others: the two build modules differently.
  static TG2File* const withDefinitions = [] {
    static TG2File g2;
    g2.LoadModuleDefs(TestDefsDir());
    return &g2;
  }();
  Bytes bytes(data, data + size);
  MendFileCrc(bytes);
  TG2File* const g2 = size % 2 == 0 ? withDefinitions : nullptr;
  if (!CheckRoundTrip(bytes, g2)) return 0;
  const TLoadedData loaded = LoadContainer(bytes, std::nullopt, g2);
  if (const TG2FilePatch* patch = loaded.Patch()) CheckGeometry(*patch);
  if (const TG2FilePerformance* performance = loaded.Performance())
    for (uint8_t slot = 0; slot < NSLOTS; ++slot) CheckGeometry(*performance->GetSlot(slot).Patch());
  return 0;
}

}  // namespace g2::fuzz
