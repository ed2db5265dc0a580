#pragma once

#include <string>
#include <vector>

namespace g2 {
class TG2FilePatch;
}

// How cables are drawn: each leaves its ends horizontally for CABLE_CONTROL_MARGIN
// pixels and hangs between them as a chain of NCABLE_ELEMENTS links, pulled by TENSION
// against a weight of GRAVITY x length / DAMP; the line is CABLE_THICKNESS wide.
inline constexpr int CABLE_CONTROL_MARGIN = 6;
inline constexpr int NCABLE_ELEMENTS = 16;
inline constexpr int CABLE_THICKNESS = 2;
inline constexpr int TENSION = 10;
inline constexpr int DAMP = 8000;
inline constexpr int GRAVITY = 400;

// A point of the drawing, in pixels (x to the right, y downwards).
struct TSvgPoint {
  double X = 0;
  double Y = 0;
};

// The points of a cable hanging from `from` to `to`: it leaves each end horizontally
// for the control margin (to the right at an output, to the left at an input; fromIsOutput
// and toIsOutput say which), then sags between those two points as a chain of
// NCABLE_ELEMENTS links under gravity held by the cable's tension. The sag grows with
// the distance between the ends. Returns NCABLE_ELEMENTS + 3 points, from first to last.
std::vector<TSvgPoint> CableCurve(TSvgPoint from, bool fromIsOutput, TSvgPoint to, bool toIsOutput);

// The patch as an SVG document (UTF-8): the VA location above the FX location, each
// module at its column and row in its colour with its name, its height from what
// describes its type (a definition or the built-in facts; a default height for a module
// that nothing describes), its inputs on the left edge and its outputs on the right in
// the colours of their kinds (with more where its cables reach further), and every cable
// in its colour from the connector it starts at to the input it ends at. title (UTF-8) names the drawing. Cables
// whose ends name no module of their location are left out. Never raises for a patch
// that the library loaded.
std::string RenderPatchSvg(const g2::TG2FilePatch& patch, const std::string& title);
