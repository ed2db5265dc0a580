// The geometry of a drawn patch (boxes, connectors, cables, hit testing, grid places) and
// the column reflow of a move.
#include <g2synth/patch_geometry.h>
#include <g2synth/column_reflow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "g2.h"
#include "facts_patch.h"
#include "sample_files.h"

namespace {

using g2::TGeoPoint;

// Gives each test its own small patch. The tests build their TPatchGeometry from it themselves,
// after any further edits, so a test can still add a cable before the geometry is worked out.
class PatchGeometry : public ::testing::Test {
protected:
  // VA: a control source (module 1, two outputs) at column 0, row 0 and a tone generator
  // (module 2, three inputs, four rows high) at column 1, row 2, a cable from output 0 of
  // module 1 to input 2 of module 2; FX: module 5 at column 3, row 6, whose type the
  // definitions do not know (no connectors), with a cable that reaches its input 4 from
  // its own output 1.
  void SetUp() override {
    // The patch gets only a raw pointer to this object through SetG2, so the fixture has to own
    // the G2 for as long as the patch is in use.
    g2 = g2::SampleG2();
    patch = g2::Construct<g2::TG2FilePatch>();
    patch->SetG2(g2.get());
    Add(g2::ltVA, 1, 12, 0, 0);
    Add(g2::ltVA, 2, 4, 1, 2);
    // The numbers after the colour are module 1, its connector 0, a 1 for a cable that starts at
    // an output, then module 2 and its input 2. A 0 in the third place makes the cable start at an
    // input.
    patch->AddCableToPatch(g2::ltVA, patch->CreateCable(g2::ltVA, g2::COLOR_BLUE, 1, 0, 1, 2, 2));
    // Module 5 and its cable are made while the patch has no G2, so no definition can describe
    // them. The tests below rely on this for the undescribed module, and the G2 is put back once
    // the cable is added.
    patch->SetG2(nullptr);
    Add(g2::ltFX, 5, 200, 3, 6);
    patch->AddCableToPatch(g2::ltFX, patch->CreateCable(g2::ltFX, g2::COLOR_GREEN, 5, 1, 1, 5, 4));
    patch->SetG2(g2.get());
  }

  // The place is set while the module is still owned here. AddModuleToPatch takes the ownership,
  // so the local pointer must not be used afterwards.
  void Add(g2::TLocationType location, uint8_t index, uint8_t type, uint8_t col, uint8_t row) {
    auto module = patch->CreateModule(location, index, type);
    module->SetCol(col);
    module->SetRow(row);
    patch->AddModuleToPatch(location, std::move(module));
  }

