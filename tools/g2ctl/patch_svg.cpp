#include "patch_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>

#include <g2synth/g2.h>

namespace {

// A module that nothing describes has no height of its own.
constexpr int kDefaultHeightUnits = 3;
// Space between the columns and rows of modules, and the band that names a location.
constexpr double kModuleGap = 10;
constexpr double kLocationBand = 22;
constexpr double kNameBand = 13;
constexpr double kConnectorRadius = 3.5;
constexpr double kConnectorInset = 7;
// The least distance between the centres of two connectors.
constexpr double kConnectorPitch = 2 * kConnectorRadius + 1.5;
// An empty location is drawn this many rows high.
constexpr int kMinLocationRows = 4;

// The cable colours of the G2 in the order of their numbers (red, blue, yellow, orange,
// green, purple, white).
constexpr std::array<const char*, 7> kCableColorNames = {"red", "blue", "yellow", "orange", "green", "purple", "white"};
constexpr std::array<const char*, 7> kCableColorValues = {"#d82626", "#2855e0", "#e8c81e", "#f08224",
                                                          "#2fae45", "#9d3fc4", "#f2f2f2"};

const char* CableColorName(uint8_t color) { return color < kCableColorNames.size() ? kCableColorNames[color] : "red"; }
const char* CableColorValue(uint8_t color) {
  return color < kCableColorValues.size() ? kCableColorValues[color] : kCableColorValues[0];
}

// A colour of the model (0x00BBGGRR) as an SVG colour.
std::string SvgColor(uint32_t bgr) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (const int shift : {0, 8, 16}) {
    const uint32_t byte = (bgr >> shift) & 0xFF;
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

// UTF-8 text escaped for XML.
std::string XmlText(const std::string& utf8) {
  std::string text;
  for (const char c : utf8) {
    switch (c) {
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '&': text += "&amp;"; break;
      case '"': text += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20) text += ' ';
        else text += c;
    }
  }
  return text;
}

// A connector in the colour of its kind (the colour its cables take), or dark where
// the module has no such connector.
const char* ConnectorFill(const g2::TG2FileModule& module, bool output, int index) {
  const int count = output ? module.OutConnectorCount() : module.InConnectorCount();
  if (index >= count) return "#1a1a1a";
  return CableColorValue((output ? module.OutConnector(index) : module.InConnector(index))->KindColor());
}

int HeightUnits(const g2::TG2FileModule& module) {
  return module.HeightUnits() > 0 ? module.HeightUnits() : kDefaultHeightUnits;
}

// Where a location's modules and connectors lie on the drawing.
class TLocationLayout {
public:
  TLocationLayout(const g2::TG2FilePatchPart& part, double top) : FPart(part), FTop(top) {
    int rows = kMinLocationRows;
    for (int i = 0; i < part.ModuleList().Count(); ++i) {
      const g2::TG2FileModule& module = *part.ModuleList().Items(i);
      rows = std::max(rows, module.Row() + HeightUnits(module) + 1);
      FColumns = std::max(FColumns, module.Col() + 1);
    }
    FHeight = kLocationBand + rows * g2::UNITS_ROW;
  }

  double Top() const { return FTop; }
  double Height() const { return FHeight; }
  int Columns() const { return FColumns; }

  double ModuleLeft(const g2::TG2FileModule& module) const { return module.Col() * g2::UNITS_COL + kModuleGap / 2; }
  double ModuleTop(const g2::TG2FileModule& module) const { return FTop + kLocationBand + module.Row() * g2::UNITS_ROW; }
  double ModuleWidth() const { return g2::UNITS_COL - kModuleGap; }
  double ModuleHeight(const g2::TG2FileModule& module) const { return HeightUnits(module) * g2::UNITS_ROW - 2; }

