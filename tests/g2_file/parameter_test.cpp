// The parameter object: values across variations, morphs, assignments, labels, texts.
#include <gtest/gtest.h>

#include "controller_list.h"
#include "g2_file_parameter.h"
#include "g2_file_performance.h"
#include "knob_list.h"
#include "patch_settings.h"
#include "patch_test_util.h"

namespace g2 {
namespace {

constexpr uint8_t kTone = 4;  // Pitch 0-127, Level 0-127 (button: Active), Active Off/On; mode Shape
constexpr uint8_t kCtl = 12;  // Amount with the default label "Amt"

// Each test starts from one kTone module at index 3 of ltVA, with its three parameters and its
// mode already looked up. The pointers refer to objects that belong to this module, so a value set
// through them can be checked through patch as well.
class ParameterTest : public TModelTest {
protected:
  ParameterTest() {
    tone = AddModuleWithValues(patch, ltVA, 3, kTone);
    pitch = tone->GetParameter(0);
    level = tone->GetParameter(1);
    active = tone->GetParameter(2);
    shape = tone->GetMode(0);
  }
  // Reads through the patch instead of the parameter object, because the object's own getter shows
  // the active variation alone.
  uint8_t ValueIn(int variation, int param = 0) {
    return patch.GetParameterValue(ltVA, 3, static_cast<uint8_t>(param), static_cast<uint8_t>(variation));
  }

