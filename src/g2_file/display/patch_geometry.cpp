#include <g2synth/patch_geometry.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <g2synth/ansi_string.h>
#include <g2synth/cable_list.h>
#include <g2synth/g2_file_cable.h>
#include <g2synth/g2_file_connector.h>
#include <g2synth/g2_file_module.h>
#include <g2synth/g2_file_patch.h>
#include <g2synth/g2_file_patch_part.h>
#include <g2synth/module_list.h>

namespace g2 {

namespace {

// The least distance between the centres of two connectors.
constexpr double kConnectorPitch = 2 * GEO_CONNECTOR_RADIUS + 1.5;
// A point this far outside a connector's circle still hits it.
constexpr double kConnectorHitSlack = 1.5;
// The outline of a selected module is drawn this far outside its box.
constexpr double kOutlineMargin = 2;
constexpr int kMaxGridPlace = 127;

// The cable colours of the G2 in the order of their numbers.
constexpr std::array<const char*, 7> kCableColorNames = {"red", "blue", "yellow", "orange", "green", "purple", "white"};
constexpr std::array<TGeoColor, 7> kCableColors = {
    TGeoColor{0xd8, 0x26, 0x26}, TGeoColor{0x28, 0x55, 0xe0}, TGeoColor{0xe8, 0xc8, 0x1e}, TGeoColor{0xf0, 0x82, 0x24},
    TGeoColor{0x2f, 0xae, 0x45}, TGeoColor{0x9d, 0x3f, 0xc4}, TGeoColor{0xf2, 0xf2, 0xf2}};

// How far the cables of a location reach into each module's connectors: the highest
// connector index + 1 per module index and side.
struct TCableReach {
  std::array<int, 256> Inputs{};
  std::array<int, 256> Outputs{};
};

TCableReach CableReach(const TCableList& cables) {
  TCableReach reach;
  for (int i = 0; i < cables.Count(); ++i) {
    const TG2FileCable& cable = *cables.Items(i);
    int& from = cable.LinkType() == 1 ? reach.Outputs[cable.ModuleFrom()] : reach.Inputs[cable.ModuleFrom()];
    from = std::max(from, cable.ConnectorFrom() + 1);
    int& to = reach.Inputs[cable.ModuleTo()];
    to = std::max(to, cable.ConnectorTo() + 1);
  }
  return reach;
}

// The connectors of one side of a module: those it has and those its cables reach. Outputs
// lie at its right edge, inputs at its left, spread over the height below the name band;
// those that do not fit there apart in one column go into further columns towards the
// middle.
std::vector<TConnectorGeometry> SideConnectors(const TG2FileModule& module, const TGeoRect& box, bool output,
                                               int reach) {
  const int own = output ? module.OutConnectorCount() : module.InConnectorCount();
  const int count = std::max(own, reach);
  std::vector<TConnectorGeometry> connectors;
  connectors.reserve(static_cast<size_t>(count));
  const double room = box.Height - GEO_NAME_BAND;
  const int perColumn = std::min(count, std::max(1, static_cast<int>(room / kConnectorPitch)));
  for (int index = 0; index < count; ++index) {
    TConnectorGeometry c;
    c.Output = output;
    c.Index = index;
    // A module too small for what its cables reach (a file may name any connector of any
    // module) keeps them all inside its box, those past the middle on top of each other.
    const double inset = std::min(GEO_CONNECTOR_INSET + (index / perColumn) * kConnectorPitch, box.Width / 2);
    c.Centre = {output ? box.Right() - inset : box.Left + inset,
                box.Top + GEO_NAME_BAND + room * (index % perColumn + 0.5) / perColumn};
    if (index < own) {
      const TG2FileConnector& connector = output ? *module.OutConnector(index) : *module.InConnector(index);
      c.Known = true;
      c.Type = connector.ConnectorType();
      c.KindColor = connector.KindColor();
      c.Fill = CableColor(c.KindColor);
    } else {
      c.Fill = GEO_UNKNOWN_CONNECTOR_COLOR;
    }
    connectors.push_back(c);
  }
  return connectors;
}

TLocationGeometry BuildLocation(const TG2FilePatchPart& part, TLocationType location, double top) {
  TLocationGeometry area;
  area.Location = location;
  const TModuleList& list = part.ModuleList();
  int rows = GEO_MIN_LOCATION_ROWS;
  for (int i = 0; i < list.Count(); ++i) {
    const TG2FileModule& module = *list.Items(i);
    const int height = module.HeightUnits() > 0 ? module.HeightUnits() : GEO_DEFAULT_HEIGHT_UNITS;
    rows = std::max(rows, module.Row() + height + 1);
    area.Columns = std::max(area.Columns, module.Col() + 1);
  }
  area.Rows = rows;
  area.Area = {0, top, 0, GEO_LOCATION_BAND + rows * UNITS_ROW};  // the width is the drawing's
  area.Band = {0, top, 0, GEO_LOCATION_BAND};

  const TCableReach reach = CableReach(part.CableList());
  area.Modules.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    const TG2FileModule& module = *list.Items(i);
    TModuleGeometry m;
    m.Location = location;
    m.ModuleIndex = module.ModuleIndex();
    m.TypeID = module.TypeID();
    m.Col = module.Col();
    m.Row = module.Row();
    m.Described = module.Description() != TG2FileModule::TDescription::None;
    m.HeightUnits = module.HeightUnits() > 0 ? module.HeightUnits() : GEO_DEFAULT_HEIGHT_UNITS;
    m.Name = AnsiToUtf8(module.ModuleName());
    m.Color = TGeoColor::FromModel(module.GetColor());
    m.Box = area.ModuleBox(m.Col, m.Row, m.HeightUnits);
    m.NameBand = {m.Box.Left, m.Box.Top, m.Box.Width, GEO_NAME_BAND};
    m.Inputs = SideConnectors(module, m.Box, false, reach.Inputs[m.ModuleIndex]);
    m.Outputs = SideConnectors(module, m.Box, true, reach.Outputs[m.ModuleIndex]);
    area.Modules.push_back(std::move(m));
  }

