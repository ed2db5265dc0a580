#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <g2synth/g2_usb.h>

// The --client HOST:PORT option that every command talking to a G2 offers: the same
// work through another program's sharing server (`g2ctl serve`) instead of the USB
// device.
struct TClientTarget {
  std::string Host;
  int Port = 0;
  bool Enabled() const { return Port != 0; }
};

// Adds --client HOST:PORT to aCommand; CLI11 refuses a value that is not HOST:PORT with
// a port of 1-65535. aTarget must outlive the parsing.
void AddClientOption(CLI::App& aCommand, TClientTarget& aTarget);

// Sets aG2 up for the next SetUSBActive(true): with a target, the client role at its
// host and port; else the server role without sharing (the device is selected by the
// caller). Returns whether the device is to be selected.
bool ApplyClientTarget(g2::TG2USB& aG2, const TClientTarget& aTarget);
