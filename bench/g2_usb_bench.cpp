// The transport against the virtual G2 answering at once: the whole start-up (open,
// the threads, the 47 requests and their answers through the model, the bank list) and
// the stop (the G2 acknowledges the stop of its stream, the threads end, the device
// closes). Wall time: the host's send, receive and user-interface threads take part.
// Also: the start-up with the device waiting a USB-like time before each answer, and
// what recording the USB traffic costs, for the start-up and for one transfer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crc_g2.h"

#include "g2_usb.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"
#include "usb_device_list.h"
#include "usb_recording.h"

namespace {

constexpr std::chrono::milliseconds kBound{10000};

// A transport with the virtual G2 selected; the library stays loaded while it lives.
class TVirtualConnection {
public:
  // aLog: the log list is kept (as g2ctl and the tester keep it), else no log is made.
  // aLatencyMs: the device waits that long before each answer.
  explicit TVirtualConnection(bool aLog = true, int aLatencyMs = 0) {
    setenv("G2_VIRTUAL_LATENCY_MS", std::to_string(aLatencyMs).c_str(), 1);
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

// Times each start-up; the stop after each is not timed.
void StartUps(benchmark::State& state, TVirtualConnection& connection) {
  if (!connection.Ready()) return state.SkipWithError("no virtual G2");
  for (auto _ : state) {
    if (!connection.StartUp()) return state.SkipWithError("the start-up did not end");
    state.PauseTiming();
    connection.G2.SetUSBActive(false);
    state.ResumeTiming();
  }
}

// Argument 1: with the log list that g2ctl and the tester keep; 0: without a log (what the
// log's lines and hex dumps cost).
void BM_StartUp(benchmark::State& state) {
  TVirtualConnection connection(state.range(0) != 0);
  StartUps(state, connection);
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

// The start-up when the device waits the argument's milliseconds before each answer (a
// G2 on USB answers within a frame or two), next to 0.
void BM_StartUpWithLatency(benchmark::State& state) {
  TVirtualConnection connection(true, static_cast<int>(state.range(0)));
  StartUps(state, connection);
}
BENCHMARK(BM_StartUpWithLatency)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the recordings of the benchmarks go.
std::string RecordingFile() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr ? folder : "/tmp") + "/g2-bench.pcap";
}

// The start-up with the recording off (0) and on (1).
void BM_StartUpRecorded(benchmark::State& state) {
  TVirtualConnection connection;
  if (!connection.Ready()) return state.SkipWithError("no virtual G2");
  std::string error;
  if (state.range(0) != 0 && !g2::StartUSBRecording(RecordingFile(), error)) return state.SkipWithError(error.c_str());
  StartUps(state, connection);
  g2::StopUSBRecording();
  std::remove(RecordingFile().c_str());
}
BENCHMARK(BM_StartUpRecorded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One bulk write of a parameter change (which the G2 does not answer) through the
// binding, with the recording off (0) and on (1): what recording adds to a transfer.
void BM_BulkWriteRecorded(benchmark::State& state) {
  TVirtualConnection connection;
  if (!connection.Ready()) return state.SkipWithError("no virtual G2");
  std::string error;
  if (state.range(0) != 0 && !g2::StartUSBRecording(RecordingFile(), error)) return state.SkipWithError(error.c_str());
  const g2::TLibUSBBinding& usb = g2::LibUSB();
  usb_dev_handle* handle = usb.usb_open(connection.G2.G2USBDevice());
  if (handle == nullptr) return state.SkipWithError("the device did not open");
  usb.usb_claim_interface(handle, 0);
  // Slot A (version 2): the patch volume to 100 in variation 0.
  std::vector<uint8_t> frame = {0x00, 0x0D, 0x01, 0x38, 0x02, 0x40, 0x02, 0x02, 0x00, 100, 0x00};
  const uint16_t crc = g2::CrcG2(0, frame.data() + 2, frame.size() - 2);
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  for (auto _ : state) {
    const int written = usb.usb_bulk_write(handle, 0x03, reinterpret_cast<const char*>(frame.data()),
                                           static_cast<int>(frame.size()), 500);
    if (written != static_cast<int>(frame.size())) return state.SkipWithError("the write failed");
  }
  usb.usb_release_interface(handle, 0);
  usb.usb_close(handle);
  g2::StopUSBRecording();
  std::remove(RecordingFile().c_str());
}
BENCHMARK(BM_BulkWriteRecorded)->Arg(0)->Arg(1);

}  // namespace
