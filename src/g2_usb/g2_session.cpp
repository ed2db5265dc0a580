/*
 * Runs one G2 connection for a caller without a window and turns "host:port" text into a server
 * address and back. The constructor loads the USB library and ties the transport's log and request
 * events to counters and a last error line; Start then brings the connection up, and the other
 * calls queue work and wait for it. The waits run the transport's dispatcher on the calling
 * thread, so posted work is processed inside the wait itself. Failure texts come from comparing
 * FFailures before and after a step and from quoting the last logged error, which FLastErrorLock
 * guards because log lines arrive from any thread.
 */
#include "g2_session.h"

#include <string>

#include "g2_device_select.h"
#include "param_upd_buffer.h"
#include "g2_usb_performance.h"
#include "lib_usb_binding.h"
#include "queue_dispatcher.h"

namespace g2 {

// Splits at the last colon: "[::1]:80" and the bare "::1:80" both give host "::1" and port 80.
// aServer is written only after both parts passed, so a false return leaves it as it was.
bool TG2SessionServer::Parse(const std::string& aText, TG2SessionServer& aServer) {
  const size_t colon = aText.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= aText.size()) return false;
  const std::string port = aText.substr(colon + 1);
  // At most five digits keep the value below 100000, so stoi cannot overflow, and the digit test
  // keeps out the signs and blanks that stoi would accept.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::stoi(port);
  if (value < 1 || value > 65535) return false;
  std::string host = aText.substr(0, colon);
  if (host.front() == '[' || host.back() == ']') {
    // An IPv6 address in brackets: both, and something inside them.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  if (host.find_first_of("[]") != std::string::npos) return false;
  aServer.Host = host;
  aServer.Port = value;
  return true;
}

// A host with a colon gets brackets, so that the port stays distinct and Parse reads the text
// back: "::1" with port 80 becomes "[::1]:80".
std::string TG2SessionServer::Text() const {
  const std::string port = ":" + std::to_string(Port);
  return Host.find(':') != std::string::npos ? "[" + Host + "]" + port : Host + port;
}

// The transport of a connection without a window: a device that cannot be opened,
// configured or claimed reaches G2MessageDlg, which only notes the failure.
class TG2Session::TSessionG2USB : public TG2USB {
public:
  int G2MessageDlg(const std::string& /*tekst*/, int /*code*/) override { return 0; }
};

TG2Session::TG2Session(const std::string& aLibraryPath, TLineSink aOnLine) : FOnLine(std::move(aOnLine)) {
  // Calling an empty std::function throws, so a sink that does nothing takes its place and the
  // calls below need no test.
  if (!FOnLine) FOnLine = [](const std::string&, bool) {};
  // Set only while the library loads, because it captures this. The text it keeps becomes the
  // reason in Start when no device is found.
  SetUSBLibraryMessageHook([this](const std::string& text) {
    FLibraryMissing = text;
    FOnLine(text, false);
  });
  if (aLibraryPath.empty())
    LoadUSBLibrary();
  else
    LoadUSBLibrary(aLibraryPath);
  SetUSBLibraryMessageHook(nullptr);
  FOnLine(USBVersionLine(), false);

  FG2 = std::make_unique<TSessionG2USB>();
  TG2USB& g2 = *FG2;
  g2.SetIsServer(true);
  g2.SetClientType(ctEditor);
  g2.SetPort(DEFAULT_PORT);
  g2.SetHost("127.0.0.1");
  g2.SetLogLevel(1);
  // The log calls this outside its lock, from any thread.
  g2.SetOnLogLine([this](TObject*, const std::string& line, int code) {
    const bool error = code == LOGCMD_ERR;
    // The lock covers the assignment alone; the sink runs after its release, so a slow sink does
    // not hold up other users of FLastError.
    if (error) {
      std::scoped_lock lastErrorLock(FLastErrorLock);
      FLastError = line;
    }
    FOnLine(line, error);
  });
  // A failed or refused request logs its error line just before it ends.
  g2.OnRequestEnded = [this](TObject*, const TRequestOutcome& outcome) {
    ++FRequestsEnded;
    FLastOutcome = outcome;
    if (outcome.Acknowledged()) return;
    // The old count is 0 for the first failure only, so that one's error line is kept while later
    // failures just raise the count.
    if (FFailures++ == 0) {
      std::scoped_lock lastErrorLock(FLastErrorLock);
      FFirstFailure = FLastError;
    }
  };
}

// The order matters: the connection stops while the transport exists, and the transport goes while
// the library it closes the device with is still loaded.
TG2Session::~TG2Session() {
  Stop();
  FG2.reset();
  UnloadUSBLibrary();
}

TG2USB& TG2Session::G2() { return *FG2; }

TG2Session::TStart TG2Session::Start(const TG2SessionServer& aServer, TProgress aProgress,
                                     std::chrono::milliseconds aTimeLimit) {
  TG2USB& g2 = *FG2;
  if (aServer.Enabled()) {
    g2.SetIsServer(false);
    g2.SetHost(aServer.Host);
    g2.SetPort(aServer.Port);
  } else {
    g2.SetIsServer(true);
    g2.SetShareConnection(false);
    if (!SelectG2(g2, FDeviceNumber, [this](const std::string& line) { FOnLine(line, false); })) {
      FOnLine("No g2 device found", true);
      if (!FLibraryMissing.empty())
        FWhy = FLibraryMissing + ".";
      else
        FWhy = FDeviceNumber == 1 ? "No G2 was found." : "There is no G2 number " + std::to_string(FDeviceNumber) + ".";
      return TStart::stNoDevice;
    }
  }
  // Taken before the activation, so that CheckFailures counts only what fails from here on.
  const int failures = FFailures;
  // An unset aProgress must become an empty event: a lambda around it would look set and throw
  // when called.
  g2.OnInitProgress = aProgress ? [aProgress](TObject*, int done) { aProgress(done); } : TInitProgressEvent{};
  {
    // Forgets older errors, so that a line quoted below stems from this activation.
    std::scoped_lock lastErrorLock(FLastErrorLock);
    FLastError.clear();
  }
  // SetUSBActive logs its exceptions instead of passing them on, so USBActive() has to tell
  // whether it worked.
  g2.SetUSBActive(true);
  if (!g2.USBActive()) {
    g2.OnInitProgress = nullptr;
    FWhy = aServer.Enabled()
               ? "The sharing server at " + aServer.Text() + " could not be reached"
               : "The G2 could not be opened, configured or claimed";
    std::scoped_lock lastErrorLock(FLastErrorLock);
    FWhy += FLastError.empty() ? "." : ": " + FLastError;
    return TStart::stConnectionFailed;
  }
  const bool ended = WaitUntilIdle(aTimeLimit);
  // The handler belongs to this start only; left in place, a later initialisation would still call
  // aProgress.
  g2.OnInitProgress = nullptr;
  if (g2.ServerRefused()) {
    // A full server: it could not be reached, which is not a G2 that was lost. Its
    // reason is in the error line "The server refused the connection: ...".
    std::scoped_lock lastErrorLock(FLastErrorLock);
    // Keeps what follows the first ": ", so "The server refused the connection: full" adds just
    // "full" to the reason.
    const size_t colon = FLastError.find(": ");
    FWhy = "The sharing server at " + aServer.Text() + " refused the connection" +
           (colon == std::string::npos ? "." : ": " + FLastError.substr(colon + 2));
    return TStart::stConnectionFailed;
  }
  if (!CheckFailures(failures, "The start-up of the G2")) return TStart::stUnfinished;
  // The wait also ends when the connection drops, so its result alone does not prove a finished
  // start-up.
  if (!ended || !g2.Initialized()) {
    FWhy = g2.USBActive() ? "The start-up of the G2 did not finish." : "The connection to the G2 ended" + Goodbye();
    return TStart::stUnfinished;
  }
  return TStart::stStarted;
}

bool TG2Session::ReadPerformance(std::chrono::milliseconds aTimeLimit) {
  const int failures = FFailures;
  FG2->GetPerformance().USBStartInit(false);
  const bool ended = WaitUntilIdle(aTimeLimit);
  if (!CheckFailures(failures, "Reading the performance")) return false;
  if (!ended || !FG2->USBActive()) {
    FWhy = "Reading the performance did not finish.";
    return false;
  }
  return true;
}

// Takes the outcome from this message's own callback, so other requests that end meanwhile cannot
// be mistaken for it. It starts out as a failure, and the exits without an end change only the
// reason.
TRequestOutcome TG2Session::Request(std::unique_ptr<TG2SendMessage> aMessage, std::chrono::milliseconds aTimeLimit) {
  TRequestOutcome outcome{TRequestOutcome::TKind::rkFailed, 0, "The command was not queued."};
  bool done = false;
  {
    std::scoped_lock lastErrorLock(FLastErrorLock);
    FLastError.clear();
  }
  if (!FG2->SendCmdMessage(std::move(aMessage), [&](const TRequestOutcome& ended) {
        outcome = ended;
        done = true;
      })) {
    // The error line says why it was not queued.
    std::scoped_lock lastErrorLock(FLastErrorLock);
    if (!FLastError.empty()) outcome.Reason = FLastError;
    return outcome;
  }
  auto& dispatcher = static_cast<TQueueDispatcher&>(FG2->Dispatcher());
  // A stop drops waiting requests without calling their callbacks, so the predicate must also
  // watch the connection; otherwise the wait would last the whole time limit.
  dispatcher.RunUntil([&] { return done || !FG2->USBActive(); }, aTimeLimit);
  if (!done) outcome.Reason = FG2->USBActive() ? "No end in time." : "The connection to the G2 ended" + Goodbye();
  return outcome;
}

// For an aQueue that queues by itself and has no callback: a changed FRequestsEnded shows that
// something ended, and the outcome is that of the last request to end.
TRequestOutcome TG2Session::Run(const std::function<bool()>& aQueue, std::chrono::milliseconds aTimeLimit) {
  const int endedBefore = FRequestsEnded;
  if (!aQueue()) return TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0, "The command was not queued."};
  // Compared again after the wait: inactive both times still counts as acknowledged, while a
  // connection lost during the wait does not.
  const bool active = FG2->USBActive();
  const bool idle = WaitUntilIdle(aTimeLimit);
  if (FRequestsEnded != endedBefore) return FLastOutcome;
  // Nothing the G2 answers was queued (a parameter value, written by now), or, without
  // a connection, the command was applied at once.
  if (idle && FG2->USBActive() == active) return TRequestOutcome{TRequestOutcome::TKind::rkAcknowledged, 0, ""};
  return TRequestOutcome{TRequestOutcome::TKind::rkFailed, 0,
                         FG2->USBActive() ? "No end in time." : "The connection to the G2 ended" + Goodbye()};
}

