#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace g2 {

class TG2Server;

// What a transport in the server role keeps of its sharing: the server (TG2Server) while
// it runs, a generation that names it (so that work posted for one server never runs for
// a later one, wherever it lies in memory), who wrote each parameter last and how many
// requests of each connection went unanswered in a row.
//
// Threads: the server, the parameter sources and the counts belong to the user-interface
// thread; Generation may be read on any thread (the send thread tags its posts with it).
// No lock: the one value other threads read is atomic.
class TSharingHost {
public:
  // A source of a parameter write besides the connections' IDs and 0 (this program).
  static constexpr int kParamSourceG2 = -1;
  static constexpr int kParamSourceUnknown = -2;
  static constexpr size_t kMaxParamSources = 16384;
  // Requests of a connection that go unanswered in a row before it is closed.
  static constexpr int kMaxClientTimeouts = 3;

  TSharingHost();
  TSharingHost(const TSharingHost&) = delete;
  TSharingHost& operator=(const TSharingHost&) = delete;
  ~TSharingHost();

  // The running server, or none.
  TG2Server* Server() const { return FServer.get(); }
  // A generation for the next server, never given before (work made for it may be
  // posted before it runs).
  uint64_t ReserveGeneration() { return ++FLastGeneration; }
  // aServer (started) is the running one from now on, under aGeneration (reserved).
  void Attach(std::unique_ptr<TG2Server> aServer, uint64_t aGeneration);
  // Stops and drops the server; posts for it no longer run.
  void Detach();
  // The running server's generation; 0 when none runs. Any thread.
  uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }

  // A request of this connection ended; true when it is the kMaxClientTimeouts-th in a
  // row without an answer (its count starts again).
  bool CountAnswer(int aConnectionID, bool aTimedOut);
  void ForgetConnection(int aConnectionID) { FClientTimeouts.erase(aConnectionID); }

  // The G2 answered a request (it took every frame written before the request).
  void NoteAnswer() { ++FAnswers; }
  // A parameter value written to the G2 (or, kParamSourceG2, turned on it) by aSource.
  // Returns the source of the write of that parameter before it (aSource itself when
  // there was none; kParamSourceUnknown after the record was forgotten at its bound).
  int NoteParamWrite(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aVariation,
                     int aSource);
  // The last write of that parameter came from this program or a client and no answer
  // of the G2 came since: a knob turned now may have crossed it.
  bool MayCross(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aVariation) const;
  // Forgets the parameter sources and answers (a connection ended).
  void ResetParams();

private:
  static uint32_t ParamKey(uint8_t aSlot, uint8_t aLocation, uint8_t aModule, uint8_t aParam, uint8_t aVariation);

  struct TParamSource {
    int Source = 0;
    uint64_t Answers = 0;  // FAnswers when it was written
  };

  std::unique_ptr<TG2Server> FServer;
  uint64_t FLastGeneration = 0;
  std::atomic<uint64_t> FGeneration{0};
  std::unordered_map<uint32_t, TParamSource> FParamSources;  // bounded by kMaxParamSources
  bool FParamSourcesForgotten = false;
  uint64_t FAnswers = 0;  // requests the G2 answered in this connection
  std::map<int, int> FClientTimeouts;
};

}  // namespace g2
