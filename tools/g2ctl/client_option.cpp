/*
 * Gives subcommands their --client and --verbose options and takes a session through its start-up.
 * The target that AddClientOption fills during parsing later passes through StartSayingWhy and
 * StartWithProgress into the session's Start, and StartExitCode turns the outcome into an exit
 * status. Log, progress and failure reasons go to standard error, which leaves standard output to
 * the command's result. IsLoopbackAddress stands apart and judges the text alone, without a name
 * lookup.
 */
#include "client_option.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <iostream>

void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget) {
  CLI::Option* client =
      aCommand
          .add_option_function<std::string>(
              "--client",
              [&aTarget](const std::string& aText) {
                if (!TClientTarget::Parse(aText, aTarget))
                  throw CLI::ValidationError("--client",
                                             "expected HOST:PORT or [IPV6]:PORT with a port of 1-65535, not " + aText);
              },
              "Work through the sharing server at HOST:PORT (g2ctl serve; an IPv6 address in brackets: "
              "[::1]:2501) instead of the USB device")
          ->type_name("HOST:PORT");
  // The work goes through the server's G2: the options of a USB device of its own would
  // be ignored.
  for (const char* usbOption : {"--virtual", "--device", "--record"})
    if (CLI::Option* option = aCommand.get_option_no_throw(usbOption); option != nullptr) client->excludes(option);
}

bool IsLoopbackAddress(const std::string& anAddress) {
  if (anAddress == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, anAddress.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, anAddress.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // A mapped address keeps its IPv4 part in bytes 12 to 15, so byte 12 holds the 127.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

void AddVerboseFlag(CLI::App& aCommand, bool& aValue) {
  aCommand.add_flag("-v,--verbose", aValue, "Print the library's log as it goes (the USB transfers in hexadecimal)");
}

g2::TG2Session::TLineSink LogLinesToStandardError(bool aVerbose) {
  if (!aVerbose) return nullptr;
  return [](const std::string& line, bool) { std::cerr << line << std::endl; };
}

TExitCode StartExitCode(g2::TG2Session::TStart aStart) {
  switch (aStart) {
    case g2::TG2Session::TStart::stStarted: return ecSuccess;
    case g2::TG2Session::TStart::stNoDevice: return ecNoG2;
    case g2::TG2Session::TStart::stConnectionFailed: return ecConnectionFailed;
    case g2::TG2Session::TStart::stUnfinished: return ecG2Stopped;
  }
  return ecFailed;
}

g2::TG2Session::TStart StartWithProgress(g2::TG2Session& aSession, const TClientTarget& aClient, bool aProgress) {
  if (!aProgress) return aSession.Start(aClient);
  bool shown = false;
  const g2::TG2Session::TStart start = aSession.Start(aClient, [&shown](int done) {
    // The carriage return makes each count overwrite the last; shown records that a line is open
    // and needs ending.
    std::cerr << "\rReading the G2... " << done << std::flush;
    shown = true;
  });
  if (shown) std::cerr << (start == g2::TG2Session::TStart::stStarted ? " done" : "") << std::endl;
  return start;
}

TExitCode StartSayingWhy(g2::TG2Session& aSession, const TClientTarget& aClient) {
  // Without a terminal there is no progress line, which keeps the carriage returns out of
  // redirected output.
  const TExitCode code = StartExitCode(StartWithProgress(aSession, aClient, isatty(STDERR_FILENO) != 0));
  if (code != ecSuccess) std::cerr << aSession.Why() << std::endl;
  return code;
}
