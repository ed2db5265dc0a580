// Editing commands of a patch: each is built from the model, applied as the G2's
// acknowledgement applies it, and undone by its undo message, byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "global_knob_list.h"
#include "mess_test_util.h"
#include "patch_edit_fixture.h"
#include "patch_settings.h"

namespace g2 {
namespace {

// What a user does; the command it builds (none: applied at once with its undo filed);
// what the model shows afterwards.
struct TEditRow {
  const char* What;
  // A command that is returned has not touched the model yet: the caller must apply it before
  // calling Expect.
  std::function<std::unique_ptr<TG2SendMessage>(TG2MessPatch&)> Build;
  std::function<void(TG2MessPatch&)> Expect;
};

// One test undoes each row before the next, another stacks them all, so a new row must also build
// on a patch that the earlier rows have changed.
std::vector<TEditRow> EditRows() {
  return {
      {"turns a parameter",
       [](TG2MessPatch& p) {
         // The undo must be filed first, since it has to carry the value from before; after
         // SetParamValue it would hold 33.
         p.PushParamUndo(ltFX, 4, 0, 0);
         p.SetParamValue(ltFX, 4, 0, 0, 33);
         return nullptr;
       },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetParameterValue(ltFX, 4, 0, 0), 33); }},
      {"sets a negative morph range", [](TG2MessPatch& p) { return p.CreateSetMorphMessage(ltFX, 4, 0, 1, 0xF0, 0); },
       [](TG2MessPatch& p) { ASSERT_NE(p.GetMorph(ltFX, 4, 0, 1, 0), nullptr); EXPECT_EQ(p.GetMorph(ltFX, 4, 0, 1, 0)->Range(), 0xF0); }},
      {"changes a mode", [](TG2MessPatch& p) { return p.CreateSetModeMessage(ltFX, 4, 0, 3); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetModeValue(ltFX, 4, 0), 3); }},
      {"moves a knob to knob 13", [](TG2MessPatch& p) { return p.CreateAssignKnobMessage(ltFX, 4, 0, 13); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.FindKnob(ltFX, 4, 0), 13); EXPECT_FALSE(p.GetKnob(1)->IsAssigned()); }},
      {"takes global knob 7 from slot 2", [](TG2MessPatch& p) { return p.CreateAssignGlobalKnobMessage(ltFX, 4, 0, 7); },
       [](TG2MessPatch& p) { EXPECT_TRUE(p.GetPerformance().GetGlobalKnob(7)->IsAssignedTo(ltFX, 4, 0)); EXPECT_EQ(p.GetPerformance().GetGlobalKnob(7)->SlotIndex(), kSlot); }},
      {"assigns controller 50", [](TG2MessPatch& p) { return p.CreateAssignMidiCCMessage(ltFX, 5, 0, 50); },
       [](TG2MessPatch& p) { ASSERT_NE(p.GetMidiCC(50), nullptr); EXPECT_EQ(p.GetMidiCC(50)->ModuleIndex(), 5); }},
      {"removes controller 24", [](TG2MessPatch& p) { return p.CreateDeassignMidiCCMessage(24); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetMidiCC(24), nullptr); }},
      {"renames a parameter label", [](TG2MessPatch& p) { return p.CreateSetModuleParamLabelsMessage(ltFX, 4, 0, 0, "Neu"); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetParameterLabel(ltFX, 4, 0, 0), "Neu"); }},
      {"renames a module", [](TG2MessPatch& p) { return p.CreateSetModuleLabelMessage(ltFX, 3, "Renamed"); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetModuleLabel(ltFX, 3), "Renamed"); }},
      {"edits the description",
       [](TG2MessPatch& p) {
         // The edit is made on a copy, so the model keeps its voice count until the command is
         // applied.
         TPatchDescription description = p.PatchDescription();
         description.SetVoiceCount(9);
         return p.CreateSetPatchDescriptionMessage(description);
       },
       [](TG2MessPatch& p) { EXPECT_EQ(p.PatchDescription().VoiceCount(), 9); }},
      {"rewrites the notes", [](TG2MessPatch& p) { return p.CreateSetPatchNotesMessage({"one", "two"}); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.PatchNotes().GetLines()[0], "one"); }},
      {"patches an audio output into a dynamic input",
       [](TG2MessPatch& p) { return p.CreateAddConnectionMessage(Input(p, 4, 2), Output(p, 1, 1)); },
       [](TG2MessPatch& p) {
         EXPECT_NE(p.FindCable(ltFX, 1, 1, 4, 2), nullptr);
         // Module 4 feeds module 5 by a cable, so the up-rate must pass on to 5 as well, and the
         // undo has to put both back.
         EXPECT_EQ(p.GetModule(ltFX, 4)->Uprate(), 1);
         EXPECT_EQ(p.GetModule(ltFX, 5)->Uprate(), 1);
       }},
      {"pulls the last cable out",
       [](TG2MessPatch& p) {
         // On the untouched patch the last cable runs from output 0 of module 4 to input 1 of
         // module 5. When the rows are stacked, the last one is the cable that the row above has
         // just added.
         const TCableList& cables = p.GetCableList(ltFX);
         return p.CreateDeleteConnectionMessage(ltFX, *cables.Items(cables.Count() - 1));
       },
       [](TG2MessPatch& p) { EXPECT_EQ(p.FindCable(ltFX, 4, 0, 5, 1), nullptr); }},
      {"recolours a module", [](TG2MessPatch& p) { return p.CreateSetModuleColorMessage(ltVA, 2, 9); },
       [](TG2MessPatch& p) { EXPECT_EQ(p.GetModule(ltVA, 2)->ModuleColor(), 9); }},
      {"drops module 2 onto module 1, which makes room",
       [](TG2MessPatch& p) {
         TG2FilePatchPart& part = *p.GetPatchPart(ltFX);
         part.UnselectModules();
         TG2FileModule* m = p.GetModule(ltFX, 2);
         part.SelectModule(m);
         // The target goes into separate new-position fields, because writing Col and Row here
         // would change the model before the command is applied.
         m->SetNewCol(3);
         m->SetNewRow(0);
         return p.CreateMoveModulesMessage(ltFX);
       },
       [](TG2MessPatch& p) {
         // Module 2 takes rows 0 and 1 of the column, so module 1 has to give way to row 2, and
         // module 5 stands at row 5 after it.
         EXPECT_EQ(p.GetModule(ltFX, 2)->Col(), 3);
         EXPECT_EQ(p.GetModule(ltFX, 1)->Row(), 2);
         EXPECT_EQ(p.GetModule(ltFX, 5)->Row(), 5);
       }},
  };
}

