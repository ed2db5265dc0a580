// Editing a patch on the virtual G2: after each kind of edit the library's patch equals
// the device's, chunk for chunk, and undoing the edit gives both their first bytes back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cable_list.h"
#include "chunk_test_util.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "g2_protocol.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "global_knob_list.h"
#include "lib_usb_binding.h"
#include "hex_dump.h"
#include "module_list.h"
#include "patch_chunk.h"
#include "patch_settings.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

// The limit for one wait, not for a whole test.
constexpr std::chrono::seconds kBound{30};
constexpr uint8_t kSlot = 0;

std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += HexText(b, 2);
  return text;
}

// Keeps one TG2USB connected to the virtual G2 and compares the two copies of the patch as hex
// text. An edit is queued first and reaches the device while Pump runs, so a test must wait with
// BothEqual before it looks at the device.
class PatchEditEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    // The virtual G2 and the library read the same module definitions, so both give a module the
    // same parameters and connectors. The variable is set before the device is opened.
    const std::string defs = std::string(G2_TEST_DATA_DIR) + "/defs/";
    setenv("G2_VIRTUAL_DEFS", defs.c_str(), 1);
    ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
    G2.LoadModuleDefs(defs);
    G2.SetIsServer(true);
    struct usb_device* device = FirstG2Device();
    ASSERT_NE(device, nullptr);
    G2.SetG2USBDevice(device);
    G2.SetUSBActive(true);
    // Waits for the end of the start-up with an empty queue; before that the library's patch is
    // not yet complete.
    ASSERT_TRUE(Pump([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }));
  }
  void TearDown() override {
    // The connection is closed while the library is still loaded.
    G2.SetUSBActive(false);
    UnloadUSBLibrary();
    unsetenv("G2_VIRTUAL_DEFS");
  }
  // Runs the dispatcher's work on the test's own thread until done holds; false when kBound passes
  // first.
  bool Pump(const std::function<bool()>& done) {
    return static_cast<TQueueDispatcher&>(G2.Dispatcher()).RunUntil(done, kBound);
  }
  TG2USBPatch& Patch() { return G2.GetSlot(kSlot).GetPatch(); }
  // The patch chunks and the global knobs, as the library holds them.
  std::string Library() {
    // Two streams, joined at the end in the order in which Device() asks for its dumps.
    TMemoryStream patch, knobs;
    TPatchChunk patchChunk(patch), knobChunk(knobs);
    Patch().Write(patchChunk, Patch().PatchSettings().VariationCount());
    // The list writes only its contents; WriteChunk then puts them into the stream under the
    // chunk's id.
    G2.GetPerformance().GlobalKnobList().Write(knobChunk);
    knobChunk.WriteChunk(C_KNOBS_GLOBAL);
    return Hex(patch.Bytes()) + Hex(knobs.Bytes());
  }
  // The same, as the device holds them.
  std::string Device() {
    // The order and the variation count must be those of Library(), or equal patches would give
    // different texts.
    return Control("dump patch " + std::to_string(kSlot) + " " +
                   std::to_string(Patch().PatchSettings().VariationCount())) +
           Control("dump globalknobs");
  }
  // Waits until the queue is empty and both sides agree; false when they never do.
  bool BothEqual() {
    // The queue is checked first, so the dumps are made and compared only when no message is
    // waiting.
    return Pump([this] { return G2.SendMessageCount() == 0 && Library() == Device(); });
  }

  TG2USB G2;
};

// A module of the patch for which aWanted holds, or none.
TG2FileModule* FindModule(TG2FilePatch& aPatch, const std::function<bool(const TG2FileModule&)>& aWanted) {
  // Looks through VA before FX and returns the first match in list order, so the same patch gives
  // the same module each time.
  for (const TLocationType location : {ltVA, ltFX}) {
    const TModuleList& modules = aPatch.GetModuleList(location);
    for (int i = 0; i < modules.Count(); ++i)
      if (aWanted(*modules.Items(i))) return modules.Items(i);
  }
  return nullptr;
}

// The rows below use the result without testing it, so the patch in the slot needs a module with
// parameters.
TG2FileModule* WithParams(TG2FilePatch& p) {
  return FindModule(p, [](const TG2FileModule& m) { return m.ParameterCount() > 0; });
}

// Takes the lookup as a function, so that it serves the patch's own knobs and the performance's
// global ones. Returns the lowest free index from 0 to 119, or -1 when all are assigned.
int FreeKnob(const std::function<const TKnob*(int)>& aKnob) {
  for (int k = 0; k < 120; ++k)
    if (!aKnob(k)->IsAssigned()) return k;
  return -1;
}

// What a user does, done through the patch's editing operations.
struct TEditRow {
  const char* What;
  // Returns whether the edit was accepted. It must change the patch and add exactly one undo step,
  // as the tests check both.
  std::function<bool(TG2USBPatch&)> Edit;
};

