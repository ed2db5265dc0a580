// The model events of acknowledged editing commands, and the assignment builders of a
// module's knob page: each is applied as the G2's acknowledgement applies it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "global_knob_list.h"
#include "knob_list.h"
#include "patch_edit_fixture.h"

namespace g2 {
namespace {

// Turns the events under test into text lines, such as "module deleted 0/5 from 67", so that a
// test can look for a whole event, sender number included, by comparing strings.
class PatchEventsTest : public PatchEditTest {
protected:
  void SetUp() override {
    PatchEditTest::SetUp();
    // The handlers copy this helper by value because they run after SetUp has returned, when a
    // reference to it would dangle.
    const auto n = [](int v) { return std::to_string(v); };
    host.OnDeleteModule = [=, this](TObject* s, int id, TLocationType loc, int m) {
      Note(s == &host, id, "module deleted " + n(loc) + "/" + n(m));
    };
    // The slot's own event names the patch as its sender object, while the host's events name the
    // host.
    host.GetSlot(kSlot).OnDeleteModule = [=, this](TObject* s, int id, TLocationType loc, int m) {
      Note(s == &Patch(), id, "slot: module deleted " + n(loc) + "/" + n(m));
    };
    host.OnDeassignKnob = [=, this](TObject* s, int id, uint8_t slot, int knob) {
      Note(s == &host, id, "knob freed " + n(slot) + "/" + n(knob));
    };
    host.OnAssignGlobalKnob = [=, this](TObject* s, int id, int knob) {
      Note(s == &host, id, "global knob assigned " + n(knob));
    };
    host.OnDeassignGlobalKnob = [=, this](TObject* s, int id, int knob) {
      Note(s == &host, id, "global knob freed " + n(knob));
    };
    host.OnSetModuleLabel = [=, this](TObject* s, int id, int patch, TLocationType loc, int m) {
      Note(s == &host, id, "module label " + n(patch) + "/" + n(loc) + "/" + n(m));
    };
    host.OnSetParamLabel = [=, this](TObject* s, int id, int patch, TLocationType loc, int m) {
      Note(s == &host, id, "parameter label " + n(patch) + "/" + n(loc) + "/" + n(m));
    };
    host.OnDeleteCable = [=, this](TObject* s, int id, TLocationType loc, int fm, int fc, int tm, int tc) {
      Note(s == &host, id, "cable deleted " + n(loc) + " " + n(fm) + ":" + n(fc) + "-" + n(tm) + ":" + n(tc));
    };
  }
  // A wrong sender object fails the test, but the event is recorded all the same, so the test can
  // still tell whether it came and how often.
  void Note(bool aFromTheRightSender, int aSenderID, const std::string& aWhat) {
    EXPECT_TRUE(aFromTheRightSender) << aWhat;
    Events.push_back(aWhat + " from " + std::to_string(aSenderID));
  }
  std::vector<std::string> Events;
};

// Each sub-command raises its event with the command's sender; the table runs in order
// on one patch.
TEST_F(PatchEventsTest, EachEditRaisesItsEventWithTheSenderOfTheCommand) {
  // Build is a function so that each command is made only when its row is reached, from the patch
  // as the rows before it left it.
  struct Case {
    const char* What;
    std::function<std::unique_ptr<TG2SendMessage>(TG2MessPatch&)> Build;
    std::string Event;
  };
  // The order matters: 1D frees the global knob that 1C assigned, and 51 looks up a cable to
  // module 5, which 32 then deletes.
  const Case cases[] = {
      {"26 frees knob 1", [](TG2MessPatch& p) { return p.CreateDeassignKnobMessage(1); }, "knob freed 1/1"},
      {"1C assigns global knob 3", [](TG2MessPatch& p) { return p.CreateAssignGlobalKnobMessage(ltFX, 4, 0, 3); },
       "global knob assigned 3"},
      {"1D frees global knob 3", [](TG2MessPatch& p) { return p.CreateDeassignGlobalKnobMessage(3); },
       "global knob freed 3"},
      {"33 renames module 3", [](TG2MessPatch& p) { return p.CreateSetModuleLabelMessage(ltFX, 3, "Renamed"); },
       "module label 1/0/3"},
      {"42 labels a parameter of module 4",
       [](TG2MessPatch& p) { return p.CreateSetModuleParamLabelsMessage(ltFX, 4, 0, 0, "Neu"); },
       "parameter label 1/0/4"},
      {"51 pulls the cable 4:0-5:1",
       [](TG2MessPatch& p) { return p.CreateDeleteConnectionMessage(ltFX, *p.FindCable(ltFX, 4, 0, 5, 1)); },
       "cable deleted 0 4:0-5:1"},
      {"32 deletes module 5", [](TG2MessPatch& p) { return p.CreateDeleteModuleMessage(ltFX, 5); },
       "module deleted 0/5"},
  };
  int sender = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Events.clear();
    // A number of its own for each row, 61 to 67, keeps an event that carries an earlier sender
    // from matching.
    ++sender;
    ASSERT_TRUE(Apply(*c.Build(Patch()), sender));
    const std::string expected = c.Event + " from " + std::to_string(sender);
    // The expected event must come exactly once; other events may come along without failing the
    // row.
    EXPECT_EQ(std::count(Events.begin(), Events.end(), expected), 1) << ::testing::PrintToString(Events);
  }
  // A deleted module is also reported by its slot, with the patch as sender.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "slot: module deleted 0/5 from " + std::to_string(sender)), 1);
}

// A module's knob page: every parameter with a default knob d takes knob d + 8 x page
// (global knobs: the same on the performance's list for this slot); the undo restores
// every assignment it replaced.
TEST_F(PatchEventsTest, AModulesKnobPageTakesItsDefaultKnobsAndItsUndoGivesThemBack) {
  const TG2FileModule& module = *Patch().GetModule(ltFX, 4);
  // With no assignable knob the loop below would check nothing and still pass.
  ASSERT_GT(module.GetAssignableKnobCount(), 0);
  // Taken once for both rounds: the undo must bring the patch round back to this state before the
  // global round starts from it.
  const Bytes before = State();
  for (bool global : {false, true}) {
    SCOPED_TRACE(global ? "global" : "patch");
    const int page = global ? 1 : 2;
    std::unique_ptr<TG2SendMessage> command = global ? Patch().CreateModuleAssignGlobalKnobs(module, page)
                                                     : Patch().CreateModuleAssignKnobs(module, page);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(State(), before) << "the builder changed the model";
    ASSERT_TRUE(Apply(*command));
    int assigned = 0;
    for (int i = 0; i < module.ParameterCount(); ++i) {
      TG2FileParameter& param = *module.Param(i);
      // A negative default knob means that the parameter has none, and the page leaves it out.
      if (param.DefaultKnob() < 0) continue;
      // A default knob of 3 becomes knob 19 on patch page 2 and knob 11 on global page 1.
      const int knob = param.DefaultKnob() + 8 * page;
      if (global) {
        EXPECT_TRUE(host.GetPerformance().GetGlobalKnob(knob)->IsAssignedTo(ltFX, 4, param.ParamIndex())) << knob;
        // Global knobs belong to the whole performance, so location, module and parameter alone do
        // not say which slot is meant.
        EXPECT_EQ(host.GetPerformance().GetGlobalKnob(knob)->SlotIndex(), kSlot);
      } else {
        EXPECT_EQ(Patch().FindKnob(ltFX, 4, param.ParamIndex()), knob);
      }
      ++assigned;
    }
    // Catches an assignable count that disagrees with the parameters the loop found.
    EXPECT_EQ(assigned, module.GetAssignableKnobCount());
    ASSERT_TRUE(UndoOne());
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
}  // namespace g2