TEST_F(PatchEditTest, EachEditIsAppliedOnAcknowledgementAndItsUndoRestoresThePatch) {
  for (const TEditRow& row : EditRows()) {
    SCOPED_TRACE(row.What);
    const Bytes before = State();
    std::unique_ptr<TG2SendMessage> command = row.Build(Patch());
    if (command) {
      EXPECT_EQ(State(), before) << "the builder changed the model";
      ASSERT_NE(command->UndoMessage(), nullptr);
      // The undo travels with the command and is filed only when the command is applied; filed at
      // build time, it would remain after a refusal.
      EXPECT_EQ(Patch().UndoCount(), 0);
      ASSERT_TRUE(Apply(*command));
    }
    row.Expect(Patch());
    EXPECT_NE(State(), before);
    ASSERT_EQ(Patch().UndoCount(), 1);
    ASSERT_TRUE(UndoOne());
    EXPECT_EQ(State(), before);
    // Applying an undo must not file an undo of its own, or the stack would never empty.
    EXPECT_EQ(Patch().UndoCount(), 0);
  }
}

TEST_F(PatchEditTest, AllEditsAfterEachOtherThenAllUndosGiveTheOriginalPatch) {
  // The 15 rows and 6 further edits file 21 undos, which must all fit under MAX_UNDO for the first
  // state to be reached again.
  const Bytes original = State();
  for (const TEditRow& row : EditRows()) {
    SCOPED_TRACE(row.What);
    // A null command needs no applying, as that row has already changed the model. Expect is not
    // called, because it describes a row applied alone to the untouched patch.
    if (std::unique_ptr<TG2SendMessage> command = row.Build(Patch())) {
      ASSERT_TRUE(Apply(*command));
    }
  }
  // The same places edited once more, on top of the first edits.
  ASSERT_TRUE(Apply(*Patch().CreateSetMorphMessage(ltFX, 4, 0, 1, 7, 0)));
  // The parameter sits on knob 13 since the table was run, so the undo must return it to 13 and
  // not to its first knob, 1.
  ASSERT_TRUE(Apply(*Patch().CreateAssignKnobMessage(ltFX, 4, 0, 30)));
  ASSERT_TRUE(Apply(*Patch().CreateAssignGlobalKnobMessage(ltVA, 4, 0, 7)));
  ASSERT_TRUE(Apply(*Patch().CreateSetModuleLabelMessage(ltFX, 3, "Again")));
  // The table added this cable and its next row took it out as the last in the list, so it can be
  // added again. The ends are given output first here, while the table gave the input first.
  ASSERT_EQ(Patch().FindCable(ltFX, 1, 1, 4, 2), nullptr);
  ASSERT_TRUE(Apply(*Patch().CreateAddConnectionMessage(Output(Patch(), 1, 1), Input(Patch(), 4, 2))));
  ASSERT_TRUE(Apply(*Patch().CreateSetModuleColorMessage(ltVA, 2, 11)));
  EXPECT_NE(State(), original);
  while (Patch().UndoCount() > 0) ASSERT_TRUE(UndoOne());
  EXPECT_EQ(State(), original);
}