// The order of the rows matters. One test undoes each row before the next, the other runs them all
// in a row, so each must work on the first patch and on one changed by the rows above it.
const std::vector<TEditRow>& EditRows() {
  static const std::vector<TEditRow> rows = {
      {"turns a parameter",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         const uint8_t v = p.GetParameterValue(m->Location(), m->ModuleIndex(), 0, 0);
         // Flipping the lowest bit always gives another value: 64 becomes 65, and 65 becomes 64.
         p.SetParamValue(m->Location(), m->ModuleIndex(), 0, 0, static_cast<uint8_t>(v ^ 1));
         return true;
       }},
      {"sets a negative morph range",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         // 0xF0 is -16 when read as a signed byte.
         return p.MessSetMorphValue(m->Location(), m->ModuleIndex(), 0, 1, 0xF0, 0);
       }},
      {"changes a mode",
       [](TG2USBPatch& p) {
         TG2FileModule* m = FindModule(p, [](const TG2FileModule& x) { return x.ModeCount() > 0; });
         return p.MessSetModeValue(m->Location(), m->ModuleIndex(), 0, static_cast<uint8_t>(m->GetModeInfo(0) ^ 1));
       }},
      {"assigns a free knob",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         return p.MessAssignKnob(m->Location(), m->ModuleIndex(), 0, FreeKnob([&](int k) { return p.GetKnob(k); }));
       }},
      {"assigns a free global knob",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         // Global knobs belong to the performance, not the patch, which is why the comparison
         // covers them next to the patch chunks.
         const int k = FreeKnob([&](int i) { return p.GetPerformance().GetGlobalKnob(i); });
         return p.MessAssignGlobalKnob(m->Location(), m->ModuleIndex(), 0, k);
       }},
      {"assigns a module's knob page",
       [](TG2USBPatch& p) {
         TG2FileModule* m = FindModule(p, [](const TG2FileModule& x) { return x.GetAssignableKnobCount() > 0; });
         // A patch without a suitable module makes the row fail instead of following a null
         // pointer.
         return m != nullptr && p.MessModuleAssignKnobs(*m, 3);
       }},
      {"assigns a module's global knob page",
       [](TG2USBPatch& p) {
         TG2FileModule* m = FindModule(p, [](const TG2FileModule& x) { return x.GetAssignableKnobCount() > 0; });
         return m != nullptr && p.MessModuleAssignGlobalKnobs(*m, 2);
       }},
      {"assigns MIDI controller 60",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         return p.MessAssignMidiCC(m->Location(), m->ModuleIndex(), 0, 60);
       }},
      {"renames a parameter",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         return p.MessSetModuleParamLabels(m->Location(), m->ModuleIndex(), 0, 0, "E2E");
       }},
      {"renames a module",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         return p.MessSetModuleLabel(m->Location(), m->ModuleIndex(), "Edited");
       }},
      {"edits the description",
       [](TG2USBPatch& p) {
         TPatchDescription description = p.PatchDescription();
         // Stays within 1 to 8 and always differs from the old count: 3 becomes 4, and 8 becomes
         // 1.
         description.SetVoiceCount(static_cast<uint8_t>(description.VoiceCount() % 8 + 1));
         return p.MessSetPatchDescription(description);
       }},
      {"rewrites the notes", [](TG2USBPatch& p) { return p.MessSetPatchNotes({"edited", "notes"}); }},
      {"patches a cable, which may change an up-rate",
       [](TG2USBPatch& p) {
         TG2FileModule* from = FindModule(p, [](const TG2FileModule& x) { return x.OutConnectorCount() > 0; });
         // The second module must be another one in the same location, because one location is
         // given for both ends of the cable.
         TG2FileModule* to = FindModule(p, [&](const TG2FileModule& x) {
           return x.InConnectorCount() > 0 && &x != from && x.Location() == from->Location();
         });
         return p.MessAddConnection(from->Location(), from->OutConnector(0), to->InConnector(to->InConnectorCount() - 1));
       }},
      {"pulls out the last cable",
       [](TG2USBPatch& p) {
         // Needs a cable in VA or else in FX. When rows are undone one by one, the cable patched
         // by the row above is gone again, so the patch must have one of its own.
         const TLocationType location = p.GetCableList(ltVA).Count() > 0 ? ltVA : ltFX;
         const TCableList& cables = p.GetCableList(location);
         return p.MessDeleteConnection(location, cables.Items(cables.Count() - 1));
       }},
      {"recolours a module",
       [](TG2USBPatch& p) {
         TG2FileModule* m = WithParams(p);
         // Counts through 0 to 24 and wraps, so 24 becomes 0 and the colour always changes.
         return p.MessSetModuleColor(m->Location(), m->ModuleIndex(), static_cast<uint8_t>((m->ModuleColor() + 1) % 25));
       }},
      {"moves a module onto another",
       [](TG2USBPatch& p) {
         const TModuleList& modules = p.GetModuleList(ltVA);
         TG2FileModule* moved = modules.Items(modules.Count() - 1);
         TG2FileModule* target = modules.Items(0);
         TG2FilePatchPart& part = *p.GetPatchPart(ltVA);
         // MessMoveModules is given only the location. What to move and where to is passed through
         // the selection and the new column and row, so an older selection has to be cleared
         // first.
         part.UnselectModules();
         moved->SetSelected(true);
         moved->SetNewCol(target->Col());
         moved->SetNewRow(target->Row());
         return p.MessMoveModules(ltVA);
       }},
      {"adds a module at the top of a column, which pushes the column down",
       [](TG2USBPatch& p) {
         const TG2FileModule& top = *p.GetModuleList(ltVA).Items(0);
         return p.MessAddModule(ltVA, 4, top.Col(), top.Row());
       }},
      {"copies the first two modules, renumbered and uniquely named",
       [](TG2USBPatch& p) {
         const TModuleList& modules = p.GetModuleList(ltVA);
         TG2FilePatchPart& part = *p.GetPatchPart(ltVA);
         part.UnselectModules();
         modules.Items(0)->SetSelected(true);
         modules.Items(1)->SetSelected(true);
         // The clipboard is freed when this function returns, before BothEqual pumps the queue.
         std::unique_ptr<TG2FilePatch> clipboard = TG2FilePatch::CopyModules(p, part.SelectedModuleList());
         const TModuleList& copies = clipboard->GetModuleList(ltVA);
         for (int i = 0; i < copies.Count(); ++i) {
           copies.Items(i)->SetNewCol(6);
           // Puts the two copies in column 6 at rows 0 and 4.
           copies.Items(i)->SetNewRow(static_cast<uint8_t>(4 * i));
         }
         return p.MessCopyModules(clipboard->GetPatchPart(ltVA), ltVA, ltVA);
       }},
      {"deletes the last module with its cables",
       [](TG2USBPatch& p) {
         const TModuleList& modules = p.GetModuleList(ltVA);
         // The module is named by its index, which need not be its place in the list.
         return p.MessDeleteModule(ltVA, modules.Items(modules.Count() - 1)->ModuleIndex());
       }},
      {"deletes the last two modules",
       [](TG2USBPatch& p) {
         const TModuleList& modules = p.GetModuleList(ltVA);
         TG2FilePatchPart& part = *p.GetPatchPart(ltVA);
         part.UnselectModules();
         // Needs at least two modules in VA. Both deletions must form one undo step.
         modules.Items(modules.Count() - 2)->SetSelected(true);
         modules.Items(modules.Count() - 1)->SetSelected(true);
         return p.MessDeleteModules(ltVA);
       }},
  };
  return rows;
}

