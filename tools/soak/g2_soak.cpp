// A long run of the library against the virtual G2: a server that owns the device, with
// the LED stream at its fastest and knobs turned on the device, and two sharing clients
// over loopback that change parameters all the time. It prints, at the start, every
// report interval and at the end, the messages per second that each side processed, the
// process's resident memory and the sizes of the buffers that could grow with time.
//
// Usage: g2_soak [SECONDS [REPORT_SECONDS]]   (default 600 and 60)
// Exit status 0 when every connection lasted to the end, else 1.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g2_exception.h"
#include "g2_file_module.h"
#include "g2_usb.h"
#include "g2_usb_patch.h"
#include "g2_usb_slot.h"
#include "lib_usb_binding.h"
#include "module_list.h"
#include "param_upd_buffer.h"
#include "queue_dispatcher.h"
#include "usb_device_list.h"
#include "virtual_g2_control.h"

namespace g2 {
namespace {

using Clock = std::chrono::steady_clock;
// Each client changes a parameter this often; the device turns a knob every fourth time.
constexpr std::chrono::microseconds kTurnEvery{1000};

// A TG2USB that counts the messages its model processes: what the G2 (or, for a client,
// the server) sent, and the commands applied.
class TCountingG2 : public TG2USB {
public:
  bool ProcessResponseMessage(TStream& aStream, uint8_t aParam) override {
    ++Messages;
    return TG2USB::ProcessResponseMessage(aStream, aParam);
  }
  bool ProcessSendMessage(TStream& aStream, int aSenderID) override {
    ++Messages;
    return TG2USB::ProcessSendMessage(aStream, aSenderID);
  }
  std::atomic<uint64_t> Messages{0};
};

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when not found.
long StatusKB(const std::string& aField) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(aField + ":", 0) == 0) return std::strtol(line.c_str() + aField.size() + 1, nullptr, 10);
  return -1;
}

size_t ParamRecords(TG2USB& aG2) {
  size_t records = 0;
  for (uint8_t s = 0; s < NSLOTS; ++s) records += aG2.ParamUpdBuf(s).Count();
  return records;
}

// The first VA module of slot 0 with at least two parameters; 0 when none.
uint8_t ModuleWithParameters(TG2USB& aG2) {
  const TModuleList& modules = aG2.GetSlot(0).GetPatch().GetModuleList(ltVA);
  for (int i = 0; i < modules.Count(); ++i)
    if (modules.Items(i)->ParameterCount() >= 2) return modules.Items(i)->ModuleIndex();
  return 0;
}

class TSoak {
public:
  int Run(std::chrono::seconds aDuration, std::chrono::seconds aReportEvery) {
    if (!Start()) return 1;
    Report("start", 0.0);
    FStartServer = FLastServer;
    FStartClients = FLastClients;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextReport = start + aReportEvery;
    Clock::time_point lastReport = start;
    const Clock::time_point end = start + aDuration;
    uint64_t turns = 0;
    Clock::time_point nextTurn = start;
    while (Clock::now() < end && Connected()) {
      Pump();
      // Paced as a hand on a knob is, however fast the pumping goes: a client that
      // writes faster than this thread serves the server would only measure the pacing.
      if (Clock::now() >= nextTurn) {
        Turn(turns++);
        nextTurn = std::max(nextTurn + kTurnEvery, Clock::now() - kTurnEvery);
      }
      if (Clock::now() >= nextReport && nextReport < end) {  // the last interval: the end's report
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        Report(std::to_string(static_cast<int>(elapsed)) + " s", std::chrono::duration<double>(now - lastReport).count());
        lastReport = now;
        nextReport += aReportEvery;
      }
    }
    const bool connected = Connected();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Report("end", std::chrono::duration<double>(Clock::now() - lastReport).count());
    std::printf("average over %.0f s: messages/s server %.0f clients %.0f\n", seconds,
                static_cast<double>(FServer.Messages.load() - FStartServer) / seconds,
                static_cast<double>(FClient1.Messages.load() + FClient2.Messages.load() - FStartClients) / seconds);
    std::printf("turns: %llu (device knobs %llu, client changes %llu), refused %llu\n",
                static_cast<unsigned long long>(turns), static_cast<unsigned long long>(FKnobTurns),
                static_cast<unsigned long long>(FClientChanges), static_cast<unsigned long long>(FRefused));
    std::printf("max RSS %ld kB\n", StatusKB("VmHWM"));
    Stop();
    if (!connected) std::printf("a connection ended before the time was up\n");
    return connected ? 0 : 1;
  }

private:
  bool Start() {
    // The project's module definitions, on both sides: parameters are known by them.
    setenv("G2_VIRTUAL_DEFS", G2_SOAK_DEFS, 1);
    for (TG2USB* g2 : All()) g2->LoadModuleDefs(G2_SOAK_DEFS);
    if (LoadUSBLibrary(G2_VIRTUAL_G2_LIBRARY)) FControl = std::make_unique<TVirtualG2Control>(G2_VIRTUAL_G2_LIBRARY);
    if (!FControl || !FControl->Loaded()) {
      std::printf("cannot load the virtual G2 %s\n", G2_VIRTUAL_G2_LIBRARY);
      return false;
    }
    std::vector<struct usb_device*> devices;
    GetUSBDeviceList(devices);
    if (devices.empty()) {
      std::printf("no G2 on the virtual bus\n");
      return false;
    }
    for (TG2USB* g2 : All()) g2->SetLogLevel(1);
    FServer.SetIsServer(true);
    FServer.SetShareConnection(true);
    FServer.SetPort(0);
    FServer.SetG2USBDevice(devices.front());
    FServer.SetUSBActive(true);
    if (!PumpUntil([this] { return FServer.Initialized() && FServer.SendMessageCount() == 0; }, "server start-up"))
      return false;
    // Clients one after the other: a client that starts while the other reads its
    // patches would get answers to requests it has not made yet.
    for (TG2USB* client : {&FClient1, &FClient2}) {
      client->SetIsServer(false);
      client->SetClientType(ctEditor);
      client->SetHost("127.0.0.1");
      client->SetPort(FServer.ServerPort());
      client->SetUSBActive(true);
      if (!PumpUntil([client] { return client->Initialized(); }, "client start-up")) return false;
    }
    FModule = ModuleWithParameters(FServer);
    if (FModule == 0) {
      std::printf("slot A has no VA module with two parameters\n");
      return false;
    }
    // The fastest stream the device knows.
    return FControl->Run("led 1") == "ok";
  }

