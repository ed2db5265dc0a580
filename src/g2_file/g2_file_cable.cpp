/*
 * Holds a patch cable as six small fields and moves them to and from the patch's bit stream. Read
 * and Write must keep the same field order and widths.
 */
#include "g2_file_cable.h"

#include "chunk_fields.h"
#include "g2_file_connector.h"

namespace g2 {

// Tells each attached connector to drop this cable before its memory goes.
TG2FileCable::~TG2FileCable() {
  if (FFromConnector) FFromConnector->DelCable(this);
  if (FToConnector) FToConnector->DelCable(this);
}

// Copies the six stored fields but not the connector pointers, so the copy starts without the
// original's attachments.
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

// The widths 3 + 8 + 6 + 1 + 8 + 6 make 32 bits, so a cable takes four bytes.
void TG2FileCable::Read(TPatchChunk& aChunk) {
  FCableColor = static_cast<uint8_t>(aChunk.ReadBits(3));
  FModuleFrom = static_cast<uint8_t>(aChunk.ReadBits(8));
  FConnectorFrom = static_cast<uint8_t>(aChunk.ReadBits(6));
  FLinkType = static_cast<uint8_t>(aChunk.ReadBits(1));
  FModuleTo = static_cast<uint8_t>(aChunk.ReadBits(8));
  FConnectorTo = static_cast<uint8_t>(aChunk.ReadBits(6));
}

void TG2FileCable::Write(TPatchChunk& aChunk) const {
  WriteField(aChunk, FCableColor, 3);
  WriteField(aChunk, FModuleFrom, 8);
  WriteField(aChunk, FConnectorFrom, 6);
  WriteField(aChunk, FLinkType, 1);
  WriteField(aChunk, FModuleTo, 8);
  WriteField(aChunk, FConnectorTo, 6);
}

}  // namespace g2
