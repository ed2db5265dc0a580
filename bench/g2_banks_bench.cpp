// The banks' librarian against the virtual G2 waiting a USB-like 1 ms before each
// answer: 100 stored entries (80 patches, 20 performances) read as files with the
// loaded work put back at the end (what `g2ctl backup --banks` does), and the same 100
// stored into empty banks (what `g2ctl restore` does). The counters give the requests
// per entry and the protocol's bound: the G2 takes one request at a time, so a run
// cannot be faster than requests x the device's wait; "vs_bound" is the time over that
// bound (the goal: within 1.2). Not run by CI.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "g2.h"
#include "g2_banks.h"
#include "g2_session.h"
#include "sample_files.h"

namespace {

constexpr int kPatches = 80;
constexpr int kPerformances = 20;
constexpr int kLatencyMs = 1;

// A folder of 100 files for G2_VIRTUAL_BANKS, and one that is empty.
struct TBankFiles {
  TBankFiles() {
    std::filesystem::create_directories(Folder / "banks");
    std::filesystem::create_directories(Folder / "empty");
    const std::unique_ptr<g2::TG2File> g2 = g2::SampleG2();
    for (int i = 0; i < kPatches; ++i) {
      auto patch = g2::Construct<g2::TG2FilePatch>();
      patch->SetG2(g2.get());
      g2::FillSamplePatch(*patch, 2 + i % 4, i);
      Files.push_back(g2::SaveContainer(*patch, g2::TContainerKind::PatchFile));
      g2::WriteFileAtomically((Folder / "banks" / ("P" + std::to_string(100 + i) + ".pch2")).string(), Files.back());
    }
    for (int i = 0; i < kPerformances; ++i) {
      std::unique_ptr<g2::TG2FilePerformance> performance = g2::MakeSamplePerformance(*g2, 2 + i % 3);
      Files.push_back(g2::SaveContainer(*performance, g2::TContainerKind::PerformanceFile));
      g2::WriteFileAtomically((Folder / "banks" / ("S" + std::to_string(100 + i) + ".prf2")).string(), Files.back());
    }
  }
  ~TBankFiles() { std::filesystem::remove_all(Folder); }
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("g2_banks_bench_" + std::to_string(getpid()));
  std::vector<std::vector<uint8_t>> Files;
};

const TBankFiles& Files() {
  static const TBankFiles files;
  return files;
}

// The round trip of the smallest request (the performance's version query: 9 bytes
// out, an embedded answer back) on aSession, in seconds: the mean of 200.
double RoundTrip(g2::TG2Session& aSession) {
  constexpr int kTrips = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i)
    if (!aSession.Request(aSession.G2().CreateGetPatchVersionMessage()).Acknowledged()) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTrips;
}

// The counters: requests (per entry), the bounds (requests x the device's wait;
// requests x the round trip measured) and the time over each.
void Report(benchmark::State& state, int aRequests, int aEntries, double aRoundTrip) {
  const double seconds = state.iterations() == 0 ? 0 : state.counters["seconds"] / state.iterations();
  const double bound = aRequests * kLatencyMs / 1000.0;
  state.counters["requests"] = aRequests;
  state.counters["requests_per_entry"] = static_cast<double>(aRequests) / aEntries;
  state.counters["round_trip_ms"] = aRoundTrip * 1000;
  state.counters["bound_s"] = bound;
  state.counters["vs_bound"] = bound > 0 ? seconds / bound : 0;
  state.counters["vs_round_trips"] = aRoundTrip > 0 ? seconds / (aRequests * aRoundTrip) : 0;
  state.counters["seconds"] = seconds;
}

// Runs aWork (which returns false, with Why(), when it failed) on a librarian of a
// session on the virtual G2 with the banks of aBanks, timed, and reports it.
template <typename TWork>
void RunTimed(benchmark::State& state, const char* aBanks, TWork aWork) {
  setenv("G2_VIRTUAL_BANKS", (Files().Folder / aBanks).c_str(), 1);
  setenv("G2_VIRTUAL_LATENCY_MS", std::to_string(kLatencyMs).c_str(), 1);
  g2::TG2Session session(VIRTUAL_G2_LIBRARY, nullptr);
  if (session.Start() != g2::TG2Session::TStart::stStarted) return state.SkipWithError(session.Why().c_str());
  int requests = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    g2::TG2Librarian librarian(session);
    librarian.RememberLoadedWork();
    if (!aWork(librarian) || !librarian.PutBackLoadedWork()) return state.SkipWithError(librarian.Why().c_str());
    state.counters["seconds"] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    requests = librarian.RequestsSent();
  }
  Report(state, requests, kPatches + kPerformances, RoundTrip(session));
}

// Every entry read as a file, the loaded work put back.
void BM_BackupOf100Entries(benchmark::State& state) {
  RunTimed(state, "banks", [](g2::TG2Librarian& librarian) {
    std::vector<uint8_t> file;
    for (const g2::TBankItem& item : librarian.Entries())
      if (!librarian.ReadEntry({item.Mode, item.Bank, item.Patch}, file)) return false;
    return true;
  });
}
BENCHMARK(BM_BackupOf100Entries)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Every file stored into empty banks (an upload and a store each), the loaded work put
// back. Each is acknowledged by R_OK, which the transport holds until the line has
// been quiet for a moment (the G2 also sends R_OK on its own): more than the bound.
void BM_RestoreOf100Entries(benchmark::State& state) {
  RunTimed(state, "empty", [](g2::TG2Librarian& librarian) {
    for (size_t i = 0; i < Files().Files.size(); ++i) {
      const bool performance = i >= static_cast<size_t>(kPatches);
      const g2::TBankPlace place{performance ? g2::kPerformanceMode : g2::kPatchMode, 0,
                                 static_cast<uint8_t>(performance ? i - kPatches : i)};
      const uint8_t slot = performance ? g2::kPerformanceSlot : 0;
      if (!librarian.Upload(Files().Files[i], "Entry " + std::to_string(i), slot) || !librarian.Store(slot, place))
        return false;
    }
    return true;
  });
}
BENCHMARK(BM_RestoreOf100Entries)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
