#pragma once

// The patch-wide settings of every variation (volume, glide, bend, vibrato, arpeggiator,
// octave shift, sustain), the eight morph controls with their dial and mode per
// variation, and each variation's morph assignments.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

// One morph control: its dial (0-127) and mode (0 or 1) per variation, and its name.
class G2SYNTH_EXPORT TMorph {
public:
  // Raises "Dial index <i> out of range." beyond the variations of the arrays.
  uint8_t GetDial(int aIndex) const;
  void SetDial(int aIndex, uint8_t aValue);
  // Raises "Mode index <i> out of range." beyond the variations of the arrays.
  uint8_t GetMode(int aIndex) const;
  void SetMode(int aIndex, uint8_t aValue);
  // The number of variations the arrays hold.
  int VariationCount() const { return static_cast<int>(FDials.size()); }
  // Grows both arrays to aCount variations, new entries dial 0 and mode 1; never shrinks.
  void ExtendTo(int aCount);
  const std::string& MorphName() const { return FMorphName; }
  void SetMorphName(const std::string& value) { FMorphName = value; }

private:
  std::vector<uint8_t> FDials;
  std::vector<uint8_t> FModes;
  std::string FMorphName;
};

// One morph assignment: parameter (location 0 FX, 1 VA, 2 patch settings; module index;
// parameter index) morphed by morph FMorph over the range FRange.
class G2SYNTH_EXPORT TMorphParameter {
public:
  TMorphParameter() = default;
  TMorphParameter(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorph, uint8_t aRange)
      : FLocation(aLocation), FModuleIndex(aModuleIndex), FParamIndex(aParamIndex), FMorph(aMorph), FRange(aRange) {}

  // All five fields 0.
  void Init();
  // Location 2 bits, module index 8, parameter index 7, morph 4, range 8. Read raises
  // the chunk's "Read error."; Write "Value <v> does not fit in <n> bits.".
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
  // The bits of one record.
  static int RecordBits();

  uint8_t Location() const { return FLocation; }
  uint8_t ModuleIndex() const { return FModuleIndex; }
  uint8_t ParamIndex() const { return FParamIndex; }
  uint8_t Morph() const { return FMorph; }
  uint8_t Range() const { return FRange; }
  void SetRange(uint8_t value) { FRange = value; }

private:
  struct TFields;  // the record's fields, listed once (in the source)

  uint8_t FLocation = 0;
  uint8_t FModuleIndex = 0;
  uint8_t FParamIndex = 0;
  uint8_t FMorph = 0;
  uint8_t FRange = 0;
};

// The settings a variation holds, in the order of their fields.
enum class TVariationSetting : uint8_t {
  PatchVol,
  ActiveMuted,
  Glide,
  GlideTime,
  Bend,
  Semi,
  Vibrato,
  Cents,
  Rate,
  Arpeggiator,
  ArpTime,
  ArpType,
  OctaveShift,
  Sustain,
  Octaves,
};
inline constexpr int NVARIATION_SETTINGS = 15;

// One variation: its raw 7-bit settings and its morph assignments, which it owns.
class G2SYNTH_EXPORT TVariation {
public:
  // Settings 0 and no assignments.
  TVariation() = default;
  TVariation(const TVariation&) = delete;
  TVariation& operator=(const TVariation&) = delete;

  uint8_t Setting(TVariationSetting aSetting) const { return FSettings[static_cast<size_t>(aSetting)]; }
  void SetSetting(TVariationSetting aSetting, uint8_t aValue) { FSettings[static_cast<size_t>(aSetting)] = aValue; }
  // The settings of a new patch: volume 100, on, glide 0/28, bend on over 1 semitone,
  // vibrato 0/50/64, arpeggiator off/3/0/0, octave shift 2, sustain on.
  void SetDefaults();
  // Takes over every setting of aFromVariation except ActiveMuted; the assignments stay.
  void Copy(const TVariation& aFromVariation);

