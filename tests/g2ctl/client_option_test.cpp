/*
 * Runs a table of address texts, numeric and by name, through IsLoopbackAddress and prints the
 * text whose answer differs.
 */
#include "client_option.h"

#include <gtest/gtest.h>

namespace {

TEST(IsLoopbackAddress, OnlyThisMachinesOwnAddressesAreTheLoopback) {
  struct TCase {
    const char* Address;
    bool Loopback;
  };
  // 127.0.0.1.example.org begins like a loopback address yet expects false, so a check of the
  // leading characters would not do.
  for (const TCase& c :
       {TCase{"127.0.0.1", true}, TCase{"127.1.2.3", true}, TCase{"localhost", true}, TCase{"::1", true},
        TCase{"::ffff:127.0.0.1", true}, TCase{"0.0.0.0", false}, TCase{"::", false}, TCase{"128.0.0.1", false},
        TCase{"192.168.1.10", false}, TCase{"::ffff:10.0.0.1", false}, TCase{"fe80::1", false}, TCase{"", false},
        TCase{"example.org", false}, TCase{"127.0.0.1.example.org", false}})
    EXPECT_EQ(IsLoopbackAddress(c.Address), c.Loopback) << c.Address;
}

}  // namespace
