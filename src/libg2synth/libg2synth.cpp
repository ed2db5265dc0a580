// libg2synth.so holds the layers of the library whole (they are linked in as whole static
// archives); this file only gives the target a source of its own and the version that a
// program can ask the loaded library for.

#include "g2_version.h"

namespace g2 {

const char* LibraryVersion() { return G2SYNTH_VERSION; }

}  // namespace g2
