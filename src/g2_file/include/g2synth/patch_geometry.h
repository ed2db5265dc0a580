#pragma once

// Where the parts of a patch lie when it is drawn as the G2's editor lays it out: the VA
// area above the FX area, each module a box at its column and row as high as its type,
// its inputs on its left edge and its outputs on its right, and every cable hanging
// from one connector to another. Every picture of a patch (g2ctl's SVG, the editor's
// window) draws from this one geometry, so that they always agree.
//
//   const g2::TPatchGeometry geometry(patch);
//   for (const g2::TLocationGeometry* area : geometry.Areas())
//     for (const g2::TModuleGeometry& module : area->Modules) Draw(module.Box, module.Color);
//   const g2::TPatchHit hit = geometry.HitTest({x, y});   // the module or connector under a point
//
// Coordinates are pixels at zoom 1: x to the right, y downwards, (0, 0) the top left of
// the VA area. One grid column is UNITS_COL pixels wide, one grid row UNITS_ROW high.
// The geometry is a snapshot: it copies what it needs and keeps no reference to the
// patch; build it again after the patch changed its modules or cables (a parameter
// value changes nothing here).

#include <cstdint>
#include <string>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2FilePatch;
class TG2FilePatchPart;

// How cables hang: each leaves its ends horizontally for CABLE_CONTROL_MARGIN pixels and
// hangs between them as a chain of NCABLE_ELEMENTS links, pulled by TENSION against a
// weight of GRAVITY x length / DAMP; the line is CABLE_THICKNESS wide.
inline constexpr int CABLE_CONTROL_MARGIN = 6;
inline constexpr int NCABLE_ELEMENTS = 16;
inline constexpr int CABLE_THICKNESS = 2;
inline constexpr int TENSION = 10;
inline constexpr int DAMP = 8000;
inline constexpr int GRAVITY = 400;

// A point of the drawing, in pixels.
struct G2SYNTH_EXPORT TGeoPoint {
  double X = 0;
  double Y = 0;
};

// An axis-aligned rectangle of the drawing, in pixels.
struct G2SYNTH_EXPORT TGeoRect {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;

  double Right() const { return Left + Width; }
  double Bottom() const { return Top + Height; }
  // True when p lies inside or on the edge.
  bool Contains(TGeoPoint p) const { return p.X >= Left && p.X <= Right() && p.Y >= Top && p.Y <= Bottom(); }
  bool Intersects(const TGeoRect& r) const {
    return Left <= r.Right() && r.Left <= Right() && Top <= r.Bottom() && r.Top <= Bottom();
  }
  // The smallest rectangle holding both.
  TGeoRect United(const TGeoRect& r) const;
};

// A colour of the drawing.
struct G2SYNTH_EXPORT TGeoColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  bool operator==(const TGeoColor&) const = default;
  // A colour of the model, 0x00BBGGRR (ModuleColors, GetColor).
  static TGeoColor FromModel(uint32_t bgr) {
    return {static_cast<uint8_t>(bgr & 0xFF), static_cast<uint8_t>((bgr >> 8) & 0xFF),
            static_cast<uint8_t>((bgr >> 16) & 0xFF)};
  }
};

// Sizes of the layout, in pixels.
inline constexpr double GEO_MODULE_GAP = 10;        // between the columns of modules, and between the two areas
inline constexpr double GEO_LOCATION_BAND = 22;     // the band at the top of an area that names it
inline constexpr double GEO_NAME_BAND = 13;         // the band at the top of a module that holds its name
inline constexpr double GEO_CONNECTOR_RADIUS = 3.5;
inline constexpr double GEO_CONNECTOR_INSET = 7;    // from a module's edge to its first column of connectors
inline constexpr int GEO_DEFAULT_HEIGHT_UNITS = 3;  // the height of a module that nothing describes
inline constexpr int GEO_MIN_LOCATION_ROWS = 4;     // an empty area is this many rows high

// The colours of the drawing that do not come from the patch.
inline constexpr TGeoColor GEO_AREA_COLOR{0x3c, 0x3c, 0x3c};
// A connector that its module does not have (a cable of the file reaches beyond those
// its definition names, or nothing describes the module).
inline constexpr TGeoColor GEO_UNKNOWN_CONNECTOR_COLOR{0x1a, 0x1a, 0x1a};

// The colour of cable colour number `color` (COLOR_RED .. COLOR_WHITE; red for any other
// number), and its English name ("red", "blue", "yellow", "orange", "green", "purple",
// "white").
G2SYNTH_EXPORT TGeoColor CableColor(uint8_t color);
G2SYNTH_EXPORT const char* CableColorName(uint8_t color);

// One connector of a module, as drawn.
struct G2SYNTH_EXPORT TConnectorGeometry {
  bool Output = false;    // on the right edge (an output) or the left (an input)
  int Index = 0;          // its connector index among the module's inputs or outputs
  bool Known = false;     // the module has this connector (else it is drawn for a cable that reaches it)
  TConnectorType Type = ctAudio;  // of a known connector
  uint8_t KindColor = 0;  // the cable colour number of its kind (a known connector)
  TGeoColor Fill;         // CableColor(KindColor), or GEO_UNKNOWN_CONNECTOR_COLOR
  TGeoPoint Centre;
  double Radius = GEO_CONNECTOR_RADIUS;
};

