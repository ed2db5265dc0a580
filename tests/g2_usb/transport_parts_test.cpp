// The transport's parts without a device: the parameter-update buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2_protocol.h"
#include "g2_usb.h"
#include "g2_usb_slot.h"
#include "golden_files.h"
#include "param_upd_buffer.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

// Location, module and parameter stay fixed, so two records from here differ in value and client
// ID only. That makes the client ID the one thing that can tell their identities apart in these
// tests.
TParamUpdRec SetParam(uint8_t aValue, int aClientID = 0) {
  TParamUpdRec rec;
  rec.SubCmd = S_SET_PARAM;
  rec.Location = 1;
  rec.Module = 1;
  rec.Param = 0;
  rec.Value = aValue;
  rec.ClientID = aClientID;
  return rec;
}

TEST(ParamUpdBuffer, ManyChangesOfOneParameterGiveOneFrameOfTheLastValue) {
  TParamUpdBuffer buffer;
  // 65 changes, 0 to 0x40, go into one record. Even the first value, 0, counts as a change,
  // because a new record starts from 0x80 and not from 0.
  for (uint8_t value = 0; value <= 0x40; ++value) EXPECT_EQ(buffer.Add(SetParam(value)), TParamUpdBuffer::TAddResult::arChanged);
  std::vector<Bytes> frames;
  buffer.TakeChanged(0, frames);
  // Slot 0, version 0, VA, module 1, parameter 0, value 0x40, variation 0.
  ASSERT_EQ(frames.size(), 1u);
  // The length field 00 0D counts the whole frame: 2 length bytes, 9 message bytes and 2 CRC bytes
  // make 13.
  EXPECT_EQ(frames[0], (Bytes{0x00, 0x0D, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x40, 0x00, 0x08, 0x1C}));
  frames.clear();
  // Taking the frames clears the pending state but keeps the record with its last value. So a
  // second take gives nothing, and adding 0x40 again is no change.
  buffer.TakeChanged(0, frames);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(buffer.Add(SetParam(0x40)), TParamUpdBuffer::TAddResult::arUnchanged);
}

TEST(ParamUpdBuffer, ChangesOfDifferentOriginsAreKeptApart) {
  TParamUpdBuffer buffer;
  buffer.Add(SetParam(5));
  // Same parameter and same value, but client ID 7 instead of 0: this must become a second record
  // with a frame of its own and not merge with the first.
  buffer.Add(SetParam(5, 7));
  EXPECT_EQ(buffer.Count(), 2u);
  std::vector<Bytes> frames;
  buffer.TakeChanged(2, frames);
  ASSERT_EQ(frames.size(), 2u);
  // Index 3 follows the two length bytes and the 01. The byte is 0x38 plus the slot, so slot 2
  // gives 0x3A.
  EXPECT_EQ(frames[0][3], 0x3A);  // slot 2's command byte
}

TEST(ParamUpdBuffer, ANewRecordHoldingTheStartValueIsNoChange) {
  TParamUpdBuffer buffer;
  // The record is stored although nothing has to be sent for it, so the count is 1 while no change
  // is pending.
  EXPECT_EQ(buffer.Add(SetParam(0x80)), TParamUpdBuffer::TAddResult::arUnchanged);
  EXPECT_FALSE(buffer.HasChanges());
  EXPECT_EQ(buffer.Count(), 1u);
}

TEST(ParamUpdBuffer, AtItsBoundWrittenRecordsMakeRoomAndOnlyPendingOnesFillIt) {
  TParamUpdBuffer buffer;
  // A lambda without a return value, because ASSERT_EQ leaves its function with a plain return. A
  // failure in here ends the fill, not the test around it.
  const auto fill = [&buffer](int aClientBase) {
    // One record per parameter identity: client IDs tell them apart.
    for (size_t i = 0; i < TParamUpdBuffer::kMaxRecords; ++i)
      ASSERT_EQ(buffer.Add(SetParam(1, aClientBase + static_cast<int>(i))), TParamUpdBuffer::TAddResult::arChanged);
  };
  fill(1);
  // Client ID 0 is not among the stored IDs 1 to kMaxRecords, so it needs a new record. The buffer
  // must refuse it instead of dropping a change that has not been written.
  EXPECT_EQ(buffer.Add(SetParam(1, 0)), TParamUpdBuffer::TAddResult::arFull);  // every one is pending
  std::vector<Bytes> frames;
  buffer.TakeChanged(0, frames);
  EXPECT_EQ(frames.size(), TParamUpdBuffer::kMaxRecords);
  // These IDs start right after the first range, so no record can be reused by identity. Every add
  // has to take the place of a written record, and the count stays at the bound.
  fill(1 + static_cast<int>(TParamUpdBuffer::kMaxRecords));  // the written ones made room
  EXPECT_EQ(buffer.Count(), TParamUpdBuffer::kMaxRecords);
  // The second fill is pending again, so the buffer is as full as it was before the frames were
  // taken.
  EXPECT_EQ(buffer.Add(SetParam(1, 0)), TParamUpdBuffer::TAddResult::arFull);
}

// The three parameter updates of a slot, as they leave the buffer: a slot command without
// answer (0x38 + slot), framed with the CRC, each assembled by hand.
TEST(ParamUpdBuffer, TheSlotsUpdatesLeaveAsTheirFrames) {
  TG2USB g2;
  g2.SetIsServer(true);
  TG2USBSlot& slot = g2.GetSlot(2);
  slot.SetPatchVersion(7);
  slot.SendSetParamMessage(1, 3, 4, 0x55, 6);
  slot.SendSelParamMessage(0, 9, 2);
  slot.SendSetMorphMessage(1, 3, 4, 5, 128, 1, 6);
  std::vector<Bytes> frames;
  g2.ParamUpdBuf(2).TakeChanged(2, frames);
  const std::vector<Bytes> expected = {
      golden::CommandFrame({0x01, 0x3A, 7, S_SET_PARAM, 1, 3, 4, 0x55, 6}),
      golden::CommandFrame({0x01, 0x3A, 7, S_SEL_PARAM, 0x00, 0, 9, 2}),
      golden::CommandFrame({0x01, 0x3A, 7, S_SET_MORPH_RANGE, 1, 3, 4, 5, 128, 1, 6}),
  };
  EXPECT_EQ(frames, expected);
}

}  // namespace
}  // namespace g2