TEST_F(PatchEditTest, AnUndoAndItsRedoKeepTheSignOfAMorphRange) {
  // 0xF0 read as a signed byte is 240 - 256 = -16. Range gives the raw byte, while the command
  // carries the size 16 and a separate flag, so the sign is lost if either conversion drops the
  // flag.
  ASSERT_TRUE(Apply(*Patch().CreateSetMorphMessage(ltVA, 4, 1, 2, 0xF0, 0)));
  ASSERT_TRUE(Apply(*Patch().CreateSetMorphMessage(ltVA, 4, 1, 2, 5, 0)));
  std::unique_ptr<TG2SendMessage> undo = Patch().TakeUndoCommand();
  // Read from its front: the undo sets the range back to -16 as size 16 with the negative flag.
  EXPECT_EQ(Bytes(undo->Bytes().begin() + 5, undo->Bytes().end()), (Bytes{S_SET_MORPH_RANGE, ltVA, 4, 1, 2, 16, 1, 0}));
  ASSERT_TRUE(Apply(*undo));
  EXPECT_EQ(Patch().GetMorph(ltVA, 4, 1, 2, 0)->Range(), 0xF0);
}

TEST_F(PatchEditTest, OnlyAnAppliedCommandFilesItsUndo) {
  std::unique_ptr<TG2SendMessage> refused = Patch().CreateSetModuleColorMessage(ltFX, 1, 5);
  std::unique_ptr<TG2SendMessage> applied = Patch().CreateSetModuleColorMessage(ltFX, 1, 6);
  // A second command built before the first is answered keeps its own undo.
  ASSERT_NE(refused->UndoMessage(), nullptr);
  host.CommitSendMessage(*refused, false);
  EXPECT_EQ(Patch().UndoCount(), 0);
  ASSERT_TRUE(Apply(*applied));
  EXPECT_EQ(Patch().UndoCount(), 1);
  // Another program's command is applied and files nothing.
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_SET_MODULE_COLOR, ltFX, 1, 7}));
  EXPECT_EQ(Patch().GetModule(ltFX, 1)->ModuleColor(), 7);
  EXPECT_EQ(Patch().UndoCount(), 1);
  // An undo on its way stays on the stack until it is applied; refused, it may go again.
  std::unique_ptr<TG2SendMessage> undo = Patch().TakeUndoCommand();
  ASSERT_NE(undo, nullptr);
  // While that undo is unanswered no second one is handed out, so the same edit cannot be undone
  // twice.
  EXPECT_EQ(Patch().TakeUndoCommand(), nullptr);
  host.CommitSendMessage(*undo, false);
  EXPECT_EQ(Patch().UndoCount(), 1);
  undo = Patch().TakeUndoCommand();
  ASSERT_TRUE(Apply(*undo));
  EXPECT_EQ(Patch().UndoCount(), 0);
  // The number of edits must be at least MAX_UNDO, or the stack would not fill. Each edit files
  // one undo until the count stays at the limit.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Apply(*Patch().CreateSetModuleColorMessage(ltFX, 1, static_cast<uint8_t>(i % 20))));
  EXPECT_EQ(Patch().UndoCount(), TG2MessPatch::MAX_UNDO);
}

