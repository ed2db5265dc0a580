/*
 * Checks how the host's model follows messages that have been acknowledged. A Create method builds
 * a message and leaves the model alone; Acknowledge then hands it to the host with a sender id,
 * and only at that point do the values change and the events fire with that id. The fixture
 * supplies the host and devicePerf, the performance that stands for the device's content. Tests
 * that look into patches call DownloadAll first to fill the host's slots. A message that is cut
 * short or out of range must be refused and leave the model as it was.
 */
#include <gtest/gtest.h>

#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "global_knob_list.h"
#include "mess_test_util.h"

namespace g2 {
namespace {

// Differs from the -1 that the tests use as a start value, so an event that never fired can't pass
// for one with this sender.
constexpr int kSender = 7;

class AcknowledgementsTest : public TMessTest {
protected:
  // Gives the host a patch in every slot by feeding it the device's answers. A failed ASSERT
  // leaves only this function, so the calling test would carry on.
  void DownloadAll() {
    for (uint8_t s = 0; s < NSLOTS; ++s) ASSERT_TRUE(Answer(PatchAnswer(s)));
  }
  // Takes the patches of all slots as bytes, so that one comparison before and after shows whether
  // anything in them changed.
  std::vector<Bytes> AllPatchChunks() {
    std::vector<Bytes> all;
    for (uint8_t s = 0; s < NSLOTS; ++s) all.push_back(PatchChunks(host.GetSlot(s).GetPatch()));
    return all;
  }
};

TEST_F(AcknowledgementsTest, AModeChangeIsStoredAndRaisesItsEvent) {
  DownloadAll();
  TG2MessPatch& patch = host.GetSlot(1).GetPatch();
  // Looks for the first module that has a mode. The loop has no upper limit and relies on the
  // downloaded patch containing one.
  uint8_t module = 1;
  while (patch.GetModule(ltFX, module)->ModeCount() == 0) ++module;
  const uint8_t old = patch.GetModeValue(ltFX, module, 0);
  // Picks a value that differs from the old one whatever that was: 1 becomes 2, anything else
  // becomes 1. Otherwise an ignored message would go unnoticed.
  const uint8_t value = old == 1 ? 2 : 1;
  std::vector<int> event;
  host.OnModuleModeChange = [&](TObject* sender, int senderID, uint8_t slot, TLocationType location, uint8_t mod,
                                uint8_t param, uint8_t val) {
    EXPECT_EQ(sender, &host);
    event = {senderID, slot, location, mod, param, val};
  };
  std::unique_ptr<TG2SendMessage> m = host.GetSlot(1).CreateSetModeMessage(ltFX, module, 0, value);
  EXPECT_EQ(patch.GetModeValue(ltFX, module, 0), old) << "the builder changed the model";
  ASSERT_TRUE(Acknowledge(*m, kSender));
  EXPECT_EQ(patch.GetModeValue(ltFX, module, 0), value);
  EXPECT_EQ(event, (std::vector<int>{kSender, 1, ltFX, module, 0, value}));
  // A mode value is 6 bits in the module record: a wider one is refused, since the patch
  // could no longer be saved.
  EXPECT_FALSE(Acknowledge(Bytes{0x01, 0x29, 0x00, S_SET_MODE, ltFX, module, 0, 64}, kSender));
  // The refused value was 64, one more than the 63 that six bits can hold, so the value stored
  // before must still be there.
  EXPECT_EQ(patch.GetModeValue(ltFX, module, 0), value);
}

TEST_F(AcknowledgementsTest, SynthSettingsAndPerformanceNameAcknowledgementsApplyWhatTheyCarry) {
  // The message is built by a second object, so the host can only get these values from the
  // acknowledged bytes.
  TG2Mess other;
  other.SetSynthName("Other G2");
  // 250 needs all eight bits; cut to seven it would come back as 122.
  other.SetTuneSemi(250);
  other.SetMidiChannelD(9);
  std::unique_ptr<TG2SendMessage> settings = other.CreateSetSynthSettingsMessage();
  int senderSeen = -1;
  host.OnSynthSettingsUpdate = [&](TObject*, int senderID) { senderSeen = senderID; };
  ASSERT_TRUE(Acknowledge(*settings, kSender));
  EXPECT_EQ(host.SynthName(), "Other G2");
  EXPECT_EQ(host.TuneSemi(), 250);
  EXPECT_EQ(host.MidiChannelD(), 9);
  EXPECT_EQ(senderSeen, kSender);

  TG2MessPerformance& perf = host.GetPerformance();
  std::unique_ptr<TG2SendMessage> name = perf.CreateSetPerfNameMessage("Renamed");
  EXPECT_NE(perf.PerformanceName(), "Renamed");
  ASSERT_TRUE(Acknowledge(*name, kSender));
  EXPECT_EQ(perf.PerformanceName(), "Renamed");
}

TEST_F(AcknowledgementsTest, PerformanceSettingsAcknowledgementsApplyTheChunkAndRaiseTheEvent) {
  std::vector<std::pair<int, bool>> events;
  host.OnPerfSettingsUpdate = [&](TObject*, int senderID, bool perfMode) { events.push_back({senderID, perfMode}); };
  // Makes the two performances differ. The ASSERT below confirms it, since with equal settings the
  // comparison after the acknowledgement would prove nothing.
  devicePerf->SetMasterClock(200);
  ASSERT_NE(SettingsChunk(host.GetPerformance()), SettingsChunk(*devicePerf));
  ASSERT_TRUE(Acknowledge(Bytes{0x01, 0x2C, 0x00} + SettingsChunk(*devicePerf), kSender));
  EXPECT_EQ(SettingsChunk(host.GetPerformance()), SettingsChunk(*devicePerf));
  // The same command can carry a bare query in place of a settings chunk. It must be accepted,
  // read to its last byte and raise the event too, which is why two events are expected.
  TMemoryStream query(Framed({0x01, 0x2C, 0x00, Q_PERF_SETTINGS}));
  ASSERT_TRUE(host.ProcessSendMessage(query, kSender));
  EXPECT_EQ(query.Position(), query.Size());
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{kSender, true}, {kSender, true}}));
}

