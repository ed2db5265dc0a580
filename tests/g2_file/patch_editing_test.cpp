// The model's editing, selection and look-up operations on a patch and its parts, and
// the events they raise.
#include <gtest/gtest.h>

#include <tuple>

#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_parameter.h"
#include "g2_file_performance.h"
#include "patch_test_util.h"

namespace g2 {
namespace {

using TPatchEditing = TModelTest;

// The number is the lowest one from 1 up whose base plus number matches no module name in the
// part, case included. With "osc1" and "Osc2", "Osc1" is still free, so 1 comes back. With "Osc10"
// and base "Osc1", the first candidate is "Osc11", so it is 1 again.
TEST_F(TPatchEditing, UniqueModuleNameSeqNrIsTheSmallestFreeNumberComparedExactly) {
  struct Case {
    std::vector<std::string> names;
    std::string base;
    int expected;
  };
  const Case cases[] = {
      {{"Osc1", "Osc3"}, "Osc", 2},
      {{}, "Osc", 1},
      {{"osc1", "Osc2"}, "Osc", 1},
      {{"Osc2", "Osc1", "Osc3"}, "Osc", 4},
      {{"Osc10"}, "Osc1", 1},
  };
  for (const Case& c : cases) {
    // A new patch for each case, since names left over from an earlier case would count as taken
    // numbers.
    auto pOwner = Construct<TG2FilePatch>();
    TG2FilePatch& p = *pOwner;
    for (size_t i = 0; i < c.names.size(); ++i)
      AddModule(p, ltVA, static_cast<uint8_t>(i + 1), 4)->SetModuleName(c.names[i]);
    EXPECT_EQ(p.GetPatchPart(ltVA)->GetUniqueModuleNameSeqNr(c.base), c.expected) << c.base;
  }
}

// A part has one selected parameter but a list of selected modules. The first module selected into
// an empty list brings its parameter with it; a further one only joins the list.
TEST_F(TPatchEditing, SelectingTheOnlyModuleSelectsItsRememberedParameterAndASecondKeepsIt) {
  std::vector<TG2FileModule*> selectedModules;
  std::vector<TG2FileParameter*> selectedParams;
  g2.OnSelectModule = [&](TObject*, int, TG2FileModule* m) { selectedModules.push_back(m); };
  g2.OnSelectParam = [&](TObject*, int, TG2FileParameter* p) { selectedParams.push_back(p); };
  TG2FileModule* tone = AddModule(patch, ltVA, 1, 4);
  TG2FileModule* gate = AddModule(patch, ltVA, 2, 7);
  tone->SetSelected(true);
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(0));
  gate->SetSelected(true);
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(0));
  EXPECT_EQ(Part(ltVA).SelectedModuleList().Count(), 2);
  // Both lists are compared whole, so a repeated event would fail too. Selecting gate raises a
  // module event but no parameter event, because the part's selected parameter did not change.
  EXPECT_EQ(selectedModules, (std::vector<TG2FileModule*>{tone, gate}));
  EXPECT_EQ(selectedParams, (std::vector<TG2FileParameter*>{tone->Param(0)}));

  Part(ltVA).SelectNextModuleParam();
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(1));
  // Unselecting clears the part's list and its selected parameter, but the module keeps its own
  // remembered position, here 1, for the next time it is selected.
  patch.UnselectModules(ltVA);
  EXPECT_EQ(Part(ltVA).SelectedModuleList().Count(), 0);
  EXPECT_EQ(Part(ltVA).SelectedParam(), nullptr);
  EXPECT_FALSE(tone->Selected());
  tone->SetSelected(true);
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(1));  // the one it remembered
  // Two steps back from parameter 1 go to 0 and then round to 2, the last one.
  Part(ltVA).SelectPrevModuleParam();
  Part(ltVA).SelectPrevModuleParam();
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(2));  // wrapped around
  // ltPatch has the number 2 and no module list, so this call raises an error instead of being
  // ignored.
  EXPECT_EQ(ErrorText([&] { patch.UnselectModules(ltPatch); }), "Module list index 2 out of range.");
}

