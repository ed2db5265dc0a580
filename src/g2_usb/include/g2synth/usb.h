#pragma once

// The header a program includes to work with a G2 over USB (or through a program that
// shares one): the session TG2Session, which connects, runs the start-up and waits for
// requests on the calling thread; the transport TG2USB with its performance, slots and
// patches, which edit the G2's patches and keep the model in step; how a request ended;
// loading the USB library, finding and selecting the G2; recording the USB traffic
// (usb_recording.h); the librarian of the G2's banks (g2_banks.h); the dispatcher a
// program pumps to have answers and events processed; and everything of <g2synth/g2.h>.
//
//   g2::TG2Session session("", nullptr);  // the USB library G2_USB_LIBRARY names, else the system's
//   session.Start();                      // the first G2 and its start-up
//   session.G2().GetSlot(0).GetPatch()    // edits, undo: session.Run([&] { return patch.Mess...; })
//
//   g2::TG2USB g2;                     // or the transport alone, with its own dispatcher:
//   g2::SelectFirstG2(g2, printLine);  // pump it (RunPending, RunUntil); finds the G2,
//   g2.SetUSBActive(true);             // opens it and runs its start-up

#include <g2synth/g2.h>
#include <g2synth/g2_banks.h>
#include <g2synth/g2_device_select.h>
#include <g2synth/g2_session.h>
#include <g2synth/g2_usb.h>
#include <g2synth/g2_usb_patch.h>
#include <g2synth/g2_usb_performance.h>
#include <g2synth/g2_usb_slot.h>
#include <g2synth/queue_dispatcher.h>
#include <g2synth/request_outcome.h>
#include <g2synth/usb_library.h>