TEST_F(PatchEditTest, ABuilderThatRaisesLeavesNothingBuilt) {
  const Bytes before = State();
  // Pages hold eight knobs, so page 15 starts at 15 * 8 = 120, the same index that is refused when
  // given directly.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { Patch().CreateAssignKnobMessage(ltFX, 4, 0, 2); }, "Knob 2 already assigned."},
      {[&] { Patch().CreateAssignKnobMessage(ltFX, 4, 0, 120); }, "Knob index 120 out of range."},
      {[&] { Patch().CreateAssignGlobalKnobMessage(ltFX, 4, 0, 130); }, "Knob index 130 out of range."},
      {[&] { Patch().CreateModuleAssignKnobs(*Patch().GetModule(ltFX, 4), 15); }, "Knob index 120 out of range."},
      {[&] { Patch().CreateAddConnectionMessage(Output(Patch(), 1, 0), Output(Patch(), 4, 0)); }, "Cannot connect an output to an output."},
      {[&] { Patch().CreateSetModuleLabelMessage(ltFX, 9, "x"); }, "Module 9 not found."},
      {[&] { Patch().CreateSetModuleParamLabelsMessage(ltFX, 9, 0, 0, "x"); }, "Module 9 not found."},
  };
  for (const auto& [build, error] : cases) {
    EXPECT_EQ(ErrorText(build), error);
    // An undo that was half built when the error came must be dropped, or it would still be there
    // for the next command.
    EXPECT_EQ(Patch().UndoMessage(), nullptr);
  }
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Patch().UndoCount(), 0);
}

TEST_F(PatchEditTest, AssigningAKnobOfAParameterThatHasOneRemovesTheOldFirst) {
  // Parameter 0 of module 4 starts on knob 1. The old knob is released before the new one is set,
  // so that the parameter does not sit on two knobs at once. Then the page of knob 13 is selected,
  // 13 / 8 = 1. The undo swaps the two knobs and selects no page.
  std::unique_ptr<TG2SendMessage> command = Patch().CreateAssignKnobMessage(ltFX, 4, 0, 13);
  EXPECT_EQ(Bytes(command->Bytes().begin() + 2, command->Bytes().end()),
            (Bytes{0x01, 0x29, 0x00, S_DEASSIGN_KNOB, 0, 1, S_ASSIGN_KNOB, 4, 0, 0, 0, 13, S_SEL_PARAM_PAGE, 1}));
  const TG2SendMessage& undo = *command->UndoMessage();
  EXPECT_EQ(Bytes(undo.Bytes().begin() + 2, undo.Bytes().end()),
            (Bytes{0x01, 0x29, 0x00, S_DEASSIGN_KNOB, 0, 13, S_ASSIGN_KNOB, 4, 0, 0, 0, 1}));
}

TEST_F(PatchEditTest, ControllersFromTheG2AreLinkedSoThatTheirRemovalActsOnThem) {
  // The parameter is held across the removal to show that its own link is cleared along with the
  // list entry; a link left behind would point to a controller that is gone.
  TG2FileParameter* param = Patch().GetModule(ltVA, 4)->GetParameter(0);
  ASSERT_NE(param->Controller(), nullptr);
  EXPECT_EQ(param->Controller()->MidiCC(), 24);
  ASSERT_TRUE(Apply(*Patch().CreateDeassignMidiCCMessage(24)));
  EXPECT_EQ(param->Controller(), nullptr);
  EXPECT_EQ(Patch().GetMidiCC(24), nullptr);
}