// Moving the selection searches by row and column from what is selected now. On success the target
// replaces the whole selection, and at an edge a selection is reduced to the module that stays.
TEST_F(TPatchEditing, SelectingANeighbourSelectsItAloneOrKeepsTheModuleAtTheEdge) {
  TG2FileModule* left = AddModule(patch, ltFX, 1, 4, 0, 0);    // row 0, column 0
  TG2FileModule* middle = AddModule(patch, ltFX, 2, 7, 0, 2);  // row 0, column 2
  TG2FileModule* below = AddModule(patch, ltFX, 3, 12, 3, 2);  // row 3, column 2
  TG2FilePatchPart& fx = Part(ltFX);
  fx.SelectModuleLeft();  // nothing selected: nothing happens
  EXPECT_EQ(fx.SelectedModuleList().Count(), 0);

  middle->SetSelected(true);
  below->SetSelected(true);
  fx.SelectModuleLeft();
  // An ASSERT and not an EXPECT, because the next line indexes the list and needs the entry to
  // exist.
  ASSERT_EQ(fx.SelectedModuleList().Count(), 1);
  EXPECT_EQ(fx.SelectedModuleList().Items(0), left);
  fx.SelectModuleLeft();  // the leftmost module stays, alone
  ASSERT_EQ(fx.SelectedModuleList().Count(), 1);
  EXPECT_EQ(fx.SelectedModuleList().Items(0), left);
  EXPECT_EQ(fx.SelectedParam(), left->Param(0));
  // From row 0, column 0 the only module in a lower row is at row 3, column 2, so a move down does
  // not need the same column.
  fx.SelectModuleUnder();
  EXPECT_EQ(fx.SelectedModuleList().Items(0), below);
  // Left and middle are both three rows up. Middle shares column 2 with below, while left is two
  // columns away, so middle wins.
  fx.SelectModuleAbove();  // the nearer of the two above
  EXPECT_EQ(fx.SelectedModuleList().Items(0), middle);
  // Nothing lies beyond column 2, as below is in that same column, so middle keeps the selection.
  fx.SelectModuleRight();
  ASSERT_EQ(fx.SelectedModuleList().Count(), 1);
  EXPECT_EQ(fx.SelectedModuleList().Items(0), middle);
  EXPECT_TRUE(middle->Selected());
  EXPECT_FALSE(left->Selected());
  EXPECT_FALSE(below->Selected());
}

// Everything that refers to a module by location and index must go with it, or a later module
// given the same index would inherit it. Each kind of reference is set up for module 3 of ltVA,
// several of them beside a near match that has to survive.
TEST_F(TPatchEditing, DeletingAModuleRemovesEverythingOnItButItsCables) {
  TG2FileModule* module = AddModuleWithValues(patch, ltVA, 3, 4);
  AddModuleWithValues(patch, ltVA, 5, 7);
  // Same index in the other location: it shows that deletion compares the location as well as the
  // index.
  AddModuleWithValues(patch, ltFX, 3, 4);
  patch.AddCableToPatch(ltVA, patch.CreateCable(ltVA, COLOR_RED, 3, 0, 1, 5, 0));
  patch.SetModuleLabel(ltVA, 3, "Gone");
  patch.SetParameterLabel(ltVA, 3, 1, 0, "Lvl");
  // Assigning through the parameter links the knob to the parameter object, whereas the calls on
  // the patch below assign by indices. Both ways must be undone.
  module->GetParameter(0)->AssignKnob(0);
  patch.AssignKnobInPatch(1, ltFX, 3, 0);
  patch.AssignKnobInPatch(2, ltVA, 3, 2);
  // The last two arguments are the range and the variation. Using variations 0 and 8 shows that
  // the clean-up covers more than the active variation.
  for (uint8_t v : {0, 8}) patch.SetMorphValue(ltVA, 3, 0, 1, 20, v);
  patch.SetMorphValue(ltVA, 5, 0, 1, 20, 0);
  patch.AssignMidiCCInPatchX(40, ltPatch, PATCH_GLIDE, GLIDE_SPEED);  // module index 3 of location 2
  // The controller is also linked to the parameter object, so deletion has to deal with a
  // controller that holds such a link.
  patch.AssignMidiCCInPatchX(41, ltVA, 3, 1)->SetParameter(module->GetParameter(1));
  ASSERT_TRUE(module->Selected());

  patch.DeleteModuleFromPatch(ltVA, module);
  TG2FilePatchPart& va = Part(ltVA);
  EXPECT_EQ(va.FindModule(3), nullptr);
  ASSERT_EQ(va.SelectedModuleList().Count(), 1);  // module 5 stays selected
  EXPECT_EQ(va.SelectedModuleList().Items(0)->ModuleIndex(), 5);
  // Module 5 is still selected, but the selected parameter belonged to module 3 and no other takes
  // its place.
  EXPECT_EQ(va.SelectedParam(), nullptr);
  EXPECT_EQ(va.FindParamSet(3), nullptr);
  EXPECT_EQ(va.FindModuleLabel(3), "");
  EXPECT_EQ(va.GetParameterLabelCount(3, 1), 0);
  for (int k : {0, 2}) {
    EXPECT_FALSE(patch.GetKnob(k)->IsAssigned()) << k;
    EXPECT_EQ(patch.GetKnob(k)->Parameter(), nullptr) << k;  // no link to a freed parameter
  }
  EXPECT_TRUE(patch.GetKnob(1)->IsAssigned());
  for (uint8_t v : {0, 8}) EXPECT_FALSE(patch.HasMorph(ltVA, 3, 0, v));
  EXPECT_TRUE(patch.HasMorph(ltVA, 5, 0, 0));
  EXPECT_NE(patch.GetMidiCC(40), nullptr);  // module index 3 of another location keeps its controller
  EXPECT_EQ(patch.GetMidiCC(41), nullptr);
  // The cable from module 3 to module 5 stays in the list although one of its ends is gone. A
  // caller that wants it removed must delete it separately.
  EXPECT_EQ(va.CableList().Count(), 1);
  EXPECT_NE(patch.GetModule(ltFX, 3), nullptr);
  EXPECT_NE(va.FindParamSet(5), nullptr);
  // A null module is accepted and ignored, so the count stays at the one module left, number 5.
  patch.DeleteModuleFromPatch(ltVA, nullptr);
  EXPECT_EQ(patch.GetModuleCount(ltVA), 1);
}

