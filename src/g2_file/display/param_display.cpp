/*
 * Turns raw parameter values, mostly 0 to 127, into the texts displayed for them. TextFunctionText
 * is the widest entry: it chooses a text by function number, working on the parameter's first
 * dependency or on its own value, and hands several numbers on to InfoFunctionText, which selects
 * by info index in InfoText. Both rest on a few number formatters that differ in how they round,
 * pad and drop zeros, so exchanging one for another changes the displayed text. The decimal
 * separator is shared state in FormatSettings, which most of these formatters read at each call.
 * The compressor and unknown time tables are built once, on first use, and write a point
 * regardless of that setting.
 */
#include "param_display.h"

#include <clocale>
#include <cmath>
#include <charconv>
#include <cstdlib>

#include "ansi_string.h"

namespace g2 {

// The separator is taken from the C locale in force at the first call; a later locale change is
// not noticed. Callers get a reference to the one shared object, so a change made through it
// affects all texts formatted afterwards.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = [] {
    TFormatSettings s;
    const std::lconv* conv = std::localeconv();
    if (conv && conv->decimal_point && conv->decimal_point[0]) s.DecimalSeparator = conv->decimal_point[0];
    return s;
  }();
  return settings;
}

namespace {

// Times in seconds: InfoText multiplies those below 1 by 1000 and marks them "m", so the first
// entry shows as "0.5m".
constexpr float kEnvTimes[] = {
    0.0005f, 0.0006f, 0.0007f, 0.0009f, 0.0011f, 0.0013f, 0.0015f, 0.0018f, 0.0021f, 0.0025f, 0.003f,  0.0035f,
    0.004f,  0.0047f, 0.0055f, 0.0063f, 0.0073f, 0.0084f, 0.0097f, 0.0111f, 0.0127f, 0.0145f, 0.0165f, 0.0187f,
    0.0212f, 0.024f,  0.0271f, 0.0306f, 0.0344f, 0.0387f, 0.0434f, 0.0486f, 0.0543f, 0.0606f, 0.0676f, 0.0752f,
    0.0836f, 0.0928f, 0.103f,  0.114f,  0.126f,  0.139f,  0.153f,  0.169f,  0.186f,  0.204f,  0.224f,  0.246f,
    0.269f,  0.295f,  0.322f,  0.352f,  0.384f,  0.419f,  0.456f,  0.496f,  0.54f,   0.586f,  0.636f,  0.69f,
    0.748f,  0.81f,   0.876f,  0.947f,  1.02f,   1.1f,    1.19f,   1.28f,   1.38f,   1.49f,   1.6f,    1.72f,
    1.85f,   1.99f,   2.13f,   2.28f,   2.46f,   2.62f,   2.81f,   3.0f,    3.21f,   3.43f,   3.66f,   3.91f,
    4.17f,   4.45f,   4.74f,   5.05f,   5.37f,   5.72f,   6.08f,   6.47f,   6.87f,   7.3f,    7.75f,   8.22f,
    8.72f,   9.25f,   9.8f,    10.4f,   11.0f,   11.6f,   12.3f,   13.0f,   13.8f,   14.6f,   15.4f,   16.2f,
    17.1f,   18.1f,   19.1f,   20.1f,   21.2f,   22.4f,   23.5f,   24.8f,   26.1f,   27.5f,   28.9f,   30.4f,
    32.0f,   33.6f,   35.3f,   37.1f,   38.9f,   40.9f,   42.9f,   45.0f};
// MakeEnvTimes reads 128 entries by index, so a table of another length must not compile.
static_assert(std::size(kEnvTimes) == 128);

constexpr std::array<float, 128> MakeEnvTimes() {
  std::array<float, 128> times{};
  for (size_t i = 0; i < times.size(); ++i) times[i] = kEnvTimes[i];
  return times;
}

// Nearest integer, exact halves to the even neighbour.
double RoundEven(double x) { return std::nearbyint(x); }

std::string Decimal(long long value) { return std::to_string(value); }

std::string WithSeparator(std::string text) {
  for (char& c : text)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return text;
}

// The shortest text with at most 15 significant digits, no trailing zeros.
std::string GeneralText(double x) {
  // Catches negative zero too, which to_chars would write as "-0".
  if (x == 0) return "0";
  char buffer[64];
  // to_chars writes the C locale's point whatever the program's locale is.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15).ptr;
  return WithSeparator(std::string(buffer, end));
}

// Exactly one decimal, rounded half away from zero.
std::string FixedOneDecimal(double x) {
  // The sign is taken after rounding, so -0.04 gives "0.0" without a minus. The absolute value
  // keeps the last digit from becoming negative.
  const long long tenths = std::llround(x * 10);
  const long long whole = std::llabs(tenths);
  std::string text = (tenths < 0 ? "-" : "") + Decimal(whole / 10);
  text += FormatSettings().DecimalSeparator;
  text += static_cast<char>('0' + whole % 10);
  return text;
}

// x rounded half away from zero to p significant digits: plain decimal without trailing
// zeros when it has at most p integer digits and is at least 0.00001, else exponent form.
std::string GText(double x, int p) {
  if (x == 0) return "0";
  const bool negative = x < 0;
  const double a = std::fabs(x);
  // e is the power of ten of the leading digit and r holds the p significant digits as an integer.
  // For 12.7 and p = 3, e is 1 and r is 127, which becomes "12", separator, "7".
  int e = static_cast<int>(std::floor(std::log10(a)));
  long long r = std::llround(a * std::pow(10.0, p - 1 - e));
  // Example: 9.996 with p = 3 gives r = 1000, one digit too many. It turns into r = 100 with e =
  // 1, and the text is "10".
  if (r >= static_cast<long long>(std::pow(10.0, p))) {  // rounding carried into a new digit
    ++e;
    r /= 10;
  }
  std::string digits = Decimal(r);  // exactly p digits
  const char sep = FormatSettings().DecimalSeparator;
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  };
  std::string text;
  if (e + 1 <= p && a >= 0.00001) {
    if (e >= 0) {
      const std::string fraction = trimmed(digits.substr(static_cast<size_t>(e + 1)));
      text = digits.substr(0, static_cast<size_t>(e + 1)) + (fraction.empty() ? "" : sep + fraction);
    } else {
      // The zeros between the separator and the first digit number -e - 1: none for 0.5, where e
      // is -1, and one for 0.05.
      text = std::string("0") + sep + std::string(static_cast<size_t>(-e - 1), '0') + trimmed(digits);
    }
  } else {
    const std::string fraction = trimmed(digits.substr(1));
    text = digits.substr(0, 1) + (fraction.empty() ? "" : sep + fraction) + "E" + Decimal(e);
  }
  return negative ? "-" + text : text;
}

