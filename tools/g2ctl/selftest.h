#pragma once

// The check of a connected G2 that `g2ctl selftest` runs, leaving the G2 as it was: the
// start-up (reading everything), another variation of slot A selected and the active one
// again, everything read again and compared with the first reading, and the recorded
// USB traffic checked (every message whole and with a good CRC, every request answered
// once, nothing refused, nothing unasked, no transfer error), with the round trips
// timed. Any error line of the library's log counts as a problem too.

#include <ostream>
#include <string>

#include "exit_codes.h"
#include "usb_options.h"

// Runs the check with the USB library at aLibraryPath (empty: the one G2_USB_LIBRARY
// names, else the system's) on the G2 that anOptions names, recording into its file (a
// temporary one, removed, without one), and writes the report to anOut, ending in
// "Result: passed" or "Result: FAILED (...)", the latter also on standard error.
// Returns the exit status (exit_codes.h): ecSuccess when it passed, ecNoG2 or
// ecConnectionFailed when no G2 could be reached, else ecFailed. The calling thread is the user-interface thread
// of the connection.
TExitCode RunSelftest(const std::string& aLibraryPath, const TUSBOptions& anOptions, std::ostream& anOut);
