#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <g2synth/g2synth_export.h>
#include <g2synth/g2_usb.h>
#include <g2synth/g2_usb_patch.h>
#include <g2synth/g2_usb_performance.h>
#include <g2synth/g2_usb_slot.h>
#include <g2synth/request_outcome.h>

namespace g2 {

// A sharing server to work through (another program's `g2ctl serve` or tester) instead
// of the USB device. A plain value; no port (0) means the USB device.
struct G2SYNTH_EXPORT TG2SessionServer {
  std::string Host;
  int Port = 0;

  bool Enabled() const { return Port != 0; }
  // "HOST:PORT" (the last colon counts) or "[IPV6]:PORT" into aServer (the host without
  // its brackets); false, aServer unchanged, when the text does not hold a port of
  // 1-65535 after a non-empty host.
  static bool Parse(const std::string& aText, TG2SessionServer& aServer);
  // "HOST:PORT", a host with a colon (an IPv6 address) in brackets: "[::1]:2501".
  std::string Text() const;
};

// A synchronous connection to one G2, for a program without an event loop of its own
// (a command-line tool, a librarian, a test): loads the USB library, finds the first G2
// (or reaches a sharing server), runs the G2's start-up and stops again, and waits for
// the outcome of single requests. Every wait has a time limit.
//
// The calling thread is the user-interface thread of the transport: the session owns a
// TG2USB with its own dispatcher, and every wait of the session pumps it (the events of
// the transport run inside those waits). A program edits the G2 through G2() (the
// slots' patches: SetParamValue, MessAddModule, SendUndoMessage ...) and lets a wait
// run: WaitUntilIdle, or Run for one command and its outcome.
//
// Failure: a call that talks to the G2 returns what became of it (TStart, a
// TRequestOutcome, a bool with Why()); misuse and unreadable input raise EG2Error.
// What the library logs goes to the line sink. Not copyable; one thread.
class G2SYNTH_EXPORT TG2Session {
public:
  // A line and whether it is an error line of the log. Called on any thread, one whole
  // line at a time.
  using TLineSink = std::function<void(const std::string& line, bool error)>;
  // The start-up has completed aRequestsDone of its requests (user-interface thread).
  using TProgress = std::function<void(int aRequestsDone)>;
  enum class TStart {
    stStarted,           // the start-up ran and every one of its requests succeeded
    stNoDevice,          // no G2 found (or the USB library did not load)
    stConnectionFailed,  // the device could not be opened, configured or claimed, or the
                         // sharing server could not be reached or is full
    stUnfinished,        // the start-up stopped, did not end in time, or requests failed
  };
  // The time limit of a wait by default; on hardware the start-up takes about a second.
  static constexpr std::chrono::milliseconds kWaitBound{60000};

  // Loads the USB library at aLibraryPath (a path to the virtual G2, libvirtualg2.so,
  // for one; empty: the one G2_USB_LIBRARY names, else the system's) and passes its
  // lines and the version line to aOnLine (may be empty).
  TG2Session(const std::string& aLibraryPath, TLineSink aOnLine);
  // Stops a running connection (bounded) and unloads the USB library.
  ~TG2Session();
  TG2Session(const TG2Session&) = delete;
  TG2Session& operator=(const TG2Session&) = delete;

  // Connects to the first G2 (with aServer enabled, through that sharing server) and
  // waits at most aTimeLimit for its start-up to end; aProgress, when given, is told of
  // each request of it that completes. On anything but stStarted, Why() says why.
  TStart Start(const TG2SessionServer& aServer = {}, TProgress aProgress = nullptr,
               std::chrono::milliseconds aTimeLimit = kWaitBound);
  // Reads the performance and its four patches from the G2 again (as the start-up does)
  // and waits for the end; false (Why() says why) when a request failed or it did not
  // end within aTimeLimit.
  bool ReadPerformance(std::chrono::milliseconds aTimeLimit = kWaitBound);
  // Queues aMessage (a command that the G2 answers) and waits until it ended; a
  // connection that stops meanwhile, or a wait beyond aTimeLimit, is a failure. One that
  // is not queued fails with the error line that says why as its reason.
  TRequestOutcome Request(std::unique_ptr<TG2SendMessage> aMessage,
                          std::chrono::milliseconds aTimeLimit = kWaitBound);
  // Runs aQueue (which queues one command through the transport, e.g.
  // `[&] { return patch.MessAddModule(...); }`, and returns whether it did), then
  // waits until every queued command ended; the outcome of the last of them. A change
  // that the G2 does not answer (a parameter value) counts as acknowledged once it was
  // written; one whose write fails is taken back by the transport (the slot's patch is
  // fetched again). A command that was not queued is a failure with the reason "The
  // command was not queued.".
  // aQueue's exceptions (a builder's argument errors) pass through, nothing sent.
  TRequestOutcome Run(const std::function<bool()>& aQueue, std::chrono::milliseconds aTimeLimit = kWaitBound);
  // Pumps the transport until the connection stopped, or the start-up is idle, the send
  // queue empty and no parameter change waits to be written; false when aTimeLimit
  // passed first.
  bool WaitUntilIdle(std::chrono::milliseconds aTimeLimit = kWaitBound);
  // Stops the connection (bounded); nothing when none runs.
  void Stop();

  // The G2 that Start uses: number aNumber (1 the first) of the device search.
  void SetDeviceNumber(int aNumber) { FDeviceNumber = aNumber; }
  // Whether a wait for the G2 ends at the first request that fails (as a check does
  // that fails anyway) instead of letting the rest run to the end.
  void SetStopOnFailure(bool aValue) { FStopOnFailure = aValue; }

  // The transport; it lives as long as this object.
  TG2USB& G2();
  // Whether the USB library loaded; when not, Start fails with stNoDevice and Why()
  // names the library, its path and why it did not load.
  bool USBLibraryLoaded() const { return FLibraryMissing.empty(); }
  // Why the last Start or ReadPerformance failed.
  const std::string& Why() const { return FWhy; }

private:
  class TSessionG2USB;
  // The end of "The connection to the G2 ended": ": " and what the sharing server said
  // when it stopped sharing, else ": " and the latest error line of the log, else ".".
  std::string Goodbye();
  // Why(), from the failures counted since aFailuresBefore; false when there were any.
  bool CheckFailures(int aFailuresBefore, const std::string& aWhat);

  TLineSink FOnLine;
  std::unique_ptr<TSessionG2USB> FG2;
  int FFailures = 0;           // requests that failed or were refused; this thread
  int FRequestsEnded = 0;      // requests that ended; this thread
  TRequestOutcome FLastOutcome;  // of the request that ended last; this thread
  std::string FFirstFailure;   // the error line logged before the first of them
  std::mutex FLastErrorLock;   // guards FLastError
  std::string FLastError;      // the latest error line of the log
  std::string FWhy;
  std::string FLibraryMissing;  // the line of a USB library that did not load
  int FDeviceNumber = 1;
  bool FStopOnFailure = false;
};

}  // namespace g2