  // Appends an assignment and returns its position.
  int AddMorphParam(std::unique_ptr<TMorphParameter> aValue);
  void AddNewMorphParam(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex,
                        uint8_t aRange);
  // Takes out and frees the first assignment with these four values; nothing if none.
  void DelMorphParam(uint8_t aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aMorphIndex);
  // The first assignment with these four values, or nullptr. aVariation is not compared:
  // the caller picked this variation.
  TMorphParameter* FindMorphParam(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                  uint8_t aMorphIndex, uint8_t aVariation) const;
  // Takes out every assignment on that location and module.
  void DeleteModule(uint8_t aLocation, uint8_t aModuleIndex);
  // Frees every assignment.
  void ClearMorphParams() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The assignment at aPosition (0..Count-1).
  TMorphParameter* Items(int aPosition) const { return CheckedItem(FItems, aPosition, "Morph parameter").get(); }

private:
  std::array<uint8_t, NVARIATION_SETTINGS> FSettings{};
  std::vector<std::unique_ptr<TMorphParameter>> FItems;
};

// The patch settings (location ltPatch) with their variations and the eight morphs; the
// patch-settings parameter chunk (id 0x4D, location 2) reads and writes them.
class G2SYNTH_EXPORT TPatchSettings {
public:
  // Nine empty variations and eight morphs with nine zero entries; Init gives defaults.
  TPatchSettings();
  TPatchSettings(const TPatchSettings&) = delete;
  TPatchSettings& operator=(const TPatchSettings&) = delete;

  // The new-patch state: location 2, seven sections, nine variations (made or released
  // as needed) with the defaults, and dial 0, mode 1 in entries 0-8 of every morph.
  void Init();
  // The chunk after its location: section count (8 bits), variation count (8), then the
  // seven sections (id 8, entry count 7, and per variation its number (8) and entries (7
  // each)), relied on to come in their fixed order. The variations become as many as the
  // chunk holds; morph arrays grow to it. Raises the chunk's "Read error." (the counts
  // are checked against the chunk before anything is resized) and "Patch settings
  // variation <v> out of range." for a variation number at or beyond the chunk's count.
  void Read(TPatchChunk& aChunk);
  // Section count, aVariationCount and the sections for variations 0..aVariationCount-1;
  // raises "Variation index <v> out of range." when there are fewer.
  void Write(TPatchChunk& aChunk, uint8_t aVariationCount);
  // One more variation with the defaults; every morph gets dial 0, mode 1 for it.
  void AddNewVariation();

  // Raises "Variation index <i> out of range." beyond the variations.
  TVariation* GetVariation(int aIndex) const;
  // Replaces variation aIndex by aValue; raises as GetVariation.
  void SetVariation(int aIndex, std::unique_ptr<TVariation> aValue);
  // Morph aIndex (0-7); raises "Morph index <i> out of range." otherwise.
  TMorph* GetMorph(int aIndex) const;

  // Setting aParamIndex of section aModuleIndex (PATCH_MORPH dials 0-7 and modes 8-15,
  // PATCH_VOLUME ... PATCH_SUSTAIN with the indices of g2_consts.h) in variation
  // aVariation; 0 for an index pair that names no setting or a variation not held.
  uint8_t GetParameterValue(int aModuleIndex, int aParamIndex, int aVariation) const;
  // Stores aValue there; nothing for an index pair or a variation that is not held.
  void SetParameterValue(int aModuleIndex, int aParamIndex, int aVariation, uint8_t aValue);

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  uint8_t SectionCnt() const { return FSectionCnt; }
  uint8_t VariationCount() const { return FVariationCount; }

private:
  // Entry aEntry of section aSection (both valid) in variation aVariation; raise the
  // accessors' index errors for a variation not held.
  uint8_t GetSetting(int aSection, int aEntry, int aVariation) const;
  void PutSetting(int aSection, int aEntry, int aVariation, uint8_t aValue);
  // Makes the variations exactly aCount, adding empty ones.
  void ResizeVariations(int aCount);

  uint8_t FLocation = LOCATION_PATCH_SETTINGS;
  uint8_t FSectionCnt = 7;
  uint8_t FVariationCount = NVARIATIONS;
  std::array<std::unique_ptr<TMorph>, NMORPHS> FMorphs;
  std::vector<std::unique_ptr<TVariation>> FVariations;
};

}  // namespace g2
