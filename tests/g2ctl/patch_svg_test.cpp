// The SVG drawing of a patch, read back with an XML parser.
#include "patch_svg.h"

#include <g2synth/patch_geometry.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <sstream>

#include "g2_consts.h"
#include "sample_files.h"
#include "container_files.h"
#include "facts_patch.h"

namespace {

// A position in the drawing. As in SVG generally, Y grows downwards, so a greater Y lies lower.
struct TPoint {
  double X, Y;
};

// Reads "x,y x,y ...": ignore(1) drops the comma and the next extraction skips the space. The loop
// ends at the first pair that does not read whole, so a missing or empty attribute gives an empty
// list.
std::vector<TPoint> Points(const pugi::xml_node& polyline) {
  std::vector<TPoint> points;
  std::istringstream in(polyline.attribute("points").value());
  for (TPoint p; in >> p.X && in.ignore(1) && in >> p.Y;) points.push_back(p);
  return points;
}

// If no group has this index the result is a null node. pugixml lets children and attributes be
// read from it as empty values, so a missing module shows up as a failed comparison.
pugi::xml_node Module(const pugi::xml_node& location, int index) {
  return location.find_child_by_attribute("g", "data-index", std::to_string(index).c_str());
}

// Position counts only circles of the given kind, in document order, since i advances only after
// the class has matched. If there are too few, the test is marked as failed but goes on with the
// point 0, 0.
TPoint Circle(const pugi::xml_node& module, const char* kind, int position) {
  int i = 0;
  for (const pugi::xml_node& circle : module.children("circle"))
    if (std::string(circle.attribute("class").value()) == kind && i++ == position)
      return {circle.attribute("cx").as_double(), circle.attribute("cy").as_double()};
  ADD_FAILURE() << "no " << kind << " " << position;
  return {0, 0};
}

// Builds a small patch, renders it and parses the SVG again. A test calls Build first; va and fx
// are null until then, and afterwards they are handles into document, valid only while it lives.
class PatchSvg : public ::testing::Test {
protected:
  // VA: a control source (module 1, two outputs) at column 0, row 0 in colour 9, and a
  // tone generator (module 2, three inputs, four rows high) at column 1, row 2 in colour
  // 0; a blue cable from output 0 of module 1 to input 2 of module 2, and a yellow link
  // from input 0 of module 2 to its input 1. FX: one sink whose name needs escaping.
  void Build(g2::TG2File* g2) {
    patch = g2::Construct<g2::TG2FilePatch>();
    // The module definitions come through g2. Null is allowed and gives modules without
    // definitions, as one of the tests below needs.
    patch->SetG2(g2);
    Add(g2::ltVA, 1, 12, 0, 0, 9, "Ctl1");
    Add(g2::ltVA, 2, 4, 1, 2, 0, "Tone1");
    // The name holds characters that XML must escape and the single byte E9, which is é in Latin-1
    // but not valid UTF-8 by itself.
    Add(g2::ltFX, 1, 20, 2, 1, 4, "L<&>\xE9");
    // The argument after the first connector tells where the cable starts: 1 for an output, 0 for
    // an input. This cable is therefore drawn from "1:out0", and the yellow one from "2:in0".
    patch->AddCableToPatch(g2::ltVA, patch->CreateCable(g2::ltVA, g2::COLOR_BLUE, 1, 0, 1, 2, 2));
    patch->AddCableToPatch(g2::ltVA, patch->CreateCable(g2::ltVA, g2::COLOR_YELLOW, 2, 0, 0, 2, 1));
    // A failed ASSERT leaves only Build, not the test that called it; va and fx then stay null and
    // the checks of the test fail too.
    ASSERT_TRUE(document.load_string(RenderPatchSvg(*patch, "Bass \"1\"").c_str()));
    va = document.child("svg").find_child_by_attribute("g", "id", "VA");
    fx = document.child("svg").find_child_by_attribute("g", "id", "FX");
  }