TEST_F(AcknowledgementsTest, SystemCommandsRaiseTheirEventsWithTheSender) {
  std::vector<int> retrieved;
  int stop = -1;
  int selected = -1;
  host.OnAfterRetrievePatch = [&](TObject*, int senderID, uint8_t slot, uint8_t bank, uint8_t patch) {
    retrieved = {senderID, slot, bank, patch};
  };
  // Packs sender and flag into one number: 7 * 10 + 1 = 71 for a stop.
  host.OnStartStopCommunication = [&](TObject*, int senderID, uint8_t aStop) { stop = senderID * 10 + aStop; };
  host.OnSelectSlot = [&](TObject*, int, int slot) { selected = slot; };
  ASSERT_TRUE(Acknowledge(*host.GetPerformance().CreateRetrieveMessage(2, 3, 4), kSender));
  EXPECT_EQ(retrieved, (std::vector<int>{kSender, 2, 3, 4}));
  // A store is only checked for being accepted; no event is expected for it here.
  ASSERT_TRUE(Acknowledge(*host.GetPerformance().CreateStoreMessage(2, 3, 4), kSender));
  ASSERT_TRUE(Acknowledge(*host.CreateStartStopCommunicationMessage(STOP_COMM), kSender));
  EXPECT_EQ(stop, kSender * 10 + 1);
  ASSERT_TRUE(Acknowledge(*host.GetPerformance().CreateSelectSlotMessage(3), kSender));
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(host.GetPerformance().SelectedSlot(), 3);
  // These requests carry nothing to apply to the model, but they must still be recognised and not
  // reported as failures.
  EXPECT_TRUE(Acknowledge(*host.CreateInitMessage()));
  EXPECT_TRUE(Acknowledge(*host.CreateGetSynthSettingsMessage()));
  EXPECT_TRUE(Acknowledge(*host.GetSlot(0).CreateGetPatchVersionMessage()));
}

