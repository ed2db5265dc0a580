/*
 * Finds the shared library of the virtual G2 by trying paths in a fixed order, where the first
 * that exists wins, and registers the flag that asks for it.
 */
#include "virtual_g2_path.h"

#include "commands.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Where an installed virtual G2 lies, seen from the installed g2ctl (set by the build).
#ifndef G2_VIRTUAL_G2_FROM_BIN
#define G2_VIRTUAL_G2_FROM_BIN "../lib/g2/libvirtualg2.so"
#endif

std::string VirtualG2LibraryPath() {
  constexpr const char* kFileName = "libvirtualg2.so";
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code error;
#ifdef G2_VIRTUAL_G2_LIBRARY
  if (fs::exists(G2_VIRTUAL_G2_LIBRARY, error)) return G2_VIRTUAL_G2_LIBRARY;
#endif
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path folder = executable.parent_path();
    // The result is tidied as text: /opt/bin/../lib/libvirtualg2.so becomes
    // /opt/lib/libvirtualg2.so.
    for (const fs::path& candidate : {folder / kFileName, folder / "../../virtual_g2" / kFileName,
                                      folder / "../lib" / kFileName, folder / G2_VIRTUAL_G2_FROM_BIN})
      if (fs::exists(candidate, error)) return candidate.lexically_normal().string();
  }
  return kFileName;
}

// The flag keeps a reference, so value must outlive the parsing.
void AddVirtualFlag(CLI::App& command, bool& value) {
  command.add_flag("--virtual", value,
                   "Use the virtual G2 (libvirtualg2.so) instead of the USB library that G2_USB_LIBRARY names or "
                   "the system's libusb");
}
