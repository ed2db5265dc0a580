#pragma once

// The fixture of the patch editing tests: a host that holds the test device's patches,
// and commands applied as the G2's acknowledgement applies them.

#include <gtest/gtest.h>

#include <memory>

#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "mess_test_util.h"

namespace g2 {

constexpr int kSender = 42;
constexpr uint8_t kSlot = 1;

// The FX connectors of a patch.
inline TG2FileConnector& Output(TG2MessPatch& p, uint8_t aModule, int aIndex) {
  return *p.GetModule(ltFX, aModule)->GetOutputConnector(aIndex);
}
inline TG2FileConnector& Input(TG2MessPatch& p, uint8_t aModule, int aIndex) {
  return *p.GetModule(ltFX, aModule)->GetInputConnector(aIndex);
}

// Slot 1 of the test device holds, in each location, modules 1 (type 12), 2 (20), 3 (31),
// 4 (4) and 5 (7), cabled 1-2-3-4-5; knobs on the first parameter of modules 1, 4 and 5;
// controller 24 last; a label on module 3 and on parameter 0 of module 4.
class PatchEditTest : public TMessTest {
protected:
  void SetUp() override {
    for (uint8_t s = 0; s < NSLOTS; ++s) ASSERT_TRUE(Answer(PatchAnswer(s)));
    // The global knobs of the device: 0 on slot 0, 7 on slot 2.
    ASSERT_TRUE(Answer(Bytes{0x01, 0x0C, 0x00} + GlobalKnobChunk(*devicePerf)));
  }
  TG2MessPatch& Patch() { return host.GetSlot(kSlot).GetPatch(); }
  // Everything an edit may change: the patch's chunks and the global knobs.
  Bytes State() { return PatchChunks(Patch()) + GlobalKnobChunk(host.GetPerformance()); }
  // Applies aCommand as the acknowledgement of the G2 does, and ends its life.
  bool Apply(TG2SendMessage& aCommand, int aSender = kSender) {
    TMemoryStream stream(FramedBytes(aCommand));
    const bool applied = host.ProcessSendMessage(stream, aSender);
    host.CommitSendMessage(aCommand, applied);
    return applied;
  }
  bool UndoOne() {
    std::unique_ptr<TG2SendMessage> undo = Patch().TakeUndoCommand();
    return undo && Apply(*undo);
  }
};

}  // namespace g2
