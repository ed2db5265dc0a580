/*
 * Checks that a newly constructed data stream has version 0 and type PATCH_DATA.
 */
#include "g2_file_data_stream.h"

#include <gtest/gtest.h>


namespace g2 {
namespace {


TEST(G2FileDataStream, StartsAtVersionAndKindZero) {
  TG2FileDataStream d;
  EXPECT_EQ(d.Version(), 0);
  EXPECT_EQ(d.PatchType(), PATCH_DATA);
}

}  // namespace
}  // namespace g2
