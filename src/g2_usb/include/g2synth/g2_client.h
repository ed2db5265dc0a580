#pragma once

#include <g2synth/g2_consts.h>

namespace g2 {

// Who sent a command: an ID and the kind of program.
struct TClient {
  int ID = 0;
  TClientType ClientType = ctEditor;
};

}  // namespace g2