  // A module index's position among the modules (the first with it), for the cables.
  std::array<int, 256> positions;
  positions.fill(-1);
  for (size_t i = area.Modules.size(); i-- > 0;) positions[area.Modules[i].ModuleIndex] = static_cast<int>(i);
  const TCableList& cables = part.CableList();
  area.Cables.reserve(static_cast<size_t>(cables.Count()));
  for (int i = 0; i < cables.Count(); ++i) {
    const TG2FileCable& cable = *cables.Items(i);
    const int from = positions[cable.ModuleFrom()];
    const int to = positions[cable.ModuleTo()];
    if (from < 0 || to < 0) continue;
    TCableGeometry c;
    c.Location = location;
    c.Color = cable.CableColor();
    c.Rgb = CableColor(c.Color);
    c.ModuleFrom = cable.ModuleFrom();
    c.ConnectorFrom = cable.ConnectorFrom();
    c.FromOutput = cable.LinkType() == 1;
    c.ModuleTo = cable.ModuleTo();
    c.ConnectorTo = cable.ConnectorTo();
    // The reach above made both connectors.
    const TConnectorGeometry* start = area.Modules[static_cast<size_t>(from)].Connector(c.FromOutput, c.ConnectorFrom);
    const TConnectorGeometry* end = area.Modules[static_cast<size_t>(to)].Connector(false, c.ConnectorTo);
    c.Points = CableCurve(start->Centre, c.FromOutput, end->Centre, false);
    double left = c.Points.front().X, right = left, upper = c.Points.front().Y, lower = upper;
    for (const TGeoPoint& p : c.Points) {
      left = std::min(left, p.X);
      right = std::max(right, p.X);
      upper = std::min(upper, p.Y);
      lower = std::max(lower, p.Y);
    }
    const double pad = CABLE_THICKNESS + 1;
    c.Bounds = {left - pad, upper - pad, right - left + 2 * pad, lower - upper + 2 * pad};
    area.Cables.push_back(std::move(c));
  }
  return area;
}

}  // namespace

TGeoRect TGeoRect::United(const TGeoRect& r) const {
  const double left = std::min(Left, r.Left), top = std::min(Top, r.Top);
  return {left, top, std::max(Right(), r.Right()) - left, std::max(Bottom(), r.Bottom()) - top};
}

TGeoColor CableColor(uint8_t color) { return color < kCableColors.size() ? kCableColors[color] : kCableColors[0]; }

const char* CableColorName(uint8_t color) {
  return color < kCableColorNames.size() ? kCableColorNames[color] : kCableColorNames[0];
}

const TConnectorGeometry* TModuleGeometry::Connector(bool output, int index) const {
  const std::vector<TConnectorGeometry>& side = output ? Outputs : Inputs;
  return index >= 0 && static_cast<size_t>(index) < side.size() ? &side[static_cast<size_t>(index)] : nullptr;
}

const TModuleGeometry* TLocationGeometry::FindModule(uint8_t moduleIndex) const {
  for (const TModuleGeometry& m : Modules)
    if (m.ModuleIndex == moduleIndex) return &m;
  return nullptr;
}

