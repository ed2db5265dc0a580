/*
 * Stores the patch-wide settings: a dial and a mode per morph and variation, and the other
 * settings and the morph assignments per variation. A section id and an entry number address a
 * value; GetSetting and PutSetting turn this pair into a morph dial, a morph mode or a
 * TVariationSetting, and both the chunk code and the parameter access go through them. The
 * variation list and the arrays inside the morphs are separate, so code that raises the variation
 * count must extend both.
 */
#include "patch_settings.h"

#include <algorithm>
#include <vector>

#include "chunk_fields.h"
#include "g2_exception.h"
#include "index_check.h"

namespace g2 {

namespace {

using S = TVariationSetting;

// The entries of the sections PATCH_VOLUME to PATCH_SUSTAIN (section id - 2), in chunk
// order; an entry's position is also its parameter index.
const std::vector<std::vector<TVariationSetting>> kSections = {
    {S::PatchVol, S::ActiveMuted},
    {S::Glide, S::GlideTime},
    {S::Bend, S::Semi},
    {S::Vibrato, S::Cents, S::Rate},
    {S::Arpeggiator, S::ArpTime, S::ArpType, S::Octaves},
    {S::OctaveShift, S::Sustain},
};
constexpr int kMorphEntries = 2 * NMORPHS;  // the dials, then the modes
constexpr int kSectionCount = 7;
constexpr int kSectionHeaderBits = 8 + 7;
constexpr int kVariationBits = 8;
constexpr int kValueBits = 7;

// Valid for PATCH_MORPH to PATCH_SUSTAIN; other ids would index outside kSections.
int EntryCount(int aSection) {
  return aSection == PATCH_MORPH ? kMorphEntries : static_cast<int>(kSections[static_cast<size_t>(aSection - 2)].size());
}

bool NamesSetting(int aSection, int aEntry) {
  // The section is tested first, so EntryCount is not called with an id outside the table.
  return aSection >= PATCH_MORPH && aSection <= PATCH_SUSTAIN && aEntry >= 0 && aEntry < EntryCount(aSection);
}

// Checks nothing itself: the pair must be valid, and PATCH_MORPH has no row in the table.
TVariationSetting SectionSetting(int aSection, int aEntry) {
  return kSections[static_cast<size_t>(aSection - 2)][static_cast<size_t>(aEntry)];
}

}  // namespace

// TMorph

uint8_t TMorph::GetDial(int aIndex) const { return CheckedItem(FDials, aIndex, "Dial"); }
void TMorph::SetDial(int aIndex, uint8_t aValue) { CheckedItem(FDials, aIndex, "Dial") = aValue; }
uint8_t TMorph::GetMode(int aIndex) const { return CheckedItem(FModes, aIndex, "Mode"); }
void TMorph::SetMode(int aIndex, uint8_t aValue) { CheckedItem(FModes, aIndex, "Mode") = aValue; }

// Grows the arrays but never shrinks them, so existing values stay. New slots get dial 0 and mode
// 1.
void TMorph::ExtendTo(int aCount) {
  if (aCount <= VariationCount()) return;
  FDials.resize(static_cast<size_t>(aCount), 0);
  FModes.resize(static_cast<size_t>(aCount), 1);
}

// TMorphParameter

void TMorphParameter::Init() { FLocation = FModuleIndex = FParamIndex = FMorph = FRange = 0; }

// The order here is the order in the chunk. The widths add up to 29 bits, which RecordBits hands
// to the size check in TMorphParameters::Read.
struct TMorphParameter::TFields {
  static constexpr TRecordLayout<TMorphParameter, 5> kLayout{{{&TMorphParameter::FLocation, 2},
                                                              {&TMorphParameter::FModuleIndex, 8},
                                                              {&TMorphParameter::FParamIndex, 7},
                                                              {&TMorphParameter::FMorph, 4},
                                                              {&TMorphParameter::FRange, 8}}};
};

int TMorphParameter::RecordBits() { return TFields::kLayout.Bits(); }

void TMorphParameter::Read(TPatchChunk& aChunk) { TFields::kLayout.Read(aChunk, *this); }

void TMorphParameter::Write(TPatchChunk& aChunk) const { TFields::kLayout.Write(aChunk, *this); }

// TVariation

void TVariation::SetDefaults() {
  // Clears all settings first; those not set below, such as Glide, Vibrato and ArpType, keep the
  // cleared value. The assignments in FItems are not touched.
  FSettings = {};
  SetSetting(S::PatchVol, 100);
  SetSetting(S::ActiveMuted, 1);
  SetSetting(S::GlideTime, 28);
  SetSetting(S::Bend, 1);
  SetSetting(S::Semi, 1);
  SetSetting(S::Cents, 50);
  SetSetting(S::Rate, 64);
  SetSetting(S::ArpTime, 3);
  SetSetting(S::OctaveShift, 2);
  SetSetting(S::Sustain, 1);
}

// Takes over the settings but keeps this variation's own ActiveMuted, saved before the assignment
// overwrites it. Morph assignments are not copied.
void TVariation::Copy(const TVariation& aFromVariation) {
  const uint8_t activeMuted = Setting(S::ActiveMuted);
  FSettings = aFromVariation.FSettings;
  SetSetting(S::ActiveMuted, activeMuted);
}

int TVariation::AddMorphParam(std::unique_ptr<TMorphParameter> aValue) {
  FItems.push_back(std::move(aValue));
  return Count() - 1;
}

void TVariation::AddNewMorphParam(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex,
                                  uint8_t aRange) {
  AddMorphParam(std::make_unique<TMorphParameter>(aLocation, aModuleIndex, aParamIndex, aMorphIndex, aRange));
}

// Removes the first assignment that matches all four values, whatever its range; without a match
// nothing changes.
void TVariation::DelMorphParam(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const std::unique_ptr<TMorphParameter>& m) {
    return m->Location() == aLocation && m->ModuleIndex() == aModuleIndex && m->ParamIndex() == aParamIndex &&
           m->Morph() == aMorphIndex;
  });
  if (it != FItems.end()) FItems.erase(it);
}

