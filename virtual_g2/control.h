#pragma once

#include <string>

namespace g2 {

class TVirtualDevice;

// Runs one text command of the control entry point on device (see README.md) and puts
// its reply into reply. Returns false, with the reason in reply, for a command it does
// not understand or cannot carry out. Any thread.
bool RunControlCommand(TVirtualDevice& device, const std::string& command, std::string& reply);

}  // namespace g2
