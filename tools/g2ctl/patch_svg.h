#pragma once

#include <string>

namespace g2 {
class TG2FilePatch;
}

// The patch as an SVG document (UTF-8), drawn from its geometry (<g2synth/patch_geometry.h>):
// the VA location above the FX location, each module at its column and row in its colour
// with its name, its height from what describes its type (a definition or the built-in
// facts; a default height for a module that nothing describes), its inputs on the left
// edge and its outputs on the right in the colours of their kinds (with more where its
// cables reach further), and every cable in its colour from the connector it starts at to
// the input it ends at. title (UTF-8) names the drawing. Cables whose ends name no module
// of their location are left out. Never raises for a patch that the library loaded.
std::string RenderPatchSvg(const g2::TG2FilePatch& patch, const std::string& title);
