// The built-in module facts: what their first use costs, and loading a patch of 200
// modules of the types they describe (100 in each location, cabled on every connector,
// 9 variations) with the facts, without them (bare modules), with the facts and every
// module's objects asked for, and with definition files written from them (which make
// every module's objects as it is read).
#include <benchmark/benchmark.h>

#include <filesystem>

#include <unistd.h>

#include "facts_patch.h"
#include "facts_template.h"
#include "g2.h"

namespace {

// The first module of a type that nothing in this program made before: the facts'
// template of the type is made then. Runs once (a second run would find it made).
void BM_FirstModuleOfATypeFromFacts(benchmark::State& state) {
  g2::TG2File g2;
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(&g2);
  for (auto _ : state) {
    const std::unique_ptr<g2::TG2FileModule> module = patch->CreateModule(g2::ltVA, 1, 180);  // Operator
    benchmark::DoNotOptimize(module->Param(module->ParameterCount() - 1));  // 25 parameters made
  }
}
BENCHMARK(BM_FirstModuleOfATypeFromFacts)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Making the template of every type the facts describe: the most their use can cost.
void BM_MakeEveryFactsTemplate(benchmark::State& state) {
  for (auto _ : state)
    for (const g2::TModuleFact& fact : g2::ModuleFactTable())
      benchmark::DoNotOptimize(g2::MakeModuleFactsTemplate(fact));
}
BENCHMARK(BM_MakeEveryFactsTemplate)->Unit(benchmark::kMicrosecond);

// The patch file of 200 modules, as bytes.
const std::vector<uint8_t>& PatchOf200Modules() {
  static const std::vector<uint8_t> bytes = [] {
    g2::TG2File g2;
    auto patch = g2::Construct<g2::TG2FilePatch>();
    patch->SetG2(&g2);
    const std::vector<int> types = g2::ModuleFactTypes();
    for (const g2::TLocationType location : {g2::ltFX, g2::ltVA}) {
      std::vector<int> some;
      for (size_t i = 0; i < 100; ++i) some.push_back(types[(i * 7 + location * 100) % types.size()]);
      g2::AddPackedModules(*patch, location, some);
      g2::CableEveryConnector(*patch, location);
    }
    return g2::SaveContainer(*patch, g2::TContainerKind::PatchFile);
  }();
  return bytes;
}

enum TDescribe { kFacts, kBare, kFiles };

// Loads the patch; with aUseAll, then asks every module for its last parameter and
// connectors, as a program that shows them does.
void BM_Load200Modules(benchmark::State& state, TDescribe describe, bool aUseAll) {
  g2::TG2File g2;
  if (describe == kBare) g2.SetUseModuleFacts(false);
  if (describe == kFiles) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("g2_facts_bench_" + std::to_string(::getpid()));
    g2::WriteModuleFactsDefinitions(folder.string());
    g2.LoadModuleDefs(folder.string() + "/");
    std::filesystem::remove_all(folder);
  }
  const std::vector<uint8_t>& bytes = PatchOf200Modules();
  for (auto _ : state) {
    const g2::TLoadedData loaded = g2::LoadContainer(bytes, g2::TContainerKind::PatchFile, &g2);
    if (!aUseAll) continue;
    for (const g2::TLocationType location : {g2::ltFX, g2::ltVA}) {
      const g2::TModuleList& modules = loaded.Patch()->GetPatchPart(location)->ModuleList();
      for (int i = 0; i < modules.Count(); ++i) {
        const g2::TG2FileModule& module = *modules.Items(i);
        benchmark::DoNotOptimize(module.ParameterCount() + module.InConnectorCount() + module.OutConnectorCount());
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(BM_Load200Modules, facts, kFacts, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load200Modules, bare, kBare, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load200Modules, facts_every_object, kFacts, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load200Modules, definition_files, kFiles, false)->Unit(benchmark::kMicrosecond);

}  // namespace