// The variation argument is unused because the object is itself one variation. Returns null
// without a match; the pointer is valid until the assignment is removed.
TMorphParameter* TVariation::FindMorphParam(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                            uint8_t aMorphIndex, uint8_t /*aVariation*/) const {
  for (const std::unique_ptr<TMorphParameter>& m : FItems)
    if (m->Location() == aLocation && m->ModuleIndex() == aModuleIndex && m->ParamIndex() == aParamIndex &&
        m->Morph() == aMorphIndex)
      return m.get();
  return nullptr;
}

// Removes all assignments of the module, for whatever parameter or morph, while DelMorphParam
// removes a single one.
void TVariation::DeleteModule(uint8_t aLocation, uint8_t aModuleIndex) {
  std::erase_if(FItems, [&](const std::unique_ptr<TMorphParameter>& m) {
    return m->Location() == aLocation && m->ModuleIndex() == aModuleIndex;
  });
}

// TPatchSettings

TPatchSettings::TPatchSettings() {
  for (std::unique_ptr<TMorph>& morph : FMorphs) {
    morph = std::make_unique<TMorph>();
    morph->ExtendTo(NVARIATIONS);
    // ExtendTo fills new modes with 1, so they are set to 0 here; Init sets them to 1.
    for (int v = 0; v < NVARIATIONS; ++v) morph->SetMode(v, 0);
  }
  ResizeVariations(NVARIATIONS);
}

// Shrinking destroys the variations past the new end, so pointers to them become invalid. Growing
// keeps the existing ones and fills the empty slots, but SetDefaults and the morphs' ExtendTo are
// left to the caller.
void TPatchSettings::ResizeVariations(int aCount) {
  FVariations.resize(static_cast<size_t>(aCount));
  for (std::unique_ptr<TVariation>& variation : FVariations)
    if (!variation) variation = std::make_unique<TVariation>();
  FVariationCount = static_cast<uint8_t>(aCount);
}

void TPatchSettings::Init() {
  FLocation = LOCATION_PATCH_SETTINGS;
  FSectionCnt = kSectionCount;
  ResizeVariations(NVARIATIONS);
  for (const std::unique_ptr<TVariation>& variation : FVariations) variation->SetDefaults();
  // The morph arrays have held at least NVARIATIONS entries since the constructor and do not
  // shrink, so they need no ExtendTo here.
  for (const std::unique_ptr<TMorph>& morph : FMorphs)
    for (int v = 0; v < NVARIATIONS; ++v) {
      morph->SetDial(v, 0);
      morph->SetMode(v, 1);
    }
}

// In the morph section entries 0 to 7 are dials and 8 to 15 are modes, so entry 10 is the mode of
// morph 2. Section and entry must be valid.
uint8_t TPatchSettings::GetSetting(int aSection, int aEntry, int aVariation) const {
  if (aSection == PATCH_MORPH)
    return aEntry < NMORPHS ? FMorphs[static_cast<size_t>(aEntry)]->GetDial(aVariation)
                            : FMorphs[static_cast<size_t>(aEntry - NMORPHS)]->GetMode(aVariation);
  return GetVariation(aVariation)->Setting(SectionSetting(aSection, aEntry));
}

void TPatchSettings::PutSetting(int aSection, int aEntry, int aVariation, uint8_t aValue) {
  if (aSection == PATCH_MORPH) {
    if (aEntry < NMORPHS)
      FMorphs[static_cast<size_t>(aEntry)]->SetDial(aVariation, aValue);
    else
      FMorphs[static_cast<size_t>(aEntry - NMORPHS)]->SetMode(aVariation, aValue);
    return;
  }
  GetVariation(aVariation)->SetSetting(SectionSetting(aSection, aEntry), aValue);
}

