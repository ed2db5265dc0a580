#pragma once

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

// Who sent a command: an ID and the kind of program.
struct G2SYNTH_EXPORT TClient {
  int ID = 0;
  TClientType ClientType = ctEditor;
};

}  // namespace g2
