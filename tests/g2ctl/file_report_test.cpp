// What `g2ctl info` reports of the sample files.
#include <gtest/gtest.h>

#include "container_files.h"
#include "file_report.h"
#include "g2.h"

namespace {

using namespace g2;
using container_test::Samples;

TEST(FileReport, ReportHoldsWhatTheSampleHolds) {
  // Loaded without a G2 object, so there are no module definitions; the last argument leaves the
  // parameter list out.
  const TFileReport patch = BuildReport("p.pch2", LoadContainer(Samples().PatchFile, TContainerKind::PatchFile), false);
  EXPECT_EQ(patch.Kind, "patch");
  EXPECT_EQ(patch.Version, 23);
  ASSERT_EQ(patch.Patches.size(), 1u);
  const TPatchReport& p = patch.Patches[0];
  // Stops the test if the count is wrong, because modules 0 and 2 are indexed next.
  ASSERT_EQ(p.Fx.Modules.size(), 6u);
  EXPECT_EQ(p.Fx.Modules[2].Name, "M\u00E93") << "a label with a byte above 0x7F, as UTF-8";
  EXPECT_EQ(p.Fx.Modules[0].Modes, std::vector<int>{1}) << "type 7: one mode, Edge, default 1";
  EXPECT_EQ(p.Va.Cables.size(), 5u);
  // Cable ends are given as module indexes, which count from 1, not as positions in the module
  // list.
  EXPECT_EQ(p.Va.Cables[0].FromModule, 1);
  EXPECT_EQ(p.Va.Cables[0].ToModule, 2);
  EXPECT_EQ(p.Knobs.size(), 8u);
  EXPECT_EQ(p.MorphNames[1], "Bright");
  EXPECT_EQ(p.NoteLines, (std::vector<std::string>{"A \"quoted\" note 0", "tab\there"}));

  const TFileReport performance =
      BuildReport("x.prf2", LoadContainer(Samples().PerformanceFile, TContainerKind::PerformanceFile), false);
  EXPECT_EQ(performance.Kind, "performance");
  // One patch for each of the four slots; the checks below use the last.
  ASSERT_EQ(performance.Patches.size(), 4u);
  EXPECT_EQ(performance.Patches[3].Name, "Slot D");
  EXPECT_EQ(performance.Patches[3].Fx.Modules.size(), 9u);
  EXPECT_EQ(performance.Settings->MasterClock, 120);
  ASSERT_EQ(performance.GlobalKnobs.size(), 2u);
  EXPECT_EQ(performance.GlobalKnobs[1].Slot, 2);
}

TEST(FileReport, ParametersAreListedWhenTheDefinitionsAreLoaded) {
  // The variable can share its name with the namespace, because a name in front of "::" is looked
  // up without regard to variables. It must outlive the load, which gets only a plain pointer.
  auto g2 = g2::SampleG2();
  const TFileReport report =
      BuildReport("p.pch2", LoadContainer(Samples().PatchFile, TContainerKind::PatchFile, g2.get()), true);
  const TModuleReport& tone = report.Patches[0].Fx.Modules[4];  // module 5: type 4, three parameters
  ASSERT_EQ(tone.Type, 4);
  ASSERT_EQ(tone.Params.size(), 3u);
  EXPECT_EQ(tone.Params[0].Name, "Pitch");
  // The report gives one value for a parameter, taken from the active variation.
  EXPECT_EQ(tone.Params[0].Value, 64) << "the default in variation 0, the active one";
  EXPECT_FALSE(tone.Params[0].Text.empty()) << "the value as the G2 shows it";
}

}  // namespace