TEST_F(AcknowledgementsTest, APatchUploadReplacesThePatchOnlyWhenAcknowledged) {
  DownloadAll();
  // The source is the device's slot 3 and the target the host's slot 1, so the upload brings a
  // patch other than the one downloaded there.
  TG2FilePatch& source = *devicePerf->GetSlot(3).Patch();
  std::unique_ptr<TG2SendMessage> upload = host.GetSlot(1).CreateSetPatchMessage("Uploaded", source);
  EXPECT_NE(PatchChunks(host.GetSlot(1).GetPatch()), PatchChunks(source));
  std::vector<std::pair<int, int>> updates;
  host.OnPatchUpdate = [&](TObject*, int senderID, int slot) { updates.push_back({senderID, slot}); };
  ASSERT_TRUE(Acknowledge(*upload, kSender));
  EXPECT_EQ(PatchChunks(host.GetSlot(1).GetPatch()), PatchChunks(source));
  EXPECT_EQ(host.GetSlot(1).PatchName(), "Uploaded");
  EXPECT_EQ(updates, (std::vector<std::pair<int, int>>{{kSender, 1}}));
}

TEST_F(AcknowledgementsTest, ABrokenPatchUploadChangesNothing) {
  DownloadAll();
  // Gives the slot a known name, because the upload carries a name as well and that must not get
  // through either.
  host.GetSlot(1).SetPatchName("Before");
  const std::vector<Bytes> before = AllPatchChunks();
  std::unique_ptr<TG2SendMessage> upload =
      host.GetSlot(1).CreateSetPatchMessage("Broken", *devicePerf->GetSlot(0).Patch());
  Bytes bytes = upload->Bytes();
  bytes.resize(bytes.size() - 40);  // the patch is cut inside its chunks
  bool updated = false;
  host.OnPatchUpdate = [&](TObject*, int, int) { updated = true; };
  // The built message begins with two bytes that Acknowledge doesn't take, so they are left out
  // here.
  EXPECT_FALSE(Acknowledge(Bytes(bytes.begin() + 2, bytes.end()), kSender));
  EXPECT_EQ(AllPatchChunks(), before);
  EXPECT_EQ(host.GetSlot(1).PatchName(), "Before");
  EXPECT_FALSE(updated);
  // The refusal must leave exactly one error in the log.
  EXPECT_EQ(LogCount(host, "ERROR : Message not processed: "), 1);
}

TEST_F(AcknowledgementsTest, APerformanceUploadReplacesEverythingAndLinksTheGlobalKnobs) {
  std::unique_ptr<TG2SendMessage> upload = host.GetPerformance().CreateSetPerformanceMessage("Up perf", *devicePerf);
  std::vector<int> updates;
  host.OnPatchUpdate = [&](TObject*, int senderID, int slot) {
    EXPECT_EQ(senderID, kSender);
    updates.push_back(slot);
  };
  ASSERT_TRUE(Acknowledge(*upload, kSender));
  // One update is raised for each slot, in slot order.
  EXPECT_EQ(updates, (std::vector<int>{0, 1, 2, 3}));
  TG2MessPerformance& perf = host.GetPerformance();
  EXPECT_EQ(perf.PerformanceName(), "Up perf");
  EXPECT_EQ(SettingsChunk(perf), SettingsChunk(*devicePerf));
  for (uint8_t s = 0; s < NSLOTS; ++s)
    EXPECT_EQ(PatchChunks(host.GetSlot(s).GetPatch()), PatchChunks(*devicePerf->GetSlot(s).Patch())) << int(s);
  EXPECT_EQ(GlobalKnobChunk(perf), GlobalKnobChunk(*devicePerf));
  // The knob must point at the host's own parameter. Equal bytes alone wouldn't show this, since
  // the link isn't part of the chunk.
  EXPECT_EQ(perf.GlobalKnobList().GetGlobalKnob(0).Parameter(),
            host.GetSlot(0).GetPatch().GetModule(ltFX, 1)->GetParameter(0));
}

TEST_F(AcknowledgementsTest, ABrokenPerformanceUploadChangesNothing) {
  DownloadAll();
  // Slots 0 to 2 can be read whole before the error shows up. Reading straight into the host would
  // have replaced them by then, so patches, settings and name are all compared.
  const std::vector<Bytes> before = AllPatchChunks();
  const Bytes settingsBefore = SettingsChunk(host.GetPerformance());
  const std::string nameBefore = host.GetPerformance().PerformanceName();
  Bytes bytes = host.GetPerformance().CreateSetPerformanceMessage("Broken", *devicePerf)->Bytes();
  // Cut inside the last patch: three patches read whole, the fourth not.
  bytes.resize(bytes.size() - GlobalKnobChunk(*devicePerf).size() - 30);
  EXPECT_FALSE(Acknowledge(Bytes(bytes.begin() + 2, bytes.end()), kSender));
  EXPECT_EQ(AllPatchChunks(), before);
  EXPECT_EQ(SettingsChunk(host.GetPerformance()), settingsBefore);
  EXPECT_EQ(host.GetPerformance().PerformanceName(), nameBefore);
}