  // The centre of connector `index` of the module: outputs at its right edge, inputs at
  // its left, spread over the height below the name band; those that do not fit there
  // apart in one column go into further columns towards the middle.
  TSvgPoint Connector(const g2::TG2FileModule& module, bool output, int index) const {
    const int count = std::max(ConnectorCount(module, output), index + 1);
    const double room = ModuleHeight(module) - kNameBand;
    const int perColumn = std::min(count, std::max(1, static_cast<int>(room / kConnectorPitch)));
    const double inset = kConnectorInset + (index / perColumn) * kConnectorPitch;
    const double x = output ? ModuleLeft(module) + ModuleWidth() - inset : ModuleLeft(module) + inset;
    return {x, ModuleTop(module) + kNameBand + room * (index % perColumn + 0.5) / perColumn};
  }

  // The connectors of one side: those the module has, and more where its cables reach
  // further (a module that nothing describes has none of its own), so that every cable
  // ends on a drawn connector.
  int ConnectorCount(const g2::TG2FileModule& module, bool output) const {
    int count = output ? module.OutConnectorCount() : module.InConnectorCount();
    const g2::TCableList& cables = FPart.CableList();
    for (int i = 0; i < cables.Count(); ++i) {
      const g2::TG2FileCable& cable = *cables.Items(i);
      if (cable.ModuleFrom() == module.ModuleIndex() && (cable.LinkType() == 1) == output)
        count = std::max(count, cable.ConnectorFrom() + 1);
      if (!output && cable.ModuleTo() == module.ModuleIndex()) count = std::max(count, cable.ConnectorTo() + 1);
    }
    return count;
  }

private:
  const g2::TG2FilePatchPart& FPart;
  double FTop;
  double FHeight = 0;
  int FColumns = 1;
};

class TSvgWriter {
public:
  explicit TSvgWriter(std::ostringstream& out) : FOut(out) {}

  void Location(const g2::TG2FilePatchPart& part, const TLocationLayout& layout, const char* name, double width) {
    FOut << "<g class=\"location\" id=\"" << name << "\">\n";
    FOut << "<rect class=\"area\" x=\"0\" y=\"" << layout.Top() << "\" width=\"" << width << "\" height=\""
         << layout.Height() << "\" fill=\"#3c3c3c\"/>\n";
    FOut << "<text class=\"location-name\" x=\"6\" y=\"" << layout.Top() + 16
         << "\" fill=\"#e0e0e0\" font-size=\"14\" font-weight=\"bold\">" << name << "</text>\n";
    for (int i = 0; i < part.ModuleList().Count(); ++i) Module(*part.ModuleList().Items(i), layout);
    for (int i = 0; i < part.CableList().Count(); ++i) Cable(part, *part.CableList().Items(i), layout);
    FOut << "</g>\n";
  }

private:
  void Module(const g2::TG2FileModule& module, const TLocationLayout& layout) {
    const double left = layout.ModuleLeft(module);
    const double top = layout.ModuleTop(module);
    FOut << "<g class=\"module\" data-index=\"" << int{module.ModuleIndex()} << "\" data-type=\""
         << int{module.TypeID()} << "\">\n";
    FOut << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << layout.ModuleWidth() << "\" height=\""
         << layout.ModuleHeight(module) << "\" rx=\"2\" fill=\"" << SvgColor(module.GetColor())
         << "\" stroke=\"#202020\"/>\n";
    FOut << "<text x=\"" << left + 4 << "\" y=\"" << top + 10
         << "\" font-family=\"sans-serif\" font-size=\"10\" fill=\"#000000\">" << XmlText(g2::AnsiToUtf8(module.ModuleName()))
         << "</text>\n";
    for (const bool output : {false, true}) {
      for (int c = 0; c < layout.ConnectorCount(module, output); ++c) {
        const TSvgPoint at = layout.Connector(module, output, c);
        FOut << "<circle class=\"" << (output ? "output" : "input") << "\" data-connector=\"" << c << "\" cx=\""
             << at.X << "\" cy=\"" << at.Y << "\" r=\"" << kConnectorRadius << "\" fill=\""
             << ConnectorFill(module, output, c) << "\" stroke=\"#909090\"/>\n";
      }
    }
    FOut << "</g>\n";
  }

