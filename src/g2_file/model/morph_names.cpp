/*
 * Converts the chunk of morph names to and from the patch settings. The name text lives in the
 * TMorph objects, while this class keeps the three header bytes and the first and third byte of
 * each entry. Init or Read fills these bytes, and Write puts them back around the current names.
 */
#include "morph_names.h"

#include <string>

#include "g2_consts.h"
#include "g2_file_patch.h"
#include "patch_settings.h"

namespace g2 {

namespace {
constexpr int kNameBytes = 7;
constexpr uint8_t kFirstModeParam = NMORPHS;  // the morph modes are parameters 8-15 of the morph section
}  // namespace

void TMorphNames::Init() {
  FEntryCount = 1;
  FEntry = 1;
  // Eight entries of 3 leading bytes and a 7-byte name: 8 * 10 = 80.
  FLength = 80;
  for (int i = 0; i < NMORPHS; ++i) SetEntryBytes(i, 1, static_cast<uint8_t>(kFirstModeParam + i));
  for (int i = 0; i < NMORPHS; ++i)
    FPatch->PatchSettings().GetMorph(i)->SetMorphName(std::string(STD_MORPH_NAMES[static_cast<size_t>(i)]));
}

void TMorphNames::Read(TPatchChunk& aChunk) {
  FEntryCount = static_cast<uint8_t>(aChunk.ReadBits(8));
  FEntry = static_cast<uint8_t>(aChunk.ReadBits(8));
  FLength = static_cast<uint8_t>(aChunk.ReadBits(8));
  for (int i = 0; i < NMORPHS; ++i) {
    const auto first = static_cast<uint8_t>(aChunk.ReadBits(8));  // 1 in the G2's files
    const int length = static_cast<int>(aChunk.ReadBits(8));
    const auto third = static_cast<uint8_t>(aChunk.ReadBits(8));  // the parameter index, 8 + i
    SetEntryBytes(i, first, third);
    std::string name;
    // The length counts the index byte too, so 8 means 7 characters. Zero bytes are padding and
    // stay out of the name.
    for (int b = 0; b < length - 1; ++b)
      if (const auto c = static_cast<char>(aChunk.ReadBits(8)); c != 0) name += c;
    FPatch->PatchSettings().GetMorph(i)->SetMorphName(name);
  }
}

void TMorphNames::Write(TPatchChunk& aChunk) const {
  aChunk.WriteBits(FEntryCount, 8);
  aChunk.WriteBits(FEntry, 8);
  aChunk.WriteBits(FLength, 8);
  for (int i = 0; i < NMORPHS; ++i) {
    const std::string& name = FPatch->PatchSettings().GetMorph(i)->MorphName();
    aChunk.WriteBits(EntryFirst(i), 8);
    aChunk.WriteBits(kNameBytes + 1, 8);
    aChunk.WriteBits(EntryThird(i), 8);
    // A longer name is cut at 7 bytes and a shorter one filled with zeros, to match the length of
    // 8 written above.
    for (size_t b = 0; b < kNameBytes; ++b) aChunk.WriteBits(b < name.size() ? static_cast<uint8_t>(name[b]) : 0, 8);
  }
}

}  // namespace g2