TEST_F(AcknowledgementsTest, ParameterAndVariationCommandsRaiseTheirEvents) {
  DownloadAll();
  TG2MessSlot& slot = host.GetSlot(0);
  TG2MessPatch& patch = slot.GetPatch();
  // Finds the first module with a parameter, again relying on the downloaded patch to have one.
  uint8_t module = 1;
  while (patch.GetModule(ltFX, module)->ParameterCount() == 0) ++module;
  std::vector<int> paramEvent;
  host.OnParamChangeMessage = [&](TObject*, int senderID, int s, int variation, TLocationType location, int mod,
                                  int param,
                                  int value) { paramEvent = {senderID, s, variation, location, mod, param, value}; };
  std::vector<int> copied;
  host.OnCopyVariation = [&](TObject*, int senderID, int s, int from, int to) { copied = {senderID, s, from, to}; };
  std::vector<int> selected;
  host.OnVariationChange = [&](TObject*, int senderID, int s, int variation) { selected = {senderID, s, variation}; };

  // The last two arguments are the value, 99, and the variation, 2. The event lists them the other
  // way round, with the variation before the location.
  ASSERT_TRUE(Acknowledge(*slot.CreateSetParamMessage(ltFX, module, 0, 99, 2), kSender));
  EXPECT_EQ(patch.GetParameterValue(ltFX, module, 0, 2), 99);
  EXPECT_EQ(paramEvent, (std::vector<int>{kSender, 0, 2, ltFX, module, 0, 99}));
  ASSERT_TRUE(Acknowledge(*slot.CreateCopyVariationMessage(2, 5), kSender));
  // The 99 was set in variation 2 only, so finding it in 5 shows that the copy was applied to the
  // model.
  EXPECT_EQ(patch.GetParameterValue(ltFX, module, 0, 5), 99);
  EXPECT_EQ(copied, (std::vector<int>{kSender, 0, 2, 5}));
  ASSERT_TRUE(Acknowledge(*slot.CreateSelectVariationMessage(5), kSender));
  EXPECT_EQ(patch.GetActiveVariation(), 5);
  EXPECT_EQ(selected, (std::vector<int>{kSender, 0, 5}));
  // Queries change nothing in the model; it is enough that they are accepted.
  for (const Bytes& query : {Bytes{0x01, 0x28, 0x00, Q_PATCH_NAME}, Bytes{0x01, 0x28, 0x00, Q_RESOURCES_USED, 1}})
    EXPECT_TRUE(Acknowledge(query));
}

TEST_F(AcknowledgementsTest, APatchAcknowledgementRelinksTheGlobalKnobs) {
  ASSERT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00, C_PERF_NAME} + G2String("P") + SettingsChunk(*devicePerf)));
  DownloadAll();
  TG2MessPerformance& perf = host.GetPerformance();
  perf.AssignGlobalKnobInPerf(9, 1, ltPatch, PATCH_VOLUME, VOLUME_LEVEL);
  // Links the assigned knobs to their parameters. The ASSERT makes sure a link exists before the
  // patch is acknowledged.
  perf.InitKnobs();
  ASSERT_NE(perf.GlobalKnobList().GetGlobalKnob(9).Parameter(), nullptr);
  int updates = 0;
  // Adds 1 for slot 1 and 0 for the others, so only updates of that slot are counted.
  host.OnPatchUpdate = [&](TObject*, int, int slot) { updates += slot == 1; };
  ASSERT_TRUE(Acknowledge(*host.GetSlot(1).CreateGetPatchMessage(), kSender));
  EXPECT_EQ(updates, 1);
  // The expected parameter is looked up afresh: the knob has to match what the slot holds now,
  // even if the parameters were rebuilt.
  EXPECT_EQ(perf.GlobalKnobList().GetGlobalKnob(9).Parameter(),
            host.GetSlot(1).GetPatch().GetParameter(PATCH_VOLUME, VOLUME_LEVEL));
}

}  // namespace
}  // namespace g2
