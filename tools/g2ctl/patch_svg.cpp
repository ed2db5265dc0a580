/*
 * Turns a patch into SVG text: the geometry is worked out first, then a writer streams it into one
 * string stream as a group per location, holding its modules and after them its cables. SVG paints
 * in document order, so the order of the writes is the stacking order. The writer shares the
 * stream with the function that makes it, which has to set the classic locale before the first
 * number goes in. Module names and the title pass through the XML escaping.
 */
#include "patch_svg.h"

#include <locale>
#include <sstream>

#include <g2synth/g2.h>
#include <g2synth/patch_geometry.h>

namespace {

// A colour of the drawing as an SVG colour.
std::string SvgColor(g2::TGeoColor color) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (const uint8_t byte : {color.Red, color.Green, color.Blue}) {
    // Two digits a byte, high half first: 0x1F gives 1 and then f, so the text is always # and six
    // digits.
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

// UTF-8 text escaped for XML.
std::string XmlText(const std::string& utf8) {
  std::string text;
  // Goes byte by byte, which UTF-8 allows: the bytes of a multi-byte character are 0x80 or above,
  // so they match no case and pass unchanged.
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

// Keeps a reference to the caller's stream, which must outlive the writer.
class TSvgWriter {
public:
  explicit TSvgWriter(std::ostringstream& out) : FOut(out) {}

  void Location(const g2::TLocationGeometry& area, const char* name) {
    FOut << "<g class=\"location\" id=\"" << name << "\">\n";
    FOut << "<rect class=\"area\" x=\"" << area.Area.Left << "\" y=\"" << area.Area.Top << "\" width=\""
         << area.Area.Width << "\" height=\"" << area.Area.Height << "\" fill=\"" << SvgColor(g2::GEO_AREA_COLOR)
         << "\"/>\n";
    FOut << "<text class=\"location-name\" x=\"6\" y=\"" << area.Area.Top + 16
         << "\" fill=\"#e0e0e0\" font-size=\"14\" font-weight=\"bold\">" << name << "</text>\n";
    // Cables come after the modules so that they are painted over them.
    for (const g2::TModuleGeometry& module : area.Modules) Module(module);
    for (const g2::TCableGeometry& cable : area.Cables) Cable(cable);
    FOut << "</g>\n";
  }

private:
  void Module(const g2::TModuleGeometry& module) {
    const g2::TGeoRect& box = module.Box;
    FOut << "<g class=\"module\" data-index=\"" << int{module.ModuleIndex} << "\" data-type=\"" << int{module.TypeID}
         << "\">\n";
    FOut << "<rect x=\"" << box.Left << "\" y=\"" << box.Top << "\" width=\"" << box.Width << "\" height=\""
         << box.Height << "\" rx=\"2\" fill=\"" << SvgColor(module.Color) << "\" stroke=\"#202020\"/>\n";
    FOut << "<text x=\"" << box.Left + 4 << "\" y=\"" << box.Top + 10
         << "\" font-family=\"sans-serif\" font-size=\"10\" fill=\"#000000\">" << XmlText(module.Name) << "</text>\n";
    // Pointers, because a list of the vectors themselves would copy them.
    for (const std::vector<g2::TConnectorGeometry>* side : {&module.Inputs, &module.Outputs}) {
      for (const g2::TConnectorGeometry& c : *side) {
        FOut << "<circle class=\"" << (c.Output ? "output" : "input") << "\" data-connector=\"" << c.Index
             << "\" cx=\"" << c.Centre.X << "\" cy=\"" << c.Centre.Y << "\" r=\"" << c.Radius << "\" fill=\""
             << SvgColor(c.Fill) << "\" stroke=\"#909090\"/>\n";
      }
    }
    FOut << "</g>\n";
  }

  void Cable(const g2::TCableGeometry& cable) {
    // A stream of its own keeps the fixed one-digit format away from FOut; a coordinate of 12.34
    // becomes 12.3.
    std::ostringstream path;
    path.imbue(std::locale::classic());
    path.setf(std::ios::fixed);
    path.precision(1);
    for (const g2::TGeoPoint& point : cable.Points) path << point.X << ',' << point.Y << ' ';
    FOut << "<g class=\"cable\" data-color=\"" << g2::CableColorName(cable.Color) << "\" data-from=\""
         << int{cable.ModuleFrom} << (cable.FromOutput ? ":out" : ":in") << int{cable.ConnectorFrom}
         << "\" data-to=\"" << int{cable.ModuleTo} << ":in" << int{cable.ConnectorTo} << "\">\n";
    // The dark line is drawn first and 2 wider, so 1 unit of it shows on each side of the coloured
    // line as an outline.
    FOut << "<polyline points=\"" << path.str() << "\" fill=\"none\" stroke=\"#101010\" stroke-width=\""
         << g2::CABLE_THICKNESS + 2 << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    FOut << "<polyline points=\"" << path.str() << "\" fill=\"none\" stroke=\"" << SvgColor(cable.Rgb)
         << "\" stroke-width=\"" << g2::CABLE_THICKNESS << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    FOut << "</g>\n";
  }

  std::ostringstream& FOut;
};

}  // namespace

std::string RenderPatchSvg(const g2::TG2FilePatch& patch, const std::string& title) {
  const g2::TPatchGeometry geometry(patch);
  std::ostringstream out;
  // A grouping locale could write 1200 as 1,200, which is no valid SVG length.
  out.imbue(std::locale::classic());
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << geometry.Width() << "\" height=\""
      << geometry.Height() << "\" viewBox=\"0 0 " << geometry.Width() << ' ' << geometry.Height() << "\">\n";
  out << "<title>" << XmlText(title) << "</title>\n";
  TSvgWriter writer(out);
  writer.Location(geometry.Area(g2::ltVA), "VA");
  writer.Location(geometry.Area(g2::ltFX), "FX");
  out << "</svg>\n";
  return out.str();
}