// Counts the digits before the point, at least one. countTen decides whether exactly 10 has two
// digits (true) or still one (false). The value must be finite, since dividing infinity by ten
// would never end the loop; both callers test that first.
int IntegerDigits(float value, bool countTen) {
  int d = 1;
  float t = std::fabs(value);
  while (countTen ? t >= 10 : t > 10) {
    ++d;
    t = t / 10;
  }
  return d;
}

// Four characters: two decimals below 10, one below 100, none from 100, half away from
// zero, right-aligned with a leading blank; the point as separator.
std::string FourCharacters(double x) {
  const int decimals = x < 10 ? 2 : x < 100 ? 1 : 0;
  char buffer[32];
  // Rounding is done here because to_chars rounds the exact binary value and would not take halves
  // away from zero. It then only has to write out the chosen decimals.
  const double scale = std::pow(10.0, decimals);
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, std::round(x * scale) / scale, std::chars_format::fixed, decimals).ptr;
  std::string text(buffer, end);
  return text.size() < 4 ? std::string(4 - text.size(), ' ') + text : text;
}

std::string SignedCents(int x) {
  // Steps of 1/128 semitone, cut towards zero: 0 gives -50, 64 gives +0 and 127 gives +49. 63
  // comes out as +0 as well.
  const int c = (x - 64) * 100 / 128;
  return (c >= 0 ? "+" : "") + Decimal(c);
}

// A fixed text by value, or empty text for a value without one.
std::string Pick(int v, std::initializer_list<const char*> texts) {
  if (v < 0 || static_cast<size_t>(v) >= texts.size()) return "";
  return texts.begin()[v];
}

std::string MsText(float x) { return G2FloatToStr(4, x) + "m"; }
// Takes milliseconds like MsText and converts them: 1350 gives "1.35s".
std::string SecondsText(float x) { return G2FloatToStr(5, x / 1000) + "s"; }

