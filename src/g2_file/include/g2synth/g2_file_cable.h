#pragma once

#include <cstdint>
#include <memory>

#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

class TG2FileConnector;

// A cable between two connectors of one location: the six byte values of its record in
// the cable list chunk. The connector links are set only by a user of the model that
// needs them (a user interface); the readers leave them empty.
class G2SYNTH_EXPORT TG2FileCable : public TObject, public TPooled {
public:
  TG2FileCable() = default;
  // Takes itself out of the cable lists of the connectors it is linked to, so that no
  // connector keeps a link to a freed cable.
  ~TG2FileCable() override;

  // A new cable with the six byte values of aCable; no connector links.
  static std::unique_ptr<TG2FileCable> CopyCreate(const TG2FileCable& aCable);
  // The six byte values become 0.
  void Init();
  // The record: colour 3 bits, from module 8, from connector 6, link type 1, to module
  // 8, to connector 6. Read raises the chunk's "Read error."; Write raises "Value <v>
  // does not fit in <n> bits." for a value wider than its field.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
  // Called when a connector the cable is linked to moved; nothing here.
  virtual void ConnectorMoved() {}

  uint8_t CableColor() const { return FCableColor; }
  void SetCableColor(uint8_t value) { FCableColor = value; }
  uint8_t ModuleFrom() const { return FModuleFrom; }
  void SetModuleFrom(uint8_t value) { FModuleFrom = value; }
  uint8_t ConnectorFrom() const { return FConnectorFrom; }
  void SetConnectorFrom(uint8_t value) { FConnectorFrom = value; }
  // 1 when the from end is an output connector, 0 when it is an input.
  uint8_t LinkType() const { return FLinkType; }
  void SetLinkType(uint8_t value) { FLinkType = value; }
  uint8_t ModuleTo() const { return FModuleTo; }
  void SetModuleTo(uint8_t value) { FModuleTo = value; }
  uint8_t ConnectorTo() const { return FConnectorTo; }
  void SetConnectorTo(uint8_t value) { FConnectorTo = value; }
  // Not owned; nullptr unless a user of the model linked them.
  TG2FileConnector* FromConnector() const { return FFromConnector; }
  void SetFromConnector(TG2FileConnector* value) { FFromConnector = value; }
  TG2FileConnector* ToConnector() const { return FToConnector; }
  void SetToConnector(TG2FileConnector* value) { FToConnector = value; }

  // The bits of one cable record in a chunk.
  static int RecordBits();

private:
  struct TFields;  // the record's fields, listed once (in the source)

  uint8_t FCableColor = 0;
  uint8_t FModuleFrom = 0;
  uint8_t FConnectorFrom = 0;
  uint8_t FLinkType = 0;
  uint8_t FModuleTo = 0;
  uint8_t FConnectorTo = 0;
  TG2FileConnector* FFromConnector = nullptr;
  TG2FileConnector* FToConnector = nullptr;
};

}  // namespace g2
