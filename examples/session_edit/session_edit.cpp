// Edits slot A's patch on a G2 through the library's session and undoes it again: a
// parameter change, a module added and that module deleted, then three undos; the patch
// the G2 holds afterwards (downloaded afresh) is byte for byte the one before.
//   session_edit DEFS_FOLDER/
// The module definitions (ModuleDef.xml, ParamDef.xml) come from DEFS_FOLDER. The USB
// library is the one G2_USB_LIBRARY names (e.g. the virtual G2, libvirtualg2.so), else
// the system's. Exit status 0 when the patch is back, else 1.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <g2synth/usb.h>

namespace {

// The patch as a patch file holds it.
std::vector<uint8_t> Bytes(g2::TG2FilePatch& patch) { return g2::SaveContainer(patch, g2::TContainerKind::PatchFile); }

// Whether the request (or edit) was acknowledged; else says why.
bool Done(const g2::TRequestOutcome& outcome, const std::string& what) {
  if (outcome.Acknowledged()) return true;
  std::cerr << what << " failed: "
            << (outcome.Kind == g2::TRequestOutcome::TKind::rkRefused
                    ? "the G2 refused it (error " + std::to_string(outcome.ErrorNo) + ")"
                    : outcome.Reason)
            << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: session_edit DEFS_FOLDER/\n";
    return 2;
  }
  try {
    g2::TG2Session session("", [](const std::string& line, bool error) {
      if (error) std::cerr << line << "\n";
    });
    session.G2().LoadModuleDefs(argv[1]);  // a module is added from its definition
    if (session.Start() != g2::TG2Session::TStart::stStarted) {
      std::cerr << session.Why() << "\n";
      return 1;
    }
    g2::TG2USBSlot& slot = session.G2().GetSlot(0);
    g2::TG2USBPatch& patch = slot.GetPatch();
    const std::vector<uint8_t> original = Bytes(patch);
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltVA);
    if (modules.Count() == 0) {
      std::cerr << "slot A has no VA module\n";
      return 1;
    }

    // The patch volume (patch settings, section 2, parameter 0) in variation 0: the model
    // changes at once, the G2 gets it without an answer.
    const uint8_t volume = patch.GetParameterValue(g2::ltPatch, 2, 0, 0);
    const auto changed = static_cast<uint8_t>(volume == 64 ? 65 : 64);
    if (!Done(session.Run([&] {
          patch.SetParamValue(g2::ltPatch, 2, 0, 0, changed);
          return true;
        }),
              "The parameter change"))
      return 1;
    // A module of the first one's type below everything, under the next free index.
    const uint8_t type = modules.Items(0)->TypeID();
    const uint8_t added = patch.NextModuleIndex(g2::ltVA);
    if (!Done(session.Run([&] { return patch.MessAddModule(g2::ltVA, type, 0, 100); }), "Adding a module")) return 1;
    if (patch.GetModule(g2::ltVA, added) == nullptr) {
      std::cerr << "module " << int{added} << " was not added\n";
      return 1;
    }
    if (!Done(session.Run([&] { return patch.MessDeleteModule(g2::ltVA, added); }), "Deleting the module")) return 1;
    std::cout << "edited: volume " << int{volume} << " -> " << int{changed} << ", module " << int{added}
              << " added and deleted, " << patch.UndoCount() << " undos\n";

    for (int undo = 1; undo <= 3; ++undo)
      if (!Done(session.Run([&] { return patch.SendUndoMessage(); }), "Undo " + std::to_string(undo))) return 1;
    if (patch.UndoCount() != 0 || Bytes(patch) != original) {
      std::cerr << "the model's patch is not back after the undos\n";
      return 1;
    }
    // What the G2 holds, read afresh.
    if (!Done(session.Request(slot.CreateGetPatchMessage()), "The download")) return 1;
    if (Bytes(patch) != original) {
      std::cerr << "the G2's patch is not back after the undos\n";
      return 1;
    }
    std::cout << "undone: the G2's patch is back\n";
    return 0;
  } catch (const g2::EG2Error& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
