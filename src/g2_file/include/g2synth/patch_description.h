#pragma once

#include <array>
#include <cstdint>

#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

// The patch description chunk (0x21): voices, split bar, visible cable colours,
// mono/poly, active variation and category.
class G2SYNTH_EXPORT TPatchDescription {
public:
  TPatchDescription() { Init(); }
  // The defaults of a new patch; FUnknown4 keeps what was read last.
  void Init();
  void Read(TPatchChunk& aChunk);
  // Writes every field; the unknown bytes and bits as they were read (Init makes the
  // first ones zeros).
  void Write(TPatchChunk& aChunk) const;

  uint8_t VoiceCount() const { return FVoiceCount; }
  void SetVoiceCount(uint8_t value) { FVoiceCount = value; }
  uint16_t BarPosition() const { return FBarPosition; }
  void SetBarPosition(uint16_t value) { FBarPosition = value; }
  uint8_t MonoPoly() const { return FMonoPoly; }
  void SetMonoPoly(uint8_t value) { FMonoPoly = value; }
  uint8_t ActiveVariation() const { return FActiveVariation; }
  void SetActiveVariation(uint8_t value) { FActiveVariation = value; }
  uint8_t Category() const { return FCategory; }
  void SetCategory(uint8_t value) { FCategory = value; }
  // Visibility of cables by colour number (red, blue, yellow, orange, green, purple, white).
  uint8_t CableVisible(int color) const { return FVisible.at(static_cast<size_t>(color)); }
  void SetCableVisible(int color, uint8_t value) { FVisible.at(static_cast<size_t>(color)) = value; }
  uint8_t RedVisible() const { return FVisible[0]; }
  uint8_t BlueVisible() const { return FVisible[1]; }
  uint8_t YellowVisible() const { return FVisible[2]; }
  uint8_t OrangeVisible() const { return FVisible[3]; }
  uint8_t GreenVisible() const { return FVisible[4]; }
  uint8_t PurpleVisible() const { return FVisible[5]; }
  uint8_t WhiteVisible() const { return FVisible[6]; }
  // The fields kept as read: the first 7 bytes, then 5 bits; 3 bits after the bar
  // position; the last 12 bits.
  const std::array<uint8_t, 7>& Unknown1() const { return FUnknown1; }
  void SetUnknown1(const std::array<uint8_t, 7>& value) { FUnknown1 = value; }
  uint8_t Unknown2() const { return FUnknown2; }
  void SetUnknown2(uint8_t value) { FUnknown2 = value; }
  uint8_t Unknown3() const { return FUnknown3; }
  void SetUnknown3(uint8_t value) { FUnknown3 = value; }
  uint16_t Unknown4() const { return FUnknown4; }
  void SetUnknown4(uint16_t value) { FUnknown4 = value; }

private:
  std::array<uint8_t, 7> FUnknown1{};
  uint8_t FUnknown2 = 0;
  uint8_t FVoiceCount = 1;
  uint16_t FBarPosition = 600;
  uint8_t FUnknown3 = 2;
  std::array<uint8_t, 7> FVisible{};
  uint8_t FMonoPoly = 1;
  uint8_t FActiveVariation = 0;
  uint8_t FCategory = 0;
  uint16_t FUnknown4 = 0;
};

}  // namespace g2