TEST_F(PatchEditEndToEnd, EachEditLeavesBothPatchesEqualAndItsUndoRestoresBoth) {
  ASSERT_TRUE(BothEqual());
  for (const TEditRow& row : EditRows()) {
    SCOPED_TRACE(row.What);
    const std::string before = Library();
    ASSERT_TRUE(row.Edit(Patch()));
    ASSERT_TRUE(BothEqual()) << "library " << Library() << "\ndevice  " << Device();
    // Without this an edit that did nothing would pass, since both sides would stay equal and the
    // undo would restore nothing.
    EXPECT_NE(Library(), before);
    ASSERT_TRUE(Patch().SendUndoMessage());
    ASSERT_TRUE(BothEqual()) << "library " << Library() << "\ndevice  " << Device();
    // BothEqual only compares the two sides with each other; this shows that they are back at the
    // start and not merely equal.
    EXPECT_EQ(Library(), before);
  }
}

TEST_F(PatchEditEndToEnd, AllEditsThenAllUndosGiveBothSidesTheirFirstPatch) {
  ASSERT_TRUE(BothEqual());
  const std::string original = Library();
  for (const TEditRow& row : EditRows()) {
    SCOPED_TRACE(row.What);
    ASSERT_TRUE(row.Edit(Patch()));
    ASSERT_TRUE(BothEqual());
  }
  EXPECT_NE(Library(), original);
  // One undo step for each row, including the rows that touch several modules or cables.
  ASSERT_EQ(Patch().UndoCount(), static_cast<int>(EditRows().size()));
  while (Patch().UndoCount() > 0) ASSERT_TRUE(Patch().SendUndoMessage() && BothEqual());
  EXPECT_EQ(Library(), original);
}

// The number after aKey at the start of a line of aText, or -1.
long StatsNumber(const std::string& aText, const std::string& aKey) {
  // Takes the first place where the key is followed by a space. In "requests 42" that is 0, so the
  // number is read from position 9, and stol stops at the first character that is no digit.
  const size_t at = aText.find(aKey + " ");
  return at == std::string::npos ? -1 : std::stol(aText.substr(at + aKey.size() + 1));
}

