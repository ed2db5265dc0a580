#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/pooled.h>

namespace g2 {

class TG2FileCable;
class TG2FileModule;
class TG2FilePatch;
class TXMLConnectorType;

// An input or output of a module, made from a "Connector" of the module definition.
// Owned by its module. Knows the cables that a user of the model attached to it (not
// owned); its colour and rate follow the module's uprate for dynamic bandwidth.
class G2SYNTH_EXPORT TG2FileConnector : public TObject, public TPooled {
public:
  // aPatch and aModule are not owned; aPatch may be null.
  TG2FileConnector(TG2FilePatch* aPatch, TLocationType aLocation, TG2FileModule* aModule);
  // Clears the link back to this connector in every attached cable; frees no cable.
  ~TG2FileConnector() override;

  // Takes index, kind and name from the definition and type and bandwidth from its
  // colour class (compared without regard to case). Raises "Unknown connector type
  // <text>" for any other class. Leaves the default colour alone.
  void InitConnector(uint8_t aConnectorIndex, TConnectorKind aConnectorKind, const TXMLConnectorType& ConnectorDef);
  // The same from values read out of a definition before.
  void InitConnector(uint8_t aConnectorIndex, TConnectorKind aConnectorKind, const std::string& aName,
                     TConnectorType aConnectorType, TBandwidthType aBandWidth);

  // Attaches aCable, which must name this connector as its FromConnector or ToConnector
  // (a cable takes itself out of its connectors when it is freed).
  void AddCable(TG2FileCable* aCable);
  // Detaches the first attachment of aCable; nothing when it is not attached.
  void DelCable(TG2FileCable* aCable);
  // The attached cable at aIndex; raises "Cable index <i> out of range.".
  TG2FileCable* GetCable(int aIndex) const;
  int CableCount() const { return static_cast<int>(FCables.size()); }
  // Tells every attached cable that the connector moved (ConnectorMoved).
  void InvalidateCables();

  // Sets the default colour from the type: logic COLOR_YELLOW, control COLOR_BLUE, static
  // audio COLOR_RED, dynamic audio COLOR_BLUE.
  void CalcDefColor();
  // The default colour, turned red (from blue) or orange (from yellow) when the module is
  // uprated and the bandwidth is dynamic.
  uint8_t GetConnectorColor() const;
  // As GetConnectorColor with the module's pending uprate (NewUprate).
  uint8_t GetNewConnectorColor() const;
  // The colour that the connector's type gives it (CalcDefColor's), turned as
  // GetConnectorColor turns it by the module's uprate; whatever ConnectorDefColor holds.
  uint8_t KindColor() const;
  // 1 for static audio, else 0.
  uint8_t GetDefRate() const;
  // 1 when the module is uprated and the bandwidth is dynamic, else DefRate.
  uint8_t GetRate() const;
  uint8_t GetNewRate() const;

  TG2FileModule* Module() const { return FModule; }
  TG2FilePatch* Patch() const { return FPatch; }
  // Rebinds the connector to another patch (see TG2FilePatchPart::RebindPatch); not owned.
  void SetPatch(TG2FilePatch* aPatch) { FPatch = aPatch; }
  TLocationType Location() const { return FLocation; }
  TConnectorKind ConnectorKind() const { return FConnectorKind; }
  void SetConnectorKind(TConnectorKind value) { FConnectorKind = value; }
  TConnectorType ConnectorType() const { return FConnectorType; }
  TBandwidthType BandWidth() const { return FBandWidth; }
  uint8_t ConnectorDefColor() const { return FConnectorDefColor; }
  void SetConnectorDefColor(uint8_t value) { FConnectorDefColor = value; }
  uint8_t ConnectorIndex() const { return FConnectorIndex; }
  const std::string& Name() const { return FName; }
  // An opaque reference for a user interface; never used by the model.
  TObject* GraphControl() const { return FControl; }
  void SetGraphControl(TObject* value) { FControl = value; }

private:
  uint8_t ColorFor(uint8_t aDefColor, uint8_t aUprate) const;
  uint8_t TypeColor() const;
  uint8_t RateFor(uint8_t aUprate) const;

  TG2FilePatch* FPatch;
  TLocationType FLocation;
  TG2FileModule* FModule;
  TConnectorKind FConnectorKind = ckInput;
  TConnectorType FConnectorType = ctAudio;
  TBandwidthType FBandWidth = btStatic;
  uint8_t FConnectorDefColor = 0;
  uint8_t FConnectorIndex = 0;
  std::string FName;
  std::vector<TG2FileCable*> FCables;  // not owned
  TObject* FControl = nullptr;         // not owned
};

}  // namespace g2
