/*
 * Describes one connector of a module: its type and bandwidth, the cables plugged into it, and the
 * colour and rate that follow from these. The cable list holds plain pointers, so cable and
 * connector each clear the other's reference when destroyed. Colour and rate start from a default
 * for the type, which the module's uprate can change for connectors of dynamic bandwidth.
 */
#include "g2_file_connector.h"

#include <algorithm>

#include "g2_exception.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "index_check.h"
#include "xml_module_def.h"

namespace g2 {

TG2FileConnector::TG2FileConnector(TG2FilePatch* aPatch, TLocationType aLocation, TG2FileModule* aModule)
    : FPatch(aPatch), FLocation(aLocation), FModule(aModule) {}

TG2FileConnector::~TG2FileConnector() {
  for (TG2FileCable* cable : FCables) {
    // The two ends are tested separately, as this connector may be at either one.
    if (cable->FromConnector() == this) cable->SetFromConnector(nullptr);
    if (cable->ToConnector() == this) cable->SetToConnector(nullptr);
  }
}

void TG2FileConnector::InitConnector(uint8_t aConnectorIndex, TConnectorKind aConnectorKind,
                                     const TXMLConnectorType& ConnectorDef) {
  // A definition of unknown type raises before a field of the connector is changed.
  const std::optional<std::pair<TConnectorType, TBandwidthType>> colorClass = ConnectorDef.ColorClass();
  if (!colorClass) throw EG2Error("Unknown connector type " + ConnectorDef.Type_());
  InitConnector(aConnectorIndex, aConnectorKind, ConnectorDef.Name(), colorClass->first, colorClass->second);
}

void TG2FileConnector::InitConnector(uint8_t aConnectorIndex, TConnectorKind aConnectorKind, const std::string& aName,
                                     TConnectorType aConnectorType, TBandwidthType aBandWidth) {
  FConnectorIndex = aConnectorIndex;
  FConnectorKind = aConnectorKind;
  FName = aName;
  FConnectorType = aConnectorType;
  FBandWidth = aBandWidth;
}

void TG2FileConnector::AddCable(TG2FileCable* aCable) { FCables.push_back(aCable); }

// Does nothing for a cable that is not on the list.
void TG2FileConnector::DelCable(TG2FileCable* aCable) {
  auto it = std::find(FCables.begin(), FCables.end(), aCable);
  if (it != FCables.end()) FCables.erase(it);
}

TG2FileCable* TG2FileConnector::GetCable(int aIndex) const {
  return CheckedItem(FCables, aIndex, "Cable");
}

void TG2FileConnector::InvalidateCables() {
  for (TG2FileCable* cable : FCables) cable->ConnectorMoved();
}

void TG2FileConnector::CalcDefColor() { FConnectorDefColor = TypeColor(); }

uint8_t TG2FileConnector::TypeColor() const {
  switch (FConnectorType) {
    case ctLogic:
      return COLOR_YELLOW;
    case ctControl:
      return COLOR_BLUE;
    // Audio is decided below by its bandwidth: red when static, otherwise blue.
    case ctAudio:
      break;
  }
  return FBandWidth == btStatic ? COLOR_RED : COLOR_BLUE;
}

// Shifts the colour of a dynamic connector when uprated: blue becomes red and yellow becomes
// orange. With aUprate 0 or static bandwidth the default comes back as it is.
uint8_t TG2FileConnector::ColorFor(uint8_t aDefColor, uint8_t aUprate) const {
  if (aUprate == 1 && FBandWidth == btDynamic) {
    if (aDefColor == COLOR_BLUE) return COLOR_RED;
    if (aDefColor == COLOR_YELLOW) return COLOR_ORANGE;
  }
  return aDefColor;
}

// An uprated dynamic connector gets rate 1; others keep the default, so static audio stays at 1
// and static control at 0.
uint8_t TG2FileConnector::RateFor(uint8_t aUprate) const {
  return aUprate == 1 && FBandWidth == btDynamic ? 1 : GetDefRate();
}

// A connector without a module counts as not uprated.
uint8_t TG2FileConnector::GetConnectorColor() const { return ColorFor(FConnectorDefColor, FModule ? FModule->Uprate() : 0); }
uint8_t TG2FileConnector::GetNewConnectorColor() const {
  return ColorFor(FConnectorDefColor, FModule ? FModule->NewUprate() : 0);
}
// Starts from TypeColor and not from FConnectorDefColor, so it does not depend on CalcDefColor
// having run.
uint8_t TG2FileConnector::KindColor() const { return ColorFor(TypeColor(), FModule ? FModule->Uprate() : 0); }
uint8_t TG2FileConnector::GetDefRate() const { return FConnectorType == ctAudio && FBandWidth == btStatic ? 1 : 0; }
uint8_t TG2FileConnector::GetRate() const { return RateFor(FModule ? FModule->Uprate() : 0); }
uint8_t TG2FileConnector::GetNewRate() const { return RateFor(FModule ? FModule->NewUprate() : 0); }

}  // namespace g2
