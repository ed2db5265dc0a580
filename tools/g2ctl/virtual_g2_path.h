#pragma once

#include <string>

// The file of the virtual G2 (libvirtualg2.so): the one built with this program when it
// is still there, else one next to the executable, in the build tree around it or where
// the installation puts it, else the bare name for the dynamic loader's search.
std::string VirtualG2LibraryPath();