// One module, as drawn.
struct G2SYNTH_EXPORT TModuleGeometry {
  TLocationType Location = ltVA;
  uint8_t ModuleIndex = 0;
  uint8_t TypeID = 0;
  int Col = 0;
  int Row = 0;
  int HeightUnits = GEO_DEFAULT_HEIGHT_UNITS;  // its own, or the default when nothing describes it
  bool Described = false;                      // a definition or the built-in facts describe its type
  std::string Name;                            // its name, UTF-8
  TGeoColor Color;                             // its colour (GetColor)
  TGeoRect Box;                                // the box
  TGeoRect NameBand;                           // the top of the box, where its name is written
  std::vector<TConnectorGeometry> Inputs;      // by connector index
  std::vector<TConnectorGeometry> Outputs;     // by connector index

  // The connector of that side and index, or nullptr.
  const TConnectorGeometry* Connector(bool output, int index) const;
};

// One cable, as drawn.
struct G2SYNTH_EXPORT TCableGeometry {
  TLocationType Location = ltVA;
  uint8_t Color = 0;  // its colour number
  TGeoColor Rgb;      // CableColor(Color)
  uint8_t ModuleFrom = 0;
  uint8_t ConnectorFrom = 0;
  bool FromOutput = true;  // the from end is an output (LinkType 1), else an input
  uint8_t ModuleTo = 0;
  uint8_t ConnectorTo = 0;  // always an input
  std::vector<TGeoPoint> Points;  // CableCurve between the two connectors' centres
  TGeoRect Bounds;                // holds every point, widened by the line's thickness
};

// One area (location) of the patch, as drawn.
struct G2SYNTH_EXPORT TLocationGeometry {
  TLocationType Location = ltVA;
  TGeoRect Area;     // the whole area, as wide as the drawing
  TGeoRect Band;     // its name band at the top
  int Columns = 1;   // columns in use (at least 1)
  int Rows = 0;      // rows drawn
  std::vector<TModuleGeometry> Modules;  // in the order of the location's module list
  std::vector<TCableGeometry> Cables;    // in the order of its cable list; cables whose
                                         // ends name no module of the location are left out

  // The module with that module index, or nullptr.
  const TModuleGeometry* FindModule(uint8_t moduleIndex) const;
  // The box a module at (col, row) of that height takes in this area.
  TGeoRect ModuleBox(int col, int row, int heightUnits) const;
};

// What lies under a point.
struct G2SYNTH_EXPORT TPatchHit {
  const TLocationGeometry* Area = nullptr;        // the area the point lies in, or nullptr
  const TModuleGeometry* Module = nullptr;        // the module under it, or nullptr
  const TConnectorGeometry* Connector = nullptr;  // the connector of that module under it, or nullptr
};

// A place on the grid of a location.
struct G2SYNTH_EXPORT TGridPlace {
  TLocationType Location = ltVA;
  int Col = 0;
  int Row = 0;
};

// The geometry of a whole patch: the VA area at the top, the FX area GEO_MODULE_GAP
// below it, both as wide as the wider of the two.
class G2SYNTH_EXPORT TPatchGeometry {
public:
  // The geometry of an empty patch.
  TPatchGeometry();
  // Heights and connectors come from what describes each module's type (a loaded
  // definition or the built-in facts); a module that nothing describes is
  // GEO_DEFAULT_HEIGHT_UNITS high with as many connectors as its cables use. A side's
  // connectors go as far as the cables of the location reach, so every cable ends on a
  // drawn connector. Never raises for a patch that the library loaded.
  explicit TPatchGeometry(const TG2FilePatch& patch);

  double Width() const { return FWidth; }
  double Height() const { return FHeight; }
  const TLocationGeometry& Area(TLocationType location) const { return location == ltFX ? FFX : FVA; }
  // VA, then FX (the order they are drawn in).
  std::vector<const TLocationGeometry*> Areas() const { return {&FVA, &FFX}; }
  const TModuleGeometry* FindModule(TLocationType location, uint8_t moduleIndex) const {
    return Area(location).FindModule(moduleIndex);
  }

  // The area, module and connector under p (a connector within its radius plus 1.5
  // pixels; of overlapping modules, the one drawn last).
  TPatchHit HitTest(TGeoPoint p) const;
  // The grid place nearest to a module box whose top left corner is at p, in the area
  // `location` (column and row 0..127), for a module dragged there.
  TGridPlace PlaceForBoxAt(TLocationType location, TGeoPoint p) const;
  // What a repaint must cover when the module's look changes (its box; a module that
  // is not there gives an empty rectangle).
  TGeoRect ModuleRepaintRect(TLocationType location, uint8_t moduleIndex) const;

private:
  TLocationGeometry FVA;
  TLocationGeometry FFX;
  double FWidth = 0;
  double FHeight = 0;
};

// The points of a cable hanging from `from` to `to`: it leaves each end horizontally for
// the control margin (to the right at an output, to the left at an input; fromIsOutput
// and toIsOutput say which), then sags between those two points as a chain of
// NCABLE_ELEMENTS links under gravity held by the cable's tension. The sag grows with the
// distance between the ends. Returns NCABLE_ELEMENTS + 3 points, from first to last.
G2SYNTH_EXPORT std::vector<TGeoPoint> CableCurve(TGeoPoint from, bool fromIsOutput, TGeoPoint to, bool toIsOutput);

}  // namespace g2
