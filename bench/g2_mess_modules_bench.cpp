// Copying a group of modules: building the command that pastes a copy of 50 cabled
// modules (with its undo), and building it, applying it as the G2's acknowledgement
// applies it and applying its undo, which deletes the copies again. CPU time per copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "g2_file_module.h"
#include "g2_file_patch_part.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_slot.h"
#include "module_list.h"
#include "sample_files.h"

namespace {

constexpr int kModules = 50;

// A host whose slot 0 holds 50 cabled modules in each location, and a copy of the FX
// modules going to the columns beside them.
struct TCopyFixture {
  g2::TG2Mess Host;
  std::unique_ptr<g2::TG2FilePatch> Clipboard;

  TCopyFixture() {
    Host.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
    g2::TG2MessPatch& patch = Patch();
    g2::FillSamplePatch(patch, kModules);
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltFX);
    for (int i = 0; i < modules.Count(); ++i) modules.Items(i)->SetSelected(true);
    Clipboard = g2::TG2FilePatch::CopyModules(patch, patch.GetPatchPart(g2::ltFX)->SelectedModuleList());
    const g2::TModuleList& copies = Clipboard->GetModuleList(g2::ltFX);
    for (int i = 0; i < copies.Count(); ++i) {
      copies.Items(i)->SetNewCol(static_cast<uint8_t>(20 + i % 10));
      copies.Items(i)->SetNewRow(static_cast<uint8_t>(4 * (i / 10)));
    }
  }
  g2::TG2MessPatch& Patch() { return Host.GetSlot(0).GetPatch(); }
  std::unique_ptr<g2::TG2SendMessage> Build() {
    return Patch().CreateCopyModulesMessage(*Clipboard->GetPatchPart(g2::ltFX), g2::ltFX, g2::ltFX, true);
  }
  // Applies aCommand as an acknowledged command; false when it was refused.
  bool Apply(g2::TG2SendMessage& aCommand) {
    aCommand.PrepareForSend();
    g2::TMemoryStream stream(aCommand.Bytes());
    const bool applied = Host.ProcessSendMessage(stream, 0);
    Host.CommitSendMessage(aCommand, applied);
    return applied;
  }
};

void BM_BuildCopyOf50Modules(benchmark::State& state) {
  TCopyFixture fixture;
  size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<g2::TG2SendMessage> command = fixture.Build();
    bytes = command->Bytes().size();
    benchmark::DoNotOptimize(command.get());
  }
  state.counters["command_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildCopyOf50Modules)->Unit(benchmark::kMicrosecond);

void BM_BuildApplyAndUndoCopyOf50Modules(benchmark::State& state) {
  TCopyFixture fixture;
  const int before = fixture.Patch().GetModuleCount(g2::ltFX);
  bool refused = false;
  for (auto _ : state) {
    std::unique_ptr<g2::TG2SendMessage> command = fixture.Build();
    refused |= !fixture.Apply(*command);
    refused |= fixture.Patch().GetModuleCount(g2::ltFX) != before + kModules;
    std::unique_ptr<g2::TG2SendMessage> undo = fixture.Patch().TakeUndoCommand();
    refused |= !undo || !fixture.Apply(*undo);
  }
  if (refused || fixture.Patch().GetModuleCount(g2::ltFX) != before) state.SkipWithError("a command was refused");
}
BENCHMARK(BM_BuildApplyAndUndoCopyOf50Modules)->Unit(benchmark::kMicrosecond);

}  // namespace
