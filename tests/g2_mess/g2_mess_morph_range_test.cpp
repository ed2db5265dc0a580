// A morph range travels as its amount and a negative flag. The slot's builder, the
// patch's builder and the processor of the acknowledgement take the same ranges:
// 0 to 127 with the flag clear, 1 to 128 (-1 to -128) with it set.

#include <gtest/gtest.h>

#include "patch_edit_fixture.h"

namespace g2 {
namespace {

constexpr uint8_t kModule = 4, kParam = 0, kMorph = 1, kVariation = 0;

class MorphRangeTest : public PatchEditTest {
protected:
  // The slot's set-morph command for slot 1 as the G2 reads it, assembled by hand.
  Bytes Frame(uint8_t aAmount, uint8_t aNegative) {
    const uint8_t version = host.GetSlot(kSlot).PatchVersion();
    return Framed({0x01, 0x39, version, 0x43, ltFX, kModule, kParam, kMorph, aAmount, aNegative, kVariation});
  }
  uint8_t Range() {
    const TMorphParameter* morph = Patch().GetMorph(ltFX, kModule, kParam, kMorph, kVariation);
    return morph ? morph->Range() : 0;
  }
};

TEST_F(MorphRangeTest, BuildersAndProcessorAgreeOnTheRanges) {
  struct Case {
    uint8_t amount, negative;
    bool valid;
    uint8_t range;  // as the patch keeps it, two's complement
  };
  const Case cases[] = {
      {0, 0, true, 0},    {127, 0, true, 127}, {128, 0, false, 0}, {1, 1, true, 0xFF},
      {128, 1, true, 0x80}, {0, 1, false, 0},  {129, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + (c.negative ? " negative" : ""));
    ASSERT_TRUE(Apply(*Patch().CreateSetMorphMessage(ltFX, kModule, kParam, kMorph, 0x55, kVariation)));
    ASSERT_EQ(Range(), 0x55);
    std::unique_ptr<TG2SendMessage> built;
    const std::string error = ErrorText([&] {
      built = host.GetSlot(kSlot).CreateSetMorphMessage(ltFX, kModule, kParam, kMorph, c.amount, c.negative, kVariation);
    });
    EXPECT_EQ(error, c.valid ? "(no error)" : "Parameter value " + std::to_string(c.amount) + " out of range.");
    if (built) {
      EXPECT_EQ(FramedBytes(*built), Frame(c.amount, c.negative));
    }
    TMemoryStream stream(Frame(c.amount, c.negative));
    host.ProcessSendMessage(stream, kSender);
    EXPECT_EQ(Range(), c.valid ? c.range : 0x55);
    EXPECT_EQ(Patch().LastEditRefused(), !c.valid);
  }
}

// The patch's builder sends -128 as amount 128 with the flag, the slot's builder takes
// the same, and the two commands carry the same sub-message.
TEST_F(MorphRangeTest, MinusOneHundredTwentyEightGoesTheSameWayFromBothBuilders) {
  std::unique_ptr<TG2SendMessage> fromPatch = Patch().CreateSetMorphMessage(ltFX, kModule, kParam, kMorph, 0x80, kVariation);
  const Bytes patchBytes = fromPatch->Bytes();
  const Bytes sub{S_SET_MORPH_RANGE, ltFX, kModule, kParam, kMorph, 128, 1, kVariation};
  ASSERT_GE(patchBytes.size(), sub.size());
  EXPECT_EQ(Bytes(patchBytes.end() - static_cast<std::ptrdiff_t>(sub.size()), patchBytes.end()), sub);
  std::unique_ptr<TG2SendMessage> fromSlot =
      host.GetSlot(kSlot).CreateSetMorphMessage(ltFX, kModule, kParam, kMorph, 128, 1, kVariation);
  const Bytes slotBytes = fromSlot->Bytes();
  EXPECT_EQ(Bytes(slotBytes.end() - static_cast<std::ptrdiff_t>(sub.size()), slotBytes.end()), sub);
  ASSERT_TRUE(Apply(*fromPatch));
  EXPECT_EQ(Range(), 0x80);
}

}  // namespace
}  // namespace g2