  void Cable(const g2::TG2FilePatchPart& part, const g2::TG2FileCable& cable, const TLocationLayout& layout) {
    const g2::TG2FileModule* from = part.ModuleList().FindModule(cable.ModuleFrom());
    const g2::TG2FileModule* to = part.ModuleList().FindModule(cable.ModuleTo());
    if (from == nullptr || to == nullptr) return;
    const bool fromOutput = cable.LinkType() == 1;
    const std::vector<TSvgPoint> points = CableCurve(layout.Connector(*from, fromOutput, cable.ConnectorFrom()),
                                                     fromOutput, layout.Connector(*to, false, cable.ConnectorTo()), false);
    std::ostringstream path;
    path.imbue(std::locale::classic());
    path.setf(std::ios::fixed);
    path.precision(1);
    for (const TSvgPoint& point : points) path << point.X << ',' << point.Y << ' ';
    FOut << "<g class=\"cable\" data-color=\"" << CableColorName(cable.CableColor()) << "\" data-from=\""
         << int{cable.ModuleFrom()} << (fromOutput ? ":out" : ":in") << int{cable.ConnectorFrom()}
         << "\" data-to=\"" << int{cable.ModuleTo()} << ":in" << int{cable.ConnectorTo()} << "\">\n";
    FOut << "<polyline points=\"" << path.str() << "\" fill=\"none\" stroke=\"#101010\" stroke-width=\""
         << CABLE_THICKNESS + 2 << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    FOut << "<polyline points=\"" << path.str() << "\" fill=\"none\" stroke=\"" << CableColorValue(cable.CableColor())
         << "\" stroke-width=\"" << CABLE_THICKNESS << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    FOut << "</g>\n";
  }

  std::ostringstream& FOut;
};

}  // namespace

std::vector<TSvgPoint> CableCurve(TSvgPoint from, bool fromIsOutput, TSvgPoint to, bool toIsOutput) {
  const double margin = CABLE_CONTROL_MARGIN;
  const TSvgPoint start{from.X + (fromIsOutput ? margin : -margin), from.Y};
  const TSvgPoint end{to.X + (toIsOutput ? margin : -margin), to.Y};
  // At rest each inner link k of the chain is held by the pull of its two neighbours,
  // TENSION × (y[k-1] + y[k+1] - 2 y[k]), against its weight w; so the chain hangs
  // w / (2 TENSION) × k (n - k) below the straight line. The weight of a link is
  // GRAVITY × length / DAMP: a longer cable is heavier and sags more (one column apart,
  // about 40 pixels), as the damped motion of the editor's cables comes to rest.
  const int n = NCABLE_ELEMENTS;
  const double length = std::hypot(end.X - start.X, end.Y - start.Y);
  const double weight = GRAVITY * length / DAMP;
  std::vector<TSvgPoint> points;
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

std::string RenderPatchSvg(const g2::TG2FilePatch& patch, const std::string& title) {
  const g2::TG2FilePatchPart& va = *patch.GetPatchPart(g2::ltVA);
  const g2::TG2FilePatchPart& fx = *patch.GetPatchPart(g2::ltFX);
  const TLocationLayout vaLayout(va, 0);
  const TLocationLayout fxLayout(fx, vaLayout.Height() + kModuleGap);
  const double width = std::max(vaLayout.Columns(), fxLayout.Columns()) * g2::UNITS_COL;
  const double height = fxLayout.Top() + fxLayout.Height();

  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
  out << "<title>" << XmlText(title) << "</title>\n";
  TSvgWriter writer(out);
  writer.Location(va, vaLayout, "VA", width);
  writer.Location(fx, fxLayout, "FX", width);
  out << "</svg>\n";
  return out.str();
}
