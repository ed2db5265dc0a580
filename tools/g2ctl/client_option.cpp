#include "client_option.h"

#include <unistd.h>

#include <iostream>

void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget) {
  aCommand
      .add_option_function<std::string>(
          "--client",
          [&aTarget](const std::string& aText) {
            if (!TClientTarget::Parse(aText, aTarget)) throw CLI::ValidationError("--client", "expected HOST:PORT");
          },
          "Work through the sharing server at HOST:PORT (g2ctl serve) instead of the USB device")
      ->type_name("HOST:PORT");
}

g2::TG2Session::TLineSink ErrorLinesToStandardError() {
  return [](const std::string& line, bool error) {
    if (error) std::cerr << line << std::endl;
  };
}

g2::TG2Session::TStart StartWithProgress(g2::TG2Session& aSession, const TClientTarget& aClient, bool aProgress) {
  if (!aProgress) return aSession.Start(aClient);
  bool shown = false;
  const g2::TG2Session::TStart start = aSession.Start(aClient, [&shown](int done) {
    std::cerr << "\rReading the G2... " << done << std::flush;
    shown = true;
  });
  if (shown) std::cerr << (start == g2::TG2Session::TStart::stStarted ? " done" : "") << std::endl;
  return start;
}

bool StartOrSayWhy(g2::TG2Session& aSession, const TClientTarget& aClient) {
  if (StartWithProgress(aSession, aClient, isatty(STDERR_FILENO) != 0) == g2::TG2Session::TStart::stStarted)
    return true;
  std::cerr << aSession.Why() << std::endl;
  return false;
}
