// Throughput of the CRC and of the bit reader and writer over a 64 KiB buffer, next to
// a plain copy of the same buffer, so the ratios can be read off one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bit_stream.h"
#include "crc_g2.h"
#include "stream.h"

namespace {

constexpr size_t kSize = 64 * 1024;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kSize);
    std::mt19937 rng(1);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return buffer;
}

void BM_PlainCopy(benchmark::State& state) {
  std::vector<uint8_t> target(kSize);
  for (auto _ : state) {
    std::memcpy(target.data(), Buffer().data(), kSize);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_PlainCopy);

void BM_CrcG2(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g2::CrcG2(0, Buffer().data(), kSize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CrcG2);

// The plain table, one byte at a time: what the sliced tables of CrcG2 are measured against.
void BM_CrcG2Bytewise(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t crc = 0;
    for (uint8_t b : Buffer()) crc = g2::CrcG2(crc, b);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CrcG2Bytewise);

// Fields of mixed widths, as chunks hold them: 1, 7, 8 and 16 bits.
constexpr uint8_t kWidths[] = {1, 7, 8, 16};

void BM_BitRead(benchmark::State& state) {
  for (auto _ : state) {
    g2::TBitReader reader;
    reader.Attach(Buffer().data(), Buffer().size());
    uint32_t sum = 0;
    for (size_t bits = 0, i = 0; bits + 16 <= kSize * 8; bits += kWidths[i++ & 3]) sum += reader.ReadBits(kWidths[i & 3]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_BitRead);

void BM_BitWrite(benchmark::State& state) {
  g2::TBitWriter writer;
  for (auto _ : state) {
    writer.Clear();
    for (size_t bits = 0, i = 0; bits + 16 <= kSize * 8; bits += kWidths[i & 3], ++i)
      writer.WriteBits(Buffer()[i % kSize] & ((1u << kWidths[i & 3]) - 1) & 0xFF, kWidths[i & 3]);
    benchmark::DoNotOptimize(writer.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_BitWrite);

}  // namespace
