// The editor's patch area on the offscreen platform, with a patch of 200 modules (the
// types of the built-in facts, packed in columns of the VA area) and 300 cables: building
// the geometry, opening the patch in the view (the geometry and the scroll range), one
// paint of the whole window after opening, and the work of one knob change (the value
// stored, RefreshModule, and the paint of the one module's area it asks for).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "facts_patch.h"
#include "g2.h"
#include "patch_view.h"

namespace {

constexpr int kModules = 200;
constexpr int kCables = 300;
const QSize kWindow(1600, 1000);

struct TBigPatch {
  g2::TG2File G2;
  std::unique_ptr<g2::TG2FilePatch> Patch;

  TBigPatch() {
    Patch = g2::Construct<g2::TG2FilePatch>();
    Patch->SetG2(&G2);
    // The facts' types with inputs and outputs, in turn.
    std::vector<int> types;
    for (const int type : g2::ModuleFactTypes()) {
      const auto probe = Patch->CreateModule(g2::ltVA, 1, static_cast<uint8_t>(type));
      if (probe->InConnectorCount() > 0 && probe->OutConnectorCount() > 0) types.push_back(type);
    }
    std::vector<int> chosen;
    for (int i = 0; i < kModules; ++i) chosen.push_back(types[static_cast<size_t>(i) % types.size()]);
    g2::AddPackedModules(*Patch, g2::ltVA, chosen);
    // Each cable from an output of one module to an input of one further on.
    const g2::TModuleList& modules = Patch->GetPatchPart(g2::ltVA)->ModuleList();
    for (int k = 0; k < kCables; ++k) {
      const g2::TG2FileModule& from = *modules.Items(k % kModules);
      const g2::TG2FileModule& to = *modules.Items((k * 7 + 3) % kModules);
      Patch->AddCableToPatch(g2::ltVA, Patch->CreateCable(g2::ltVA, g2::COLOR_BLUE, from.ModuleIndex(),
                                                          static_cast<uint8_t>(k % from.OutConnectorCount()), 1,
                                                          to.ModuleIndex(), static_cast<uint8_t>(k % to.InConnectorCount())));
    }
  }
};

TBigPatch& BigPatch() {
  static TBigPatch patch;
  return patch;
}

void BM_BuildGeometry(benchmark::State& state) {
  const g2::TG2FilePatch& patch = *BigPatch().Patch;
  for (auto _ : state) {
    const g2::TPatchGeometry geometry(patch);
    benchmark::DoNotOptimize(geometry.Area(g2::ltVA).Cables.data());
  }
  const g2::TPatchGeometry geometry(patch);
  state.counters["modules"] = static_cast<double>(geometry.Area(g2::ltVA).Modules.size());
  state.counters["cables"] = static_cast<double>(geometry.Area(g2::ltVA).Cables.size());
}
BENCHMARK(BM_BuildGeometry)->Unit(benchmark::kMillisecond);

void BM_OpenPatchInView(benchmark::State& state) {
  g2::TPatchView view;
  view.resize(kWindow);
  for (auto _ : state) {
    view.SetPatch(BigPatch().Patch.get());
    benchmark::DoNotOptimize(view.Geometry().Width());
  }
}
BENCHMARK(BM_OpenPatchInView)->Unit(benchmark::kMillisecond);

// Opening the patch and the first paint of everything the window shows (the cables
// painted once on their layer, the modules over the area).
void BM_OpenAndPaintWholeWindow(benchmark::State& state) {
  g2::TPatchView view;
  view.resize(kWindow);
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    view.SetPatch(BigPatch().Patch.get());
    QPainter painter(&image);
    view.Paint(painter, image.rect());
  }
}
BENCHMARK(BM_OpenAndPaintWholeWindow)->Unit(benchmark::kMillisecond);

// One knob turned: the value stored in the patch, the view told, and the paint of the
// area it asks for (one module's box, as the paint event of that update gets it).
void BM_KnobChangeRepaint(benchmark::State& state) {
  g2::TG2FilePatch& patch = *BigPatch().Patch;
  g2::TPatchView view;
  view.resize(kWindow);
  view.SetPatch(&patch);
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);  // the first paint after opening, as the window makes it
    view.Paint(painter, image.rect());
  }
  // A module in the middle of the window, with its cables over it.
  const g2::TModuleGeometry* module = view.Geometry().HitTest(view.ToGeometry(QPointF(400, 300))).Module;
  if (!module) module = &view.Geometry().Area(g2::ltVA).Modules.front();
  const QRect dirty = view.ToViewport(view.Geometry().ModuleRepaintRect(g2::ltVA, module->ModuleIndex)).toAlignedRect();
  uint8_t value = 0;
  for (auto _ : state) {
    value = static_cast<uint8_t>((value + 1) % 128);
    patch.SetParamInPatch(g2::ltVA, module->ModuleIndex, 0, patch.GetActiveVariation(), value);
    view.RefreshModule(g2::ltVA, module->ModuleIndex);
    QPainter painter(&image);
    view.Paint(painter, dirty);
  }
  state.counters["area_share_%"] = 100.0 * dirty.width() * dirty.height() / (image.width() * image.height());
}
BENCHMARK(BM_KnobChangeRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
