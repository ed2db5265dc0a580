#pragma once

// The built-in facts about the G2's module types: for each type its default name,
// height, connectors with their kinds, and the number, range and most common value of
// its parameters and modes, as observed in about 4,500 patch and performance files
// written by the G2's users. A module whose type no loaded definition describes takes
// them (TG2File::UseModuleFacts); they are observations, not the G2's own definitions.
// Names the facts do not have are made up: "Type <n>" for a type, "In 1", "Out 1",
// "Param 1", "Mode 1", ... for its connectors, parameters and modes.

#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The module types the facts describe, in rising order.
G2SYNTH_EXPORT std::vector<int> ModuleFactTypes();

// The facts as the two definition files, for editing by hand and loading with
// TG2File::LoadModuleDefs: one "ModuleDef" per type, and one "ParamDef" per parameter
// and mode with the observed range and the most common value as its default.
struct G2SYNTH_EXPORT TModuleFactsDefinitions {
  std::string ModuleDefs;  // ModuleDef.xml
  std::string ParamDefs;   // ParamDef.xml
};
G2SYNTH_EXPORT TModuleFactsDefinitions ModuleFactsDefinitions();

// Writes ModuleDef.xml and ParamDef.xml of ModuleFactsDefinitions into aFolder (made
// when missing), each file atomically. Raises the file errors of WriteFileAtomically,
// and "Cannot create the folder <folder>: <reason>".
G2SYNTH_EXPORT void WriteModuleFactsDefinitions(const std::string& aFolder);

}  // namespace g2
