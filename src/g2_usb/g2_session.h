#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client_option.h"
#include "g2_usb.h"
#include "request_outcome.h"

// One connection of g2ctl to the first G2 (or, with a client target, to the G2 that a
// sharing server offers): loads the USB library, finds the G2, runs its start-up and
// stops again. What the library says (its version line, the devices
// found, the device used and every log line) goes to the line sink. The calling thread
// is the user-interface thread of the transport: every wait pumps its dispatcher, and
// every wait is bounded. Not copyable; one thread.
class TG2Session {
public:
  // A line and whether it is an error line of the log.
  using TLineSink = std::function<void(const std::string& line, bool error)>;
  enum class TStart {
    stStarted,           // the start-up ran and every one of its requests succeeded
    stNoDevice,          // no G2 found
    stConnectionFailed,  // the device could not be opened, configured or claimed, or the
                         // sharing server could not be reached
    stUnfinished,        // the start-up stopped, did not end in time, or requests failed
  };
  // The longest the start-up (or another wait for the G2) may take; on hardware the
  // start-up takes about a second.
  static constexpr std::chrono::seconds kWaitBound{60};

  // Loads the USB library at aLibraryPath (empty: the one G2_USB_LIBRARY names, else the
  // system's) and passes its lines and the version line to aOnLine (called on any thread,
  // one whole line at a time).
  TG2Session(const std::string& aLibraryPath, TLineSink aOnLine);
  // Stops a running connection and unloads the USB library.
  ~TG2Session();
  TG2Session(const TG2Session&) = delete;
  TG2Session& operator=(const TG2Session&) = delete;

  // Connects to the first G2 (with aClient set, through that sharing server) and waits
  // for its start-up to end. With aProgress, a progress line goes to standard error. On
  // anything but stStarted, Why() says why.
  TStart Start(bool aProgress, const TClientTarget& aClient = {});
  // Reads the performance and its four patches from the G2 again (as the start-up does)
  // and waits for the end; false (Why() says why) when a request failed or it did not end.
  bool ReadPerformance();
  // Queues aMessage (a command that the G2 answers) and waits until it ended; a
  // connection that stops meanwhile, or a wait beyond the bound, is a failure.
  g2::TRequestOutcome Request(std::unique_ptr<g2::TG2SendMessage> aMessage);
  // Stops the connection (bounded); nothing when none runs.
  void Stop();

  // The transport; it lives as long as this object.
  g2::TG2USB& G2();
  // Why the last Start or ReadPerformance failed.
  const std::string& Why() const { return FWhy; }

private:
  class TSessionG2USB;
  // Pumps the transport's dispatcher until the connection stopped or the start-up
  // machines are idle with an empty send queue; false when the bound passed first.
  bool WaitUntilIdle();
  // Why(), from the failures counted since aFailuresBefore; false when there were any.
  bool CheckFailures(int aFailuresBefore, const std::string& aWhat);

  TLineSink FOnLine;
  std::unique_ptr<TSessionG2USB> FG2;
  int FFailures = 0;           // requests that failed or were refused; this thread
  std::string FFirstFailure;   // the error line logged before the first of them
  std::mutex FLastErrorLock;   // guards FLastError
  std::string FLastError;      // the latest error line of the log
  std::string FWhy;
};

// For a subcommand that works on a G2 and prints only what goes wrong: a line sink that
// passes the log's error lines to standard error.
TG2Session::TLineSink ErrorLinesToStandardError();
// Starts aSession with a progress line when standard error is a terminal; when it does
// not start, says why on standard error and returns false.
bool StartOrSayWhy(TG2Session& aSession, const TClientTarget& aClient = {});