std::string OscillatorPitch(const TParamDisplaySource& source, int coarse) {
  // Dependency 1 is the fine value and dependency 2 the mode; without exactly three dependencies
  // there is no text.
  if (!source.DisplayHasModule() || source.DisplayDependencyCount() != 3) return "";
  const int fine = source.DisplayDependencyValue(1);
  const int mode = source.DisplayDependencyValue(2);
  // A fraction of a semitone despite its name: -0.5 at fine 0, zero at 64.
  const float cents = static_cast<float>(fine - 64) / 128.0f;
  switch (mode) {
    case 0:
      return (coarse - 64 >= 0 ? "+" : "") + Decimal(coarse - 64) + "  " + SignedCents(fine);
    case 1: {
      // Coarse 69 with fine 64 is 440 Hz, and twelve steps double it.
      const float f = 440.0f * std::exp2(static_cast<float>(coarse - 69 + cents) / 12.0f);
      return f >= 1000 ? G2FloatToStrFixed(5, f / 1000) + "kHz" : G2FloatToStrFixed(5, f) + "Hz";
    }
    case 2:
      return "x" + G2FloatToStrFixed(6, std::exp2(static_cast<float>(coarse - 64 + cents) / 12.0f));
    case 3:
      // Partial mode has three zones. Up to 32 it is a low frequency rising four semitones per
      // step, about 5.15 Hz at 32. From 33 to 64 it runs from 1:32 to 1:1, and from 65 to 127 from
      // 2:1 to 64:1.
      if (coarse <= 32) {
        const float f = 440.0f * std::exp2((cents - static_cast<float>(205 - 4 * coarse)) / 12.0f);
        return G2FloatToStrFixed(5, f) + "Hz";
      }
      if (coarse <= 64) return "1:" + Decimal(65 - coarse) + "  " + SignedCents(fine);
      return Decimal(coarse - 63) + ":1  " + SignedCents(fine);
    default:
      return "";
  }
}

