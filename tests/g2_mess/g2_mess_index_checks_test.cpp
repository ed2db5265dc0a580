// Slot numbers and variation indices that acknowledged commands (a client's among them)
// and notices bring are checked before they reach the model or an event.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mess_test_util.h"

namespace g2 {
namespace {

// Each test starts with a patch loaded in slot 1, and Retrieved collects the slot numbers that the
// retrieve event reports.
class IndexChecksTest : public TMessTest {
protected:
  void SetUp() override {
    // The patch goes in before the hook is set, so Retrieved holds only what the test's own
    // commands raise.
    ASSERT_TRUE(Answer(PatchAnswer(1)));
    host.OnAfterRetrievePatch = [this](TObject*, int, uint8_t slot, uint8_t, uint8_t) { Retrieved.push_back(slot); };
  }
  TG2MessPatch& Patch() { return host.GetSlot(1).GetPatch(); }
  std::vector<int> Retrieved;
};

// The rows run in order on one model, and the accepted ones may change it. Each row therefore
// takes its own picture just before its command, and clears the log so that the count covers that
// row alone.
TEST_F(IndexChecksTest, BadSlotsAndVariationsAreRefusedAndChangeNothing) {
  const uint8_t v = host.GetSlot(1).PatchVersion();
  ASSERT_GE(Patch().PatchSettings().VariationCount(), 4);
  const int variations = Patch().PatchSettings().VariationCount();
  // Indices start at 0, so the count itself is the first refused index: with 4 variations, 4 is
  // refused and 3 is the last one taken.
  const auto bad = static_cast<uint8_t>(variations);
  struct Case {
    const char* What;
    std::function<bool()> Process;
    bool Applied;
    const char* Line;  // logged when refused
  };
  const Case cases[] = {
      {"retrieve into slot 4 (the performance)", [&] { return Acknowledge(Bytes{0x01, 0x2C, 0x41, S_LOAD, 4, 1, 2}); },
       true, nullptr},
      {"retrieve into slot 5", [&] { return Acknowledge(Bytes{0x01, 0x2C, 0x41, S_LOAD, 5, 1, 2}); }, false,
       "Slot index 5 out of range."},
      {"notice: slot 6 retrieved", [&] { return Answer(Bytes{0x01, 0x04, 0x00, 0x38, 0x06}); }, false,
       "Slot index 6 out of range."},
      {"select the last variation", [&] { return Acknowledge(Bytes{0x01, 0x29, v, S_SEL_VARIATION, static_cast<uint8_t>(bad - 1)}); },
       true, nullptr},
      {"select a variation past the last",
       [&] { return Acknowledge(Bytes{0x01, 0x29, v, S_SEL_VARIATION, bad}); }, false, "Variation index"},
      {"copy to a variation past the last",
       [&] { return Acknowledge(Bytes{0x01, 0x29, v, S_COPY_VARIATION, 0, bad}); }, false, "Variation index"},
      {"copy from a variation past the last",
       [&] { return Acknowledge(Bytes{0x01, 0x29, v, S_COPY_VARIATION, bad, 0}); }, false, "Variation index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Bytes before = PatchChunks(Patch());
    const uint8_t active = Patch().GetActiveVariation();
    const size_t retrieved = Retrieved.size();
    host.ClearLog();
    EXPECT_EQ(c.Process(), c.Applied);
    // An accepted row has no log line and may change the model, so it must leave before the checks
    // below.
    if (c.Applied) continue;
    EXPECT_EQ(PatchChunks(Patch()), before);
    EXPECT_EQ(Patch().GetActiveVariation(), active);
    EXPECT_EQ(Retrieved.size(), retrieved);
    EXPECT_EQ(LogCount(host, c.Line), 1);
  }
  // Both results are read after the refused rows too: slots 5 and 6 added no entry, and the
  // variation chosen halfway is still the active one.
  EXPECT_EQ(Retrieved, std::vector<int>{4});
  EXPECT_EQ(Patch().GetActiveVariation(), bad - 1);
}

}  // namespace
}  // namespace g2