// Completes a sentence such as "The connection to the G2 ended", either with a colon and the
// reason or with just a full stop.
std::string TG2Session::Goodbye() {
  const std::string& goodbye = FG2->ServerGoodbye();
  if (!goodbye.empty()) return ": " + goodbye + ".";
  // Without a server's word, the error line that ended it (a G2 that takes no data).
  std::scoped_lock lastErrorLock(FLastErrorLock);
  return FLastError.empty() ? "." : ": " + FLastError;
}

void TG2Session::Stop() {
  if (FG2 && FG2->USBActive()) FG2->SetUSBActive(false);
}

// True means that waiting has no more use, not that all went well: a stopped connection, or any
// failure under FStopOnFailure, ends the wait too. Callers check for those afterwards.
bool TG2Session::WaitUntilIdle(std::chrono::milliseconds aTimeLimit) {
  TG2USB& g2 = *FG2;
  const auto idle = [this, &g2] {
    if (!g2.USBActive() || (FStopOnFailure && FFailures > 0)) return true;
    if (g2.SendMessageCount() != 0 || g2.StartUpRunning()) return false;
    // Parameter changes sit in a buffer for each slot, outside the message queue, so an empty
    // queue does not show that they were written.
    for (uint8_t s = 0; s < NSLOTS; ++s)
      if (g2.ParamUpdBuf(s).HasChanges()) return false;
    return true;
  };
  auto& dispatcher = static_cast<TQueueDispatcher&>(g2.Dispatcher());
  return dispatcher.RunUntil(idle, aTimeLimit);
}

// Works on the difference: 2 failures before and 5 now are reported as "3 requests failed". FWhy
// stays untouched when nothing failed.
bool TG2Session::CheckFailures(int aFailuresBefore, const std::string& aWhat) {
  const int failed = FFailures - aFailuresBefore;
  if (failed == 0) return true;
  FWhy = aWhat + " did not finish: " + std::to_string(failed) + (failed == 1 ? " request" : " requests") + " failed";
  FWhy += FFirstFailure.empty() ? "." : "; the first: " + FFirstFailure;
  return false;
}

}  // namespace g2