// The two overridden hooks record their calls in place of the real work. A patch needs both a
// performance and a slot before Init or a module deletion reaches them.
TEST(PatchHooks, ThePerformanceIsConsultedOnlyForAPatchOfAPerformanceSlot) {
  struct THookPatch : TG2FilePatch {
    int Resets = 0;
    std::vector<std::pair<int, int>> Deleted;
    void ResetGlobalKnobsOfSlot() override { ++Resets; }
    void DeleteModuleFromPerformance(TLocationType aLocation, uint8_t aModuleIndex) override {
      Deleted.emplace_back(aLocation, aModuleIndex);
    }
  };
  // Declared before the patch, so it is destroyed after the patch that is given a pointer to it.
  auto performance = Construct<TG2FilePerformance>();
  auto patch = Construct<THookPatch>();
  // Deletes module 3 with neither performance nor slot set. The final comparison expects only
  // module 4, which proves that this call did not reach the hook.
  patch->DeleteModuleFromPatch(ltVA, AddModule(*patch, ltVA, 3, 4));
  EXPECT_EQ(patch->Resets, 0);
  patch->SetPerformance(performance.get());
  patch->Init();
  EXPECT_EQ(patch->Resets, 0);  // a performance but no slot
  patch->SetSlot(&performance->GetSlot(2));
  patch->Init();
  EXPECT_EQ(patch->Resets, 1);
  patch->DeleteModuleFromPatch(ltVA, AddModule(*patch, ltVA, 4, 4));
  EXPECT_EQ(patch->Deleted, (std::vector<std::pair<int, int>>{{ltVA, 4}}));
}

