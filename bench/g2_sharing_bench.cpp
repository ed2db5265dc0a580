// The sharing server: the latency it adds to a G2 message on its way to 8 clients,
// beside a plain loopback send and receive of the same bytes to 8 sockets; and the
// LED throttle's interval for a 100 ms stream.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "g2_server.h"
#include "sharing_protocol.h"
#include "tcp_listener.h"
#include "tcp_socket.h"
#include "tick_count.h"

namespace {

using g2::TTcpSocket;
using Clock = std::chrono::steady_clock;
constexpr int kClients = 8;
// An LED message of a slot with a few modules, as the G2 sends it.
const std::vector<uint8_t> kMessage{0x01, 0x00, 0x00, 0x39, 0x00, 0x55, 0x15, 0x05, 0x40, 0x01, 0x12, 0x34};

// Reads exactly aSize bytes from each socket.
void ReadAll(std::vector<TTcpSocket>& aSockets, size_t aSize) {
  std::vector<uint8_t> buffer(aSize);
  for (TTcpSocket& socket : aSockets) socket.Read(buffer.data(), buffer.size(), std::chrono::seconds(5));
}

void Percentiles(benchmark::State& state, std::vector<double>& aMicros) {
  std::sort(aMicros.begin(), aMicros.end());
  state.counters["p50_us"] = aMicros[aMicros.size() / 2];
  state.counters["p99_us"] = aMicros[aMicros.size() * 99 / 100];
}

std::unique_ptr<g2::TG2Server> StartServer(std::vector<TTcpSocket>& aClients) {
  auto server = std::make_unique<g2::TG2Server>(g2::TG2Server::THandlers{});
  server->Start("127.0.0.1", 0);
  for (int i = 0; i < kClients; ++i)
    aClients.push_back(TTcpSocket::Connect("127.0.0.1", server->Port(), std::chrono::seconds(5)));
  while (server->ClientCount() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server;
}

// A message broadcast by the server until all 8 clients have read it whole.
void BM_ServerBroadcastTo8Clients(benchmark::State& state) {
  std::vector<TTcpSocket> clients;
  std::unique_ptr<g2::TG2Server> server = StartServer(clients);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    server->BroadcastResponse(kMessage, false, 500, g2::TClient{});
    ReadAll(clients, g2::szProtocol + kMessage.size());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, micros);
  server->Stop();
}
BENCHMARK(BM_ServerBroadcastTo8Clients)->Iterations(5000)->UseRealTime();

// The same bytes written to 8 loopback connections and read from each, by one thread.
void BM_PlainLoopbackTo8Sockets(benchmark::State& state) {
  g2::TTcpListener listener("127.0.0.1", 0);
  std::vector<TTcpSocket> writers, readers;
  for (int i = 0; i < kClients; ++i) {
    readers.push_back(TTcpSocket::Connect("127.0.0.1", listener.Port(), std::chrono::seconds(5)));
    TTcpSocket accepted;
    listener.Accept(accepted, std::chrono::seconds(5));
    writers.push_back(std::move(accepted));
  }
  g2::TProtocol protocol = g2::InitProtocol();
  const std::vector<uint8_t> unit = g2::MakeUnit(protocol, kMessage.data(), kMessage.size());
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (TTcpSocket& writer : writers) writer.Write(unit.data(), unit.size(), std::chrono::seconds(5));
    ReadAll(readers, unit.size());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, micros);
}
BENCHMARK(BM_PlainLoopbackTo8Sockets)->Iterations(5000)->UseRealTime();

// LED data every 100 ms for 5 s to an editor that started the stream: the intervals at
// which it arrives (the goal: within 10% of 500 ms).
void BM_LedThrottleInterval(benchmark::State& state) {
  std::vector<TTcpSocket> clients;
  std::unique_ptr<g2::TG2Server> server = StartServer(clients);
  for (int id = 0; id < 1000; ++id) server->SetInitialized(id, true);
  std::vector<double> intervals;
  for (auto _ : state) {
    std::vector<Clock::time_point> arrivals;
    std::thread reader([&] {
      std::vector<uint8_t> unit(g2::szProtocol + kMessage.size());
      while (clients[0].Read(unit.data(), unit.size(), std::chrono::milliseconds(1000)).Ok())
        arrivals.push_back(Clock::now());
    });
    const auto start = Clock::now();
    for (int tick = 0; tick <= 50; ++tick) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * tick));
      server->BroadcastResponse(kMessage, true, 500, g2::TClient{});
    }
    reader.join();
    for (size_t i = 1; i < arrivals.size(); ++i)
      intervals.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  }
  std::sort(intervals.begin(), intervals.end());
  state.counters["min_ms"] = intervals.front();
  state.counters["max_ms"] = intervals.back();
  state.counters["intervals"] = static_cast<double>(intervals.size());
  server->Stop();
}
BENCHMARK(BM_LedThrottleInterval)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
