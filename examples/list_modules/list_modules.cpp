// Lists the modules of a patch file: a program that uses the installed G2 library.
//   list_modules FILE.pch2 [DEFS_FOLDER/]

#include <iostream>

#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_version.h"
#include "module_list.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: list_modules FILE.pch2 [DEFS_FOLDER/]\n";
    return 2;
  }
  try {
    g2::TG2File g2;
    if (argc > 2) g2.LoadModuleDefs(argv[2]);
    auto patch = g2::Construct<g2::TG2FilePatch>();
    patch->SetG2(&g2);
    g2::TFileStream file(argv[1], g2::TFileMode::fmOpenRead);
    patch->LoadFromFile(file);
    std::cout << "g2 " << G2_VERSION << "\n";
    for (const g2::TLocationType location : {g2::ltVA, g2::ltFX}) {
      const g2::TModuleList& modules = patch->GetPatchPart(location)->ModuleList();
      for (int i = 0; i < modules.Count(); ++i) {
        const g2::TG2FileModule& module = *modules.Items(i);
        std::cout << (location == g2::ltVA ? "VA " : "FX ") << int{module.ModuleIndex()} << " type "
                  << int{module.TypeID()} << " at " << int{module.Col()} << "," << int{module.Row()} << "\n";
      }
    }
  } catch (const g2::EG2Error& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
