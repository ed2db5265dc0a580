/*
 * Lets a command take a server address and applies it to a G2 connection. The option's callback
 * fills the caller's target during parsing, and that target later decides between the server and
 * client roles.
 */
#include "client_option.h"

namespace {

// Splits "HOST:PORT" (the last colon counts); false when it does not hold a port of
// 1-65535 after a non-empty host.
bool ParseTarget(const std::string& aText, TClientTarget& aTarget) {
  const size_t colon = aText.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= aText.size()) return false;
  const std::string port = aText.substr(colon + 1);
  // Digits only, at most five, so signs are refused and std::stoi cannot overflow; 99999 gets
  // through here and fails the range check.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::stoi(port);
  if (value < 1 || value > 65535) return false;
  aTarget.Host = aText.substr(0, colon);
  aTarget.Port = value;
  return true;
}

}  // namespace

// The callback keeps a reference, so aTarget must live until parsing ends.
void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget) {
  aCommand
      .add_option_function<std::string>(
          "--client",
          [&aTarget](const std::string& aText) {
            if (!ParseTarget(aText, aTarget)) throw CLI::ValidationError("--client", "expected HOST:PORT");
          },
          "Work through the sharing server at HOST:PORT (g2ctl serve) instead of the USB device")
      ->type_name("HOST:PORT");
}

// Returns true when aG2 is set up as server, false as client.
bool ApplyClientTarget(g2::TG2USB& aG2, const TClientTarget& aTarget) {
  if (!aTarget.Enabled()) {
    aG2.SetIsServer(true);
    aG2.SetShareConnection(false);
    return true;
  }
  aG2.SetIsServer(false);
  aG2.SetHost(aTarget.Host);
  aG2.SetPort(aTarget.Port);
  return false;
}
