#include "g2_usb_patch.h"

#include "g2_usb.h"

namespace g2 {

TG2USBPatch::TG2USBPatch() = default;

TG2USBPatch::~TG2USBPatch() = default;

TG2USB* TG2USBPatch::G2USB() const { return dynamic_cast<TG2USB*>(G2()); }

bool TG2USBPatch::SendCmdMessage(std::unique_ptr<TG2SendMessage> SendMessage) {
  TG2USB* g2 = G2USB();
  return g2 != nullptr && g2->SendCmdMessage(std::move(SendMessage));
}

}  // namespace g2
