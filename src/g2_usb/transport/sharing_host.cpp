/*
 * Ties the running server to the generation that names it, and keeps two records beside it:
 * time-outs in a row per connection, and the last writer of each parameter. NoteParamWrite stamps
 * a write with FAnswers, and MayCross compares that stamp with the count as it is now.
 */
#include "sharing_host.h"

#include "g2_server.h"

namespace g2 {

TSharingHost::TSharingHost() = default;

TSharingHost::~TSharingHost() { Detach(); }

void TSharingHost::Attach(std::unique_ptr<TG2Server> aServer, uint64_t aGeneration) {
  FServer = std::move(aServer);
  FGeneration.store(aGeneration, std::memory_order_release);
}

void TSharingHost::Detach() {
  // Zeroed before Stop, so that a thread reading the generation while the server stops already
  // finds none.
  FGeneration.store(0, std::memory_order_release);
  if (!FServer) return;
  FServer->Stop();
  FServer.reset();
}

bool TSharingHost::CountAnswer(int aConnectionID, bool aTimedOut) {
  if (aConnectionID == 0) return false;
  if (!aTimedOut) {
    FClientTimeouts.erase(aConnectionID);
    return false;
  }
  // A new entry starts at 0: the first two time-outs leave 1 and 2, the third returns true.
  if (++FClientTimeouts[aConnectionID] < kMaxClientTimeouts) return false;
  FClientTimeouts.erase(aConnectionID);
  return true;
}

uint32_t TSharingHost::ParamKey(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                uint8_t aVariation) {
  // Slot, location, module, parameter and variation lie side by side without overlap: 1, 1, 2, 3,
  // 0 gives 0x502030. Variations above 15 would share keys with lower ones.
  return (static_cast<uint32_t>(aSlot & 0x03) << 22) | (static_cast<uint32_t>(aLocation & 0x03) << 20) |
         (static_cast<uint32_t>(aModule) << 12) | (static_cast<uint32_t>(aParam) << 4) | (aVariation & 0x0F);
}

int TSharingHost::NoteParamWrite(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                                 uint8_t aVariation, int aSource) {
  const uint32_t key = ParamKey(aSlot, aLocation, aModule, aParam, aVariation);
  // Bounded: past the bound what came before is forgotten, and the next change of each
  // parameter counts as overtaken (its sender hears of it once more).
  if (FParamSources.size() >= kMaxParamSources && FParamSources.find(key) == FParamSources.end()) {
    FParamSources.clear();
    FParamSourcesForgotten = true;
  }
  // An existing entry is left as it is, so its old source can still be read before it is
  // overwritten.
  const auto [place, added] = FParamSources.try_emplace(key, TParamSource{aSource, FAnswers});
  const int previous = added ? (FParamSourcesForgotten ? kParamSourceUnknown : aSource) : place->second.Source;
  place->second = TParamSource{aSource, FAnswers};
  return previous;
}

bool TSharingHost::MayCross(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam,
                            uint8_t aVariation) const {
  const auto last = FParamSources.find(ParamKey(aSlot, aLocation, aModule, aParam, aVariation));
  return last != FParamSources.end() && last->second.Source != kParamSourceG2 && last->second.Answers == FAnswers;
}

void TSharingHost::ResetParams() {
  FParamSources.clear();
  FParamSourcesForgotten = false;
  // May restart at 0 only because no stamp outlives the clear above.
  FAnswers = 0;
}

}  // namespace g2