// index selects the format and v is the raw value. Only 61 and 500 look at source; an index
// without a case shows the plain number.
std::string InfoText(int index, int v, const TParamDisplaySource& source) {
  switch (index) {
    // Percent with at most one decimal: 64 gives 504 tenths and so 50.4, and 127 gives 100.
    case 0: return GeneralText(RoundEven(v * 1000.0 / 127) / 10);
    case 2: return Decimal(v + 1);
    case 3: case 47: return Pick(v, {"Off", "On"});
    case 4: return Pick(v, {"Poly", "Mono"});
    case 5: return Pick(v, {"Normal", "Inverted"});
    case 7: return Pick(v, {"Muted", "Active"});
    case 8: return Pick(v, {"Bypass", "Active"});
    case 9: return Pick(v, {"1-Cycle", "Loop"});
    case 11: return v == 0 ? "Off" : Decimal(v);
    case 12: case 124: case 220: return Decimal(v);
    case 13: return GetKeyName(v);
    case 16: return GText(RoundEven(v / 2.0), 1);
    case 18: return Pick(v, {"Bipol", "Unipol"});
    case 22: return G2FloatToStr(4, static_cast<float>(20.02 * std::exp2(v / 24.0))) + "Hz";
    // 48 steps make an octave. The three whole octaves are written as ratios, the values between
    // them as factors: 24 gives x1.41 when the separator is a point.
    case 23:
      if (v == 0) return "1:1";
      if (v == 48) return "2:1";
      if (v == 96) return "4:1";
      return "x" + G2FloatToStrFixed(4, static_cast<float>(std::exp2(v / 48.0)));
    case 26: return Pick(v, {"KBT Off", "KBT On"});
    case 28: {
      if (v < 0 || v >= static_cast<int>(ENV_TIMES.size())) return Decimal(v);
      const double t = ENV_TIMES[static_cast<size_t>(v)];
      return t >= 1 ? GText(t, 3) + "s" : GText(t * 1000, 3) + "m";
    }
    case 35:
      if (v == 0) return "0";
      // The top value is shown as a full 64, where halving it would give 63.5. Cases 69 and 132 do
      // the same.
      if (v == 127) return "+-64";
      return "+-" + FixedOneDecimal(v / 2.0);
    case 43: return Pick(v, {"Trig", "Gate"});
    case 46: return Pick(v, {"Pos", "PosInv", "Neg", "NegInv", "Bip", "BipInv"});
    case 49: return Pick(v, {"L1", "L2"});
    case 50: return Pick(v, {"L1", "L2", "L3", "Trg"});
    case 58: return Pick(v, {"Sine", "Tri", "Saw", "Sqr50", "Sqr25", "Sqr10"});
    case 59: return SignedCents(v);
    case 61: return OscillatorPitch(source, v);
    case 63: return Pick(v, {"Semi", "Freq", "Factor", "Partial"});
    // Integer halving gives 64 and 65 the same number; the star marks values above 64.
    case 68: return "+-" + Decimal(v / 2) + (v > 64 ? "*" : "");
    case 69: {
      std::string text = v == 127 ? "+-64.0" : "+-" + FixedOneDecimal(v / 2.0);
      // Two steps make a semitone, so 24 make an octave. Remainder 20 is ten semitones, a seventh,
      // and 14 is seven semitones, a fifth: 38 gives 19.0 with "-5th".
      if (v % 24 == 0)
        text += "-Oct";
      else if (v % 24 == 20)
        text += "-7th";
      else if (v % 24 == 14)
        text += "-5th";
      return text;
    }
    case 70:
      // The scale runs from -8 to +8 over 127 steps and has no exact zero. At 64 the formula gives
      // 0.063, which would show as 0.1.
      if (v == 64) return "0.0dB";
      return G2FloatToStrFixed(3, static_cast<float>(v) * 16.0f / 127.0f - 8.0f) + "dB";
    case 71: return Pick(v, {"KBT Off", "KBT 25%", "KBT 50%", "KBT75%", "KBT 100%"});
    case 72: return Pick(v, {"GC Off", "GC On"});
    case 73: return Pick(v, {"6dB", "12dB"});
    case 82: return Pick(v, {"Asym", "Sym"});
    case 104: return Pick(v, {"Sub", "Lo", "Hi", "BPM", "Clk"});
    case 123: {
      const double f = 440.0 * std::exp2((v - 60) / 12.0);
      return f >= 1000 ? G2FloatToStrFixed(4, static_cast<float>(f / 1000)) + "kHz"
                       : G2FloatToStrFixed(5, static_cast<float>(f)) + "Hz";
    }
    case 125: return Pick(v, {"FM Lin", "FM Trk"});
    // Runs from 50% at 0 to 99% at 127; the cast drops the fraction of 99.6.
    case 126: return Decimal(static_cast<long long>(v * 50.0 / 128 + 50)) + "%";
    case 132: return v == 127 ? "+-64.0" : "+-" + FixedOneDecimal(v / 2.0);
    case 134: return Pick(v, {"0%", "25%", "50%", "100%"});
    case 136: return Pick(v, {"LogExp", "LinExp", "ExpExp", "LinLin"});
    case 138: return Pick(v, {"Normal", "Reset"});
    case 139: return Pick(v, {"AD", "AR"});
    case 144: return Pick(v, {"Time", "ClkSync"});
    case 149: return Pick(v, {"+6dB", "0dB", "-6dB", "-12dB"});
    case 152: return Pick(v, {"Fx 1/2", "Fx 3/4"});
    case 156: return Pick(v, {"Sine", "Tri", "Saw", "Sqr", "DualSaw"});
    case 157: return Pick(v, {"Log", "Lin"});
    case 163: return Decimal(static_cast<long long>(RoundEven(v / 128.0 * 360)));
    case 164: return Pick(v, {"Sine", "Tri", "Saw", "Sqr"});
    case 180: return Pick(v, {"0dB", "+6dB", "+12dB", "+18dB"});
    case 181: return Pick(v, {"Last", "Low", "High"});
    case 182: return Pick(v, {"Out 1/2", "Out 3/4", "Fx 1/2", "Fx 3/4", "Bus 1/2", "Bus 3/4"});
    case 191: return FixedOneDecimal(v * 200.0 / 127) + "%";
    case 194: return Pick(v, {"Closest", "Evenly"});
    case 203: return Pick(v, {"0%", "25%", "50%", "75%", "100%"});
    case 205: return Decimal(v * 100 / 127) + "%";
    case 500:
      // The module's parameter 33 chooses the scale: 0 shows whole steps around 64, 1 shows half
      // steps from zero; other settings have no text.
      switch (source.DisplayModuleParamValue(33)) {
        case 0: return Decimal(v - 64);
        case 1: return v == 127 ? "64.0" : GeneralText(RoundEven(v / 2.0 * 10) / 10);
        default: return "";
      }
    default: return Decimal(v);
  }
}

}  // namespace

