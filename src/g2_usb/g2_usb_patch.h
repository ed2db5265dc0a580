#pragma once

#include <memory>

#include "g2_mess_patch.h"

namespace g2 {

class TG2USB;
class TG2USBSlot;

// The patch of the transport layer: the message layer's patch, which hands its
// commands to the transport of its slot. Made with Construct (the slot's CreatePatch);
// user-interface thread.
class TG2USBPatch : public TG2MessPatch {
public:
  TG2USBPatch();
  ~TG2USBPatch() override;

  // The transport of the patch's slot, or none.
  TG2USB* G2USB() const;
  // Hands SendMessage (owned from here on) to the transport; false without one.
  bool SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage);
};

}  // namespace g2