  void Add(g2::TLocationType location, uint8_t index, uint8_t type, uint8_t col, uint8_t row, uint8_t color,
           const std::string& name) {
    auto module = patch->CreateModule(location, index, type);
    module->SetCol(col);
    module->SetRow(row);
    module->SetModuleColor(color);
    module->SetModuleName(name);
    // The patch takes ownership here, so the setters must run before this line; module is empty
    // afterwards.
    patch->AddModuleToPatch(location, std::move(module));
  }

  std::unique_ptr<g2::TG2FilePatch> patch;
  pugi::xml_document document;
  pugi::xml_node va, fx;
};

TEST_F(PatchSvg, ModulesSitOnTheGridInTheirColoursWithTheirNames) {
  const auto g2 = g2::SampleG2();
  Build(g2.get());
  EXPECT_STREQ(document.child("svg").child_value("title"), "Bass \"1\"");
  // Cables are g elements beside the modules, so a count of modules alone has to look at the class
  // attribute.
  EXPECT_EQ(std::distance(va.children("g").begin(), va.children("g").end()), 4);  // 2 modules, 2 cables
  const pugi::xml_node tone = Module(va, 2).child("rect");
  // Column 1 starts at one column width, and the drawing adds a left margin of 5.
  EXPECT_EQ(tone.attribute("x").as_double(), 1 * g2::UNITS_COL + 5);
  EXPECT_GT(tone.attribute("y").as_double(), Module(va, 1).child("rect").attribute("y").as_double());
  // A box is 2 units shorter than its rows, which leaves a gap between modules stacked directly on
  // each other.
  EXPECT_EQ(tone.attribute("height").as_double(), 4 * g2::UNITS_ROW - 2);  // Height 4 in the definitions
  // ModuleColors holds 0x00BBGGRR: colour 9 is 0x48D1E7, drawn as red E7, green D1, blue 48.
  EXPECT_STREQ(Module(va, 1).child("rect").attribute("fill").value(), "#e7d148");
  EXPECT_STREQ(tone.attribute("fill").value(), "#c0c0c0");
  EXPECT_EQ(std::string(Module(fx, 1).child_value("text")), "L<&>\xC3\xA9");  // Latin-1 é as UTF-8
  // Connectors as the definitions give them: three inputs on the tone, two outputs on the source.
  int inputs = 0;
  // Each comparison adds 0 or 1, so the sum is the number of input circles.
  for (const pugi::xml_node& circle : Module(va, 2).children("circle"))
    inputs += std::string(circle.attribute("class").value()) == "input";
  EXPECT_EQ(inputs, 3);
  // The FX area lies below the VA area.
  EXPECT_GT(fx.child("rect").attribute("y").as_double(),
            va.child("rect").attribute("y").as_double() + va.child("rect").attribute("height").as_double() - 1);
}

TEST_F(PatchSvg, CablesRunFromTheirConnectorsInTheirColoursAndSag) {
  const auto g2 = g2::SampleG2();
  Build(g2.get());
  const pugi::xml_node blue = va.find_child_by_attribute("g", "data-color", "blue");
  ASSERT_TRUE(blue);
  EXPECT_STREQ(blue.attribute("data-from").value(), "1:out0");
  // A cable's group holds two polylines. The second is the one in the cable's own colour, as the
  // stroke check below confirms.
  const std::vector<TPoint> points = Points(blue.child("polyline").next_sibling("polyline"));
  ASSERT_EQ(points.size(), static_cast<size_t>(g2::NCABLE_ELEMENTS + 3));
  const TPoint out = Circle(Module(va, 1), "output", 0), in = Circle(Module(va, 2), "input", 2);
  // The points are written with one decimal, so rounding can move an end by up to 0.05.
  EXPECT_NEAR(points.front().X, out.X, 0.05);
  EXPECT_NEAR(points.front().Y, out.Y, 0.05);
  EXPECT_NEAR(points.back().X, in.X, 0.05);
  EXPECT_NEAR(points.back().Y, in.Y, 0.05);
  const TPoint middle = points[points.size() / 2];
  // The midpoint of the chord is the average of the two ends; a middle point more than 5 units
  // lower shows that the cable sags and is not a straight line.
  EXPECT_GT(middle.Y, (out.Y + in.Y) / 2 + 5) << "a cable a column long hangs well below its chord";
  EXPECT_STREQ(blue.child("polyline").next_sibling("polyline").attribute("stroke").value(), "#2855e0");
  const pugi::xml_node link = va.find_child_by_attribute("g", "data-color", "yellow");
  ASSERT_TRUE(link);
  EXPECT_STREQ(link.attribute("data-from").value(), "2:in0");
}

// Build gets no definitions here, so the tone module, 4 rows high in the first test, falls back to
// 3 rows. Its inputs are known only through the cables: the blue one ends on input 2, and the
// yellow one joins 0 and 1.
TEST_F(PatchSvg, WithoutDefinitionsModulesGetADefaultHeightAndTheConnectorsTheirCablesUse) {
  Build(nullptr);
  EXPECT_EQ(Module(va, 2).child("rect").attribute("height").as_double(), 3 * g2::UNITS_ROW - 2);
  int inputs = 0;
  for (const pugi::xml_node& circle : Module(va, 2).children("circle"))
    inputs += std::string(circle.attribute("class").value()) == "input";
  EXPECT_EQ(inputs, 3) << "the cables reach inputs 0, 1 and 2";
  EXPECT_TRUE(va.find_child_by_attribute("g", "data-color", "blue"));
}

// A drawn module: its box and its connectors' centres by kind and index.
struct TDrawnModule {
  double Left, Top, Right, Bottom;
  std::map<std::string, std::map<int, TPoint>> Connectors;
  // The fill colours, under the same kind and index as in Connectors.
  std::map<std::string, std::map<int, std::string>> Fills;
};

// Collects the modules of one location by their data-index. Two groups with the same index would
// share one entry, so a caller that compares the size of the map with the expected number also
// notices duplicates.
std::map<int, TDrawnModule> DrawnModules(const pugi::xml_node& location) {
  std::map<int, TDrawnModule> modules;
  for (const pugi::xml_node& g : location.children("g")) {
    // Cable groups are siblings of the module groups and have no box to read.
    if (std::string(g.attribute("class").value()) != "module") continue;
    const pugi::xml_node rect = g.child("rect");
    TDrawnModule& m = modules[g.attribute("data-index").as_int()];
    m.Left = rect.attribute("x").as_double();
    m.Top = rect.attribute("y").as_double();
    m.Right = m.Left + rect.attribute("width").as_double();
    m.Bottom = m.Top + rect.attribute("height").as_double();
    for (const pugi::xml_node& circle : g.children("circle")) {
      const std::string kind = circle.attribute("class").value();
      const int index = circle.attribute("data-connector").as_int();
      m.Connectors[kind][index] = {circle.attribute("cx").as_double(), circle.attribute("cy").as_double()};
      m.Fills[kind][index] = circle.attribute("fill").value();
    }
  }
  return modules;
}

// "12:out3" as module 12, "output", 3.
std::tuple<int, std::string, int> CableEnd(const std::string& text) {
  // The number begins after ":out", 4 characters, or ":in", 3. In "12:out3" the colon is at 2, so
  // the text from 6 on is "3"; in "2:in0" it is at 1 and the text from 4 on is "0". A text of
  // another form makes stoi throw.
  const size_t colon = text.find(':');
  const bool output = text.compare(colon + 1, 3, "out") == 0;
  return {std::stoi(text.substr(0, colon)), output ? "output" : "input",
          std::stoi(text.substr(colon + (output ? 4 : 3)))};
}

// Draws a patch made from the facts and checks it from three sides: the boxes and connectors
// against the patch's modules, the boxes against each other, and the cable ends against the
// connector circles.
TEST(PatchSvgFacts, EveryTypeAtItsHeightNoBoxesOverlapAndEveryCableEndsOnADrawnConnector) {
  g2::TG2File g2;
  const std::unique_ptr<g2::TG2FilePatch> patch = g2::MakeEveryFactsTypePatch(g2);
  // One cable more than the facts know: to input 9 of the first module with inputs.
  const g2::TModuleList& list = patch->GetPatchPart(g2::ltVA)->ModuleList();
  const g2::TG2FileModule* past = nullptr;
  // Takes the first module with exactly four inputs, numbered 0 to 3, so that input 9 is certain
  // to lie past them.
  for (int i = 0; i < list.Count() && !past; ++i)
    if (list.Items(i)->InConnectorCount() == 4) past = list.Items(i);
  // Must be fatal, since past is dereferenced on the next line.
  ASSERT_NE(past, nullptr);
  patch->AddCableToPatch(g2::ltVA, patch->CreateCable(g2::ltVA, g2::COLOR_RED, 1, 0, 1, past->ModuleIndex(), 9));

  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(RenderPatchSvg(*patch, "every").c_str()));
  const pugi::xml_node va = document.child("svg").find_child_by_attribute("g", "id", "VA");
  const std::map<int, TDrawnModule> drawn = DrawnModules(va);
  // One box for each type in the facts: a module left out, or two sharing an index, would make the
  // map smaller.
  ASSERT_EQ(drawn.size(), g2::ModuleFactTypes().size());