  // The order of these two members matters: they are destroyed in reverse, so the patch goes
  // before the G2 it points to.
  std::unique_ptr<g2::TG2File> g2;
  std::unique_ptr<g2::TG2FilePatch> patch;
};

TEST_F(PatchGeometry, AreasStackAndModulesSitOnTheGrid) {
  const g2::TPatchGeometry geometry(*patch);
  const g2::TLocationGeometry& va = geometry.Area(g2::ltVA);
  const g2::TLocationGeometry& fx = geometry.Area(g2::ltFX);
  EXPECT_EQ(va.Area.Top, 0);
  // VA: rows reach 2 + 4 + 1 = 7; FX: 6 + 3 (the default height) + 1 = 10.
  EXPECT_EQ(va.Area.Height, g2::GEO_LOCATION_BAND + 7 * g2::UNITS_ROW);
  // Areas are stacked with a gap between them, so a row added to the VA area moves the whole FX
  // area down.
  EXPECT_EQ(fx.Area.Top, va.Area.Bottom() + g2::GEO_MODULE_GAP);
  EXPECT_EQ(fx.Area.Height, g2::GEO_LOCATION_BAND + 10 * g2::UNITS_ROW);
  // The width comes from the rightmost module of the whole patch: module 5 at column 3 needs 3 + 1
  // = 4 columns. The VA area gets the same width, although its own modules end at column 1.
  EXPECT_EQ(geometry.Width(), 4 * g2::UNITS_COL) << "as wide as the FX area's four columns";
  EXPECT_EQ(va.Area.Width, geometry.Width());
  EXPECT_EQ(geometry.Height(), fx.Area.Bottom());

  const g2::TModuleGeometry& tone = *geometry.FindModule(g2::ltVA, 2);
  EXPECT_EQ(tone.HeightUnits, 4);
  EXPECT_TRUE(tone.Described);
  // A box is slightly smaller than its grid cell: it starts 5 units right of the column edge and
  // ends 2 units short of its last row, which keeps neighbours visibly apart.
  EXPECT_DOUBLE_EQ(tone.Box.Left, g2::UNITS_COL + 5);
  EXPECT_DOUBLE_EQ(tone.Box.Top, g2::GEO_LOCATION_BAND + 2 * g2::UNITS_ROW);
  EXPECT_DOUBLE_EQ(tone.Box.Height, 4 * g2::UNITS_ROW - 2);
  EXPECT_EQ(tone.Color, g2::TGeoColor({0xc0, 0xc0, 0xc0}));
  ASSERT_EQ(tone.Inputs.size(), 3u);
  for (const g2::TConnectorGeometry& c : tone.Inputs) {
    EXPECT_TRUE(c.Known);
    EXPECT_LT(c.Centre.X, tone.Box.Left + tone.Box.Width / 2) << "inputs on the left";
    EXPECT_TRUE(tone.Box.Contains(c.Centre));
    // Connectors must start below the name band, or a hit in the band could land on a connector
    // and not on the module alone.
    EXPECT_GT(c.Centre.Y, tone.NameBand.Bottom());
  }
  const g2::TModuleGeometry& bare = *geometry.FindModule(g2::ltFX, 5);
  EXPECT_FALSE(bare.Described);
  EXPECT_EQ(bare.HeightUnits, g2::GEO_DEFAULT_HEIGHT_UNITS);
  // Rows count from the top of the module's own area, below its band, so the FX area's offset has
  // to be added: row 6 lies at area top + band + 6 rows.
  EXPECT_DOUBLE_EQ(bare.Box.Top, fx.Area.Top + g2::GEO_LOCATION_BAND + 6 * g2::UNITS_ROW);
  // Its cable reaches input 4 and output 1: so many connectors, none known.
  ASSERT_EQ(bare.Inputs.size(), 5u);
  // Connector numbers start at 0, so a cable at output 1 calls for two outputs, just as one at
  // input 4 calls for five inputs.
  ASSERT_EQ(bare.Outputs.size(), 2u);
  EXPECT_FALSE(bare.Inputs[4].Known);
  EXPECT_EQ(bare.Inputs[4].Fill, g2::GEO_UNKNOWN_CONNECTOR_COLOR);
  // Look-up is by location and index together: index 1 exists in the VA area but not in the FX
  // area.
  EXPECT_EQ(geometry.FindModule(g2::ltFX, 1), nullptr);
}

TEST_F(PatchGeometry, CablesRunBetweenTheirConnectorsAndTheirBoundsHoldThem) {
  const g2::TPatchGeometry geometry(*patch);
  // The two areas cover both kinds of module: the VA cable joins described ones, while the FX
  // cable runs from module 5 back to itself between connectors that only the cable itself calls
  // for.
  for (const g2::TLocationGeometry* area : geometry.Areas()) {
    ASSERT_EQ(area->Cables.size(), 1u);
    const g2::TCableGeometry& cable = area->Cables.front();
    // FromOutput picks the side on which the start connector is looked up, since a cable may also
    // start at an input. The far end is looked up among the inputs without such a choice.
    const TGeoPoint from = area->FindModule(cable.ModuleFrom)->Connector(cable.FromOutput, cable.ConnectorFrom)->Centre;
    const TGeoPoint to = area->FindModule(cable.ModuleTo)->Connector(false, cable.ConnectorTo)->Centre;
    ASSERT_EQ(cable.Points.size(), static_cast<size_t>(g2::NCABLE_ELEMENTS + 3));
    EXPECT_DOUBLE_EQ(cable.Points.front().X, from.X);
    EXPECT_DOUBLE_EQ(cable.Points.front().Y, from.Y);
    EXPECT_DOUBLE_EQ(cable.Points.back().X, to.X);
    EXPECT_DOUBLE_EQ(cable.Points.back().Y, to.Y);
    for (const TGeoPoint& p : cable.Points) EXPECT_TRUE(cable.Bounds.Contains(p));
  }
  const g2::TCableGeometry& blue = geometry.Area(g2::ltVA).Cables.front();
  EXPECT_EQ(blue.Rgb, g2::CableColor(g2::COLOR_BLUE));
  EXPECT_STREQ(g2::CableColorName(blue.Color), "blue");
  EXPECT_STREQ(g2::CableColorName(200), "red") << "a colour number beyond white";
}

TEST_F(PatchGeometry, ACableToAModuleThatIsNotThereIsLeftOut) {
  // The patch accepts this cable although the VA area has no module 9. The geometry drops it, so
  // the one cable counted below is the one from SetUp.
  patch->AddCableToPatch(g2::ltVA, patch->CreateCable(g2::ltVA, g2::COLOR_RED, 1, 1, 1, 9, 0));
  const g2::TPatchGeometry geometry(*patch);
  EXPECT_EQ(geometry.Area(g2::ltVA).Cables.size(), 1u);
}

TEST_F(PatchGeometry, HitTestFindsTheAreaModuleAndConnectorUnderAPoint) {
  const g2::TPatchGeometry geometry(*patch);
  const g2::TModuleGeometry& tone = *geometry.FindModule(g2::ltVA, 2);
  const g2::TConnectorGeometry& input1 = tone.Inputs[1];
  // The expected results are addresses inside the geometry, so a hit must return the stored
  // objects themselves and not copies. Such pointers are good only while the geometry lives. A
  // null pointer stands for nothing found at that level.
  struct TCase {
    const char* What;
    TGeoPoint At;
    const g2::TLocationGeometry* Area;
    const g2::TModuleGeometry* Module;
    const g2::TConnectorGeometry* Connector;
  };
  // The points go from the most specific hit to none at all. One unit beyond the radius still
  // counts as the connector, which leaves some tolerance for aiming, while the gap between the two
  // areas belongs to neither.
  const TCase cases[] = {
      {"on a connector", input1.Centre, &geometry.Area(g2::ltVA), &tone, &input1},
      {"just beside a connector", {input1.Centre.X + input1.Radius + 1, input1.Centre.Y}, &geometry.Area(g2::ltVA),
       &tone, &input1},
      {"in the name band", {tone.Box.Left + 50, tone.Box.Top + 3}, &geometry.Area(g2::ltVA), &tone, nullptr},
      {"on empty grid", {tone.Box.Left + 50, tone.Box.Bottom() + 10}, &geometry.Area(g2::ltVA), nullptr, nullptr},
      {"in the FX area", {3 * g2::UNITS_COL + 120, geometry.FindModule(g2::ltFX, 5)->Box.Top + 20},
       &geometry.Area(g2::ltFX), geometry.FindModule(g2::ltFX, 5), nullptr},
      {"between the areas", {10, geometry.Area(g2::ltVA).Area.Bottom() + g2::GEO_MODULE_GAP / 2}, nullptr, nullptr,
       nullptr},
      {"outside", {-5, -5}, nullptr, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const g2::TPatchHit hit = geometry.HitTest(c.At);
    EXPECT_EQ(hit.Area, c.Area);
    EXPECT_EQ(hit.Module, c.Module);
    EXPECT_EQ(hit.Connector, c.Connector);
  }
}

TEST_F(PatchGeometry, ABoxDroppedNearAGridPlaceTakesThatPlace) {
  const g2::TPatchGeometry geometry(*patch);
  for (const g2::TLocationType location : {g2::ltVA, g2::ltFX}) {
    const g2::TLocationGeometry& area = geometry.Area(location);
    // Column 7 and row 40 lie far outside the areas as drawn, which are four columns wide and
    // seven or ten rows high. A module may be dropped beyond the present edge, and the location
    // passed in decides the area, not the point.
    for (const auto& [col, row] : {std::pair{0, 0}, {2, 5}, {7, 40}}) {
      const g2::TGeoRect box = area.ModuleBox(col, row, 3);
      // The offsets go both ways to show rounding to the nearest place. Rounding down would take a
      // box of column 2 that is moved 100 units left to a lower column.
      for (const TGeoPoint offset : {TGeoPoint{0, 0}, TGeoPoint{100, 6}, TGeoPoint{-100, -6}}) {
        const g2::TGridPlace place = geometry.PlaceForBoxAt(location, {box.Left + offset.X, box.Top + offset.Y});
        EXPECT_EQ(place.Location, location);
        EXPECT_EQ(place.Col, col) << offset.X;
        EXPECT_EQ(place.Row, row) << offset.Y;
      }
    }
    // A point left of and above the area is clamped to column 0 and row 0, and one far beyond it
    // to 127, the last column and row, so a drop always yields a place that a module can take.
    const g2::TGridPlace above = geometry.PlaceForBoxAt(location, {-400, area.Area.Top - 300});
    EXPECT_EQ(above.Col, 0);
    EXPECT_EQ(above.Row, 0);
    const g2::TGridPlace far = geometry.PlaceForBoxAt(location, {1e6, 1e6});
    EXPECT_EQ(far.Col, 127);
    EXPECT_EQ(far.Row, 127);
  }
}

TEST_F(PatchGeometry, TheRepaintOfAModuleCoversItsBoxAndNothingFar) {
  const g2::TPatchGeometry geometry(*patch);
  const g2::TModuleGeometry& tone = *geometry.FindModule(g2::ltVA, 2);
  const g2::TGeoRect rect = geometry.ModuleRepaintRect(g2::ltVA, 2);
  EXPECT_TRUE(rect.Contains({tone.Box.Left, tone.Box.Top}));
  EXPECT_TRUE(rect.Contains({tone.Box.Right(), tone.Box.Bottom()}));
  // Ten units more in each direction is the upper limit for the repainted area. The two corner
  // checks before it make sure that the box itself lies within.
  EXPECT_LT(rect.Width * rect.Height, (tone.Box.Width + 10) * (tone.Box.Height + 10));
  // A module that is not there gives an empty rectangle, so a caller can ask without looking it up
  // first.
  EXPECT_EQ(geometry.ModuleRepaintRect(g2::ltVA, 77).Width, 0);
}

TEST(PatchGeometryLimits, TheFarthestPlacesAndConnectorsOfAFileStayInsideTheirBoxes) {
  // Modules of a type two rows high at the last column and row, two with the same
  // index, and cables that reach connector 63 on both sides: far more connectors than
  // fit in such a box.
  g2::TG2File g2;
  auto patch = g2::Construct<g2::TG2FilePatch>();
  patch->SetG2(&g2);
  int type = -1;
  // Takes the first type that is two rows high. Once type is set, the first half of the condition
  // keeps further modules from being created.
  for (const int t : g2::ModuleFactTypes())
    if (type < 0 && patch->CreateModule(g2::ltFX, 1, static_cast<uint8_t>(t))->HeightUnits() == 2) type = t;
  ASSERT_GE(type, 0);
  // Module 1 goes to row 127 and both modules with index 2 go to row 0, so module 1 shares no
  // space with the others and a hit on it is unambiguous.
  for (const uint8_t index : {1, 2, 2}) {
    auto module = patch->CreateModule(g2::ltFX, index, static_cast<uint8_t>(type));
    module->SetCol(127);
    module->SetRow(static_cast<uint8_t>(index == 1 ? 127 : 0));
    patch->AddModuleToPatch(g2::ltFX, std::move(module));
  }
  patch->AddCableToPatch(g2::ltFX, patch->CreateCable(g2::ltFX, 7, 1, 63, 1, 2, 63));
  // The 0 after connector 63 makes this cable start at an input of module 2. It ends at input 0 of
  // module 1, which therefore exists whatever type was found above.
  patch->AddCableToPatch(g2::ltFX, patch->CreateCable(g2::ltFX, 255, 2, 63, 0, 1, 0));
  const g2::TPatchGeometry geometry(*patch);
  const g2::TLocationGeometry& fx = geometry.Area(g2::ltFX);
  EXPECT_EQ(geometry.Width(), 128.0 * g2::UNITS_COL);
  // The last row used is 127, a module adds its height of 2, and one spare row follows: 130 rows
  // in all.
  EXPECT_EQ(fx.Rows, 127 + 2 + 1);
  for (const g2::TModuleGeometry& m : fx.Modules) {
    // Connector 63 calls for 64 connectors on that side. Both modules with index 2 get them, not
    // just the one at which the cables end.
    EXPECT_EQ(m.ModuleIndex == 1 ? m.Outputs.size() : m.Inputs.size(), 64u);
    for (const auto* side : {&m.Inputs, &m.Outputs})
      for (const g2::TConnectorGeometry& c : *side) EXPECT_TRUE(m.Box.Contains(c.Centre)) << c.Index;
  }
  ASSERT_EQ(fx.Cables.size(), 2u);
  EXPECT_EQ(fx.Cables[1].Rgb, g2::CableColor(g2::COLOR_RED)) << "a colour number past white";
  // The cables end at the first module with their index, as every look-up by index does.
  EXPECT_EQ(fx.FindModule(2), &fx.Modules[1]);
  EXPECT_DOUBLE_EQ(fx.Cables[0].Points.back().Y, fx.Modules[1].Inputs[63].Centre.Y);
  EXPECT_EQ(geometry.HitTest(fx.Modules[0].Inputs[0].Centre).Module, &fx.Modules[0]);
}

TEST(PatchGeometryFacts, EveryFactsTypeIsAsHighAsItsFactsAndEveryCableEndsOnAKnownConnector) {
  g2::TG2File g2;
  const std::unique_ptr<g2::TG2FilePatch> patch = g2::MakeEveryFactsTypePatch(g2);
  const g2::TPatchGeometry geometry(*patch);
  const g2::TModuleList& list = patch->GetPatchPart(g2::ltVA)->ModuleList();
  const g2::TLocationGeometry& va = geometry.Area(g2::ltVA);
  // The loop pairs the two lists by position, so equal counts are needed before indexing, and the
  // geometry has to keep the order of the patch's module list.
  ASSERT_EQ(va.Modules.size(), static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(va.Modules[static_cast<size_t>(i)].HeightUnits, list.Items(i)->HeightUnits());
    EXPECT_EQ(va.Modules[static_cast<size_t>(i)].Inputs.size(), static_cast<size_t>(list.Items(i)->InConnectorCount()));
  }
  // Equal counts show that no cable was left out for want of a module, so the look-ups below find
  // both ends.
  ASSERT_EQ(va.Cables.size(), static_cast<size_t>(patch->GetPatchPart(g2::ltVA)->CableList().Count()));
  for (const g2::TCableGeometry& cable : va.Cables) {
    EXPECT_TRUE(va.FindModule(cable.ModuleFrom)->Connector(cable.FromOutput, cable.ConnectorFrom)->Known);
    EXPECT_TRUE(va.FindModule(cable.ModuleTo)->Connector(false, cable.ConnectorTo)->Known);
  }
  // Every connector of every module is found by a hit at its centre.
  for (const g2::TModuleGeometry& m : va.Modules)
    for (const auto* side : {&m.Inputs, &m.Outputs})
      for (const g2::TConnectorGeometry& c : *side) EXPECT_EQ(geometry.HitTest(c.Centre).Connector, &c);
}

TEST(CableCurve, HangsLowestInTheMiddleAndLongerCablesSagMore) {
  // Checks the ends of a level cable of the given length and returns its sag. The flag after each
  // point tells whether that end is an output, which decides the side on which the cable leaves
  // it.
  const auto sag = [](double length) {
    const std::vector<TGeoPoint> points = g2::CableCurve({0, 100}, true, {length, 100}, false);
    EXPECT_DOUBLE_EQ(points.front().Y, 100);
    EXPECT_DOUBLE_EQ(points.back().Y, 100);
    EXPECT_DOUBLE_EQ(points[1].X, g2::CABLE_CONTROL_MARGIN) << "leaves an output to the right";
    EXPECT_DOUBLE_EQ(points[points.size() - 2].X, length - g2::CABLE_CONTROL_MARGIN) << "enters an input from the left";
    double lowest = 0;
    // Y grows downwards, so the lowest point of the cable is the one with the largest Y.
    for (const TGeoPoint& p : points) lowest = std::max(lowest, p.Y - 100);
    EXPECT_DOUBLE_EQ(points[points.size() / 2].Y - 100, lowest);
    return lowest;
  };
  // The sag grows with the length: 2.5 times the length must give more than twice the sag.
  EXPECT_GT(sag(500), 2 * sag(200));
  EXPECT_GT(sag(200), 0);
}

// The rows a reflow gives, by module index, for the modules of the reflowed columns.
std::map<int, int> Rows(const std::vector<g2::TReflowModule>& modules) {
  std::map<int, int> rows;
  // Position is an index into the vector passed in, not a module index, so it is translated here.
  // The map loses the order of the results, which the end of the next test checks separately.
  for (const g2::TReflowRow& r : g2::ReflowColumns(modules)) rows[modules[r.Position].ModuleIndex] = r.Row;
  return rows;
}

TEST(ColumnReflow, PushesDownWhatAMoveOverlapsInTheColumnsItGoesTo) {
  struct TCase {
    const char* What;
    std::vector<g2::TReflowModule> Modules;  // index, col, row, height, moved
    std::map<int, int> Rows;
  };
  // Each column that receives a moved module is stacked from the top, and a module gives way only
  // when the one above reaches into it. In the first case the moved module takes rows 2 to 4, so
  // module 1 goes to 5 and ends at 6, and module 2 goes to 7. At equal rows a moved module comes
  // before one that stays. Columns without a moved module are absent from the result.
  const TCase cases[] = {
      {"a module 3 high at row 2 pushes those at rows 2 and 4 to 5 and 7",
       {{1, 0, 2, 2, false}, {2, 0, 4, 2, false}, {3, 0, 2, 3, true}},
       {{3, 2}, {1, 5}, {2, 7}}},
      {"room enough: nothing moves",
       {{1, 0, 0, 2, false}, {2, 0, 9, 2, false}, {3, 0, 3, 3, true}},
       {{1, 0}, {3, 3}, {2, 9}}},
      {"the top module of a column keeps its row, the moved one goes below it",
       {{1, 0, 0, 4, false}, {3, 0, 1, 2, true}},
       {{1, 0}, {3, 4}}},
      {"another column is not touched",
       {{1, 1, 2, 2, false}, {3, 0, 2, 3, true}},
       {{3, 2}}},
      {"two columns at once, left one first",
       {{1, 2, 0, 3, false}, {2, 0, 0, 3, false}, {3, 2, 0, 2, true}, {4, 0, 1, 2, true}},
       {{2, 0}, {4, 3}, {3, 0}, {1, 2}}},
      {"at one row two moved modules keep their list order", {{3, 0, 5, 2, true}, {4, 0, 5, 2, true}}, {{3, 5}, {4, 7}}},
      {"at one row of two that stay the later one goes first",
       {{1, 0, 5, 2, false}, {2, 0, 5, 2, false}, {3, 0, 20, 1, true}},
       {{2, 5}, {1, 7}, {3, 20}}},
      {"no moved module", {{1, 0, 5, 2, false}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Rows(c.Modules), c.Rows);
  }
  // The order: column by column, top to bottom.
  const std::vector<g2::TReflowModule> two = cases[4].Modules;
  // The case with two columns shows the order: column 0 gives modules 2 and 4, then column 2 gives
  // 3 before 1, because the moved module 3 wins the tie at row 0.
  std::vector<int> order;
  for (const g2::TReflowRow& r : g2::ReflowColumns(two)) order.push_back(two[r.Position].ModuleIndex);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));
}

TEST(ColumnReflow, AMoveInAPatchGivesTheMovedPlaceAndThePushes) {
  g2::TG2File g2;
  const std::unique_ptr<g2::TG2FilePatch> patch = g2::MakeEveryFactsTypePatch(g2);
  const g2::TModuleList& list = patch->GetPatchPart(g2::ltVA)->ModuleList();
  const g2::TG2FileModule& first = *list.Items(0);
  const g2::TG2FileModule& second = *list.Items(1);
  ASSERT_EQ(first.Col(), second.Col()) << "the packed patch stacks its first column";
  // The second module goes to the first one's row: it goes above it, and the first and
  // every module below in that column that it now overlaps is pushed down.
  const std::vector<g2::TModulePlace> places = g2::ReflowMove(list, second.ModuleIndex(), first.Col(), first.Row());
  // The moved module comes first in the result, followed by those it pushes, so at least two
  // places are needed before the elements are read.
  ASSERT_GE(places.size(), 2u);
  EXPECT_EQ(places[0].ModuleIndex, second.ModuleIndex());
  EXPECT_EQ(places[0].Row, first.Row());
  EXPECT_EQ(places[1].ModuleIndex, first.ModuleIndex());
  // The pushed module starts right below the moved one: with the first at row 0 and a second
  // module 3 rows high, it would land on row 3.
  EXPECT_EQ(places[1].Row, first.Row() + second.HeightUnits());
  for (size_t i = 1; i < places.size(); ++i) EXPECT_EQ(places[i].Col, first.Col());
  EXPECT_TRUE(g2::ReflowMove(list, 250, 0, 0).empty()) << "no such module";
}

}  // namespace
