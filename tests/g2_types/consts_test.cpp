/*
 * Pins protocol constants, enumeration values and name table entries to fixed numbers and texts,
 * so a change to a checked one fails here.
 */
#include "g2_protocol.h"

#include <gtest/gtest.h>

namespace g2 {
namespace {

// With the sums at 0x2B and 0x2C, CMD_SYS lies one above CMD_SLOT + 3.
TEST(Consts, CommandBytesCombineClassAndTarget) {
  EXPECT_EQ(CMD_REQ + CMD_SLOT + 3, 0x2B);
  EXPECT_EQ(CMD_NO_RESP + CMD_SLOT + 3, 0x3B);
  EXPECT_EQ(CMD_REQ + CMD_SYS, 0x2C);
  EXPECT_EQ(CMD_CUST, CMD_SLOT + 3);
}

TEST(Consts, EnvelopeAndBendShareTheirGroupNumber) { EXPECT_EQ(PATCH_ENV, PATCH_BEND); }

TEST(Consts, EnumerationsAreOneByteInDeclarationOrder) {
  static_assert(sizeof(TLocationType) == 1 && sizeof(TIconType) == 1);
  EXPECT_EQ(ltPatch, 2);
  EXPECT_EQ(ktSeqSlider, 7);
  EXPECT_EQ(itPulse10, 11);
  EXPECT_EQ(ltMiniVU, 2);
  EXPECT_EQ(STD_MORPH_NAMES[7], "G.Wh 2");
  EXPECT_EQ(CATEGORIES[13], "Audio in");
  EXPECT_EQ(MODULECATEGORIES.back(), "Test");
}

}  // namespace
}  // namespace g2