  for (int i = 0; i < list.Count(); ++i) {
    const g2::TG2FileModule& module = *list.Items(i);
    const TDrawnModule& box = drawn.at(module.ModuleIndex());
    SCOPED_TRACE("module type " + std::to_string(module.TypeID()));
    EXPECT_DOUBLE_EQ(box.Bottom - box.Top, module.HeightUnits() * g2::UNITS_ROW - 2);
    // Every connector of the module, in the colour of its kind.
    for (const auto& [kind, count, connector] :
         {std::tuple{"input", module.InConnectorCount(), &g2::TG2FileModule::InConnector},
          std::tuple{"output", module.OutConnectorCount(), &g2::TG2FileModule::OutConnector}}) {
      // Kind has no entry in Fills when a module has no such connectors. The at calls inside are
      // reached only when count is above 0.
      for (int c = 0; c < count; ++c) {
        // Fatal, because the at call below would throw on a connector that was not drawn.
        ASSERT_EQ(box.Fills.at(kind).count(c), 1u) << kind << c;
        // connector is a pointer to InConnector or OutConnector, so one body serves both kinds.
        // KindColor indexes a list of four colours and must be 0 to 3; 1, for example, gives
        // #2855e0, the same blue as a blue cable.
        const uint8_t color = (module.*connector)(c)->KindColor();
        EXPECT_EQ(box.Fills.at(kind).at(c), std::string(std::array{"#d82626", "#2855e0", "#e8c81e", "#f08224"}[color]));
      }
    }
  }
  for (const auto& [index, box] : drawn) {
    // Inputs and outputs go into one list, so that an input too close to an output is found as
    // well.
    std::vector<TPoint> centres;
    for (const auto& [kind, connectors] : box.Connectors)
      for (const auto& [c, at] : connectors) centres.push_back(at);
    // Starting j after i compares each pair once and never a connector with itself, whose distance
    // would be 0.
    for (size_t i = 0; i < centres.size(); ++i)
      for (size_t j = i + 1; j < centres.size(); ++j)
        EXPECT_GE(std::hypot(centres[i].X - centres[j].X, centres[i].Y - centres[j].Y), 7.0)
            << "two connectors of module " << index << " overlap";
  }
  for (auto a = drawn.begin(); a != drawn.end(); ++a)
    for (auto b = std::next(a); b != drawn.end(); ++b) {
      const TDrawnModule &p = a->second, &q = b->second;
      // Two boxes are apart if one lies wholly to the left of, right of, above or below the other.
      // Boxes that only touch pass, because the comparisons allow equality.
      EXPECT_TRUE(p.Right <= q.Left || q.Right <= p.Left || p.Bottom <= q.Top || q.Bottom <= p.Top)
          << "modules " << a->first << " and " << b->first << " overlap";
    }