// Valid knob indices are 0 to 119. Assigning and deassigning treat -1 as no knob and do nothing,
// but raise an error for 120; GetKnob returns null for both.
TEST_F(TPatchEditing, KnobAssignmentChecksItsIndex) {
  const Bytes before = WritePatch(patch);
  EXPECT_EQ(patch.AssignKnobInPatch(-1, ltVA, 1, 0), nullptr);
  patch.DeassignKnobInPatch(-1);
  EXPECT_EQ(WritePatch(patch), before);
  EXPECT_EQ(ErrorText([&] { patch.AssignKnobInPatch(120, ltVA, 1, 0); }), "Knob index 120 out of range.");
  EXPECT_EQ(ErrorText([&] { patch.DeassignKnobInPatch(120); }), "Knob index 120 out of range.");
  EXPECT_EQ(patch.GetKnob(120), nullptr);
  EXPECT_EQ(patch.GetKnob(-1), nullptr);

  // A leftover value of 2 makes it visible that assigning a knob sets IsLed back to 0.
  patch.GetKnob(119)->SetIsLed(2);
  TKnob* knob = patch.AssignKnobInPatch(119, ltVA, 4, 2);
  ASSERT_EQ(knob, patch.GetKnob(119));
  EXPECT_EQ(std::make_tuple(knob->IsAssigned(), knob->Location(), knob->ModuleIndex(), knob->IsLed(), knob->ParamIndex()),
            std::make_tuple(true, ltVA, 4, 0, 2));
  EXPECT_EQ(patch.FindKnob(ltVA, 4, 2), 119);
  patch.DeassignKnobInPatch(119);
  EXPECT_EQ(patch.FindKnob(ltVA, 4, 2), -1);

  // Re-pointing a linked knob drops the link to the parameter it had.
  TG2FileParameter* pitch = AddModule(patch, ltVA, 1, 4)->GetParameter(0);
  pitch->AssignKnob(3);
  patch.AssignKnobInPatch(3, ltVA, 1, 0);  // the same parameter: the link stays
  EXPECT_EQ(patch.GetKnob(3)->Parameter(), pitch);
  // Parameter 1 differs from the linked parameter 0, so the link is cut on both sides: the knob
  // forgets pitch and pitch forgets the knob. Cutting one side only would leave the two
  // disagreeing.
  patch.AssignKnobInPatch(3, ltVA, 1, 1);
  EXPECT_EQ(patch.GetKnob(3)->Parameter(), nullptr);
  EXPECT_EQ(pitch->Knob(), nullptr);
}

TEST_F(TPatchEditing, AControllerNumberControlsOneParameterAtATime) {
  TController* volume = patch.GetMidiCC(7);
  // Number 7 is already in use, so its controller object is pointed at the new parameter and
  // returned. The count therefore stays at 2 and the volume level loses its controller.
  EXPECT_EQ(patch.AssignMidiCCInPatchX(7, ltVA, 4, 0), volume);
  EXPECT_EQ(patch.ControllerList().Count(), 2);
  // FindMidiCC answers 0 when no controller is assigned, unlike FindKnob, which answers -1.
  EXPECT_EQ(patch.FindMidiCC(ltPatch, PATCH_VOLUME, VOLUME_LEVEL), 0);
  EXPECT_EQ(patch.FindMidiCC(ltVA, 4, 0), 7);
  patch.AssignMidiCCInPatchX(9, ltVA, 4, 0);  // a second number on the same parameter
  EXPECT_EQ(patch.ControllerList().Count(), 3);
  patch.DeassignMidiCCInPatchX(7);
  EXPECT_EQ(patch.FindMidiCC(ltVA, 4, 0), 9);
  // No controller has number 100, so nothing is removed: the count went from 3 to 2 with number 7
  // alone.
  patch.DeassignMidiCCInPatchX(100);
  EXPECT_EQ(patch.ControllerList().Count(), 2);
  EXPECT_EQ(patch.GetMidiCC(7), nullptr);
}

// The parameter-change events of the component, as (sender, id, slot, variation,
// location, module, parameter, value).
using TParamEvent = std::tuple<TObject*, int, int, int, int, int, int, int>;

// Works on the patch that belongs to slot 1 of a component's performance, since a patch raises
// parameter events only from within a slot. Each event is stored as a tuple, so a test can compare
// the whole sequence at once.
class TSlotPatchEditing : public ::testing::Test {
protected:
  TSlotPatchEditing() : patch(*g2.Performance()->GetSlot(1).Patch()) {
    g2.LoadModuleDefs(DefsDir());
    g2.OnParameterChange = [this](TObject* sender, int id, uint8_t slot, uint8_t variation, TLocationType location,
                                  uint8_t module, uint8_t param, uint8_t value) {
      events.emplace_back(sender, id, slot, variation, location, module, param, value);
    };
  }
  // Fills in what is the same for each event here: the patch as sender, id 0 and slot 1. The
  // variation comes first, whereas SetParamInPatch takes it after the parameter.
  TParamEvent Event(int variation, int location, int module, int param, int value) {
    return {&patch, 0, 1, variation, location, module, param, value};
  }