  TG2FileModule* tone;
  TG2FileParameter* pitch;
  TG2FileParameter* level;
  TG2FileParameter* active;
  TG2FileParameter* shape;
};

TEST_F(ParameterTest, ValuesGoToTheActiveVariationOrToAll) {
  patch.SetVariation(2);
  pitch->SetParameterValue(5);
  EXPECT_EQ(ValueIn(2), 5);
  // Variation 1 still has the 64 it got when the module was added, so the write to variation 2 did
  // not spill over.
  EXPECT_EQ(ValueIn(1), 64);
  EXPECT_EQ(pitch->GetParameterValue(), 5);
  patch.SetEditAllVariations(true);
  pitch->SetParameterValue(7);
  for (int v = 0; v < NVARIATIONS; ++v) EXPECT_EQ(ValueIn(v), 7) << v;
  shape->SetParameterValue(3);  // a mode has one value for all variations
  EXPECT_EQ(shape->GetParameterValue(), 3);
  EXPECT_EQ(tone->GetModeInfo(0), 3);
}

TEST_F(ParameterTest, StepsStopAtTheRange) {
  // Active runs from 0 to 1, so this starts at the upper end. The second DecValue below starts at
  // 0, where an unsigned byte would wrap to 255 without the stop.
  active->SetParameterValue(1);
  active->IncValue();
  EXPECT_EQ(active->GetParameterValue(), 1);
  active->DecValue();
  active->DecValue();
  EXPECT_EQ(active->GetParameterValue(), 0);
}

TEST_F(ParameterTest, MorphValueIsTheClampedEndOfTheRange) {
  struct Case {
    uint8_t value, range, morphValue;
  };
  // The range byte is signed, so 236 means -20. The cases give 10 - 20 = -10, held at 0; 10 + 30 =
  // 40, kept; and 120 + 30 = 150, held at 127. The setter takes this distance, while the getter
  // returns the end point.
  for (const Case& c : {Case{10, 236, 0}, Case{10, 30, 40}, Case{120, 30, 127}}) {
    pitch->SetParameterValue(c.value);
    pitch->SetSelectedMorphValue(c.range);
    EXPECT_EQ(pitch->GetSelectedMorphValue(), c.morphValue) << int(c.value) << "/" << int(c.range);
  }
  EXPECT_TRUE(pitch->HasMorph());
  pitch->SetSelectedMorphValue(0);  // removes the assignment
  EXPECT_FALSE(pitch->HasMorph());
  // Without an assignment the getter gives 0 and not the parameter's own value, which is still 120
  // here.
  EXPECT_EQ(pitch->GetSelectedMorphValue(), 0);
}

TEST_F(ParameterTest, MorphStepsKeepTheEndInRange) {
  pitch->SetParameterValue(100);
  // 100 + 26 = 126 leaves room for one step up. The step after that is dropped as a whole and the
  // range stays 27.
  pitch->SetSelectedMorphValue(26);
  pitch->IncMorphValue();
  EXPECT_EQ(pitch->GetSelectedMorph()->Range(), 27);
  pitch->IncMorphValue();  // 100 + 28 > 127
  EXPECT_EQ(pitch->GetSelectedMorph()->Range(), 27);
  pitch->SetParameterValue(5);
  // The cast stores -5 as 251. As 5 - 5 = 0 is already the lower end, the step down must change
  // nothing.
  pitch->SetSelectedMorphValue(static_cast<uint8_t>(-5));
  pitch->DecMorphValue();  // 5 - 6 < 0
  EXPECT_EQ(static_cast<int8_t>(pitch->GetSelectedMorph()->Range()), -5);
}

TEST_F(ParameterTest, KnobGlobalKnobAndControllerAssignmentsUndoCleanly) {
  TG2FilePerformance& perf = *g2.Performance();
  // These bytes are compared again at the end: once all assignments are taken back, no trace of
  // them may remain in the written patch.
  const Bytes before = WritePatch(patch);
  pitch->AssignKnob(5);
  ASSERT_NE(pitch->Knob(), nullptr);
  EXPECT_EQ(pitch->Knob()->Parameter(), pitch);
  pitch->AssignGlobalKnob(perf, 1, 9);
  ASSERT_NE(pitch->GlobalKnob(), nullptr);
  EXPECT_EQ(pitch->GlobalKnob()->Parameter(), pitch);
  pitch->AssignController(64);
  ASSERT_NE(pitch->Controller(), nullptr);
  EXPECT_EQ(patch.FindMidiCC(ltVA, 3, 0), 64);

  pitch->DeassignKnob(5);
  pitch->DeassignGlobalKnob(perf, 9);
  pitch->DeassignController();
  EXPECT_EQ(pitch->Knob(), nullptr);
  EXPECT_EQ(pitch->GlobalKnob(), nullptr);
  EXPECT_EQ(pitch->Controller(), nullptr);
  EXPECT_FALSE(perf.GetGlobalKnob(9)->IsAssigned());
  EXPECT_EQ(WritePatch(patch), before);
}

TEST_F(ParameterTest, KnobValuesGoThroughTheParameter) {
  pitch->AssignKnob(0);
  TKnob& knob = *pitch->Knob();
  pitch->SetParameterValue(64);
  EXPECT_FLOAT_EQ(knob.GetKnobFloatValue(), 64.0f / 127);
  knob.SetKnobFloatValue(0.5f);
  // 0.5 x 127 = 63.5, and the fraction is cut off.
  EXPECT_EQ(pitch->GetParameterValue(), 63);
  active->AssignKnob(1);
  active->SetParameterValue(1);
  // Reading scales by the parameter's own range, so 1 out of 0-1 gives the full 1.0.
  EXPECT_FLOAT_EQ(active->Knob()->GetKnobFloatValue(), 1.0f);
  active->Knob()->SetKnobFloatValue(1.0f);
  EXPECT_EQ(active->GetParameterValue(), 127);  // 1.0 x 127, whatever the range
  level->AssignKnob(2);
  // The button value goes to the parameter that ButtonParam names, not to the knob's own. Active
  // holds 127 at this point, so the 0 below can only come from this call.
  level->Knob()->SetKnobButtonValue(0);  // Level's companion button is Active
  EXPECT_EQ(active->GetParameterValue(), 0);
  EXPECT_EQ(level->Knob()->GetKnobHighValue(), 127);
}

// A knob's byte value and range are its parameter's; a knob without a parameter gives 0
// and takes nothing.
TEST_F(ParameterTest, KnobValueAndRangeAreTheParametersOwn) {
  // The bounds 3 and 100 differ from the usual 0 and 127, so a knob that answered with fixed
  // bounds would fail here.
  pitch->InitParam("Tone", 0, pitch->ParamType(), "Pitch", "", 3, 100, 64, 0, -1, "");
  pitch->AssignKnob(4);
  TKnob& knob = *pitch->Knob();
  EXPECT_EQ(knob.GetKnobLowValue(), 3);
  EXPECT_EQ(knob.GetKnobHighValue(), 100);
  knob.SetKnobValue(9);
  EXPECT_EQ(pitch->GetParameterValue(), 9);
  EXPECT_EQ(ValueIn(patch.GetActiveVariation()), 9);
  pitch->SetParameterValue(41);
  EXPECT_EQ(knob.GetKnobValue(), 41);
  TKnob& free = *patch.GetKnob(5);
  ASSERT_EQ(free.Parameter(), nullptr);
  free.SetKnobValue(77);
  EXPECT_EQ(free.GetKnobValue(), 0);
  EXPECT_EQ(free.GetKnobLowValue(), 0);
  EXPECT_EQ(free.GetKnobHighValue(), 0);
  EXPECT_EQ(pitch->GetParameterValue(), 41);
}

TEST_F(ParameterTest, ButtonTextsAndLabels) {
  active->SetParameterValue(1);
  EXPECT_EQ(active->SelectedButtonText(), "On");
  pitch->SetParameterValue(5);
  // Pitch has neither texts nor a label, so the number itself is shown.
  EXPECT_EQ(pitch->SelectedButtonText(), "5");
  EXPECT_EQ(level->ButtonParam(), active);
  EXPECT_EQ(pitch->ButtonParam(), nullptr);

  TG2FileModule* ctl = AddModuleWithValues(patch, ltFX, 1, kCtl);
  TG2FileParameter* amount = ctl->GetParameter(0);
  EXPECT_TRUE(amount->CanChangeLabel());
  // The new label takes the place of the default one; the count below stays at 1.
  amount->SetParamLabel(0, "Depth");
  EXPECT_EQ(amount->SelectedButtonText(), "Depth");
  EXPECT_EQ(amount->ParamLabelCount(), 1);
}

TEST_F(ParameterTest, AChangedButtonTextBelongsToItsParameterAlone) {
  // Parameters of one module type share their texts from the definition.
  TG2FileParameter* otherActive = AddModuleWithValues(patch, ltVA, 4, kTone)->GetParameter(2);
  active->SetButtonText(1, "Yes");
  EXPECT_EQ(active->GetButtonText(1), "Yes");
  EXPECT_EQ(otherActive->GetButtonText(1), "On");
  // A module added after the change still reads "On", so the definition itself was not altered
  // either.
  EXPECT_EQ(AddModuleWithValues(patch, ltFX, 5, kTone)->GetParameter(2)->GetButtonText(1), "On");
  EXPECT_EQ(active->ParamName(), otherActive->ParamName());
}

TEST_F(ParameterTest, DependenciesFeedTheDisplayTexts) {
  pitch->SetParameterValue(64);
  pitch->SetInfoFunctionIndex(61);  // oscillator pitch from coarse, fine and mode
  EXPECT_EQ(pitch->InfoFunction(), "");  // needs three dependencies
  // The order of these calls sets the index of each dependency: Pitch is 0, Level 1 and Active 2.
  pitch->AddDependency(ptParam, 0);
  pitch->AddDependency(ptParam, 1);  // Level as "fine"
  pitch->AddDependency(ptParam, 2);  // Active as "mode"
  level->SetParameterValue(64);
  active->SetParameterValue(0);
  // Coarse and fine are both at 64, the centre, so each is shown as an offset of zero.
  EXPECT_EQ(pitch->InfoFunction(), "+0  +0");
  EXPECT_EQ(pitch->GetDependendParamValue(1), 64);
  // Index 3 is one past the last dependency and gives 0 instead of failing.
  EXPECT_EQ(pitch->GetDependendParamValue(3), 0);
  EXPECT_EQ(pitch->TextFunction(1001, 0, 2), "Pitch");
  EXPECT_EQ(pitch->TextFunction(1000, 0, 1), "Tone");
}

TEST_F(ParameterTest, WithoutAPatchEverythingIsQuiet) {
  TG2FileParameter loose(nullptr, ltFX, 1, nullptr);
  loose.InitParam("M", 0, ptParam, "P", "", 0, 127, 0, -1, -1, "Off;On");
  // Values are kept in the patch, so without one this write has nowhere to go and the getter below
  // gives 0.
  loose.SetParameterValue(3);
  EXPECT_EQ(loose.GetParameterValue(), 0);
  EXPECT_EQ(loose.GetMorphValue(0, 0), 0);
  EXPECT_FALSE(loose.HasMorph());
  EXPECT_EQ(loose.GetParamLabel(0), "");
  EXPECT_FALSE(loose.Selected());
  EXPECT_EQ(loose.SelectedButtonText(), "Off");
}

}  // namespace
}  // namespace g2
