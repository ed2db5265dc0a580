// The transport against the virtual G2 answering at once: the whole start-up (open,
// the threads, the 47 requests and their answers through the model, the bank list) and
// the stop (the G2 acknowledges the stop of its stream, the threads end, the device
// closes). Wall time: the host's send, receive and user-interface threads take part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "g2_usb.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"
#include "usb_device_list.h"

namespace {

constexpr std::chrono::milliseconds kBound{10000};

// A transport with the virtual G2 selected; the library stays loaded while it lives.
class TVirtualConnection {
public:
  // aLog: the log list is kept (as g2ctl and the tester keep it), else no log is made.
  explicit TVirtualConnection(bool aLog = true) {
    setenv("G2_VIRTUAL_LATENCY_MS", "0", 1);
    FLoaded = g2::LoadUSBLibrary(VIRTUAL_G2_LIBRARY);
    std::vector<struct usb_device*> devices;
    g2::GetUSBDeviceList(devices);
    if (!devices.empty()) G2.SetG2USBDevice(devices.front());
    G2.SetIsServer(true);
    G2.SetLogLevel(aLog ? 1 : 0);
    G2.SetMaxLogLines(1000);
  }
  ~TVirtualConnection() {
    G2.SetUSBActive(false);
    g2::UnloadUSBLibrary();
  }
  bool Ready() const { return FLoaded && G2.G2USBDevice() != nullptr; }

  // Starts and pumps until the start-up has ended; false when it did not.
  bool StartUp() {
    G2.SetUSBActive(true);
    auto& dispatcher = static_cast<g2::TQueueDispatcher&>(G2.Dispatcher());
    return dispatcher.RunUntil([this] { return G2.Initialized() && G2.SendMessageCount() == 0; }, kBound) &&
           G2.Initialized();
  }

  g2::TG2USB G2;

private:
  bool FLoaded = false;
};

// Argument 1: with the log list that g2ctl and the tester keep; 0: without a log (what the
// log's lines and hex dumps cost).
void BM_StartUp(benchmark::State& state) {
  TVirtualConnection connection(state.range(0) != 0);
  if (!connection.Ready()) return state.SkipWithError("no virtual G2");
  for (auto _ : state) {
    if (!connection.StartUp()) return state.SkipWithError("the start-up did not end");
    state.PauseTiming();
    connection.G2.SetUSBActive(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Stop(benchmark::State& state) {
  TVirtualConnection connection;
  if (!connection.Ready()) return state.SkipWithError("no virtual G2");
  for (auto _ : state) {
    state.PauseTiming();
    if (!connection.StartUp()) return state.SkipWithError("the start-up did not end");
    state.ResumeTiming();
    connection.G2.SetUSBActive(false);
  }
}
BENCHMARK(BM_Stop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