void TPatchSettings::Read(TPatchChunk& aChunk) {
  const auto sectionCnt = static_cast<uint8_t>(aChunk.ReadBits(8));
  const int variationCount = static_cast<int>(aChunk.ReadBits(8));
  int variationBits = 0;
  for (int section = PATCH_MORPH; section <= PATCH_SUSTAIN; ++section)
    variationBits += kVariationBits + EntryCount(section) * kValueBits;
  // Comes before any member is changed. The 7 sections have 31 entries in all, so a variation
  // takes 7 * 8 + 31 * 7 = 273 bits, and 8 variations with the section headers take 7 * 15 + 8 *
  // 273 = 2289.
  CheckRecordsFit(aChunk, 1, kSectionCount * kSectionHeaderBits + int64_t{variationCount} * variationBits);
  FSectionCnt = sectionCnt;
  // The variations and the morph slots must exist before PutSetting stores values in them.
  ResizeVariations(variationCount);
  for (const std::unique_ptr<TMorph>& morph : FMorphs) morph->ExtendTo(variationCount);
  for (int section = PATCH_MORPH; section <= PATCH_SUSTAIN; ++section) {
    aChunk.ReadBits(8);  // the section id: the sections come in their fixed order
    aChunk.ReadBits(7);  // the entry count, fixed per section
    for (int v = 0; v < variationCount; ++v) {
      // The number in the chunk picks the target, not the loop counter, so variations may come in
      // any order within a section.
      const int variation = static_cast<int>(aChunk.ReadBits(kVariationBits));
      if (variation >= variationCount)
        throw EG2Error("Patch settings variation " + std::to_string(variation) + " out of range.");
      for (int entry = 0; entry < EntryCount(section); ++entry)
        PutSetting(section, entry, variation, static_cast<uint8_t>(aChunk.ReadBits(kValueBits)));
    }
  }
}

// aVariationCount may be lower than the stored count but not higher, as GetSetting needs each
// variation to exist.
void TPatchSettings::Write(TPatchChunk& aChunk, uint8_t aVariationCount) {
  WriteField(aChunk, FSectionCnt, 8);
  WriteField(aChunk, aVariationCount, 8);
  for (int section = PATCH_MORPH; section <= PATCH_SUSTAIN; ++section) {
    WriteField(aChunk, static_cast<uint32_t>(section), 8);
    WriteField(aChunk, static_cast<uint32_t>(EntryCount(section)), 7);
    for (int v = 0; v < aVariationCount; ++v) {
      WriteField(aChunk, static_cast<uint32_t>(v), kVariationBits);
      for (int entry = 0; entry < EntryCount(section); ++entry)
        WriteField(aChunk, GetSetting(section, entry, v), kValueBits);
    }
  }
}

void TPatchSettings::AddNewVariation() {
  const int count = FVariationCount + 1;
  ResizeVariations(count);
  FVariations.back()->SetDefaults();
  for (const std::unique_ptr<TMorph>& morph : FMorphs) {
    morph->ExtendTo(count);
    // Set explicitly because ExtendTo leaves an existing slot alone: after reading a patch with
    // fewer variations, the arrays can still hold old values at this index.
    morph->SetDial(count - 1, 0);
    morph->SetMode(count - 1, 1);
  }
}

TVariation* TPatchSettings::GetVariation(int aIndex) const {
  return CheckedItem(FVariations, aIndex, "Variation").get();
}

// Takes ownership and destroys the variation held there before. aValue must not be null, since
// other methods use the pointer without a test.
void TPatchSettings::SetVariation(int aIndex, std::unique_ptr<TVariation> aValue) {
  CheckedItem(FVariations, aIndex, "Variation") = std::move(aValue);
}

TMorph* TPatchSettings::GetMorph(int aIndex) const {
  return CheckedItem(FMorphs, aIndex, "Morph").get();
}

// The module index is a section id here and the parameter index an entry. An unknown pair or
// variation gives 0, which looks the same as a stored 0.
uint8_t TPatchSettings::GetParameterValue(int aModuleIndex, int aParamIndex, int aVariation) const {
  if (!NamesSetting(aModuleIndex, aParamIndex) || aVariation < 0 || aVariation >= FVariationCount) return 0;
  return GetSetting(aModuleIndex, aParamIndex, aVariation);
}

// Applies the same range test as GetParameterValue and returns without a change if it fails.
void TPatchSettings::SetParameterValue(int aModuleIndex, int aParamIndex, int aVariation, uint8_t aValue) {
  if (!NamesSetting(aModuleIndex, aParamIndex) || aVariation < 0 || aVariation >= FVariationCount) return;
  PutSetting(aModuleIndex, aParamIndex, aVariation, aValue);
}

}  // namespace g2