// The initialiser is a constant expression, so the table is filled before any run-time
// initialisation and other static objects may use it.
const std::array<float, 128> ENV_TIMES = MakeEnvTimes();

const std::array<std::string, 128>& UNKNOWN_TIMES() {
  // The G2 shows these times at a few known values; between two of them the time grows
  // by the same factor per step.
  struct TPoint {
    int Value;
    double Ms;
  };
  // Values must ascend, start at 0 and end at 127: the search for the segment only moves forward
  // and relies on the last point to stay inside the array.
  static constexpr std::array<TPoint, 5> kKnown = {{{0, 0.2}, {7, 1.0}, {12, 2.0}, {63, 27.2}, {127, 100.0}}};
  static const std::array<std::string, 128> texts = [] {
    std::array<std::string, 128> t;
    size_t segment = 0;
    for (int i = 0; i < 128; ++i) {
      while (kKnown[segment + 1].Value < i) ++segment;
      const TPoint& a = kKnown[segment];
      const TPoint& b = kKnown[segment + 1];
      // Position 3 lies in the segment from 0.2 to 1.0 over seven steps: 0.2 × 5^(3/7) is about
      // 0.399, shown as "0.4m".
      const double ms = a.Ms * std::pow(b.Ms / a.Ms, static_cast<double>(i - a.Value) / (b.Value - a.Value));
      // One decimal below 100 (half away from zero, a point as separator), none from 100.
      const long long tenths = std::llround(ms * 10);
      // The limit is tested on the rounded tenths, so 99.96 becomes "100m" and not "100.0m".
      t[static_cast<size_t>(i)] = tenths >= 1000 ? std::to_string(tenths / 10) + "m"
                                                 : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "m";
    }
    return t;
  }();
  return texts;
}

const std::array<std::string, 128>& COMPR_ATTACK_TIMES() {
  static const std::array<std::string, 128> texts = [] {
    std::array<std::string, 128> t;
    t[0] = "Fast";
    // Starts from 0.5 ms and doubles every 12 steps: 12 gives "1.00m" and 127 gives " 767m".
    for (int i = 1; i < 128; ++i) t[static_cast<size_t>(i)] = FourCharacters(0.5 * std::exp2(i / 12.0)) + "m";
    return t;
  }();
  return texts;
}

const std::array<std::string, 128>& COMPR_RELEASE_TIMES() {
  static const std::array<std::string, 128> texts = [] {
    std::array<std::string, 128> t;
    for (int i = 0; i < 128; ++i) {
      // Doubles every 20 steps, so 60 is exactly 1000 ms and the first entry in seconds, "1.00s";
      // 59 is " 966m".
      const double ms = 125 * std::exp2(i / 20.0);
      t[static_cast<size_t>(i)] = ms < 1000 ? FourCharacters(ms) + "m" : FourCharacters(ms / 1000) + "s";
    }
    return t;
  }();
  return texts;
}

std::string G2FloatToStr(int aLen, float aValue) {
  if (!std::isfinite(aValue)) return "";
  // aLen covers the integer digits, the point and the decimals, but not a minus sign. 12.345 with
  // length 4 leaves one decimal, 12.3. If no decimal fits, the integer is written in full, even
  // beyond aLen.
  const int n = aLen - IntegerDigits(aValue, false) - 1;
  if (n > 0) {
    const double m = std::pow(10.0, n);
    return GeneralText(RoundEven(static_cast<double>(aValue) * m) / m);
  }
  return Decimal(static_cast<long long>(RoundEven(aValue)));
}

// Like G2FloatToStr, but filled up with zeros to aLen so that texts of one scale keep their width:
// 1.5 at length 5 becomes 1.500.
std::string G2FloatToStrFixed(int aLen, float aValue) {
  if (!std::isfinite(aValue)) return "";
  const int n = aLen - IntegerDigits(aValue, true) - 1;
  if (n <= 0) return Decimal(static_cast<long long>(RoundEven(aValue)));
  const double m = std::pow(10.0, n);
  const double r = RoundEven(static_cast<double>(aValue) * m);
  const double q = r / m;
  std::string text = GeneralText(q);
  // GeneralText writes no separator for a whole number, so one is added before the zeros: 880 at
  // length 5 becomes "880,0".
  if (q == std::trunc(q)) text += ',';
  // A minus sign gets a place of its own. It is judged by the rounded value, since a small
  // negative number may round to zero and lose its sign.
  const size_t length = static_cast<size_t>(aLen + (r < 0 ? 1 : 0));
  if (text.size() < length) text.append(length - text.size(), '0');
  return text;
}

