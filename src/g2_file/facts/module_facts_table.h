#pragma once

// The built-in facts about the G2's module types as a constant table of the library,
// made by the build from module_facts.txt (whose header says where the facts come from).

#include <cstdint>
#include <span>

namespace g2 {

// The colour class of a connector: what the cables seen on it say of its signal.
enum class TFactKind : uint8_t { Red, Blue, Yellow, BlueRed, YellowOrange };

// The values seen for one parameter or mode: lowest, highest and most common.
struct TFactValues {
  uint8_t Min = 0;
  uint8_t Max = 0;
  uint8_t Default = 0;
};

// One module type.
struct TModuleFact {
  uint8_t Type = 0;
  const char* ShortName = nullptr;  // nullptr when no default name is known
  uint8_t Height = 0;               // grid rows
  uint8_t Uprate = 0;               // the flag most modules of the type carry
  uint8_t IsLed = 0;                // likewise
  std::span<const TFactKind> Inputs;
  std::span<const TFactKind> Outputs;
  std::span<const TFactValues> Params;
  std::span<const TFactValues> Modes;
};

// Every type, in rising type order; the build checks the values against what the model
// holds (at most 64 connectors a side, 127 parameters, 15 modes, 7-bit values, 6-bit
// mode values, Min <= Default <= Max).
std::span<const TModuleFact> ModuleFactTable();

}  // namespace g2