TEST_F(PatchEditTest, EventsCarryTheSenderOfTheCommand) {
  std::vector<std::string> events;
  const auto note = [&](const std::string& what, TObject* sender, int senderID) {
    EXPECT_EQ(sender, &host);
    events.push_back(what + " " + std::to_string(senderID));
  };
  host.OnAssignKnob = [&](TObject* s, int id, uint8_t slot, int knob) { note("knob " + std::to_string(slot) + "/" + std::to_string(knob), s, id); };
  host.OnSelectParamPage = [&](TObject* s, int id, int page) { note("page " + std::to_string(page), s, id); };
  host.OnAddCable = [&](TObject* s, int id, TG2FileCable*) { note("cable", s, id); };
  host.OnPatchUpdate = [&](TObject* s, int id, int slot) { note("update " + std::to_string(slot), s, id); };
  // The last argument is the sender ID that must reach the handlers. Knob 20 lies on page 20 / 8 =
  // 2, so assigning it also reports that page.
  ASSERT_TRUE(Apply(*Patch().CreateAssignKnobMessage(ltFX, 5, 0, 20), 3));
  ASSERT_TRUE(Apply(*Patch().CreateAddConnectionMessage(Output(Patch(), 1, 0), Input(Patch(), 4, 0)), 4));
  ASSERT_TRUE(Apply(*Patch().CreateSetPatchNotesMessage({"x"}), 5));
  EXPECT_EQ(events, (std::vector<std::string>{"knob 1/20 3", "page 2 3", "cable 4", "update 1 5"}));
}

TEST_F(PatchEditTest, MalformedSubMessagesAreRefusedWithALogLine) {
  const Bytes head{0x01, 0x29, 0x00};
  const Bytes name16(16, 'A');
  struct TCase {
    Bytes Subs;
    bool Applied;
    std::string Line;
  };
  // The limits follow the record fields: 7 bits hold up to 127, so 128 is refused, and 6 bits up
  // to 63, so 64 is. A global knob command keeps the slot in the high four bits, 0x90 being slot
  // 9. An unknown module type hides how many mode bytes precede the name, so the next sub-message
  // cannot be located. The missing module 77 is different: the length of its command is known, so
  // reading goes on.
  const std::vector<TCase> cases = {
      {{}, false, "Empty command."},
      {{S_MOV_MODULE, 0, 1}, false, "Message too short."},
      {{S_SEL_PARAM_PAGE}, false, "Message too short."},
      {{S_MOV_MODULE, 3, 1, 0, 0}, false, "Location index 3 out of range."},
      {{S_ASSIGN_KNOB, 4, 0, 0, 0, 200}, false, "Knob index 200 out of range."},
      {{S_ASS_GLOBAL_KNOB, 0x90, 4, 0, 0, 1}, false, "Slot index 9 out of range."},
      // A knob, controller or morph record keeps the parameter index in 7 bits.
      {{S_ASSIGN_KNOB, 4, 128, 0, 0, 30}, false, "Parameter index 128 out of range."},
      {{S_ASS_GLOBAL_KNOB, 0x10, 4, 200, 0, 30}, false, "Parameter index 200 out of range."},
      {{S_ASSIGN_MIDICC, 0, 4, 255, 70}, false, "Parameter index 255 out of range."},
      {{S_SET_MORPH_RANGE, 0, 4, 203, 1, 5, 0, 0}, false, "Parameter index 203 out of range."},
      {{S_SET_MORPH_RANGE, 0, 4, 0, 1, 5, 0, 12}, false, "Variation index 12 out of range."},
      // The module record keeps the column and row in 7 bits, the up-rate in 1, a mode in 6.
      {{S_MOV_MODULE, 0, 1, 244, 5}, false, "Value 244 does not fit in 7 bits."},
      {{S_MOV_MODULE, 0, 1, 5, 128}, false, "Value 128 does not fit in 7 bits."},
      {{S_SET_UPRATE, 0, 1, 2}, false, "Value 2 does not fit in 1 bits."},
      {{S_ADD_MODULE, 4, 0, 9, 0, 0, 0, 0, 0, 64, 'X', 0}, false, "Value 64 does not fit in 6 bits."},
      {{S_ADD_MODULE, 4, 0, 1, 0, 0, 0, 0, 0, 0, 'X', 0}, false, "Module index 1 already exists."},
      {{S_ADD_MODULE, 250, 0, 9, 0, 0, 0, 0, 0, 'X', 0, S_SET_MODULE_COLOR, 0, 1, 3}, false,
       "Module type 250 has no definition: the command cannot be read."},
      {{S_SET_PARAM_LABEL, 0, 4, 200, 1}, false, "Message too short."},
      {{S_MOV_MODULE, 0, 77, 1, 1, S_SET_MODULE_COLOR, 0, 1, 3}, true, "ModuleIndex 77 not found."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    const Bytes before = State();
    // Rows share texts such as the one for a short message, and the log is not cleared between
    // them, so the count is compared with the one before.
    const int lines = LogCount(host, c.Line);
    EXPECT_EQ(Acknowledge(head + c.Subs), c.Applied);
    EXPECT_EQ(LogCount(host, c.Line), lines + 1);
    if (c.Applied)
      EXPECT_EQ(Patch().GetModule(ltFX, 1)->ModuleColor(), 3) << "the next sub-message was not applied";
    else
      EXPECT_EQ(State(), before);
  }
}

TEST_F(PatchEditTest, ACommandTheModelCannotFollowToItsEndAsksForThePatchAgain) {
  // A colour change that the model applies, then a sub-command that neither the patch
  // nor the slot knows: the G2 took both, so the model is out of step.
  EXPECT_FALSE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_SET_MODULE_COLOR, 0, 1, 3, C_PERF_NAME}));
  EXPECT_EQ(host.OutOfStep, std::vector<uint8_t>{kSlot});
  // A refused edit leaves it out of step too; an unknown sub-command alone changed nothing.
  EXPECT_FALSE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_MOV_MODULE, 0, 1, 244, 5}));
  EXPECT_FALSE(Acknowledge(Bytes{0x01, 0x29, 0x00, C_PERF_NAME}));
  // One entry came from the command followed halfway and one from the refused move; the lone
  // unknown sub-command added none.
  EXPECT_EQ(host.OutOfStep, (std::vector<uint8_t>{kSlot, kSlot}));
}

