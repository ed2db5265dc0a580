// Display texts under a locale whose decimal separator is a comma. Its own program: the
// regional format is read from the locale when the texts are first asked for.
#include <gtest/gtest.h>

#include <clocale>

#include "param_display.h"

namespace g2 {
namespace {

struct FixedParam : TParamDisplaySource {
  int value, info;
  FixedParam(int v, int i) : value(v), info(i) {}
  int DisplayValue() const override { return value; }
  int DisplayInfoFunctionIndex() const override { return info; }
  bool DisplayHasModule() const override { return false; }
  int DisplayDependencyCount() const override { return 0; }
  int DisplayDependencyValue(int) const override { return 0; }
  int DisplayModuleParamValue(int) const override { return -1; }
  std::string DisplayModuleName() const override { return ""; }
  std::string DisplayParamName() const override { return ""; }
  int DisplaySlotIndex() const override { return 0; }
};

TEST(ParamDisplayLocale, CommaLocaleGivesCommasInComputedNumbersOnly) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  struct Case {
    int info, value;
    const char* text;
  };
  for (const Case& c : {Case{0, 64, "50,4"}, Case{28, 64, "1,02s"}, Case{35, 3, "+-1,5"}, Case{70, 64, "0.0dB"},
                        Case{70, 0, "-8,0dB"}, Case{123, 60, "440,0Hz"}})
    EXPECT_EQ(InfoFunctionText(FixedParam(c.value, c.info)), c.text) << c.info << "/" << c.value;
  EXPECT_EQ(G2FloatToStrFixed(5, 261.6256f), "261,6");
  EXPECT_EQ(COMPR_RELEASE_TIMES()[60], "1.00s");  // the tables keep the point
  EXPECT_EQ(COMPR_ATTACK_TIMES()[1], "0.53m");
  // A program may still choose the point.
  FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(InfoFunctionText(FixedParam(64, 0)), "50.4");
}

}  // namespace
}  // namespace g2