  int cables = 0;
  for (const pugi::xml_node& g : va.children("g")) {
    if (std::string(g.attribute("class").value()) != "cable") continue;
    ++cables;
    const std::vector<TPoint> points = Points(g.child("polyline"));
    // front and back are undefined on an empty vector, so the test has to stop here.
    ASSERT_FALSE(points.empty());
    // The line runs from data-from to data-to: its first point belongs to the one and its last
    // point to the other. A cable drawn backwards would fail.
    for (const auto& [end, point] : {std::pair{g.attribute("data-from").value(), points.front()},
                                     std::pair{g.attribute("data-to").value(), points.back()}}) {
      const auto [index, kind, connector] = CableEnd(end);
      const TDrawnModule& box = drawn.at(index);
      // Stops with the name of the cable end, where the at calls on the next line would only
      // throw.
      ASSERT_TRUE(box.Connectors.count(kind) && box.Connectors.at(kind).count(connector)) << end << " is not drawn";
      const TPoint at = box.Connectors.at(kind).at(connector);
      EXPECT_NEAR(point.X, at.X, 0.06) << end;  // points have one decimal
      EXPECT_NEAR(point.Y, at.Y, 0.06) << end;
      // The centre must lie strictly inside the box, not on its border.
      EXPECT_TRUE(at.X > box.Left && at.X < box.Right && at.Y > box.Top && at.Y < box.Bottom) << end;
    }
  }
  // Guards against cables that were silently left out, which the loop above could not notice. The
  // count includes the cable added to input 9.
  EXPECT_EQ(cables, patch->GetPatchPart(g2::ltVA)->CableList().Count());
  // The cable makes the renderer draw input 9 although the module has only four inputs. With no
  // kind known for it, it gets a dark fill outside the four kind colours.
  EXPECT_EQ(drawn.at(past->ModuleIndex()).Fills.at("input").at(9), "#1a1a1a") << "a connector the facts do not know";
}

