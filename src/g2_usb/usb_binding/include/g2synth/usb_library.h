#pragma once

// Which implementation of the libusb 0.1 API the library talks to the G2 through: the
// system's libusb, or another one such as the virtual G2. The library loads it at run
// time; a program loads it before it looks for a G2 (SelectFirstG2).

#include <functional>
#include <optional>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The library loaded when neither the caller nor G2_USB_LIBRARY names another one.
inline constexpr const char* USB_LIBRARY_DEFAULT = "libusb-0.1.so.4";
// The environment variable that names another implementation of the libusb 0.1 API
// (for example the virtual G2, libvirtualg2.so).
inline constexpr const char* USB_LIBRARY_VARIABLE = "G2_USB_LIBRARY";
// The environment variable that asks for the USB library's own debugging output: a
// level of 1-255 for usb_set_debug (the system's libusb then prints its debugging lines
// on standard error).
inline constexpr const char* USB_DEBUG_VARIABLE = "G2_USB_DEBUG";

// Receives the message of a USB library that cannot be loaded; the default writes it
// to standard error. A program with a window shows it in a message box.
using TUSBLibraryMessageHook = std::function<void(const std::string& text)>;
// Replaces the hook; an empty hook restores the default.
G2SYNTH_EXPORT void SetUSBLibraryMessageHook(TUSBLibraryMessageHook hook);

// Loads the USB library and binds its entry points by name; a missing export leaves
// its reference empty. fileName empty: the file that G2_USB_LIBRARY names, else
// libusb-0.1.so.4. A library that does not load passes one line to the message hook
// that names the file, where its name came from and why it did not load (see
// USBLibraryMissingText), leaves every reference empty and returns false. A library
// loaded before is released first. Call only while no other thread uses the binding
// and no device of the released library is open.
G2SYNTH_EXPORT bool LoadUSBLibrary(const std::string& fileName = "");
// The line of a USB library that does not load: aFileName, whether G2_USB_LIBRARY named
// it (aFromVariable) or it is the system's (aFileName is USB_LIBRARY_DEFAULT), and
// aReason (the loader's error; a leading "aFileName: " is left out).
G2SYNTH_EXPORT std::string USBLibraryMissingText(const std::string& aFileName, bool aFromVariable,
                                                 const std::string& aReason);

// The debug level that each search for G2 devices hands to the USB library
// (usb_set_debug). 0 leaves the library's debugging off and usb_set_debug uncalled;
// level < 0 goes back to the default: the level that G2_USB_DEBUG names, else 0.
// Call before a search, on the thread that searches.
G2SYNTH_EXPORT void SetUSBDebugLevel(int level);
// Releases the loaded library, if any, and empties every reference. Same thread rule.
G2SYNTH_EXPORT void UnloadUSBLibrary();

// The version record of the libusb 0.1 implementations that have usb_get_version:
// the numbers of the library itself and of its kernel driver.
struct G2SYNTH_EXPORT TUSBVersion {
  struct TNumbers {
    int major;
    int minor;
    int micro;
    int nano;
  };
  TNumbers dll;
  TNumbers driver;
};

// The version record of the loaded library; none when no library is loaded, when it
// does not export usb_get_version, or when that returns none.
G2SYNTH_EXPORT std::optional<TUSBVersion> GetUSBVersion();

// "major.minor.micro.nano" in decimal.
G2SYNTH_EXPORT std::string FormatUSBVersion(const TUSBVersion::TNumbers& numbers);

}  // namespace g2