std::string GetKeyName(int aKeyNumber) {
  // Rounds down for negative numbers too, which keeps key within 0 to 11 as an index into
  // KeyNames: -1 gives octave -1 and key 11. Plain division would give key -1.
  const int octave = aKeyNumber >= 0 ? aKeyNumber / 12 : -((-aKeyNumber + 11) / 12);
  const int key = aKeyNumber - octave * 12;
  return std::string(KeyNames[static_cast<size_t>(key)]) + Decimal(octave - 1);
}

std::string G2BPM(int aValue) {
  // Steps of two up to 88 at 32, steps of one up to 152 at 96, then steps of two again up to 214
  // at 127.
  if (aValue <= 32) return Decimal(24 + 2 * aValue);
  if (aValue <= 96) return Decimal(aValue + 56);
  return Decimal(2 * aValue - 40);
}

// aType selects the scale and aRange the longest time within it. A range outside the type's table
// gives empty text; type 4 shows note lengths and ignores the range.
std::string DelayDispValue(int aType, int aRange, int aValue) {
  const int v = aValue;
  switch (aType) {
    case 0: {
      static constexpr float kMin[] = {0.05f, 0.21f, 0.8f, 3.95f, 7.89f, 15.8f, 21.3f};
      static constexpr float kMax[] = {5.3f, 25.1f, 100.0f, 500.0f, 1000.0f, 2000.0f, 2700.0f};
      if (aRange < 0 || aRange > 6) return "";
      if (v == 0) return "0,01m";
      const float lo = kMin[aRange], hi = kMax[aRange];
      // Value 0 has its own text, so 1 to 127 cover lo to hi in 126 steps and 1 gives exactly lo.
      const float x = lo + (hi - lo) * static_cast<float>(v - 1) / 126.0f;
      if (aRange == 4 && v == 127) return "1,000s";
      // The switch to seconds comes at the first value past 1000 ms: in range 5, 63 is about 992
      // ms and 64 about 1008. In range 6 it falls between 47 and 48.
      if (aRange == 5 && v >= 64) return SecondsText(x);
      if (aRange == 6) return v >= 48 ? SecondsText(x) : G2FloatToStr(5, x) + "m";
      return MsText(x);
    }
    case 1: {
      static constexpr float kMax[] = {0.66f, 3.14f, 12.6f, 62.5f, 125.0f, 250.0f, 338.0f};
      if (aRange < 0 || aRange > 6) return "";
      return MsText(kMax[aRange] * static_cast<float>(v) / 127.0f);
    }
    case 2:
    case 3: {
      static constexpr float kRange2[] = {500.0f, 1000.0f, 2000.0f, 2700.0f};
      static constexpr float kRange3[] = {500.0f, 1000.0f, 1351.0f};
      // Type 3 has one range fewer than type 2; this test keeps the index below inside whichever
      // table is used.
      if (aRange < 0 || aRange > (aType == 2 ? 3 : 2)) return "";
      if (v == 0) return "0,01m";
      const float x = static_cast<float>(v) * (aType == 2 ? kRange2 : kRange3)[aRange] / 127.0f;
      if (aRange == 1) return v == 127 ? "1,00s" : MsText(x);
      // The first values above 1000 ms for each maximum: 95 of 127 for 1351, 64 for 2000 and 48
      // for 2700. Changing a maximum means working these out again.
      const int secondsFrom = aType == 3 ? 95 : aRange == 2 ? 64 : 48;
      if (aRange >= 2 && v >= secondsFrom) return SecondsText(x);
      return MsText(x);
    }
    case 4: {
      struct Length {
        int upTo;
        const char* text;
      };
      // Each entry holds the last value it covers, and the first match wins, so the bounds must
      // ascend: 76 to 83 give "1/4".
      static constexpr Length kLengths[] = {
          {3, "1/64T"}, {7, "1/64"},  {11, "1/32T"}, {15, "1/64D"}, {19, "1/32"},  {23, "1/16T"},
          {27, "1/32D"}, {35, "1/16"}, {43, "1/8T"},  {51, "1/16D"}, {59, "1/8"},   {67, "1/4T"},
          {75, "1/8D"},  {83, "1/4"},  {91, "1/2T"},  {99, "1/4D"},  {107, "1/2"},  {111, "1/1T"},
          {115, "1/2D"}, {119, "1/1"}, {123, "1/1D"}, {127, "2/1"}};
      if (v < 0) return "";
      for (const Length& l : kLengths)
        if (v <= l.upTo) return l.text;
      return "";
    }
    default:
      return "";
  }
}