  void Stop() {
    for (TG2USB* client : {&FClient1, &FClient2}) client->SetUSBActive(false);
    FServer.SetUSBActive(false);
    FControl.reset();
    UnloadUSBLibrary();
  }

  std::vector<TCountingG2*> All() { return {&FServer, &FClient1, &FClient2}; }
  bool Connected() {
    return FServer.USBActive() && FClient1.USBActive() && FClient2.USBActive() && FServer.GetClientCount() == 2;
  }

  void Pump() {
    for (TG2USB* g2 : All()) {
      auto& dispatcher = static_cast<TQueueDispatcher&>(g2->Dispatcher());
      dispatcher.RunPending();
    }
    static_cast<TQueueDispatcher&>(FServer.Dispatcher()).WaitForWork(std::chrono::milliseconds(1));
  }
  bool PumpUntil(const std::function<bool()>& aDone, const char* aWhat) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!aDone()) {
      if (Clock::now() > deadline) {
        std::printf("%s did not finish within 60 s\n", aWhat);
        return false;
      }
      Pump();
    }
    return true;
  }

  // One round: each client turns its parameter, and every fourth round the device
  // turns a third one (parameter 0 and 1 of the module, the device in variation 1).
  void Turn(uint64_t aRound) {
    const uint8_t value = static_cast<uint8_t>(aRound % 128);
    uint8_t parameter = 0;
    for (TG2USB* client : {&FClient1, &FClient2}) {
      try {
        client->GetSlot(0).GetPatch().SetParamValue(ltVA, FModule, parameter++, 0, value);
        ++FClientChanges;
      } catch (const EG2Error&) {
        ++FRefused;
      }
    }
    if (aRound % 4 == 0) {
      if (FControl->Run("knob 0 1 " + std::to_string(FModule) + " 0 " + std::to_string(value) + " 1") == "ok")
        ++FKnobTurns;
      else
        ++FRefused;
    }
  }

  void Report(const std::string& aWhen, double aSeconds) {
    const auto rate = [aSeconds](uint64_t aNow, uint64_t& aLast) {
      const double perSecond = aSeconds > 0 ? static_cast<double>(aNow - aLast) / aSeconds : 0.0;
      aLast = aNow;
      return perSecond;
    };
    const double server = rate(FServer.Messages.load(), FLastServer);
    const double clients = rate(FClient1.Messages.load() + FClient2.Messages.load(), FLastClients);
    std::printf("%-6s RSS %6ld kB | messages/s server %8.0f clients %8.0f | log lines %zu/%zu/%zu | "
                "send queue %zu | parameter records %zu/%zu/%zu | undo %d/%d | clients %d\n",
                aWhen.c_str(), StatusKB("VmRSS"), server, clients, FServer.LogLines().size(),
                FClient1.LogLines().size(), FClient2.LogLines().size(), FServer.SendMessageCount(),
                ParamRecords(FServer), ParamRecords(FClient1), ParamRecords(FClient2),
                FClient1.GetSlot(0).GetPatch().UndoCount(), FClient2.GetSlot(0).GetPatch().UndoCount(),
                FServer.GetClientCount());
    std::fflush(stdout);
  }

  std::unique_ptr<TVirtualG2Control> FControl;  // once the library is loaded
  TCountingG2 FServer;
  TCountingG2 FClient1;
  TCountingG2 FClient2;
  uint8_t FModule = 0;
  uint64_t FKnobTurns = 0;
  uint64_t FClientChanges = 0;
  uint64_t FRefused = 0;
  uint64_t FLastServer = 0;
  uint64_t FLastClients = 0;
  uint64_t FStartServer = 0;  // the counts at the start of the run
  uint64_t FStartClients = 0;
};

}  // namespace
}  // namespace g2

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 600;
  const long every = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 60;
  if (seconds <= 0 || every <= 0) {
    std::fprintf(stderr, "usage: g2_soak [SECONDS [REPORT_SECONDS]]\n");
    return 2;
  }
  g2::TSoak soak;
  return soak.Run(std::chrono::seconds(seconds), std::chrono::seconds(every));
}
