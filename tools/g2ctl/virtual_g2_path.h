#pragma once

#include <string>

// The file of the virtual G2 (libvirtualg2.so): the one installed with this program
// (bin/../<libdir>/g2synth/), else the one built with it when it is still there, else one
// next to the executable or in the build tree around it, else the bare name for the
// dynamic loader's search.
std::string VirtualG2LibraryPath();
