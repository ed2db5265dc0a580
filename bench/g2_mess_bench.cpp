// The message layer's share of a start-up: the answers of the G2 to the start-up's
// requests (versions, synth settings, bank list, performance settings, four patches of
// 100 modules with their names, notes and current notes, global knobs, the OKs) taken
// through the checked parser and the answer dispatcher, next to a plain copy of the
// same bytes in the same run. CPU time per start-up.
#include <benchmark/benchmark.h>

#include <cstring>

#include "crc_g2.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_protocol.h"
#include "g2_response_reader.h"
#include "sample_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kModulesPerLocation = 50;
constexpr int kBankEntries = 64;  // in two list answers

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes WithCrc(Bytes message) {
  const uint16_t crc = g2::CrcG2(0, message.data(), message.size());
  message.push_back(static_cast<uint8_t>(crc >> 8));
  message.push_back(static_cast<uint8_t>(crc));
  return message;
}

template <class TWrite>
Bytes Chunks(TWrite&& aWrite) {
  g2::TMemoryStream stream;
  g2::TPatchChunk chunk(stream);
  aWrite(chunk);
  return stream.Bytes();
}

Bytes Name(const std::string& aName) {
  g2::TG2Message m;
  m.WriteG2String(aName);
  return m.Bytes();
}

// The answers of a start-up, each as the receive side holds it: an extended message
// with its CRC, or (up to 13 bytes) an embedded packet.
struct TStartUp {
  std::vector<Bytes> Answers;
  size_t Size = 0;

  TStartUp() {
    std::unique_ptr<g2::TG2File> device = g2::SampleG2();
    auto perf = g2::Construct<g2::TG2FilePerformance>();
    perf->SetG2(device.get());
    for (uint8_t s = 0; s < g2::NSLOTS; ++s) {
      g2::FillSamplePatch(*perf->GetSlot(s).Patch(), kModulesPerLocation, s);
      perf->GetSlot(s).SetPatchName("Slot patch " + std::to_string(s));
    }
    perf->AssignGlobalKnobInPerf(0, 0, g2::ltFX, 1, 0);
    g2::TG2Mess settings;

    Add({0x80});
    Add({0x01, 0x0C, 0x00, 0x7F});              // stop communication
    Add({0x01, 0x0C, 0x40, 0x36, 0x04, 0x00});  // performance version
    Add({0x01, 0x0C, 0x40, 0x1F, 0x00, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0});
    g2::TG2Message record;
    settings.AddSetSynthSettingsMessage(record);
    Add(Bytes{0x01, 0x0C, 0x00, 0x03} + record.Bytes());
    Add({0x01, 0x0C, 0x00, 0x80});  // unknown 1
    for (int half = 0; half < 2; ++half) {
      Bytes list{0x01, 0x0C, 0x00, 0x13, 0, 0, 0, 0, 0, 0x03, 0x00, static_cast<uint8_t>(half * kBankEntries / 2)};
      for (int i = 0; i < kBankEntries / 2; ++i) list = list + Name("Bank entry " + std::to_string(i)) + Bytes{1};
      Add(list + Bytes{static_cast<uint8_t>(half == 0 ? 0x05 : 0x04)});
    }
    Add(Bytes{0x01, 0x0C, 0x00, 0x29} + Name("Start-up perf") +
        Chunks([&](g2::TPatchChunk& c) { perf->WriteSettings(c); }));
    Add({0x01, 0x0C, 0x00, 0x1E});  // unknown 2
    for (uint8_t s = 0; s < g2::NSLOTS; ++s) {
      const auto cmd = static_cast<uint8_t>(0x08 + s);
      g2::TG2FilePatch& patch = *perf->GetSlot(s).Patch();
      Add(Bytes{0x01, cmd, 0x00} + Chunks([&](g2::TPatchChunk& c) { patch.Write(c, 10); }));
      Add(Bytes{0x01, cmd, 0x00, 0x27} + Name(perf->GetSlot(s).PatchName()));
      Add(Bytes{0x01, cmd, 0x00} + Chunks([&](g2::TPatchChunk& c) {
            patch.CurrentNote().Write(c);
            c.WriteChunk(g2::C_CURRENT_NOTE_2);
          }));
      Add(Bytes{0x01, cmd, 0x00} + Chunks([&](g2::TPatchChunk& c) {
            patch.PatchNotes().Write(c);
            c.WriteChunk(g2::C_PATCH_NOTES);
          }));
      Add({0x01, cmd, 0x00, 0x72, 0x00, 0x10, 0x20});
      Add({0x01, cmd, 0x00, 0x72, 0x01, 0x10, 0x20});
      Add({0x01, cmd, 0x00, 0x7F});                          // unknown 6
      Add({0x01, cmd, 0x00, 0x2F, 0x00, 0x01, 0x01, 0x00});  // selected parameter
    }
    Add(Bytes{0x01, 0x0C, 0x00} + Chunks([&](g2::TPatchChunk& c) {
          perf->GlobalKnobList().Write(c);
          c.WriteChunk(g2::C_KNOBS_GLOBAL);
        }));
    Add({0x01, 0x0C, 0x00, 0x7F});  // start communication
  }

  void Add(const Bytes& aMessage) {
    Bytes received;
    if (aMessage.size() <= 13 && aMessage[0] != g2::CMD_INIT) {  // the init answer is always extended
      received = Bytes{static_cast<uint8_t>((aMessage.size() + 2) << 4 | 2)} + WithCrc(aMessage);
      received.resize(g2::TG2ResponseReader::PACKET_SIZE, 0);
    } else {
      received = WithCrc(aMessage);
    }
    Size += received.size();
    Answers.push_back(std::move(received));
  }
};

