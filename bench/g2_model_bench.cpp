// The cost of loading the definition files and of creating modules from them, next to
// creating the same modules without definitions, so the share of the definition
// look-ups can be read off one run; and the cost of reading and writing a whole patch
// next to a plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "module_list.h"
#include "module_parameters.h"
#include "patch_chunk.h"

namespace {

const std::string kDefsDir = std::string(G2_TEST_DATA_DIR) + "/defs/";
constexpr uint8_t kTypes[] = {4, 7, 12, 20, 31};  // every type of the test definitions
constexpr int kModules = 300;

void BM_LoadModuleDefs(benchmark::State& state) {
  g2::TG2File g2;
  for (auto _ : state) g2.LoadModuleDefs(kDefsDir);
}
BENCHMARK(BM_LoadModuleDefs);

// Creates kModules modules of the test types into the FX location of a fresh patch.
void CreateModules(benchmark::State& state, g2::TG2File* g2) {
  for (auto _ : state) {
    auto patchOwner = g2::Construct<g2::TG2FilePatch>();
    g2::TG2FilePatch& patch = *patchOwner;
    patch.SetG2(g2);
    g2::TModuleList& list = patch.GetPatchPart(g2::ltFX)->ModuleList();
    for (int i = 0; i < kModules; ++i)
      list.AddModule(patch.CreateModule(g2::ltFX, static_cast<uint8_t>(i % 256), kTypes[i % std::size(kTypes)]));
    benchmark::DoNotOptimize(list.Items(kModules - 1));
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

void BM_CreateModulesFromDefinitions(benchmark::State& state) {
  g2::TG2File g2;
  g2.LoadModuleDefs(kDefsDir);
  CreateModules(state, &g2);
}
BENCHMARK(BM_CreateModulesFromDefinitions);

void BM_CreateModulesWithoutDefinitions(benchmark::State& state) { CreateModules(state, nullptr); }
BENCHMARK(BM_CreateModulesWithoutDefinitions);

// --- Reading and writing a whole patch, next to a plain copy of the same bytes.

namespace patch_io {

constexpr int kPatchModules = 100;

// Values of every module with parameters in nine variations, as a values chunk brings them.
void AddValues(g2::TG2FilePatch& patch, g2::TLocationType location, const g2::TG2FileModule& module, int seed) {
  g2::TModuleParameters& values = patch.GetParameterList(location);
  values.SetVariationCount(g2::NVARIATIONS);
  auto set = std::make_unique<g2::TParamSet>(&values);
  set->SetModuleIndex(module.ModuleIndex());
  set->SetParameterCount(module.ParameterCount());
  for (int v = 0; v < g2::NVARIATIONS; ++v) {
    auto params = std::make_unique<g2::TParams>(set.get());
    params->SetVariation(static_cast<uint8_t>(v));
    params->ParamValues().assign(static_cast<size_t>(module.ParameterCount()), static_cast<uint8_t>((seed + v) % 128));
    set->AddVariation(std::move(params));
  }
  values.AddParamSet(std::move(set));
}

// kPatchModules modules over both locations, each cabled to the one before it in its
// location, with values in nine variations, morph assignments and all 120 knobs assigned.
std::unique_ptr<g2::TG2FilePatch> LargePatch(g2::TG2File& g2) {
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(&g2);
  for (int i = 0; i < kPatchModules; ++i) {
    const auto location = static_cast<g2::TLocationType>(i % 2);
    const auto index = static_cast<uint8_t>(i / 2 + 1);
    g2::TG2FileModule* module =
        patch->AddModuleToPatch(location, patch->CreateModule(location, index, kTypes[i % std::size(kTypes)]));
    module->SetCol(static_cast<uint8_t>(i % 10));
    module->SetRow(static_cast<uint8_t>(i / 10));
    if (module->ParameterCount() > 0) AddValues(*patch, location, *module, i);
    if (index > 1) patch->AddCableToPatch(location, patch->CreateCable(location, i % 7, index - 1, 0, 1, index, 0));
    patch->SetMorphValue(location, index, 0, static_cast<uint8_t>(i % g2::NMORPHS), 20, static_cast<uint8_t>(i % 9));
  }
  for (int k = 0; k < g2::TKnobList::KnobCount; ++k)
    patch->AssignKnobInPatch(k, static_cast<g2::TLocationType>(k % 2), static_cast<uint8_t>(k % 50 + 1), 0);
  return patch;
}

g2::TByteBuffer Written(g2::TG2FilePatch& patch) {
  g2::TMemoryStream stream;
  g2::TPatchChunk chunk(stream);
  patch.Write(chunk, g2::NVARIATIONS);
  chunk.WriteCrc(stream);
  return stream.Bytes();
}

void BM_WritePatch(benchmark::State& state) {
  g2::TG2File g2;
  g2.LoadModuleDefs(kDefsDir);
  const std::unique_ptr<g2::TG2FilePatch> patch = LargePatch(g2);
  g2::TMemoryStream stream;
  for (auto _ : state) {
    stream.Clear();
    g2::TPatchChunk chunk(stream);
    patch->Write(chunk, g2::NVARIATIONS);
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.SetBytesProcessed(state.iterations() * stream.Size());
}
BENCHMARK(BM_WritePatch)->Unit(benchmark::kMicrosecond);

// Reads the large patch again and again; with definitions (state.range(0) 1) every
// module is built from its definition, without them only its record is kept.
void BM_ReadPatch(benchmark::State& state) {
  g2::TG2File g2;
  g2.LoadModuleDefs(kDefsDir);
  g2::TMemoryStream stream(Written(*LargePatch(g2)));
  auto patch = g2::Construct<g2::TG2FilePatch>();
  if (state.range(0) == 1) patch->SetG2(&g2);
  for (auto _ : state) {
    stream.SetPosition(0);
    g2::TPatchChunk chunk(stream);
    patch->Init();
    chunk.ReadChunk();
    patch->Read(chunk);
    benchmark::DoNotOptimize(patch->GetModuleCount(g2::ltVA));
  }
  state.SetBytesProcessed(state.iterations() * stream.Size());
}
BENCHMARK(BM_ReadPatch)->Unit(benchmark::kMicrosecond)->ArgName("definitions")->Arg(1)->Arg(0);

// The floor: copying the bytes of the same patch.
void BM_CopyPatchBytes(benchmark::State& state) {
  g2::TG2File g2;
  g2.LoadModuleDefs(kDefsDir);
  const g2::TByteBuffer bytes = Written(*LargePatch(g2));
  g2::TByteBuffer target(bytes.size());
  for (auto _ : state) {
    std::copy(bytes.begin(), bytes.end(), target.begin());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyPatchBytes)->Unit(benchmark::kMicrosecond);

}  // namespace patch_io

}  // namespace
