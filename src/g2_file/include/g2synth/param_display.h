#pragma once

// Display texts of parameter values: the texts the G2 shows for a raw value (times,
// frequencies, levels, ratios, key names, tempo and the fixed texts of each kind).
// Computed numbers use the decimal separator of the user's regional settings
// (FormatSettings); the fixed texts are used exactly as the G2 shows them.

#include <array>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The user's regional number format, read from the C library's current locale
// (LC_NUMERIC, as set by the program's setlocale) on first use; a program may set it.
struct G2SYNTH_EXPORT TFormatSettings {
  char DecimalSeparator = '.';
};
G2SYNTH_EXPORT TFormatSettings& FormatSettings();

inline constexpr std::array<const char*, 12> KeyNames = {"C", "C#", "D", "D#", "E", "F",
                                                         "F#", "G", "G#", "A", "A#", "B"};
// Envelope times in seconds for the raw values 0-127.
extern const std::array<float, 128> ENV_TIMES;
// Texts of times in milliseconds with one decimal ("0.2m" for 0 up to "100m" for 127),
// for applications.
G2SYNTH_EXPORT const std::array<std::string, 128>& UNKNOWN_TIMES();
// Texts of compressor attack and release times, for applications.
G2SYNTH_EXPORT const std::array<std::string, 128>& COMPR_ATTACK_TIMES();
G2SYNTH_EXPORT const std::array<std::string, 128>& COMPR_RELEASE_TIMES();

// aValue with aLen characters in all where it fits: as many decimals as the integer
// digits leave room for, trailing zeros dropped.
G2SYNTH_EXPORT std::string G2FloatToStr(int aLen, float aValue);
// As G2FloatToStr, but padded with zeros to aLen characters (a whole number gets a comma).
G2SYNTH_EXPORT std::string G2FloatToStrFixed(int aLen, float aValue);
// The note name of a MIDI key number: 60 gives C4, 0 gives C-1.
G2SYNTH_EXPORT std::string GetKeyName(int aKeyNumber);
// The tempo in BPM shown for a raw clock value.
G2SYNTH_EXPORT std::string G2BPM(int aValue);
// The text of a delay time of kind aType (0-4) and range aRange; empty when unknown.
G2SYNTH_EXPORT std::string DelayDispValue(int aType, int aRange, int aValue);

// What the display texts of one parameter are computed from. The parameter object
// implements it; the values are read when a text is asked for.
class G2SYNTH_EXPORT TParamDisplaySource {
public:
  virtual ~TParamDisplaySource() = default;
  virtual int DisplayValue() const = 0;        // the parameter's current value
  virtual int DisplayInfoFunctionIndex() const = 0;
  virtual bool DisplayHasModule() const = 0;
  virtual int DisplayDependencyCount() const = 0;
  virtual int DisplayDependencyValue(int index) const = 0;
  // The value of parameter paramIndex of the parameter's module, or -1 without one.
  virtual int DisplayModuleParamValue(int paramIndex) const = 0;
  virtual std::string DisplayModuleName() const = 0;
  virtual std::string DisplayParamName() const = 0;
  virtual int DisplaySlotIndex() const = 0;
};

// The text of the parameter's own value by its info function number.
G2SYNTH_EXPORT std::string InfoFunctionText(const TParamDisplaySource& source);
// The text of text function aTextFunction; lineNo picks the line of multi-line texts.
G2SYNTH_EXPORT std::string TextFunctionText(const TParamDisplaySource& source, int aTextFunction, int lineNo);

}  // namespace g2
