/*
 * Checks the texts shown for parameter values, mostly as tables of inputs and expected strings. A
 * fake parameter supplies the value, the dependencies and the names, and InfoFunctionText or
 * TextFunctionText turns them into text; the number, delay and time helpers are called directly.
 * The decimal separator is state shared by the whole program, so the fixture sets it around each
 * test. Some expected texts hold a comma even while the separator is a point, and others keep
 * their point under a comma, so the strings must be kept exactly as they stand.
 */
#include "param_display.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

namespace g2 {
namespace {

// A parameter as the display texts see it.
struct FakeParam : TParamDisplaySource {
  int value = 0;
  int info = 0;
  bool hasModule = true;
  std::vector<int> deps;
  // -1 means that the module has no such parameter, the same answer DisplayModuleParamValue gives
  // for other indexes.
  int param33 = -1;
  std::string moduleName = "OscA", paramName = "Freq";
  int slot = 2;

  int DisplayValue() const override { return value; }
  int DisplayInfoFunctionIndex() const override { return info; }
  bool DisplayHasModule() const override { return hasModule; }
  int DisplayDependencyCount() const override { return static_cast<int>(deps.size()); }
  // An index past the end gives 0 instead of reading outside the vector, so tests may set fewer
  // dependencies than a text asks for.
  int DisplayDependencyValue(int i) const override { return i < static_cast<int>(deps.size()) ? deps[i] : 0; }
  int DisplayModuleParamValue(int i) const override { return i == 33 ? param33 : -1; }
  std::string DisplayModuleName() const override { return moduleName; }
  std::string DisplayParamName() const override { return paramName; }
  int DisplaySlotIndex() const override { return slot; }
};

// Restores the point as decimal separator after each test.
class ParamDisplay : public ::testing::Test {
protected:
  void TearDown() override { FormatSettings().DecimalSeparator = '.'; }
  // Needed besides TearDown because the separator may first be taken from the locale, so even the
  // first test has to set it.
  void SetUp() override { FormatSettings().DecimalSeparator = '.'; }
};

// Builds a fresh parameter for one call, so cases can't affect each other. Names, slot and
// hasModule keep the defaults of FakeParam.
std::string Info(int info, int value, std::vector<int> deps = {}, int param33 = -1) {
  FakeParam p;
  p.info = info;
  p.value = value;
  p.deps = std::move(deps);
  p.param33 = param33;
  return InfoFunctionText(p);
}

struct InfoCase {
  int info, value;
  const char* text;
};

TEST_F(ParamDisplay, InfoFunctionsOfOneValue) {
  // Many rows can be recomputed: info 0 at 64 is 64 * 100 / 127, rounded to 50.4, and info 163 at
  // 64 is 64 * 360 / 128 = 180. Others have exceptions at the end of the range: info 35 shows half
  // the value, 1.5 for 3, but 64 for 127. The commas in "-8,0dB" and "440,0Hz" are expected
  // although the separator is a point.
  const InfoCase cases[] = {
      {0, 0, "0"}, {0, 1, "0.8"}, {0, 64, "50.4"}, {0, 127, "100"},
      {2, 0, "1"}, {3, 1, "On"}, {3, 2, ""}, {11, 0, "Off"}, {11, 9, "9"},
      {13, 60, "C4"}, {13, 0, "C-1"}, {13, 127, "G9"},
      {16, 14, "7"}, {16, 20, "1E1"}, {16, 30, "2E1"}, {16, 5, "2"},
      {22, 0, "20Hz"}, {22, 24, "40Hz"}, {22, 127, "784Hz"},
      {23, 0, "1:1"}, {23, 24, "x1.41"}, {23, 48, "2:1"}, {23, 96, "4:1"}, {23, 127, "x6.26"},
      {28, 0, "0.5m"}, {28, 64, "1.02s"}, {28, 127, "45s"}, {28, 21, "14.5m"}, {28, 63, "947m"},
      {35, 0, "0"}, {35, 127, "+-64"}, {35, 3, "+-1.5"},
      {46, 5, "BipInv"}, {58, 3, "Sqr50"},
      {59, 0, "-50"}, {59, 63, "+0"}, {59, 64, "+0"}, {59, 127, "+49"},
      {68, 64, "+-32"}, {68, 65, "+-32*"},
      {69, 24, "+-12.0-Oct"}, {69, 20, "+-10.0-7th"}, {69, 14, "+-7.0-5th"}, {69, 127, "+-64.0"}, {69, 0, "+-0.0-Oct"},
      {70, 64, "0.0dB"}, {70, 0, "-8,0dB"}, {70, 127, "8,0dB"}, {70, 100, "4.6dB"},
      {71, 3, "KBT75%"}, {104, 4, "Clk"},
      {123, 60, "440,0Hz"}, {123, 100, "4.43kHz"}, {123, 0, "13.75Hz"}, {123, 127, "21.1kHz"},
      {126, 0, "50%"}, {126, 127, "99%"},
      {132, 127, "+-64.0"}, {132, 5, "+-2.5"},
      {163, 64, "180"}, {163, 127, "357"},
      {182, 5, "Bus 3/4"}, {191, 127, "200.0%"}, {191, 1, "1.6%"},
      {205, 127, "100%"}, {205, 64, "50%"}, {220, 77, "77"}, {999, 42, "42"},
  };
  for (const InfoCase& c : cases) EXPECT_EQ(Info(c.info, c.value), c.text) << "info " << c.info << " value " << c.value;
}

// The parameter at index 33 selects the form of the text. With 1 the value is halved, 3 giving
// 1.5, except that 127 gives 64.0 and not 63.5. Neither a missing parameter (-1) nor the value 2
// gives a text.
TEST_F(ParamDisplay, InfoFunctionFiveHundredDependsOnModuleParameter33) {
  EXPECT_EQ(Info(500, 70, {}, 0), "6");
  EXPECT_EQ(Info(500, 3, {}, 1), "1.5");
  EXPECT_EQ(Info(500, 127, {}, 1), "64.0");
  EXPECT_EQ(Info(500, 3, {}, -1), "");
  EXPECT_EQ(Info(500, 3, {}, 2), "");
}

TEST_F(ParamDisplay, OscillatorPitchOfCoarseFineAndMode) {
  struct Case {
    int coarse, fine, mode;
    const char* text;
  };
  // Coarse 64 is the centre. In mode 0, 52 gives 52 - 64 = -12, and fine 0 gives -50. In mode 1,
  // 69 is 440 Hz and 93, 24 semitones higher, is four times that. In mode 2, 76 is an octave above
  // the centre and so x2. In mode 3, 66 gives 3:1 and 60 gives 1:5, while 32 is low enough to show
  // a frequency. Mode 4 has no text.
  const Case cases[] = {
      {64, 64, 0, "+0  +0"}, {52, 0, 0, "-12  -50"},
      {69, 64, 1, "440,0Hz"}, {93, 64, 1, "1.760kHz"}, {0, 64, 1, "8.176Hz"},
      {76, 64, 2, "x2,0000"},
      {32, 64, 3, "5.150Hz"}, {60, 64, 3, "1:5  +0"}, {64, 127, 3, "1:1  +49"}, {66, 64, 3, "3:1  +0"},
      {64, 64, 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Info(61, c.coarse, {0, c.fine, c.mode}), c.text) << c.coarse << " " << c.fine << " " << c.mode;
  EXPECT_EQ(Info(61, 64, {0, 64}), "");  // needs exactly three dependencies
}

TEST_F(ParamDisplay, NumberHelpers) {
  // The first argument limits the length including the separator: 440,0 and 261.6 both fill 5
  // characters. A number without a fraction gets a comma here even though the separator is a
  // point.
  EXPECT_EQ(G2FloatToStrFixed(5, 440.0f), "440,0");
  EXPECT_EQ(G2FloatToStrFixed(5, 261.6256f), "261.6");
  EXPECT_EQ(G2FloatToStrFixed(4, 1.0f), "1,00");
  EXPECT_EQ(G2FloatToStrFixed(5, 8.1758f), "8.176");
  EXPECT_EQ(G2FloatToStrFixed(3, 10.0f), "10");  // ten counts as two digits here: no room
  EXPECT_EQ(G2FloatToStr(4, 10.0f), "10");      // and as one digit there: 10.00
  EXPECT_EQ(G2FloatToStr(4, 12.345f), "12.3");
  EXPECT_EQ(G2FloatToStr(2, 12.5f), "12");      // no room for decimals: rounded, half to even
  EXPECT_EQ(G2FloatToStr(4, 0.0f), "0");
  EXPECT_EQ(GetKeyName(61), "C#4");
  // The rows cover both bends of the scale. It climbs by 2 up to value 32 (24 + 64 = 88), by 1 up
  // to 96 (88 + 64 = 152) and by 2 again up to 127 (152 + 62 = 214).
  EXPECT_EQ(G2BPM(0), "24");
  EXPECT_EQ(G2BPM(32), "88");
  EXPECT_EQ(G2BPM(33), "89");
  EXPECT_EQ(G2BPM(96), "152");
  EXPECT_EQ(G2BPM(127), "214");
}

TEST_F(ParamDisplay, DelayTexts) {
  struct Case {
    int type, range, value;
    const char* text;
  };
  // Pairs such as 63 and 64 in range 5 sit on both sides of the change from milliseconds to
  // seconds. An unknown type, or a range the type lacks, gives an empty text. Type 4 still answers
  // for range 9, but not for value 128.
  const Case cases[] = {
      {0, 0, 0, "0,01m"}, {0, 0, 1, "0.05m"}, {0, 0, 127, "5.3m"}, {0, 3, 127, "500m"},
      {0, 4, 127, "1,000s"}, {0, 4, 126, "992m"}, {0, 5, 63, "992m"}, {0, 5, 64, "1.008s"},
      {0, 6, 47, "999.2m"}, {0, 6, 48, "1.02s"}, {0, 7, 5, ""},
      {1, 0, 0, "0m"}, {1, 6, 127, "338m"}, {1, 7, 5, ""},
      {2, 0, 0, "0,01m"}, {2, 0, 127, "500m"}, {2, 1, 127, "1,00s"}, {2, 2, 63, "992m"}, {2, 2, 64, "1.008s"},
      {2, 3, 48, "1.02s"}, {2, 4, 10, ""},
      {3, 2, 94, "1000m"}, {3, 2, 95, "1.011s"}, {3, 3, 10, ""},
      {4, 0, 0, "1/64T"}, {4, 0, 28, "1/16"}, {4, 0, 35, "1/16"}, {4, 9, 127, "2/1"}, {4, 0, 128, ""},
      {5, 0, 10, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DelayDispValue(c.type, c.range, c.value), c.text) << c.type << "/" << c.range << "/" << c.value;
}

TEST_F(ParamDisplay, TextFunctionsReadDependencies) {
  FakeParam p;
  p.value = 10;
  p.deps = {40, 1, 0};
  // The tempo comes from the first dependency, not from the own value: 40 gives 88 + 8 = 96, while
  // 10 would give 44. When the third dependency is 1, the second one chooses between "MASTER" and
  // "--".
  EXPECT_EQ(TextFunctionText(p, 110, 0), "96 BPM");
  p.deps = {40, 1, 1};
  EXPECT_EQ(TextFunctionText(p, 110, 0), "MASTER");
  p.deps = {40, 0, 1};
  EXPECT_EQ(TextFunctionText(p, 110, 0), "--");
  p.deps = {40, 1};
  EXPECT_EQ(TextFunctionText(p, 110, 0), "");  // needs three
  EXPECT_EQ(TextFunctionText(p, 133, 0), "40");
  EXPECT_EQ(TextFunctionText(p, 141, 0), "7.91m");
  EXPECT_EQ(TextFunctionText(p, 145, 0), "0.99m");
  p.deps = {0, 0};
  EXPECT_EQ(TextFunctionText(p, 103, 0), "699s");
  p.deps = {127, 1};
  EXPECT_EQ(TextFunctionText(p, 103, 0), "24.4Hz");
  p.deps = {16};
  EXPECT_EQ(TextFunctionText(p, 108, 0), "This");
  p.deps = {21};
  EXPECT_EQ(TextFunctionText(p, 108, 0), "");
  p.deps = {66, 1, 2};
  EXPECT_EQ(TextFunctionText(p, 140, 0), "1/4T");
  // A function number without a text of its own shows the first dependency, here 66 and not the
  // own value 10.
  EXPECT_EQ(TextFunctionText(p, 999, 0), "66");
  p.hasModule = false;  // without a module the own value is shown
  EXPECT_EQ(TextFunctionText(p, 999, 0), "10");
  EXPECT_EQ(TextFunctionText(p, 2, 0), "11");
}

TEST_F(ParamDisplay, TextFunctionsOfNames) {
  FakeParam p;
  p.value = 127;
  // A single byte E9 in the name must come out as the two UTF-8 bytes C3 A9.
  p.moduleName = "Mix\xE9";
  p.deps = {3};
  EXPECT_EQ(TextFunctionText(p, 1000, 0), "Mix\xC3\xA9");
  EXPECT_EQ(TextFunctionText(p, 1001, 0), "Freq");
  // The last argument picks the part of the text: 0 the name, 1 the value, and 2 nothing for this
  // function.
  EXPECT_EQ(TextFunctionText(p, 1001, 1), "100");
  EXPECT_EQ(TextFunctionText(p, 1001, 2), "");
  EXPECT_EQ(TextFunctionText(p, 1002, 0), "3:Mix\xC3\xA9");
  EXPECT_EQ(TextFunctionText(p, 1003, 1), "127");
  // Made from the own value 127, not from the dependency 3, which would give about 2.4.
  EXPECT_EQ(TextFunctionText(p, 0, 0), "100");
  EXPECT_EQ(TextFunctionText(p, 217, 0), "");
}

TEST_F(ParamDisplay, TimeTables) {
  EXPECT_EQ(COMPR_ATTACK_TIMES()[0], "Fast");
  EXPECT_EQ(COMPR_ATTACK_TIMES()[1], "0.53m");
  EXPECT_EQ(COMPR_ATTACK_TIMES()[12], "1.00m");
  EXPECT_EQ(COMPR_ATTACK_TIMES()[52], "10.1m");
  // Three-digit times carry a leading space, which makes them as long as the five-character
  // entries like "10.1m".
  EXPECT_EQ(COMPR_ATTACK_TIMES()[92], " 102m");
  EXPECT_EQ(COMPR_ATTACK_TIMES()[127], " 767m");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[0], " 125m");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[59], " 966m");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[60], "1.00s");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[127], "10.2s");
  // ENV_TIMES is in seconds: 0.0005 and 45 are the "0.5m" and "45s" that info 28 shows at 0 and
  // 127.
  EXPECT_FLOAT_EQ(ENV_TIMES[0], 0.0005f);
  EXPECT_FLOAT_EQ(ENV_TIMES[127], 45.0f);
}

