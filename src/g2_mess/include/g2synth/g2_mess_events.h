#pragma once

#include <cstdint>
#include <functional>

#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>

namespace g2 {

// Events of the message layer. Sender is the synthesizer object (or, for the slot's
// fallbacks, the slot or performance); SenderID is the synthesizer's GetID for what the
// G2 sent and the originator's ID for acknowledged messages. All run on the thread that
// processes messages; an unassigned event is not raised.
using TMidiCCRecieveEvent = std::function<void(TObject* sender, int senderID, uint8_t midiCC)>;
using TAfterRetrievePatch =
    std::function<void(TObject* sender, int senderID, uint8_t aSlot, uint8_t aBank, uint8_t aPatch)>;
using TSynthSettingsUpdateEvent = std::function<void(TObject* sender, int senderID)>;
using TStartStopCommunicationEvent = std::function<void(TObject* sender, int senderID, uint8_t stop)>;
using TPerfSettingsUpdateEvent = std::function<void(TObject* sender, int senderID, bool perfMode)>;
using TPatchUpdateEvent = std::function<void(TObject* sender, int senderID, int patchIndex)>;
using TVariationChangeEvent = std::function<void(TObject* sender, int senderID, int slot, int variation)>;
using TCopyVariationEvent =
    std::function<void(TObject* sender, int senderID, int slot, int fromVariation, int toVariation)>;
using TParamChangeMessEvent = std::function<void(TObject* sender, int senderID, int slot, int variation,
                                                 TLocationType location, int moduleIndex, int paramIndex, int aValue)>;
using TSelectParamPageEvent = std::function<void(TObject* sender, int senderID, int paramPage)>;
using TSetModuleLabelEvent =
    std::function<void(TObject* sender, int senderID, int patchIndex, TLocationType location, int moduleIndex)>;
using TSetParamLabelEvent =
    std::function<void(TObject* sender, int senderID, int patchIndex, TLocationType location, int moduleIndex)>;

}  // namespace g2