TEST_F(PatchEditEndToEnd, ADeletedModuleComesBackWithItsColourValuesAssignmentsAndCables) {
  ASSERT_TRUE(BothEqual());
  TG2USBPatch& p = Patch();
  ASSERT_TRUE(p.MessAddModule(ltVA, 4, 7, 0));
  ASSERT_TRUE(BothEqual());
  const TModuleList& modules = p.GetModuleList(ltVA);
  // A new module goes to the end of the list. The reference is not used after the deletion below;
  // from there on the module is looked up by its index.
  TG2FileModule& added = *modules.Items(modules.Count() - 1);
  const uint8_t index = added.ModuleIndex();
  ASSERT_TRUE(p.MessSetModuleColor(ltVA, index, 11));
  // Each variation gets its own value, 100, 97, 94 and so on, so values restored to the wrong
  // variation would show.
  for (uint8_t v = 0; v < p.PatchSettings().VariationCount(); ++v)
    p.SetParamValue(ltVA, index, 1, v, static_cast<uint8_t>(100 - 3 * v));
  TG2FileModule* source = FindModule(p, [&](const TG2FileModule& m) {
    return m.Location() == ltVA && m.OutConnectorCount() > 0 && &m != &added;
  });
  ASSERT_TRUE(p.MessAddConnection(ltVA, source->OutConnector(0), added.InConnector(0)));
  // The knob, the controller and the morph range go to different parameters, so a mix-up between
  // them would show in the comparison.
  ASSERT_TRUE(p.MessAssignKnob(ltVA, index, 0, FreeKnob([&](int k) { return p.GetKnob(k); })));
  ASSERT_TRUE(p.MessAssignMidiCC(ltVA, index, 2, 61));
  ASSERT_TRUE(p.MessSetMorphValue(ltVA, index, 1, 3, 0xE0, 2));
  ASSERT_TRUE(BothEqual());
  // Taken with all the changes in place, so a single undo has to bring back everything the
  // deletion removed.
  const std::string before = Library();

  ASSERT_TRUE(p.MessDeleteModule(ltVA, index));
  ASSERT_TRUE(BothEqual()) << "library " << Library() << "\ndevice  " << Device();
  EXPECT_EQ(p.GetModule(ltVA, index), nullptr);
  ASSERT_TRUE(p.SendUndoMessage());
  ASSERT_TRUE(BothEqual()) << "library " << Library() << "\ndevice  " << Device();
  EXPECT_EQ(Library(), before);
  // Finding the module under its old index also shows that the undo did not renumber it.
  EXPECT_EQ(p.GetModule(ltVA, index)->ModuleColor(), 11);
}

TEST_F(PatchEditEndToEnd, ACopyThatWouldNeedAnIndexPast255IsRefusedWithNothingSent) {
  ASSERT_TRUE(BothEqual());
  TG2USBPatch& p = Patch();
  // The message is built directly because it lets the test choose the index. With 254 taken, only
  // 255 is left above it.
  ASSERT_TRUE(p.SendCmdMessage(p.CreateAddNewModuleMessage(ltVA, 254, 31, 9, 0)));
  ASSERT_TRUE(BothEqual());
  const long requests = StatsNumber(Control("stats"), "requests");
  TG2FilePatchPart& part = *p.GetPatchPart(ltVA);
  part.UnselectModules();
  p.GetModuleList(ltVA).Items(0)->SetSelected(true);
  p.GetModuleList(ltVA).Items(1)->SetSelected(true);
  std::unique_ptr<TG2FilePatch> clipboard = TG2FilePatch::CopyModules(p, part.SelectedModuleList());
  const std::string before = Library();
  // The two copies would get 255 and 256, and the second does not fit in a byte. The whole copy is
  // refused, not just its second module.
  EXPECT_EQ(ErrorText([&] { p.MessCopyModules(clipboard->GetPatchPart(ltVA), ltVA, ltVA); }),
            "Module index 256 out of range.");
  // Nothing is waiting in the queue and the device has counted no further request, so not even the
  // copy that would fit was sent.
  EXPECT_EQ(G2.SendMessageCount(), 0);
  EXPECT_EQ(StatsNumber(Control("stats"), "requests"), requests);
  EXPECT_EQ(Library(), before);
  EXPECT_EQ(Device(), before);
  // One module still fits.
  ASSERT_TRUE(p.MessAddModule(ltVA, 31, 9, 4));
  ASSERT_TRUE(BothEqual());
  // 255 is itself a valid index, so the limit must not refuse it.
  EXPECT_NE(p.GetModule(ltVA, 255), nullptr);
}

}  // namespace
}  // namespace g2