// Times in milliseconds with one decimal, rising over the whole range through the texts
// the G2 shows at 0, 7, 12, 63 and 127.
TEST_F(ParamDisplay, UnknownTimesRiseThroughTheKnownTexts) {
  const auto& t = UNKNOWN_TIMES();
  for (const auto& [value, text] : {std::pair{0, "0.2m"}, {7, "1.0m"}, {12, "2.0m"}, {63, "27.2m"}, {127, "100m"}})
    EXPECT_EQ(t[static_cast<size_t>(value)], text) << value;
  int previous = 0;  // tenths of a millisecond
  int rises = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& text = t[i];
    ASSERT_GE(text.size(), 2u) << i;
    ASSERT_EQ(text.back(), 'm') << i;
    const std::string number = text.substr(0, text.size() - 1);
    const size_t point = number.find('.');
    // The last entry is "100m", without a decimal, so it is left out of this check.
    if (i < 127) {
      ASSERT_EQ(point, number.size() - 2) << "one decimal: " << text;
    }
    // Whole tenths avoid comparing floating-point numbers: "27.2" becomes 27 * 10 + 2 = 272, and
    // "100" becomes 1000.
    const int ms = point == std::string::npos ? std::stoi(number) * 10
                                              : std::stoi(number.substr(0, point)) * 10 + (number[point + 1] - '0');
    // Neighbours may be equal because of the rounding to one decimal, so the steps that do rise
    // are counted separately.
    EXPECT_GE(ms, previous) << i;
    rises += ms > previous ? 1 : 0;
    previous = ms;
  }
  EXPECT_GT(rises, 100);  // rising, not a few steps
}

TEST_F(ParamDisplay, CommaSeparatorChangesComputedNumbersOnly) {
  FormatSettings().DecimalSeparator = ',';
  // Rows from the point test that hold a computed number change their separator, such as 50.4 to
  // 50,4. "0.0dB" stays as it is, since that text is fixed.
  const InfoCase cases[] = {
      {0, 64, "50,4"}, {28, 64, "1,02s"}, {28, 0, "0,5m"}, {35, 3, "+-1,5"}, {23, 24, "x1,41"},
      {70, 64, "0.0dB"}, {70, 0, "-8,0dB"}, {123, 60, "440,0Hz"}, {123, 100, "4,43kHz"}, {191, 1, "1,6%"},
  };
  for (const InfoCase& c : cases) EXPECT_EQ(Info(c.info, c.value), c.text) << "info " << c.info << " value " << c.value;
  EXPECT_EQ(DelayDispValue(0, 0, 0), "0,01m");
  EXPECT_EQ(DelayDispValue(2, 1, 127), "1,00s");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[60], "1.00s");  // the tables keep the point
}

}  // namespace
}  // namespace g2