std::string InfoFunctionText(const TParamDisplaySource& source) {
  return InfoText(source.DisplayInfoFunctionIndex(), source.DisplayValue(), source);
}

std::string TextFunctionText(const TParamDisplaySource& source, int aTextFunction, int lineNo) {
  const bool hasModule = source.DisplayHasModule();
  const int dependencies = source.DisplayDependencyCount();
  // With function 0, no module or no dependencies, the parameter's own value is used instead of
  // dependency 0.
  const int v = aTextFunction != 0 && hasModule && dependencies >= 1 ? source.DisplayDependencyValue(0)
                                                                    : source.DisplayValue();
  // The count must match exactly. Cases that read d(1) or d(2) test it first, so no dependency
  // beyond the count is asked for.
  const auto needs = [&](int k) { return hasModule && dependencies == k; };
  const auto d = [&](int i) { return source.DisplayDependencyValue(i); };
  switch (aTextFunction) {
    case 0: case 13: case 27: case 60:
      return InfoFunctionText(source);
    case 2:
      return Decimal(v + 1);
    case 103:
      if (!needs(2)) return "";
      switch (d(1)) {
        case 0: return G2FloatToStr(4, 699.0f / static_cast<float>(v + 1)) + "s";
        case 1: {
          const float f = 0.0159f * std::exp2(static_cast<float>(v) / 12.0f);
          // Slow rates are shown as the period, 0 being about 62.9 seconds; from 32 on, where f
          // reaches about 0.1 Hz, as a frequency.
          return v < 32 ? G2FloatToStr(4, 1 / f) + "s" : G2FloatToStr(4, f) + "Hz";
        }
        case 2: return G2FloatToStr(4, 0.2555f * std::exp2(static_cast<float>(v) / 12.0f)) + "Hz";
        case 3: return G2BPM(v);
        default: return "";
      }
    case 108:
      // 0 to 15 are shown as 1 to 16, 16 to 20 as the names below, and anything higher as empty
      // text.
      if (v <= 15) return Decimal(v + 1);
      return Pick(v - 16, {"This", "Slot A", "Slot B", "Slot C", "Slot D"});
    case 110:
      if (!needs(3)) return "";
      if (d(1) == 0) return "--";
      if (d(2) == 1) return "MASTER";
      return G2BPM(v) + " BPM";
    case 133:
      if (!needs(2)) return "";
      return d(1) == 0 ? Decimal(v - 64) : d(1) == 1 ? Decimal(v) : "";
    case 140:
      // Dependency 1 switches between a time scale and the note lengths of type 4; dependency 2 is
      // the range. Cases 143 and 146 work alike with their own time scales.
      return needs(3) ? DelayDispValue(d(1) == 0 ? 0 : 4, d(2), v) : "";
    case 141:
      return needs(2) ? DelayDispValue(0, d(1), v) : "";
    case 143:
      return needs(3) ? DelayDispValue(d(1) == 0 ? 2 : 4, d(2), v) : "";
    case 145:
      return needs(2) ? DelayDispValue(1, d(1), v) : "";
    case 146:
      return needs(3) ? DelayDispValue(d(1) == 0 ? 3 : 4, d(2), v) : "";
    case 217:
      return "";
    case 1000:
      return AnsiToUtf8(source.DisplayModuleName());
    case 1001:
      if (lineNo == 0) return AnsiToUtf8(source.DisplayParamName());
      return lineNo == 1 ? InfoFunctionText(source) : "";
    case 1002:
      return Decimal(source.DisplaySlotIndex() + 1) + ":" + AnsiToUtf8(source.DisplayModuleName());
    case 1003:
      if (lineNo == 0) return AnsiToUtf8(source.DisplayParamName());
      return lineNo == 1 ? Decimal(source.DisplayValue()) : "";
    default:
      return Decimal(v);
  }
}

}  // namespace g2