  // Must stay declared before the patch reference: members are initialised in declaration order,
  // and the reference is bound to a patch inside this object.
  TG2File g2;
  TG2FilePatch& patch;
  std::vector<TParamEvent> events;
};

// The event reports the request, not its success. A listener cannot conclude from it that the
// patch now holds the value.
TEST_F(TSlotPatchEditing, EveryParameterStoreRaisesTheEventAlsoWhenNothingIsStored) {
  AddModuleWithValues(patch, ltVA, 1, 4);
  AddModule(patch, ltVA, 2, 4);  // a module without values
  patch.SetParamInPatch(ltVA, 1, 2, 4, 55);
  patch.SetParamValue(ltVA, 2, 0, 0, 9);
  patch.SetParamInPatch(ltVA, 1, 7, 0, 1);  // beyond its values
  patch.SetParamInPatch(ltVA, 1, 0, 9, 1);  // a variation it does not hold
  patch.SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 3, 50);
  patch.SetParamInPatch(ltPatch, 9, 0, 3, 50);  // no such setting
  EXPECT_EQ(events, (std::vector<TParamEvent>{Event(4, ltVA, 1, 2, 55), Event(0, ltVA, 2, 0, 9),
                                              Event(0, ltVA, 1, 7, 1), Event(9, ltVA, 1, 0, 1),
                                              Event(3, ltPatch, 2, 0, 50), Event(3, ltPatch, 9, 0, 50)}));
  EXPECT_EQ(patch.GetParameterValue(ltVA, 1, 2, 4), 55);
  EXPECT_EQ(patch.GetParameterValue(ltVA, 1, 2, 3), 1);  // the other variations keep theirs
  // The event for module 2 carried 9, but the module has no values to store it in, so reading
  // gives 0.
  EXPECT_EQ(patch.GetParameterValue(ltVA, 2, 0, 0), 0);
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 3), 50);
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 2), 100);
  // A location number outside the three known ones reads as 0 and raises no error.
  EXPECT_EQ(patch.GetParameterValue(static_cast<TLocationType>(3), 1, 2, 4), 0);
}

TEST_F(TSlotPatchEditing, OtherEditsRaiseNoParameterEvent) {
  AddModuleWithValues(patch, ltVA, 1, 4);
  patch.SetModeValue(ltVA, 1, 0, 3);
  patch.SetMorphValue(ltVA, 1, 0, 0, 12, 0);
  patch.AssignKnobInPatch(3, ltVA, 1, 0);
  patch.DeassignKnobInPatch(3);
  patch.AssignMidiCCInPatchX(30, ltVA, 1, 0);
  patch.SetParameterLabel(ltVA, 1, 0, 0, "x");
  patch.SetModuleLabel(ltVA, 1, "y");
  patch.CopyVariation(0, 1);
  patch.SetVariation(3);
  // Reading a whole patch back stores its parameter values without an event for each of them.
  ReadPatch(patch, WritePatch(patch));
  EXPECT_TRUE(events.empty());
}

TEST_F(TSlotPatchEditing, APatchOutsideASlotRaisesNoParameterEvent) {
  auto aloneOwner = Construct<TG2FilePatch>();
  TG2FilePatch& alone = *aloneOwner;
  // The component is set but no slot is, which separates the two conditions: the value is stored
  // and the handler stays silent.
  alone.SetG2(&g2);
  alone.SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(alone.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0), 1);
}

TEST(PatchEvents, TheParameterObjectRedrawsUnlessTheClientIsAPlugIn) {
  struct TCountingParameter : TG2FileParameter {
    using TG2FileParameter::TG2FileParameter;
    // A pointer, because a local struct cannot use the test's own local variables. The patch below
    // hands it on to each parameter it creates.
    int* Redraws = nullptr;
    void InvalidateControl() override { ++*Redraws; }
  };
  int redraws = 0;
  struct TCountingPatch : TG2FilePatch {
    int* Redraws = nullptr;
    std::unique_ptr<TG2FileParameter> CreateParameter(uint8_t aModuleIndex) override {
      auto param = std::make_unique<TCountingParameter>(this, ltPatch, aModuleIndex, nullptr);
      param->Redraws = Redraws;
      return param;
    }
  };
  TG2File g2;
  auto patch = Construct<TCountingPatch>();
  patch->Redraws = &redraws;
  // Comes after the pointer is set, because the parameters are created here through
  // CreateParameter, which copies that pointer into them.
  patch->InitParameters();
  patch->SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 1);
  EXPECT_EQ(redraws, 0);  // without G2
  patch->SetG2(&g2);
  // The same value 1 is stored again and still causes a redraw, so the redraw does not depend on
  // the value changing.
  patch->SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 1);
  EXPECT_EQ(redraws, 1);
  g2.SetClientType(ctVST);
  patch->SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 1);
  EXPECT_EQ(redraws, 1);
}

