#pragma once

// The header a program includes to share its G2 with other programs over TCP, or to be
// a client of a program that shares one: a TG2USB in the server role with
// SetShareConnection(true) listens on ListenAddress:Port; one in the client role
// (SetIsServer(false), SetHost, SetPort) runs the same start-up through it. Anyone who
// can reach the port controls the G2: listen on 127.0.0.1 (the default) unless the
// network is trusted.

#include <g2synth/g2_client.h>
#include <g2synth/usb.h>
