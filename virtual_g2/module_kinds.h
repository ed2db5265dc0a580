#pragma once

// The module types the virtual G2 knows: from the loaded definitions, else the built-in
// kinds (the types of the project's test definitions that its built-in content uses).

#include <cstdint>
#include <optional>
#include <vector>

namespace g2 {

class TG2File;

// A built-in module type: its parameters (default and highest value), mode defaults,
// connectors, LED flag, uprate and height.
struct TModuleKind {
  uint8_t Type;
  std::vector<uint8_t> Defaults;
  std::vector<uint8_t> Highest;
  std::vector<uint8_t> Modes;
  int Inputs;
  int Outputs;
  uint8_t Led;
  uint8_t Uprate;
  uint8_t Height;
};

// The built-in kind of type, or nullptr.
const TModuleKind* FindBuiltinKind(uint8_t type);

// What an editing command needs of a module type: how many parameters, modes, inputs
// and outputs a module of it has.
struct TModuleShape {
  int Params = 0;
  int Modes = 0;
  int Inputs = 0;
  int Outputs = 0;
};

// The shape of type from component's definitions when they are loaded (nullopt for a
// type they lack), else from the built-in kinds (nullopt for another type).
std::optional<TModuleShape> FindModuleShape(const TG2File& component, uint8_t type);

}  // namespace g2