TEST_F(TPatchEditing, ModeValuesExistOnlyWhereTheModuleHasTheMode) {
  AddModule(patch, ltFX, 1, 4);  // one mode, default 2
  EXPECT_EQ(patch.GetModeValue(ltFX, 1, 0), 2);
  patch.SetModeValue(ltFX, 1, 0, 3);
  // This module has only mode 0, and no module 9 exists. Both stores are dropped, and reading
  // those places back gives 0.
  patch.SetModeValue(ltFX, 1, 1, 3);
  patch.SetModeValue(ltFX, 9, 0, 3);
  EXPECT_EQ(patch.GetModeValue(ltFX, 1, 0), 3);
  EXPECT_EQ(patch.GetModeValue(ltFX, 1, 1), 0);
  EXPECT_EQ(patch.GetModeValue(ltFX, 9, 0), 0);
  EXPECT_EQ(patch.GetModule(ltFX, 1)->ModeCount(), 1);
  EXPECT_EQ(ErrorText([&] { patch.InitModeValue(ltFX, 1, 0, 1); }), "Call of abstract function.");
  // ltPatch is not a part with modules, so asking it for a mode raises an error, whereas a missing
  // module gives 0.
  EXPECT_EQ(ErrorText([&] { patch.GetModeValue(ltPatch, 1, 0); }), "Patch part index out of range.");
}

// An assignment is identified by location, module, parameter, morph and variation. A range of 0
// means no assignment, so it is removed and not kept as an entry. The test adds no module, so
// morphs do not depend on one being there.
TEST_F(TPatchEditing, MorphValueZeroRemovesAnAssignmentAndOthersOfTheParameterRemain) {
  patch.SetMorphValue(ltVA, 4, 1, 2, 30, 5);
  patch.SetMorphValue(ltVA, 4, 1, 3, 236, 5);
  EXPECT_TRUE(patch.HasMorph(ltVA, 4, 1, 5));
  EXPECT_FALSE(patch.HasMorph(ltVA, 4, 1, 4));
  // Replaces the range 30 of the same assignment, which is why the variation still counts 2
  // entries and not 3.
  patch.SetMorphValue(ltVA, 4, 1, 2, 40, 5);
  EXPECT_EQ(patch.GetMorph(ltVA, 4, 1, 2, 5)->Range(), 40);
  EXPECT_EQ(patch.PatchSettings().GetVariation(5)->Count(), 2);
  patch.SetMorphValue(ltVA, 4, 1, 2, 0, 5);
  EXPECT_EQ(patch.GetMorph(ltVA, 4, 1, 2, 5), nullptr);
  EXPECT_TRUE(patch.HasMorph(ltVA, 4, 1, 5));  // morph 3 is still on it
  patch.SetMorphValue(ltVA, 4, 1, 3, 0, 5);
  EXPECT_FALSE(patch.HasMorph(ltVA, 4, 1, 5));
  patch.SetMorphValue(ltVA, 4, 1, 6, 0, 5);  // 0 on no assignment: nothing
  // Nothing for what the morph chunk could not hold, or a variation the patch does not have.
  patch.SetMorphValue(ltVA, 4, 1, 1, 9, 9);
  patch.SetMorphValue(static_cast<TLocationType>(3), 4, 1, 1, 9, 0);
  // Morph numbers run from 0 to NMORPHS - 1, so this is the first one too high.
  patch.SetMorphValue(ltVA, 4, 1, NMORPHS, 9, 0);
  EXPECT_FALSE(patch.HasMorph(ltVA, 4, 1, 9));
  EXPECT_EQ(patch.GetMorph(ltVA, 4, 1, 1, 9), nullptr);
  for (int v = 0; v < NVARIATIONS; ++v) EXPECT_EQ(patch.PatchSettings().GetVariation(v)->Count(), 0) << v;
}

