// The cost of loading the definition files and of creating modules from them, next to
// creating the same modules without definitions, so the share of the definition
// look-ups can be read off one run.
#include <benchmark/benchmark.h>

#include <string>

#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "module_list.h"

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
    g2::TG2FilePatch patch;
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

}  // namespace
