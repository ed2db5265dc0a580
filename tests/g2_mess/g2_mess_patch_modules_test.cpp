// Adding, copying and deleting modules: each command is applied as the G2's
// acknowledgement applies it, and its undo gives back the patch byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "g2_file_module.h"
#include "g2_file_patch_part.h"
#include "module_list.h"
#include "module_parameters.h"
#include "patch_edit_fixture.h"
#include "patch_settings.h"

namespace g2 {
namespace {

class PatchModulesTest : public PatchEditTest {
protected:
  // Applies the command of aBuild, checks that its undo gives State back, and applies
  // it again, built anew: the patch is then as after the first time.
  void ApplyUndoRedo(const std::function<std::unique_ptr<TG2SendMessage>()>& aBuild) {
    const Bytes before = State();
    std::unique_ptr<TG2SendMessage> command = aBuild();
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(Apply(*command));
    const Bytes after = State();
    EXPECT_NE(after, before);
    ASSERT_TRUE(UndoOne());
    EXPECT_EQ(State(), before);
    ASSERT_TRUE(Apply(*aBuild()));
    EXPECT_EQ(State(), after);
    EXPECT_EQ(LogCount(host, "not found"), 0);
  }
  // The FX modules aIndices selected, alone.
  void Select(const std::vector<uint8_t>& aIndices) {
    TG2FilePatchPart& part = *Patch().GetPatchPart(ltFX);
    part.UnselectModules();
    for (uint8_t i : aIndices) Patch().GetModule(ltFX, i)->SetSelected(true);
  }
  // A copy of the selected FX modules going to column aCol, from row 0 down.
  std::unique_ptr<TG2FilePatch> Clipboard(uint8_t aCol) {
    std::unique_ptr<TG2FilePatch> copy =
        TG2FilePatch::CopyModules(Patch(), Patch().GetPatchPart(ltFX)->SelectedModuleList());
    const TModuleList& modules = copy->GetModuleList(ltFX);
    for (int i = 0; i < modules.Count(); ++i) {
      modules.Items(i)->SetNewCol(aCol);
      modules.Items(i)->SetNewRow(static_cast<uint8_t>(4 * i));
    }
    return copy;
  }
};

TEST_F(PatchModulesTest, ANewModuleComesFromItsDefinitionAndMakesRoomInItsColumn) {
  // Column 5: module 2 (height 2) at row 0, 5 (height 2) at row 2, 3 (height 1) at row 4.
  for (const auto& [index, row] : {std::pair{2, 0}, {5, 2}, {3, 4}}) {
    Patch().GetModule(ltFX, index)->SetCol(5);
    Patch().GetModule(ltFX, index)->SetRow(static_cast<uint8_t>(row));
  }
  // A module of type 12 (height 3, one labelled parameter, two modes) at row 2.
  ApplyUndoRedo([&] { return Patch().CreateAddNewModuleMessage(ltFX, 6, 12, 5, 2); });
  const TG2FileModule* added = Patch().GetModule(ltFX, 6);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->TypeID(), 12);
  EXPECT_EQ(added->Row(), 2);
  EXPECT_EQ(added->ModeCount(), 2);
  EXPECT_EQ(added->GetModeInfo(1), 1);
  EXPECT_EQ(Patch().GetModuleLabel(ltFX, 6), added->ModuleName());
  EXPECT_EQ(added->ModuleName().rfind("Ctl", 0), 0u);
  EXPECT_EQ(Patch().GetParameterLabel(ltFX, 6, 0, 0), "Amt");
  for (uint8_t v = 0; v < 10; ++v) EXPECT_EQ(Patch().GetParameterValue(ltFX, 6, 0, v), 21);
  EXPECT_EQ(Patch().GetModule(ltFX, 2)->Row(), 0);
  EXPECT_EQ(Patch().GetModule(ltFX, 5)->Row(), 5);
  EXPECT_EQ(Patch().GetModule(ltFX, 3)->Row(), 7);
}

TEST_F(PatchModulesTest, CopiesGetTheNextIndicesUniqueNamesAndTheirCablesValuesAndLabels) {
  // A first copy of module 4, then a copy of module 4 and that copy: two modules named
  // alike in one group.
  Select({4});
  const std::unique_ptr<TG2FilePatch> first = Clipboard(8);
  ApplyUndoRedo([&] { return Patch().CreateCopyModulesMessage(*first->GetPatchPart(ltFX), ltFX, ltFX, true); });
  Select({4, 5, 6});
  const int variations = Patch().GetParameterList(ltFX).VariationCount();
  for (uint8_t v = 0; v < variations; ++v) Patch().SetParamInPatch(ltFX, 4, 1, v, static_cast<uint8_t>(10 + v));
  const std::unique_ptr<TG2FilePatch> group = Clipboard(10);
  ApplyUndoRedo([&] { return Patch().CreateCopyModulesMessage(*group->GetPatchPart(ltFX), ltFX, ltFX, true); });

  std::set<std::string> names;
  const TModuleList& modules = Patch().GetModuleList(ltFX);
  for (int i = 0; i < modules.Count(); ++i) names.insert(modules.Items(i)->ModuleName());
  EXPECT_EQ(static_cast<int>(names.size()), modules.Count()) << "every name is unique";
  ASSERT_EQ(modules.Count(), 9);
  for (uint8_t index = 7; index <= 9; ++index) EXPECT_EQ(Patch().GetModule(ltFX, index)->Col(), 10);
  // 7, 8, 9 are the copies of 4, 5, 6, with the cable 4-5 and the values of every variation.
  EXPECT_NE(Patch().FindCable(ltFX, 7, 0, 8, 1), nullptr);
  for (uint8_t v = 0; v < variations; ++v) EXPECT_EQ(Patch().GetParameterValue(ltFX, 7, 1, v), 10 + v);
  EXPECT_EQ(Patch().GetParameterLabel(ltFX, 7, 0, 0), Patch().GetParameterLabel(ltFX, 4, 0, 0));
}

TEST_F(PatchModulesTest, TheUndoOfADeletionRecreatesTheModulesExactly) {
  // Module 5 gets a colour, values that differ per variation, a morph range and a
  // global knob; module 4 has a knob, labels and the cables 3-4 and 4-5.
  TG2FileModule& module = *Patch().GetModule(ltFX, 5);
  module.SetModuleColor(9);
  for (uint8_t v = 0; v < Patch().GetParameterList(ltFX).VariationCount(); ++v)
    Patch().SetParamInPatch(ltFX, 5, 0, v, static_cast<uint8_t>(v % 2));
  Patch().SetMorphValue(ltFX, 5, 0, 2, 0xF0, 1);
  ASSERT_TRUE(Apply(*Patch().CreateAssignGlobalKnobMessage(ltFX, 5, 0, 30)));
  ApplyUndoRedo([&] { return Patch().CreateDeleteModuleMessage(ltFX, 5); });
  EXPECT_EQ(Patch().GetModule(ltFX, 5), nullptr);
  ASSERT_TRUE(UndoOne());
  Select({4, 5});
  ApplyUndoRedo([&] { return Patch().CreateDeleteModulesMessage(ltFX); });
  EXPECT_EQ(Patch().GetModule(ltFX, 4), nullptr);
  EXPECT_EQ(Patch().GetCableList(ltFX).Count(), 2);
}

TEST_F(PatchModulesTest, ACommandThatWouldNeedAnIndexPastTheLimitIsNotBuilt) {
  ASSERT_TRUE(Apply(*Patch().CreateAddNewModuleMessage(ltFX, 254, 31, 0, 20)));
  const Bytes before = State();
  Select({1, 2});
  const std::unique_ptr<TG2FilePatch> two = Clipboard(3);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { Patch().CreateCopyModulesMessage(*two->GetPatchPart(ltFX), ltFX, ltFX, true); },
       "Module index 256 out of range."},
      {[&] { Patch().NextModuleIndex(ltFX, 2); }, "Module index 256 out of range."},
      {[&] { Patch().CreateCopyModulesMessage(*two->GetPatchPart(ltFX), ltFX, ltFX, false); },
       "Module index 1 already exists."},
      {[&] { Patch().CreateAddNewModuleMessage(ltFX, 254, 4, 0, 0); }, "Module index 254 already exists."},
      {[&] { Patch().CreateAddNewModuleMessage(ltFX, 9, 99, 0, 0); }, "Module type 99 not found."},
      {[&] { Patch().CreateDeleteModuleMessage(ltFX, 9); }, "Module 9 not found."},
  };
  for (const auto& [build, error] : cases) {
    EXPECT_EQ(ErrorText(build), error);
    EXPECT_EQ(Patch().UndoMessage(), nullptr);
  }
  EXPECT_EQ(Patch().NextModuleIndex(ltFX), 255);
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace g2