TEST_F(TPatchEditing, CopyingAVariationTakesValuesAndSettingsButNotTheMuteOrTheMorphs) {
  AddModuleWithValues(patch, ltVA, 1, 4);
  AddModuleWithValues(patch, ltFX, 1, 7);
  patch.SetParamInPatch(ltVA, 1, 0, 0, 11);
  patch.SetParamInPatch(ltFX, 1, 0, 0, 1);
  patch.SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 0, 33);
  // The source gets 0 while the target still has 1. If the copy took the mute along, the check
  // below would read 0.
  patch.SetParamInPatch(ltPatch, PATCH_VOLUME, VOLUME_MUTE, 0, 0);
  patch.SetMorphValue(ltVA, 1, 0, 0, 5, 0);
  patch.CopyVariation(0, 1);
  EXPECT_EQ(patch.GetParameterValue(ltVA, 1, 0, 1), 11);
  EXPECT_EQ(patch.GetParameterValue(ltFX, 1, 0, 1), 1);
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_LEVEL, 1), 33);
  EXPECT_EQ(patch.GetParameterValue(ltPatch, PATCH_VOLUME, VOLUME_MUTE, 1), 1);
  EXPECT_FALSE(patch.HasMorph(ltVA, 1, 0, 1));
  // Variation 9 is not held by the patch. As source or as target it makes the copy do nothing,
  // which the unchanged bytes confirm.
  const Bytes before = WritePatch(patch);
  patch.CopyVariation(0, 9);
  patch.CopyVariation(9, 0);
  EXPECT_EQ(WritePatch(patch), before);
}

// GetModuleLabel falls back to the name of the module's type, here "Tone", while GetModuleName
// gives only a name that was set and is otherwise empty.
TEST_F(TPatchEditing, LabelsFallBackToTheModuleNameOnlyWhereAModuleExists) {
  AddModule(patch, ltVA, 1, 4);
  EXPECT_EQ(patch.GetModuleLabel(ltVA, 1), "Tone");
  EXPECT_EQ(patch.GetModuleName(ltVA, 1), "");
  EXPECT_EQ(patch.GetModuleLabel(ltVA, 2), "");
  patch.SetModuleLabel(ltVA, 1, "Bass");
  EXPECT_EQ(patch.GetModuleLabel(ltVA, 1), "Bass");
  EXPECT_EQ(patch.GetModuleName(ltVA, 1), "Bass");
  patch.SetParameterLabel(ltVA, 1, 2, 0, "On");
  // Only label 0 exists, so index 5 leaves no gap: the text lands at index 1 and the count becomes
  // 2.
  patch.SetParameterLabel(ltVA, 1, 2, 5, "Off");  // appended as the second label
  EXPECT_EQ(patch.GetParameterLabelCount(ltVA, 1, 2), 2);
  EXPECT_EQ(patch.GetParameterLabel(ltVA, 1, 2, 1), "Off");
  EXPECT_EQ(patch.GetParameterLabel(ltVA, 1, 2, 7), "On");  // label 0 for an index beyond
  const Bytes before = WritePatch(patch);
  // The patch settings have no labels. Setting one is silently ignored, and reading gives an empty
  // text or a count of 0.
  patch.SetModuleLabel(ltPatch, 1, "x");
  patch.SetParameterLabel(ltPatch, 1, 2, 0, "x");
  EXPECT_EQ(WritePatch(patch), before);
  EXPECT_EQ(patch.GetModuleLabel(ltPatch, 1), "");
  EXPECT_EQ(patch.GetParameterLabelCount(ltPatch, 1, 2), 0);
}

TEST_F(TPatchEditing, SelectingAParameterByItsIndicesRaisesTheSelectionEvent) {
  std::vector<TG2FileParameter*> selected;
  g2.OnSelectParam = [&](TObject*, int, TG2FileParameter* p) { selected.push_back(p); };
  TG2FileModule* tone = AddModule(patch, ltVA, 1, 4);
  // Creates the parameter objects of the patch settings, one of which is selected below.
  patch.InitParameters();
  patch.SelectParameter(ltVA, 1, 2);
  patch.SelectParameter(ltPatch, PATCH_GLIDE, GLIDE_SPEED);
  patch.SelectParameter(ltVA, 9, 0);
  patch.SelectParameter(ltPatch, 9, 0);
  patch.SelectParameter(3, 1, 0);
  // The last three calls name a missing module, a missing setting and an unknown location, and
  // none of them raises an event. Selecting the glide speed raises one but leaves the selection of
  // the ltVA part alone.
  EXPECT_EQ(selected, (std::vector<TG2FileParameter*>{tone->Param(2), patch.GetParameter(PATCH_GLIDE, GLIDE_SPEED)}));
  EXPECT_EQ(Part(ltVA).SelectedParam(), tone->Param(2));
}

