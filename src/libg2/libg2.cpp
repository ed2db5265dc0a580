// libg2.so holds the layers of the library whole (they are linked in as whole static
// archives); this file only gives the target a source of its own and the version
// symbol that a program can ask the loaded library for.

#include "g2_version.h"

extern "C" __attribute__((visibility("default"))) const char* g2_library_version() { return G2_VERSION; }
