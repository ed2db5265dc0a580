#include "virtual_g2_path.h"

#include "commands.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Where an installed virtual G2 lies, seen from the installed g2ctl (set by the build).
#ifndef G2_VIRTUAL_G2_FROM_BIN
#define G2_VIRTUAL_G2_FROM_BIN "../lib/g2synth/libvirtualg2.so"
#endif

std::string VirtualG2LibraryPath() {
  constexpr const char* kFileName = "libvirtualg2.so";
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = error ? fs::path{} : executable.parent_path();
  // An installed g2ctl takes the virtual G2 installed with it, wherever it was built.
  if (!folder.empty())
    if (const fs::path installed = folder / G2_VIRTUAL_G2_FROM_BIN; fs::exists(installed, error))
      return installed.lexically_normal().string();
#ifdef G2_VIRTUAL_G2_LIBRARY
  if (fs::exists(G2_VIRTUAL_G2_LIBRARY, error)) return G2_VIRTUAL_G2_LIBRARY;
#endif
  if (!folder.empty())
    for (const fs::path& candidate : {folder / kFileName, folder / "../../virtual_g2" / kFileName,
                                      folder / "../lib" / kFileName})
      if (fs::exists(candidate, error)) return candidate.lexically_normal().string();
  return kFileName;
}

// The flag keeps a reference, so value must outlive the parsing.
void AddVirtualFlag(CLI::App& command, bool& value) {
  command.add_flag("--virtual", value,
                   "Use the virtual G2 (libvirtualg2.so) instead of the USB library that G2_USB_LIBRARY names or "
                   "the system's libusb");
}