TEST_F(PatchEditTest, AModuleNameOf16CharactersLeavesTheNextSubMessageIntact) {
  // A name of 16 characters has no zero after it, unlike the shorter ones, so the reader must stop
  // at 16; taking one more byte would swallow S_SET_MODULE_COLOR.
  const Bytes name(16, 'A');
  int added = 0, updates = 0;
  host.OnAddModule = [&](TObject*, int, TG2FileModule*) { ++added; };
  host.OnPatchUpdate = [&](TObject*, int, int) { ++updates; };
  // Module 9 of type 4 (one mode) with its name, then a colour for it.
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_ADD_MODULE, 4, 0, 9, 0, 10, 0, 0, 0, 2} + name +
                          Bytes{S_SET_MODULE_COLOR, 0, 9, 3}));
  const TG2FileModule* module = Patch().GetModule(ltFX, 9);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->ModuleName(), std::string(16, 'A'));
  EXPECT_EQ(module->GetModeInfo(0), 2);
  EXPECT_EQ(module->ModuleColor(), 3);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(updates, 0);
}

TEST_F(PatchEditTest, CablesAreFoundInEitherDirectionAndNeverAddedTwice) {
  std::vector<int> deleted;
  // Receives the cable with its output end first, whichever end the command named first.
  host.OnDeleteCable = [&](TObject*, int, TLocationType location, int fromModule, int fromConnector, int toModule,
                           int toConnector) { deleted = {location, fromModule, fromConnector, toModule, toConnector}; };
  const int cables = Patch().GetCableList(ltFX).Count();
  // The cable from output 0 of module 4 to input 1 of module 5, added again and then
  // deleted as seen from its other end, after a global page selection.
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_ADD_CABLE, 0x10, 4, 0x40, 5, 0x01}));
  EXPECT_EQ(LogCount(host, "Cable already exists."), 1);
  EXPECT_EQ(Patch().GetCableList(ltFX).Count(), cables);
  // 0x40 marks a connector as an output, so 4, 0x40 is output 0 of module 4, and 5, 0x01 is input
  // 1 of module 5.
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_SEL_GLOBAL_PAGE, 3, S_DEL_CABLE, 0x02, 5, 0x01, 4, 0x40}));
  EXPECT_EQ(Patch().GetCableList(ltFX).Count(), cables - 1);
  EXPECT_EQ(deleted, (std::vector<int>{ltFX, 4, 0, 5, 1}));
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_DEL_CABLE, 0x02, 5, 0x01, 4, 0x40}));
  // With no cable found, the line names the ends in the order of the command, module 5 first. The
  // command itself still counts as followed.
  EXPECT_EQ(LogCount(host, " Delete cable : cable in location 0 from module 5 connector 1 to module 4 connector 0 not found."), 1);
}

}  // namespace
}  // namespace g2