// Runs the installed command through the shell, from a performance file to an SVG file. The slot
// is given as a lower-case b and appears in the title as B, after the file's name without
// extension and before the patch's name.
TEST(RenderCommand, DrawsASlotOfAPerformanceToAFile) {
  const container_test::TSampleFiles samples;
  const container_test::TTempFolder folder("g2ctl-render-");
  folder.Put("perf.prf2", samples.PerformanceFile);
  // The single quotes keep each path one argument even if the temporary folder's name contains
  // spaces.
  const std::string command = std::string(G2CTL_PROGRAM) + " render --slot b -o '" + folder.Path("b.svg") + "' '" +
                              folder.Path("perf.prf2") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  pugi::xml_document svg;
  ASSERT_TRUE(svg.load_file(folder.Path("b.svg").c_str()));
  EXPECT_STREQ(svg.child("svg").child_value("title"), "perf B: Slot B");
  // Slot B of the sample performance holds 7 modules per location, chained by cables.
  const pugi::xml_node va = svg.child("svg").find_child_by_attribute("g", "id", "VA");
  int modules = 0, cables = 0;
  for (const pugi::xml_node& g : va.children("g")) {
    modules += std::string(g.attribute("class").value()) == "module";
    cables += std::string(g.attribute("class").value()) == "cable";
  }
  EXPECT_EQ(modules, 7);
  // A chain of 7 modules needs 7 - 1 = 6 cables.
  EXPECT_EQ(cables, 6);
  // A missing input file must give a non-zero status. The error text is expected, so it is kept
  // out of the test's output.
  EXPECT_NE(std::system((std::string(G2CTL_PROGRAM) + " render '" + folder.Path("missing.pch2") + "' 2>/dev/null").c_str()),
            0);
}

}  // namespace
