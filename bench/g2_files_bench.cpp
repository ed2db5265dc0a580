// Loading and saving patch and performance files, and encoding and decoding SysEx
// dumps, in bytes per second of the file or dump. The patch holds 40 modules in each
// location; the performance four such patches. The round trips load a patch of a usual
// size (50 modules in each location, cables, 9 variations, knobs, labels) and save it
// again, with and without module definitions: through the one header into a new
// patch, and into a patch that exists already.
#include <benchmark/benchmark.h>

#include "g2.h"
#include "golden_files.h"
#include "sample_files.h"

namespace {

constexpr int kModules = 40;
constexpr int kRealisticModules = 50;

// The sample component, patch and performance, made once.
struct TSamples {
  std::unique_ptr<g2::TG2File> G2 = g2::SampleG2();
  std::unique_ptr<g2::TG2FilePatch> Patch = g2::MakeSamplePatch(*G2, kModules);
  std::unique_ptr<g2::TG2FilePerformance> Performance = g2::MakeSamplePerformance(*G2, kModules);
};

const TSamples& Samples() {
  static const TSamples samples;
  return samples;
}

g2::TG2FileDataStream& Sample(bool performance) {
  return performance ? static_cast<g2::TG2FileDataStream&>(*Samples().Performance) : *Samples().Patch;
}

// Writes data in one container; reads a container from a stream.
using TSave = void (*)(g2::TG2FileDataStream& data, g2::TStream& stream);
using TLoad = void (*)(g2::TStream& stream);

void SaveFile(g2::TG2FileDataStream& data, g2::TStream& stream) { data.SaveToFile(stream); }
void EncodeDump(g2::TG2FileDataStream& data, g2::TStream& stream) { data.SaveMidiToStream(stream); }
void LoadFile(g2::TStream& stream) { benchmark::DoNotOptimize(g2::TG2FileDataStream::LoadFileData(stream)); }
void DecodeDump(g2::TStream& stream) {
  g2::TG2FileDataStream decoder;
  benchmark::DoNotOptimize(decoder.CreateFromMidiStream(stream, nullptr));
}

// Saving the sample into a fresh stream.
void BM_Save(benchmark::State& state, bool performance, TSave save) {
  g2::TG2FileDataStream& data = Sample(performance);
  int64_t size = 0;
  for (auto _ : state) {
    g2::TMemoryStream stream;
    save(data, stream);
    size = stream.Size();
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// Loading what save wrote, from a stream over its bytes.
void BM_Load(benchmark::State& state, bool performance, TSave save, TLoad load) {
  g2::TMemoryStream saved;
  save(Sample(performance), saved);
  for (auto _ : state) {
    g2::TMemoryStream stream(saved.Bytes());
    load(stream);
  }
  state.SetBytesProcessed(state.iterations() * saved.Size());
}

// A patch file of a usual size, as bytes.
const std::vector<uint8_t>& RealisticPatchFile() {
  static const std::vector<uint8_t> bytes = [] {
    g2::TMemoryStream stream;
    g2::MakeSamplePatch(*Samples().G2, kRealisticModules)->SaveToFile(stream);
    return stream.Bytes();
  }();
  return bytes;
}

// Loads the patch file through the one header (with or without definitions) and saves
// it again; bytes per second of the file, per round trip.
void BM_RoundTrip(benchmark::State& state, bool withDefinitions) {
  const std::vector<uint8_t>& file = RealisticPatchFile();
  g2::TG2File* g2 = withDefinitions ? Samples().G2.get() : nullptr;
  for (auto _ : state) {
    g2::TLoadedData loaded = g2::LoadContainer(file, g2::TContainerKind::PatchFile, g2);
    benchmark::DoNotOptimize(g2::SaveContainer(*loaded.Data, g2::TContainerKind::PatchFile));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// The same round trip into a patch that exists already (LoadFromFile keeps the patch
// as it was when the file is bad, so it reads into a second patch and swaps).
void BM_RoundTripIntoExistingPatch(benchmark::State& state, bool withDefinitions) {
  const std::vector<uint8_t>& file = RealisticPatchFile();
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(withDefinitions ? Samples().G2.get() : nullptr);
  for (auto _ : state) {
    g2::TMemoryStream in(file);
    patch->LoadFromFile(in);
    g2::TMemoryStream out;
    patch->SaveToFile(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The small patch file of the golden tests (one module; 0.4 KB) loaded and saved again:
// with zero padding bits, and with padding bits that are not zero in every chunk that
// ends inside a byte, which the save puts back.
void BM_RoundTripGolden(benchmark::State& state, bool padded) {
  const std::vector<uint8_t> file = g2::golden::FileOf(0, g2::golden::PatchChunks(true, 0, padded));
  for (auto _ : state) {
    g2::TLoadedData loaded = g2::LoadContainer(file, g2::TContainerKind::PatchFile);
    benchmark::DoNotOptimize(g2::SaveContainer(*loaded.Data, g2::TContainerKind::PatchFile));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

BENCHMARK_CAPTURE(BM_RoundTrip, RealisticPatchWithoutDefinitions, false);
BENCHMARK_CAPTURE(BM_RoundTrip, RealisticPatchWithDefinitions, true);
BENCHMARK_CAPTURE(BM_RoundTripIntoExistingPatch, RealisticPatchWithoutDefinitions, false);
BENCHMARK_CAPTURE(BM_RoundTripIntoExistingPatch, RealisticPatchWithDefinitions, true);
BENCHMARK_CAPTURE(BM_RoundTripGolden, ZeroPadding, false);
BENCHMARK_CAPTURE(BM_RoundTripGolden, KeptPadding, true);
BENCHMARK_CAPTURE(BM_Save, PatchFile, false, SaveFile);
BENCHMARK_CAPTURE(BM_Load, PatchFile, false, SaveFile, LoadFile);
BENCHMARK_CAPTURE(BM_Save, PerformanceFile, true, SaveFile);
BENCHMARK_CAPTURE(BM_Load, PerformanceFile, true, SaveFile, LoadFile);
BENCHMARK_CAPTURE(BM_Save, PatchSysEx, false, EncodeDump);
BENCHMARK_CAPTURE(BM_Load, PatchSysEx, false, EncodeDump, DecodeDump);
BENCHMARK_CAPTURE(BM_Save, PerformanceSysEx, true, EncodeDump);
BENCHMARK_CAPTURE(BM_Load, PerformanceSysEx, true, EncodeDump, DecodeDump);

}  // namespace
