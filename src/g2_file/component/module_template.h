#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "g2_consts.h"

namespace g2 {

class TXMLModuleDefType;
class TXMLParamDefListType;
struct TParamTexts;

// What a module type's definition gives a new module, read out of the definition
// documents once, so that making a module of that type again reads no XML.
struct TModuleTemplate {
  // An input or output.
  struct TConnector {
    std::string Name;
    TConnectorType Type = ctAudio;
    TBandwidthType BandWidth = btStatic;
  };
  // A parameter or mode with its parameter definition's values.
  struct TParam {
    std::string Name;
    std::string DefaultLabel;
    std::string ButtonText;
    uint8_t LowValue = 0;
    uint8_t HighValue = 0;
    uint8_t DefaultValue = 0;
    int DefaultKnob = -1;        // -1 for a mode, and for a parameter without one
    int ButtonParamIndex = -1;   // likewise
    // The module's short name and the texts above, made once for every parameter
    // object of the type (FromDefinition fills it; null in a template made otherwise).
    std::shared_ptr<const TParamTexts> Texts;
  };

  // Reads the definition and, for its parameters and modes, their definitions in
  // aParamDefs. Raises "Unknown connector type <text>", "Module type <t>: parameter
  // ...", "Module type <t>: <n> modes, more than a module record holds." (above 15) and
  // the errors of the definition readers for a definition it cannot use.
  static TModuleTemplate FromDefinition(const TXMLModuleDefType& aModuleDef, const TXMLParamDefListType& aParamDefs);

  uint8_t TypeID = 0;
  uint8_t Uprate = 0;
  uint8_t IsLed = 0;
  int HeightUnits = 0;
  std::string ShortName;
  std::string Page;
  int PageIndex = 0;
  // Made from the built-in module facts rather than from a definition file.
  bool FromFacts = false;
  // A list is absent when the definition has no such element (a module keeps what it
  // has then); present and empty for an empty element.
  std::optional<std::vector<TConnector>> Inputs;
  std::optional<std::vector<TConnector>> Outputs;
  std::optional<std::vector<TParam>> Params;
  std::optional<std::vector<TParam>> Modes;
};

}  // namespace g2
