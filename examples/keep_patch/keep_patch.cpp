// Keeps a reference to slot B's patch and a pointer to one of its modules across a
// download of that slot: the patch object stays the same for the slot's life (the
// download swaps the new contents into it), and a module stays valid until the event
// that names its patch as reloaded has run, so a program lets its module pointers go
// there and looks them up anew.
//   keep_patch [USB_LIBRARY]
// USB_LIBRARY: the USB library to load, e.g. the virtual G2 (libvirtualg2.so); without
// it, the one G2_USB_LIBRARY names, else the system's. Exit status 0 when all held.

#include <iostream>
#include <string>

#include "g2.h"
#include "g2_session.h"

int main(int argc, char** argv) {
  try {
    g2::TG2Session session(argc > 1 ? argv[1] : "", [](const std::string& line, bool error) {
      if (error) std::cerr << line << "\n";
    });
    if (session.Start() != g2::TG2Session::TStart::stStarted) {
      std::cerr << session.Why() << "\n";
      return 1;
    }
    constexpr int kSlot = 1;
    g2::TG2USBSlot& slot = session.G2().GetSlot(kSlot);
    g2::TG2FilePatch& patch = slot.GetPatch();  // held across the download
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltVA);
    if (modules.Count() == 0) {
      std::cerr << "slot B has no VA module\n";
      return 1;
    }
    const g2::TG2FileModule* module = modules.Items(0);
    const int index = module->ModuleIndex();
    const std::string name = module->ModuleName();

    // The event comes after the new contents are in; the former module is still there.
    std::string seen;
    session.G2().OnPatchUpdate = [&](g2::TObject*, int, int patchIndex) {
      if (patchIndex != kSlot || module == nullptr) return;
      seen = module->ModuleName();
      module = nullptr;  // it goes once this event has run
    };
    const g2::TRequestOutcome outcome = session.Request(slot.CreateGetPatchMessage());
    session.G2().OnPatchUpdate = nullptr;
    if (!outcome.Acknowledged()) {
      std::cerr << "the download failed: " << outcome.Reason << "\n";
      return 1;
    }
    if (seen != name) {
      std::cerr << "the reload event did not come with the former module\n";
      return 1;
    }
    if (&slot.GetPatch() != &patch) {
      std::cerr << "the slot's patch is another object after the download\n";
      return 1;
    }
    // The reference is the slot's patch, with the downloaded contents.
    module = patch.GetModule(g2::ltVA, index);
    if (module == nullptr || module->ModuleName() != name) {
      std::cerr << "the kept patch does not hold module " << index << " after the download\n";
      return 1;
    }
    std::cout << "kept: slot B's patch \"" << slot.PatchName() << "\", VA module " << index << " \"" << name
              << "\", " << patch.GetModuleList(g2::ltVA).Count() << " VA modules after the download\n";
    return 0;
  } catch (const g2::EG2Error& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
