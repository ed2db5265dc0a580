#pragma once

#include "g2_file.h"

namespace g2 {

// The message layer of the synthesizer object (TG2File -> TG2Mess -> TG2USB): it builds
// the G2's commands from the model and applies what the G2 sends to it. Used only
// through TG2USB; holds no state of its own yet.
class TG2Mess : public TG2File {
public:
  TG2Mess();
  ~TG2Mess() override;
};

}  // namespace g2
