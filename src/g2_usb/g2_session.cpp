#include "g2_session.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <string>

#include "g2_device_select.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"

// The transport of a connection without a window: a device that cannot be opened,
// configured or claimed reaches G2MessageDlg, which only notes the failure.
class TG2Session::TSessionG2USB : public g2::TG2USB {
public:
  int G2MessageDlg(const std::string& /*tekst*/, int /*code*/) override {
    Failed = true;
    return 0;
  }

  bool Failed = false;
};

TG2Session::TG2Session(const std::string& aLibraryPath, TLineSink aOnLine) : FOnLine(std::move(aOnLine)) {
  g2::SetUSBLibraryMessageHook([this](const std::string& text) { FOnLine(text, false); });
  if (aLibraryPath.empty())
    g2::LoadUSBLibrary();
  else
    g2::LoadUSBLibrary(aLibraryPath);
  g2::SetUSBLibraryMessageHook(nullptr);
  FOnLine(g2::USBVersionLine(), false);

  FG2 = std::make_unique<TSessionG2USB>();
  g2::TG2USB& g2 = *FG2;
  g2.SetIsServer(true);
  g2.SetClientType(g2::ctEditor);
  g2.SetPort(g2::DEFAULT_PORT);
  g2.SetHost("127.0.0.1");
  g2.SetLogLevel(1);
  // The log calls this outside its lock, from any thread.
  g2.SetOnLogLine([this](g2::TObject*, const std::string& line, int code) {
    const bool error = code == g2::LOGCMD_ERR;
    if (error) {
      std::scoped_lock lastErrorLock(FLastErrorLock);
      FLastError = line;
    }
    FOnLine(line, error);
  });
  // A failed request logs its error line just before this runs.
  g2.OnReceiveResponseMessage = [this](g2::TObject*, g2::TG2ResponseMessage* answer) {
    if (answer != nullptr && !FG2->ErrorMessage()) return;
    if (FFailures++ == 0) {
      std::scoped_lock lastErrorLock(FLastErrorLock);
      FFirstFailure = FLastError;
    }
  };
}

TG2Session::~TG2Session() {
  Stop();
  FG2.reset();
  g2::UnloadUSBLibrary();
}

g2::TG2USB& TG2Session::G2() { return *FG2; }

TG2Session::TStart TG2Session::Start(bool aProgress, const TClientTarget& aClient) {
  g2::TG2USB& g2 = *FG2;
  if (ApplyClientTarget(g2, aClient) && !g2::SelectFirstG2(g2, [this](const std::string& line) { FOnLine(line, false); })) {
    FOnLine("No g2 device found", true);
    FWhy = "No G2 was found.";
    return TStart::stNoDevice;
  }
  if (aProgress) std::cerr << "Reading the G2..." << std::flush;
  const int failures = FFailures;
  g2.SetUSBActive(true);
  if (!g2.USBActive()) {
    if (aProgress) std::cerr << std::endl;
    FWhy = aClient.Enabled() ? "The sharing server at " + aClient.Host + ":" + std::to_string(aClient.Port) +
                                   " could not be reached."
                             : "The G2 could not be opened, configured or claimed.";
    return TStart::stConnectionFailed;
  }
  const bool ended = WaitUntilIdle();
  if (aProgress) std::cerr << " done" << std::endl;
  if (!CheckFailures(failures, "The start-up of the G2")) return TStart::stUnfinished;
  if (!ended || !g2.Initialized()) {
    FWhy = g2.USBActive() ? "The start-up of the G2 did not finish." : "The connection to the G2 ended.";
    return TStart::stUnfinished;
  }
  return TStart::stStarted;
}

bool TG2Session::ReadPerformance() {
  const int failures = FFailures;
  FG2->GetPerformance().USBStartInit(false);
  const bool ended = WaitUntilIdle();
  if (!CheckFailures(failures, "Reading the performance")) return false;
  if (!ended || !FG2->USBActive()) {
    FWhy = "Reading the performance did not finish.";
    return false;
  }
  return true;
}

g2::TRequestOutcome TG2Session::Request(std::unique_ptr<g2::TG2SendMessage> aMessage) {
  g2::TRequestOutcome outcome{g2::TRequestOutcome::TKind::rkFailed, 0, "The command was not queued."};
  bool done = false;
  if (!FG2->SendCmdMessage(std::move(aMessage), [&](const g2::TRequestOutcome& ended) {
        outcome = ended;
        done = true;
      }))
    return outcome;
  auto& dispatcher = static_cast<g2::TQueueDispatcher&>(FG2->Dispatcher());
  dispatcher.RunUntil([&] { return done || !FG2->USBActive(); },
                      std::chrono::duration_cast<std::chrono::milliseconds>(kWaitBound));
  if (!done) outcome.Reason = FG2->USBActive() ? "No end in time." : "The connection to the G2 ended.";
  return outcome;
}

void TG2Session::Stop() {
  if (FG2 && FG2->USBActive()) FG2->SetUSBActive(false);
}

bool TG2Session::WaitUntilIdle() {
  g2::TG2USB& g2 = *FG2;
  const auto idle = [&g2] {
    if (!g2.USBActive()) return true;
    if (g2.SendMessageCount() != 0 || g2.FOnNextInitStep) return false;
    g2::TG2USBPerformance& performance = g2.GetPerformance();
    if (performance.FOnNextInitStep) return false;
    for (uint8_t s = 0; s < g2::NSLOTS; ++s)
      if (performance.GetSlot(s).FOnNextInitStep) return false;
    return true;
  };
  auto& dispatcher = static_cast<g2::TQueueDispatcher&>(g2.Dispatcher());
  return dispatcher.RunUntil(idle, std::chrono::duration_cast<std::chrono::milliseconds>(kWaitBound));
}

bool TG2Session::CheckFailures(int aFailuresBefore, const std::string& aWhat) {
  const int failed = FFailures - aFailuresBefore;
  if (failed == 0) return true;
  FWhy = aWhat + " did not finish: " + std::to_string(failed) + (failed == 1 ? " request" : " requests") + " failed";
  FWhy += FFirstFailure.empty() ? "." : "; the first: " + FFirstFailure;
  return false;
}

TG2Session::TLineSink ErrorLinesToStandardError() {
  return [](const std::string& line, bool error) {
    if (error) std::cerr << line << std::endl;
  };
}

bool StartOrSayWhy(TG2Session& aSession, const TClientTarget& aClient) {
  if (aSession.Start(isatty(STDERR_FILENO) != 0, aClient) == TG2Session::TStart::stStarted) return true;
  std::cerr << aSession.Why() << std::endl;
  return false;
}
