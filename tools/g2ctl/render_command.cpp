// `g2ctl render FILE`: a patch, or one slot's patch of a performance, drawn as SVG.
// Exit status 0 when the drawing was written, else 1.

#include <cctype>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "file_errors.h"
#include "file_inputs.h"
#include "file_report.h"
#include <g2synth/g2.h>
#include "patch_svg.h"

namespace {

// Filled by the option parser and read when the subcommand runs. An empty Output means standard
// output, and an empty DefsFolder means that no definitions are loaded.
struct TRenderOptions {
  std::string Input;
  std::string Output;
  std::string DefsFolder;
  std::string Slot = "A";
};

// Builds the whole drawing in memory before it writes the output, so an input that fails to load
// or draw leaves OUT as it was. A failure is printed after the name of what it concerned (the
// folder, the input or the output) and gives 1.
int RunRender(const TRenderOptions& options) {
  // Types that no loaded definition describes take the built-in module facts.
  auto g2 = std::make_unique<g2::TG2File>();
  if (!options.DefsFolder.empty()) {
    // Definitions go in before the input is read, since LoadInput is handed the same g2. The slash
    // turns a folder such as defs into defs/.
    if (const std::string error = FileError([&] { g2->LoadModuleDefs(options.DefsFolder + "/"); }); !error.empty()) {
      std::cerr << options.DefsFolder << ": " << error << std::endl;
      return 1;
    }
  }
  // Outside the lambda, which fills it by reference, because the write below needs it.
  std::string svg;
  const std::string error = FileError([&] {
    g2::TLoadedData loaded = LoadInput(options.Input, g2.get());
    const std::string name = g2::AnsiToUtf8(loaded.Name);
    if (loaded.IsPerformance()) {
      // --slot accepts either case, so the letter is raised first: c becomes C, and C - A gives
      // slot index 2. The cast is needed because toupper is undefined for most negative values.
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(options.Slot[0])));
      const auto& performance = *loaded.Performance();
      const g2::TG2FileSlot& slot = performance.GetSlot(static_cast<uint8_t>(letter - 'A'));
      std::string title = name + " " + letter;
      if (!slot.PatchName().empty()) title += ": " + g2::AnsiToUtf8(slot.PatchName());
      svg = RenderPatchSvg(*slot.Patch(), title);
    } else {
      svg = RenderPatchSvg(*loaded.Patch(), name);
    }
  });
  if (!error.empty()) {
    std::cerr << options.Input << ": " << error << std::endl;
    return 1;
  }
  // SVG is text: it may go to a terminal.
  const std::string output = options.Output.empty() ? "-" : options.Output;
  if (const std::string writeError =
          FileError([&] { WriteOutput(output, std::vector<uint8_t>(svg.begin(), svg.end()), false); });
      !writeError.empty()) {
    std::cerr << output << ": " << writeError << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
  // The options are bound to the members by reference and parsed after this function returns; the
  // callback's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<TRenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render",
      "Draw a patch as an SVG picture: the VA area above the FX area, each module at its column and row in its "
      "colour with its name, and the cables in their colours hanging from output to input. FILE is any container "
      "that g2ctl reads; of a performance one slot is drawn (--slot). Module types that no loaded definition "
      "describes take their heights and connectors from the built-in module facts; a module of a type that neither "
      "describes is drawn three rows high with as many connectors as its cables use. Exit status: 0 done, 1 failed (the error is printed as "
      "FILE: error, and OUT is as it was).");
  command->add_option("file", options->Input, "The patch or performance to draw (- for standard input)")
      ->required()
      ->type_name("FILE");
  command->add_option("-o,--output", options->Output,
                      "Write the SVG to OUT (replaced only when completely written) instead of standard output (-)")
      ->type_name("OUT");
  command->add_option("--defs", options->DefsFolder,
                      "Load the module definitions (ModuleDef.xml, ParamDef.xml) from DIR, for the modules' heights "
                      "and connectors; types that DIR lacks take the built-in module facts")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  // The check lets only one of these letters through, so Slot[0] in RunRender exists and the index
  // stays within 0 to 3.
  command->add_option("--slot", options->Slot, "The slot of a performance to draw (default A)")
      ->type_name("SLOT")
      ->check(CLI::IsMember({"A", "B", "C", "D"}, CLI::ignore_case));
  command->callback([options] {
    // Status 0 returns normally; the exception carries another status out of the parse.
    if (const int result = RunRender(*options); result != 0) throw CLI::RuntimeError(result);
  });
}
