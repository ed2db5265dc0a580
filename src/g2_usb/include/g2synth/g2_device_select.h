#pragma once

#include <functional>
#include <string>

namespace g2 {

class TG2USB;

// Receives one line for the user.
using TLineSink = std::function<void(const std::string& line)>;

// The line about the loaded USB library's version: "LibUSB-win32 DLL version : " and
// the version, or "LibUSB-win32 get version returns nil" when the library tells none.
std::string USBVersionLine();

// Lists the G2s on every bus, gives aLine "Found G2 USB Device : " + a reference for
// each and "Using device : " + the first one's, and selects that one on aG2. Returns
// false, giving no line and changing nothing, when no G2 is found. User-interface thread.
bool SelectFirstG2(TG2USB& aG2, const TLineSink& aLine);

}  // namespace g2