const TStartUp& StartUp() {
  static const TStartUp startUp;
  return startUp;
}

// Every answer through the checked parser and the dispatcher, into a host that already
// holds an earlier start-up (as after a reconnect). With definitions (range 1) every
// module is built from its definition, as in an editor; without them (0), as in the
// connection tester, modules keep their records only.
void BM_ProcessStartUpAnswers(benchmark::State& state) {
  const TStartUp& startUp = StartUp();
  g2::TG2Mess host;
  if (state.range(0) == 1) host.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
  g2::TG2ResponseReader reader(&host);
  g2::TG2ResponseMessage message;
  int64_t refused = 0;
  for (auto _ : state) {
    host.FBanks.clear();
    for (const Bytes& answer : startUp.Answers) {
      const bool taken = answer.size() == g2::TG2ResponseReader::PACKET_SIZE && (answer[0] & 0x0F) == 2
                             ? reader.TakeEmbedded(answer.data(), answer.size(), message)
                             : reader.TakeExtended(answer.data(), answer.size(), answer.size(), message);
      if (!taken || !host.ProcessReceivedMessage(message)) ++refused;
    }
  }
  if (refused != 0) state.SkipWithError("an answer was refused");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(startUp.Size));
  state.counters["answers"] = static_cast<double>(startUp.Answers.size());
  state.counters["modules"] =
      host.GetSlot(0).GetPatch().GetModuleCount(g2::ltFX) + host.GetSlot(0).GetPatch().GetModuleCount(g2::ltVA);
}
BENCHMARK(BM_ProcessStartUpAnswers)->Unit(benchmark::kMillisecond)->ArgName("definitions")->Arg(1)->Arg(0);

// Knobs turned on the G2: one embedded parameter-change message each (01 08 v 40 loc
// mod par val var) through the parser and the dispatcher into the model, with a handler
// on the change event (which runs once the message is processed). CPU time per message.
void BM_ProcessKnobTurns(benchmark::State& state) {
  const TStartUp& startUp = StartUp();
  g2::TG2Mess host;
  g2::TG2ResponseReader reader(&host);
  g2::TG2ResponseMessage message;
  for (const Bytes& answer : startUp.Answers)
    if (answer.size() == g2::TG2ResponseReader::PACKET_SIZE && (answer[0] & 0x0F) == 2
            ? reader.TakeEmbedded(answer.data(), answer.size(), message)
            : reader.TakeExtended(answer.data(), answer.size(), answer.size(), message))
      host.ProcessReceivedMessage(message);
  int64_t seen = 0;
  host.OnParameterChange = [&seen](g2::TObject*, int, uint8_t, uint8_t, g2::TLocationType, uint8_t, uint8_t,
                                   uint8_t) { ++seen; };
  std::vector<Bytes> knobs;
  for (uint8_t value = 0; value < 128; ++value) {
    const Bytes change{0x01, 0x08, host.GetSlot(0).PatchVersion(), 0x40, 0x01, 0x01, 0x00, value, 0x00};
    Bytes packet = Bytes{static_cast<uint8_t>((change.size() + 2) << 4 | 2)} + WithCrc(change);
    packet.resize(g2::TG2ResponseReader::PACKET_SIZE, 0);
    knobs.push_back(std::move(packet));
  }
  int64_t refused = 0;
  for (auto _ : state)
    for (const Bytes& knob : knobs)
      if (!reader.TakeEmbedded(knob.data(), knob.size(), message) || !host.ProcessReceivedMessage(message)) ++refused;
  if (refused != 0 || seen != state.iterations() * static_cast<int64_t>(knobs.size()))
    state.SkipWithError("a knob turn was refused or not told");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(knobs.size()));
}
BENCHMARK(BM_ProcessKnobTurns)->Unit(benchmark::kMicrosecond);

// The model's share: the four patch answers' chunks read in place by the model alone
// (Init, Read), without parser, dispatcher or anything else of the message layer.
void BM_ReadStartUpPatchesInModel(benchmark::State& state) {
  const TStartUp& startUp = StartUp();
  g2::TG2File g2;
  if (state.range(0) == 1) g2.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(&g2);
  for (auto _ : state) {
    for (const Bytes& answer : startUp.Answers) {
      if (answer.size() < 4 || answer[1] < 0x08 || answer[1] > 0x0B || answer[3] != g2::C_PATCH_DESCR) continue;
      g2::TMemoryStream stream(answer);
      stream.SetPosition(3);
      g2::TPatchChunk chunk(stream);
      patch->Init();
      chunk.ReadChunk();
      patch->Read(chunk);
    }
    benchmark::DoNotOptimize(patch->GetModuleCount(g2::ltVA));
  }
}
BENCHMARK(BM_ReadStartUpPatchesInModel)->Unit(benchmark::kMillisecond)->ArgName("definitions")->Arg(1)->Arg(0);

// The floor: copying the same bytes once.
void BM_CopyStartUpAnswers(benchmark::State& state) {
  const TStartUp& startUp = StartUp();
  Bytes target(startUp.Size);
  for (auto _ : state) {
    size_t at = 0;
    for (const Bytes& answer : startUp.Answers) {
      std::memcpy(target.data() + at, answer.data(), answer.size());
      at += answer.size();
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(startUp.Size));
}
BENCHMARK(BM_CopyStartUpAnswers)->Unit(benchmark::kMillisecond);

}  // namespace
