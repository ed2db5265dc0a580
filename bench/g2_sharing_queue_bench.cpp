// The sharing server's send queue with 8 clients on the virtual G2: the latency of a
// request that goes to the G2 (the selected-parameter query, answered at once), as each
// client sees it, with 8 well-behaved clients, and with 7 of them beside a hostile one
// that keeps 64 queries queued which the G2 never answers (it connects again whenever
// the server closes it). The request time-out is 100 ms here (2 s by default), so a
// query the G2 leaves unanswered holds the head for 200 ms (one retry).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "g2_usb.h"
#include "g2_usb_slot.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"
#include "sharing_protocol.h"
#include "tcp_socket.h"
#include "usb_device_list.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kBound{30000};

// A command unit of the client aID.
std::vector<uint8_t> CommandUnit(const std::vector<uint8_t>& aBody, int aID) {
  std::vector<uint8_t> command{static_cast<uint8_t>((aBody.size() + 2) >> 8), static_cast<uint8_t>(aBody.size() + 2)};
  command.insert(command.end(), aBody.begin(), aBody.end());
  g2::TProtocol protocol = g2::InitProtocol();
  protocol.Command = g2::cmdSendMessage;
  protocol.MessageType = g2::mdtSendMessage;
  protocol.Sender.ID = aID;
  return g2::MakeUnit(protocol, command.data(), command.size());
}

// A server on the virtual G2 that the benchmark's thread pumps.
class TQueueBench {
public:
  explicit TQueueBench(bool aHostile) {
    setenv("G2_VIRTUAL_DEVICES", "1", 1);
    setenv("G2_VIRTUAL_FAULTS", aHostile ? "noanswer:14" : "", 1);
    if (!g2::LoadUSBLibrary(VIRTUAL_G2_LIBRARY)) return;
    std::vector<struct usb_device*> devices;
    g2::GetUSBDeviceList(devices);
    if (devices.empty()) return;
    Server.SetIsServer(true);
    Server.SetShareConnection(true);
    Server.SetPort(0);
    Server.SetG2USBDevice(devices.front());
    Server.SetUSBActive(true);
    FReady = Pump([this] { return Server.Initialized() && Server.SendMessageCount() == 0; });
    Server.SetRequestTimeout(std::chrono::milliseconds(100));
  }
  // The selected-parameter query of slot A from client aID.
  std::vector<uint8_t> Query(int aID) {
    return CommandUnit({0x01, 0x28, Server.GetSlot(0).PatchVersion(), g2::Q_SELECTED_PARAM}, aID);
  }
  ~TQueueBench() {
    Server.SetUSBActive(false);
    setenv("G2_VIRTUAL_FAULTS", "", 1);
    g2::UnloadUSBLibrary();
  }
  bool Ready() const { return FReady; }
  uint16_t Port() const { return static_cast<uint16_t>(Server.ServerPort()); }

  bool Pump(const std::function<bool()>& aDone) {
    auto& dispatcher = static_cast<g2::TQueueDispatcher&>(Server.Dispatcher());
    const auto deadline = Clock::now() + kBound;
    while (!aDone()) {
      if (Clock::now() > deadline) return false;
      dispatcher.WaitForWork(std::chrono::milliseconds(1));
      dispatcher.RunPending();
    }
    return true;
  }

  g2::TG2USB Server;

private:
  bool FReady = false;
};

// A hostile client: 64 bank list queries queued, again after each time it was closed.
struct THostile {
  explicit THostile(uint16_t aPort) : Port(aPort) {}
  void KeepQueued() {
    std::vector<uint8_t> payload;
    g2::TProtocol protocol;
    while (Socket && Socket->IsOpen()) {
      const g2::TUnitRead read = g2::ReadUnit(*Socket, protocol, payload, std::chrono::milliseconds(0), {});
      if (read == g2::TUnitRead::urIdle) return;
      if (read == g2::TUnitRead::urClosed) Socket.reset();
    }
    Socket.emplace(g2::TTcpSocket::Connect("127.0.0.1", Port, std::chrono::seconds(5)));
    const std::vector<uint8_t> unit = CommandUnit({0x01, 0x2C, 0x41, g2::Q_LIST_NAMES, 0x00, 0x00, 0x00}, 99);
    for (int i = 0; i < 64; ++i) Socket->Write(unit.data(), unit.size(), std::chrono::seconds(5));
  }
  uint16_t Port;
  std::optional<g2::TTcpSocket> Socket;
};

void BM_QueueLatency(benchmark::State& state) {
  const bool hostile = state.range(0) != 0;
  TQueueBench bench(hostile);
  if (!bench.Ready()) {
    state.SkipWithError("no virtual G2");
    return;
  }
  const int good = hostile ? 7 : 8;
  std::vector<g2::TTcpSocket> clients;
  for (int i = 0; i < good; ++i) clients.push_back(g2::TTcpSocket::Connect("127.0.0.1", bench.Port(), std::chrono::seconds(5)));
  std::optional<THostile> attacker;
  if (hostile) attacker.emplace(bench.Port());
  std::vector<std::vector<uint8_t>> queries;
  for (int i = 0; i < good; ++i) queries.push_back(bench.Query(i + 1));
  std::vector<double> micros;
  std::vector<uint8_t> payload;
  for (auto _ : state) {
    if (attacker) attacker->KeepQueued();
    const auto start = Clock::now();
    for (size_t i = 0; i < clients.size(); ++i)
      clients[i].Write(queries[i].data(), queries[i].size(), std::chrono::seconds(5));
    std::vector<bool> answered(clients.size(), false);
    size_t left = clients.size();
    bench.Pump([&] {
      if (attacker) attacker->KeepQueued();
      for (size_t i = 0; i < clients.size(); ++i) {
        if (answered[i]) continue;
        g2::TProtocol protocol;
        if (g2::ReadUnit(clients[i], protocol, payload, std::chrono::milliseconds(0), {}) != g2::TUnitRead::urUnit)
          continue;
        // The answer: 01 08 v 2F ... (embedded: after the packet's header byte).
        const size_t at = !payload.empty() && (payload[0] & 0x0F) == 2 ? 1 : 0;
        // Every client gets every answer; its own carries its ID.
        if (protocol.MessageType != g2::mdtResponseMessage || protocol.Sender.ID != static_cast<int>(i + 1) ||
            payload.size() < at + 4 || payload[at + 3] != g2::S_SEL_PARAM)
          continue;
        answered[i] = true;
        --left;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      return left == 0;
    });
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_QueueLatency)->ArgName("hostile")->Arg(0)->Arg(1)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
