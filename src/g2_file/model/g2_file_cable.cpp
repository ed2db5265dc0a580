/*
 * Holds one cable as six small fields and moves it to and from a chunk as a 32-bit record. A cable
 * may also point at the connectors at its two ends, which list it in return.
 */
#include "g2_file_cable.h"

#include "chunk_fields.h"
#include "g2_file_connector.h"

namespace g2 {

// The connectors hold plain pointers to this cable, so it is taken off their lists before it is
// gone.
TG2FileCable::~TG2FileCable() {
  if (FFromConnector) FFromConnector->DelCable(this);
  if (FToConnector) FToConnector->DelCable(this);
}

// Copies the six stored fields and not the connector links, so the copy is on no connector's list.
std::unique_ptr<TG2FileCable> TG2FileCable::CopyCreate(const TG2FileCable& aCable) {
  auto cable = std::make_unique<TG2FileCable>();
  cable->FCableColor = aCable.FCableColor;
  cable->FModuleFrom = aCable.FModuleFrom;
  cable->FConnectorFrom = aCable.FConnectorFrom;
  cable->FLinkType = aCable.FLinkType;
  cable->FModuleTo = aCable.FModuleTo;
  cable->FConnectorTo = aCable.FConnectorTo;
  return cable;
}

void TG2FileCable::Init() {
  FCableColor = FModuleFrom = FConnectorFrom = FLinkType = FModuleTo = FConnectorTo = 0;
}

// In chunk order, 3 + 8 + 6 + 1 + 8 + 6 = 32 bits; reordering the entries would change the format.
struct TG2FileCable::TFields {
  static constexpr TRecordLayout<TG2FileCable, 6> kLayout{{{&TG2FileCable::FCableColor, 3},
                                                          {&TG2FileCable::FModuleFrom, 8},
                                                          {&TG2FileCable::FConnectorFrom, 6},
                                                          {&TG2FileCable::FLinkType, 1},
                                                          {&TG2FileCable::FModuleTo, 8},
                                                          {&TG2FileCable::FConnectorTo, 6}}};
};

int TG2FileCable::RecordBits() { return TFields::kLayout.Bits(); }

void TG2FileCable::Read(TPatchChunk& aChunk) { TFields::kLayout.Read(aChunk, *this); }

void TG2FileCable::Write(TPatchChunk& aChunk) const { TFields::kLayout.Write(aChunk, *this); }

}  // namespace g2