TGeoRect TLocationGeometry::ModuleBox(int col, int row, int heightUnits) const {
  return {col * UNITS_COL + GEO_MODULE_GAP / 2, Area.Top + GEO_LOCATION_BAND + row * UNITS_ROW,
          UNITS_COL - GEO_MODULE_GAP, heightUnits * UNITS_ROW - 2.0};
}

TPatchGeometry::TPatchGeometry() {
  FFX.Location = ltFX;
  FVA.Area.Height = GEO_LOCATION_BAND + GEO_MIN_LOCATION_ROWS * UNITS_ROW;
  FVA.Rows = FFX.Rows = GEO_MIN_LOCATION_ROWS;
  FFX.Area = {0, FVA.Area.Bottom() + GEO_MODULE_GAP, 0, FVA.Area.Height};
  FWidth = UNITS_COL;
  FHeight = FFX.Area.Bottom();
  for (TLocationGeometry* area : {&FVA, &FFX}) {
    area->Area.Width = FWidth;
    area->Band = {0, area->Area.Top, FWidth, GEO_LOCATION_BAND};
  }
}

TPatchGeometry::TPatchGeometry(const TG2FilePatch& patch)
    : FVA(BuildLocation(*patch.GetPatchPart(ltVA), ltVA, 0)) {
  FFX = BuildLocation(*patch.GetPatchPart(ltFX), ltFX, FVA.Area.Bottom() + GEO_MODULE_GAP);
  FWidth = std::max(FVA.Columns, FFX.Columns) * static_cast<double>(UNITS_COL);
  FHeight = FFX.Area.Bottom();
  for (TLocationGeometry* area : {&FVA, &FFX}) {
    area->Area.Width = FWidth;
    area->Band.Width = FWidth;
  }
}

TPatchHit TPatchGeometry::HitTest(TGeoPoint p) const {
  TPatchHit hit;
  for (const TLocationGeometry* area : Areas())
    if (area->Area.Contains(p)) hit.Area = area;
  if (!hit.Area) return hit;
  for (auto m = hit.Area->Modules.rbegin(); m != hit.Area->Modules.rend(); ++m) {
    if (!m->Box.Contains(p)) continue;
    hit.Module = &*m;
    for (const std::vector<TConnectorGeometry>* side : {&m->Inputs, &m->Outputs})
      for (const TConnectorGeometry& c : *side)
        if (std::hypot(p.X - c.Centre.X, p.Y - c.Centre.Y) <= c.Radius + kConnectorHitSlack) hit.Connector = &c;
    break;
  }
  return hit;
}

TGridPlace TPatchGeometry::PlaceForBoxAt(TLocationType location, TGeoPoint p) const {
  const TLocationGeometry& area = Area(location);
  const auto clamp = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, kMaxGridPlace); };
  return {area.Location, clamp((p.X - GEO_MODULE_GAP / 2) / UNITS_COL),
          clamp((p.Y - area.Area.Top - GEO_LOCATION_BAND) / UNITS_ROW)};
}

TGeoRect TPatchGeometry::ModuleRepaintRect(TLocationType location, uint8_t moduleIndex) const {
  const TModuleGeometry* m = FindModule(location, moduleIndex);
  if (!m) return {};
  return {m->Box.Left - kOutlineMargin, m->Box.Top - kOutlineMargin, m->Box.Width + 2 * kOutlineMargin,
          m->Box.Height + 2 * kOutlineMargin};
}

std::vector<TGeoPoint> CableCurve(TGeoPoint from, bool fromIsOutput, TGeoPoint to, bool toIsOutput) {
  const double margin = CABLE_CONTROL_MARGIN;
  const TGeoPoint start{from.X + (fromIsOutput ? margin : -margin), from.Y};
  const TGeoPoint end{to.X + (toIsOutput ? margin : -margin), to.Y};
  // At rest each inner link k of the chain is held by the pull of its two neighbours,
  // TENSION × (y[k-1] + y[k+1] - 2 y[k]), against its weight w; so the chain hangs
  // w / (2 TENSION) × k (n - k) below the straight line. The weight of a link is
  // GRAVITY × length / DAMP: a longer cable is heavier and sags more (one column apart,
  // about 40 pixels), as the damped motion of the editor's cables comes to rest.
  const int n = NCABLE_ELEMENTS;
  const double length = std::hypot(end.X - start.X, end.Y - start.Y);
  const double weight = GRAVITY * length / DAMP;
  std::vector<TGeoPoint> points;
  points.reserve(static_cast<size_t>(n) + 3);
  points.push_back(from);
  for (int k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    const double sag = weight / (2.0 * TENSION) * k * (n - k);
    points.push_back({start.X + (end.X - start.X) * t, start.Y + (end.Y - start.Y) * t + sag});
  }
  points.push_back(to);
  return points;
}

}  // namespace g2
