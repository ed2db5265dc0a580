// Names the G2 can show, made from any text: printable ASCII kept, accented letters to
// their base letters, everything else (control characters too) one "_" each, never cut.

#include <gtest/gtest.h>

#include <string>

#include "g2_name.h"

namespace {

TEST(G2Name, TextBecomesPrintableAscii) {
  struct TCase {
    std::string Text;
    std::string Name;
  };
  const TCase cases[] = {
      {"Deep Bass", "Deep Bass"},
      {" !~", " !~"},                                                // the ends of the printable range
      {std::string("a\0b", 3) + "\x1F\x7F", "a_b__"},                // control characters and DEL
      {"\xC3\xA9t\xC3\xA9 \xC3\x85\xC3\xB8", "ete Ao"},              // é, Å, ø
      {"\xC3\x86sop \xC3\x9F \xC5\x93uvre", "AEsop ss oeuvre"},      // Æ, ß, œ
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\xB0stanbul", "Lodz Istanbul"},  // Ł, ó, ź, İ
      {"\xC3\x97\xC3\xB7", "__"},                                    // ×, ÷: no letters
      {"\xE5\x90\x8D\xE5\x89\x8D", "__"},                            // two CJK characters, one "_" each
      {"\xF0\x9F\x8E\xB9!", "_!"},                                   // a four-byte character
      {"\xFC" "ber", "uber"},                                        // a lone Latin-1 byte: that character
      {"\xC3", "A"},                                                 // a cut sequence: its byte as Latin-1
      {"\xE0\x80\x80", "a__"},                                       // an overlong form is not UTF-8
      {"Seventeen chars!!", "Seventeen chars!!"},                    // not cut
  };
  for (const TCase& c : cases) EXPECT_EQ(g2::G2NameFromText(c.Text), c.Name) << c.Text;
}

TEST(G2Name, NoByteOutsideThePrintableRangeEverPasses) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (const char c : g2::G2NameFromText(every)) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    EXPECT_LE(static_cast<unsigned char>(c), 0x7E);
  }
}

}  // namespace
