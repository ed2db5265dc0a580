/*
 * Holds the general settings of a patch and converts them to and from bit-packed fields. The data
 * carries no field markers, so Read and Write must keep the same order and widths; changing one
 * width would shift the fields behind it. Init supplies values for a new patch.
 */
#include "patch_description.h"

#include "chunk_fields.h"

namespace g2 {

void TPatchDescription::Init() {
  FUnknown1.fill(0);
  FUnknown2 = 0;
  FVoiceCount = 1;
  FBarPosition = 600;
  FUnknown3 = 2;
  FVisible.fill(1);
  FMonoPoly = 1;
  FActiveVariation = 0;
  FCategory = 0;
}

void TPatchDescription::Read(TPatchChunk& aChunk) {
  for (uint8_t& b : FUnknown1) b = static_cast<uint8_t>(aChunk.ReadBits(8));
  FUnknown2 = static_cast<uint8_t>(aChunk.ReadBits(5));
  FVoiceCount = static_cast<uint8_t>(aChunk.ReadBits(5));
  // 14 bits hold 0 to 16383; with the two 5-bit fields before it they fill 3 bytes.
  FBarPosition = static_cast<uint16_t>(aChunk.ReadBits(14));
  FUnknown3 = static_cast<uint8_t>(aChunk.ReadBits(3));
  // One bit per flag, in array order, so an entry is read as 0 or 1.
  for (uint8_t& v : FVisible) v = static_cast<uint8_t>(aChunk.ReadBits(1));
  FMonoPoly = static_cast<uint8_t>(aChunk.ReadBits(2));
  FActiveVariation = static_cast<uint8_t>(aChunk.ReadBits(8));
  FCategory = static_cast<uint8_t>(aChunk.ReadBits(8));
  FUnknown4 = static_cast<uint16_t>(aChunk.ReadBits(12));
}

void TPatchDescription::Write(TPatchChunk& aChunk) const {
  // The leading bytes and bits are kept as read (zeros in a new patch).
  for (uint8_t b : FUnknown1) aChunk.WriteBits(b, 8);
  WriteField(aChunk, FUnknown2, 5);
  WriteField(aChunk, FVoiceCount, 5);
  WriteField(aChunk, FBarPosition, 14);
  WriteField(aChunk, FUnknown3, 3);
  for (uint8_t v : FVisible) WriteField(aChunk, v, 1);
  WriteField(aChunk, FMonoPoly, 2);
  aChunk.WriteBits(FActiveVariation, 8);
  aChunk.WriteBits(FCategory, 8);
  WriteField(aChunk, FUnknown4, 12);
}

}  // namespace g2
