// A program that includes the public headers after the system's: POSIX R_OK, defined
// before they come, means what it means there afterwards too.

#include <unistd.h>

#include <g2synth/g2.h>
#include <g2synth/g2_version.h>
#include <g2synth/sharing.h>
#include <g2synth/usb.h>

#include <string_view>

int main(int, char** argv) {
  static_assert(R_OK == 4, "POSIX R_OK");
  // The library loaded is the one of these headers.
  return access(argv[0], R_OK) == 0 && std::string_view(g2::LibraryVersion()) == G2SYNTH_VERSION ? 0 : 1;
}
