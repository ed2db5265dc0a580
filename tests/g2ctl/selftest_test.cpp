// The self-test against the virtual G2: it passes on a sound device and leaves it as it
// was; with each fault switch of the device it fails, naming what was wrong.

#include "selftest.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "scoped_env.h"
#include "virtual_g2_control.h"

namespace {

// Keeps the virtual G2 loaded between the self-test's sessions, so that its devices (and
// the model of the last session) stay for the control entry point.
void* const kVirtualG2 = dlopen(VIRTUAL_G2_LIBRARY, RTLD_NOW);

std::string Dump(const std::string& what) { return g2::TVirtualG2Control(VIRTUAL_G2_LIBRARY).Run("dump " + what); }

TEST(Selftest, PassesAndLeavesTheG2AsItWas) {
  const std::string performance = Dump("performance"), synth = Dump("synth");
  std::ostringstream report;
  EXPECT_EQ(RunSelftest(VIRTUAL_G2_LIBRARY, TUSBOptions{}, report), 0) << report.str();
  EXPECT_NE(report.str().find("The G2 is left as it was found"), std::string::npos) << report.str();
  EXPECT_NE(report.str().find("\nResult: passed\n"), std::string::npos) << report.str();
  EXPECT_EQ(Dump("performance"), performance);
  EXPECT_EQ(Dump("synth"), synth);
}

struct TFaultCase {
  const char* Name;
  const char* Switch;
  const char* Named;  // what the report says was wrong
};

class SelftestFault : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(SelftestFault, FailsNamingWhatWasWrong) {
  const g2::TScopedEnv faults("G2_VIRTUAL_FAULTS", GetParam().Switch);
  std::ostringstream report;
  EXPECT_EQ(RunSelftest(VIRTUAL_G2_LIBRARY, TUSBOptions{}, report), 1);
  EXPECT_NE(report.str().find("PROBLEM: "), std::string::npos) << report.str();
  EXPECT_NE(report.str().find(GetParam().Named), std::string::npos) << report.str();
  EXPECT_NE(report.str().find("\nResult: FAILED ("), std::string::npos) << report.str();
}

INSTANTIATE_TEST_SUITE_P(
    EachSwitch, SelftestFault,
    ::testing::Values(
        TFaultCase{"NoAnswer", "noanswer:3C:1", "Request [01 28 02 3C] got no answer"},
        TFaultCase{"BadCrc", "badcrc:28:1", "A message has a bad CRC"},
        TFaultCase{"NoBulk", "nobulk:3C:1", "A bulk read timed out while request [01 28 02 3C] waited"},
        TFaultCase{"ShortBulk", "shortbulk:3C:1", "bytes brought only"},
        TFaultCase{"BadPacket", "badpacket:3C:1", "An interrupt packet is neither embedded nor extended: [03"},
        TFaultCase{"Error", "error:3C:1", "Request [01 28 02 3C] was refused with the error 07"},
        TFaultCase{"SpuriousKnob", "spurious:3C:knob:1", "came unasked: [01 08 02 40 "},
        TFaultCase{"SpuriousSelect", "spurious:3C:select:1", "came unasked: [01 08 02 2F 00 "},
        TFaultCase{"SpuriousMidiCC", "spurious:28:midicc:1", "came unasked: [01 04 00 80 00 01]"},
        TFaultCase{"SpuriousRetrieved", "spurious:3C:retrieved:1", "came unasked: [01 04 00 38 00]"},
        TFaultCase{"SpuriousVersion", "spurious:3C:version:1", "came unasked: [01 08 40 36 00 02]"},
        TFaultCase{"SpuriousSlotOk", "spurious:3C:slotok:1", "came unasked: [01 08 02 "},
        TFaultCase{"SplitBulk", "splitbulk:4", "came in 4 reads"},
        TFaultCase{"Vanish", "vanish-after:10", "A bulk write failed with the code -19"},
        TFaultCase{"StalledBulkOut", "stall-bulkout:10", "A bulk write timed out"}),
    [](const ::testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.Name); });

}  // namespace
