/*
 * Finds how many parameters, modes, inputs and outputs a module type has. The component's loaded
 * definitions decide alone when present; the constant table serves only without them.
 */
#include "module_kinds.h"

#include "g2_file.h"
#include "xml_module_def.h"

namespace g2 {

namespace {

// Defaults and Highest pair up by index, so both need the same length in a row.
const TModuleKind kKinds[] = {
    {4, {64, 100, 1}, {127, 127, 1}, {2}, 3, 1, 0, 0, 4},  // tone generator
    {7, {0}, {1}, {1}, 2, 2, 1, 0, 2},                     // logic gate, with a LED
    {12, {21}, {63}, {2, 1}, 0, 2, 0, 1, 3},               // control source
    {20, {}, {}, {}, 2, 0, 0, 0, 2},                       // stereo sink
    {31, {}, {}, {}, 1, 0, 1, 0, 1},                       // level meter, with a LED
};

template <typename TList>
int CountOf(const std::optional<TList>& list) {
  return list ? list->Count() : 0;
}

}  // namespace

const TModuleKind* FindBuiltinKind(uint8_t type) {
  for (const TModuleKind& kind : kKinds)
    if (kind.Type == type) return &kind;
  return nullptr;
}

std::optional<TModuleShape> FindModuleShape(const TG2File& component, uint8_t type) {
  if (const TXMLModuleDefListType* defs = component.ModuleDefList()) {
    const std::optional<TXMLModuleDefType> def = defs->FindModuleDef(type);
    // No fallback here: a type the loaded definitions lack stays unknown even if kKinds has it.
    if (!def) return std::nullopt;
    return TModuleShape{CountOf(def->Params()), CountOf(def->Modes()), CountOf(def->Inputs()), CountOf(def->Outputs())};
  }
  const TModuleKind* kind = FindBuiltinKind(type);
  if (kind == nullptr) return std::nullopt;
  // Type 12 gives 1 parameter, 2 modes, 0 inputs and 2 outputs.
  return TModuleShape{static_cast<int>(kind->Defaults.size()), static_cast<int>(kind->Modes.size()), kind->Inputs,
                      kind->Outputs};
}

}  // namespace g2