TEST_F(TPatchEditing, ModulesAndCablesAreAddedSelectedAndDeletedThroughThePatch) {
  std::vector<TG2FileModule*> selected;
  g2.OnSelectModule = [&](TObject*, int, TG2FileModule* m) { selected.push_back(m); };
  TG2FileModule* module = patch.AddModuleToPatch(ltFX, patch.CreateModule(ltFX, 6, 7));
  EXPECT_EQ(patch.GetModule(ltFX, 6), module);
  EXPECT_TRUE(module->Selected());
  EXPECT_EQ(selected, std::vector<TG2FileModule*>{module});
  EXPECT_EQ(patch.GetMaxModuleIndex(ltFX), 6);
  TG2FileCable* cable = patch.AddCableToPatch(ltFX, patch.CreateCable(ltFX, 1, 6, 0, 1, 6, 1));
  // Has the same ends as the first cable, so only the location and the object itself tell the two
  // apart.
  TG2FileCable* other = patch.AddCableToPatch(ltVA, patch.CreateCable(ltVA, 1, 6, 0, 1, 6, 1));
  patch.DeleteCableFromPatch(ltFX, other);  // a cable of the other location: nothing
  EXPECT_EQ(patch.GetCableList(ltFX).Count(), 1);
  patch.DeleteCableFromPatch(ltFX, cable);
  EXPECT_EQ(patch.GetCableList(ltFX).Count(), 0);
  EXPECT_EQ(patch.GetCableList(ltVA).Count(), 1);
}

// The Mess calls return false here and leave the written patch as it was. Adding or copying
// modules still clears the selection, in both locations.
TEST_F(TPatchEditing, EditsThatGoToTheG2ChangeNothingHereButAddingDeselects) {
  TG2FileModule* fx = patch.AddModuleToPatch(ltFX, patch.CreateModule(ltFX, 1, 4));
  TG2FileModule* va = patch.AddModuleToPatch(ltVA, patch.CreateModule(ltVA, 1, 4));
  const Bytes before = WritePatch(patch);
  EXPECT_FALSE(patch.MessDeleteModule(ltFX, 1));
  EXPECT_FALSE(patch.MessMoveModule(ltFX, 1, 5, 5));
  EXPECT_FALSE(patch.MessSetModuleColor(ltFX, 1, 3));
  EXPECT_FALSE(patch.MessSetModuleLabel(ltFX, 1, "x"));
  EXPECT_FALSE(patch.MessSetModuleParamLabels(ltFX, 1, 0, 0, "x"));
  EXPECT_FALSE(patch.MessDeleteModules(ltFX));
  EXPECT_FALSE(patch.MessAddConnection(ltFX, fx->GetOutputConnector(0), fx->GetInputConnector(0)));
  EXPECT_FALSE(patch.MessDeleteConnection(ltFX, nullptr));
  EXPECT_TRUE(fx->Selected());
  EXPECT_EQ(WritePatch(patch), before);
  EXPECT_FALSE(patch.MessAddModule(ltFX, 4, 0, 0));
  EXPECT_FALSE(fx->Selected());
  EXPECT_FALSE(va->Selected());
  // Selected again so that the copy has a module to take and its deselecting can be seen.
  va->SetSelected(true);
  EXPECT_FALSE(patch.MessCopyModules(&Part(ltVA), ltVA, ltFX));
  EXPECT_FALSE(va->Selected());
  // The bytes match although both modules were selected when they were first taken, so the
  // selection is not part of a written patch.
  EXPECT_EQ(WritePatch(patch), before);
}

// The patch and its description must agree on the active variation, so setting it on the patch has
// to show in both.
TEST_F(TPatchEditing, TheVariationIsTheDescriptionsActiveVariation) {
  patch.SetVariation(4);
  EXPECT_EQ(patch.GetActiveVariation(), 4);
  EXPECT_EQ(patch.PatchDescription().ActiveVariation(), 4);
}

}  // namespace
}  // namespace g2
