// Keeps a reference to slot B's patch and a pointer to one of its modules across a
// download of that slot (and, with PATCH_FILE, an upload into it): the patch object
// stays the same for the slot's life (new contents are swapped into it), and a module
// stays valid until the event that names its patch as reloaded has run, so a program
// lets its module pointers go there and looks them up anew.
//   keep_patch [PATCH_FILE]
// The USB library is the one G2_USB_LIBRARY names (e.g. the virtual G2,
// libvirtualg2.so), else the system's. Exit status 0 when all held, else 1.

#include <iostream>
#include <string>

#include <g2synth/usb.h>

int main(int argc, char** argv) {
  try {
    g2::TG2Session session("", [](const std::string& line, bool error) {
      if (error) std::cerr << line << "\n";
    });
    if (session.Start() != g2::TG2Session::TStart::stStarted) {
      std::cerr << session.Why() << "\n";
      return 1;
    }
    constexpr int kSlot = 1;
    g2::TG2USBSlot& slot = session.G2().GetSlot(kSlot);
    g2::TG2FilePatch& patch = slot.GetPatch();  // held across the reloads
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltVA);
    if (modules.Count() == 0) {
      std::cerr << "slot B has no VA module\n";
      return 1;
    }
    const g2::TG2FileModule* module = modules.Items(0);
    const int index = module->ModuleIndex();
    const std::string name = module->ModuleName();

    // The event comes once the new contents are in; the former module is still there.
    std::string seen;
    session.G2().OnPatchUpdate = [&](g2::TObject*, int, int patchIndex) {
      if (patchIndex != kSlot || module == nullptr) return;
      seen = module->ModuleName();
      module = nullptr;  // it goes once this event has run
    };
    const g2::TRequestOutcome outcome = session.Request(slot.CreateGetPatchMessage());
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
    std::cout << "kept across the download: VA module " << index << " \"" << name << "\"\n";

    if (argc > 1) {
      const g2::TLoadedData loaded = g2::LoadContainerFile(argv[1]);
      if (loaded.Patch() == nullptr) {
        std::cerr << argv[1] << ": not a patch\n";
        return 1;
      }
      seen.clear();
      if (!session.Request(slot.CreateSetPatchMessage(loaded.Name.substr(0, 16), *loaded.Patch())).Acknowledged()) {
        std::cerr << "the upload failed\n";
        return 1;
      }
      if (seen != name || &slot.GetPatch() != &patch ||
          patch.GetModuleList(g2::ltVA).Count() != loaded.Patch()->GetModuleList(g2::ltVA).Count()) {
        std::cerr << "the kept patch does not hold the upload\n";
        return 1;
      }
      std::cout << "kept across the upload: " << patch.GetModuleList(g2::ltVA).Count() << " VA modules\n";
    }
    session.G2().OnPatchUpdate = nullptr;
    std::cout << "the patch reference held\n";
    return 0;
  } catch (const g2::EG2Error& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
