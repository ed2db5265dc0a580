// Lists the modules of a patch (or of every slot of a performance) in any file the
// G2 library reads: a program that uses the installed library through its one header.
//   list_modules FILE [DEFS_FOLDER/]

#include <iostream>

#include <g2synth/g2.h>
#include <g2synth/g2_version.h>

namespace {

void ListModules(const g2::TG2FilePatch& patch, const std::string& prefix) {
  for (const g2::TLocationType location : {g2::ltVA, g2::ltFX}) {
    const g2::TModuleList& modules = patch.GetPatchPart(location)->ModuleList();
    for (int i = 0; i < modules.Count(); ++i) {
      const g2::TG2FileModule& module = *modules.Items(i);
      std::cout << prefix << (location == g2::ltVA ? "VA " : "FX ") << int{module.ModuleIndex()} << " type "
                << int{module.TypeID()} << " at " << int{module.Col()} << "," << int{module.Row()} << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: list_modules FILE [DEFS_FOLDER/]\n";
    return 2;
  }
  try {
    g2::TG2File g2;  // optional: module definitions give modules their connectors and parameters
    if (argc > 2) g2.LoadModuleDefs(argv[2]);
    const g2::TLoadedData loaded = g2::LoadContainerFile(argv[1], argc > 2 ? &g2 : nullptr);
    std::cout << "g2synth " << G2SYNTH_VERSION << "\n" << g2::AnsiToUtf8(loaded.Name) << "\n";
    if (const g2::TG2FilePatch* patch = loaded.Patch()) ListModules(*patch, "");
    if (const g2::TG2FilePerformance* performance = loaded.Performance())
      for (uint8_t slot = 0; slot < g2::NSLOTS; ++slot)
        ListModules(*performance->GetSlot(slot).Patch(), std::string(1, static_cast<char>('A' + slot)) + " ");
  } catch (const g2::EG2Error& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
