// The editor's patch area on the offscreen platform: it draws from the same geometry as
// `g2ctl render`, repaints one module's box after a value change, and turns clicks,
// drags, keys and the wheel into selection, requests and zoom.

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "facts_patch.h"
#include "g2.h"
#include "patch_svg.h"
#include "patch_view.h"

using g2::TPatchView;

namespace {

// The patch of every facts type in the VA area, and in the FX area two modules of a
// type with inputs and outputs, a cable between them and one to an input that the facts
// do not know.
std::unique_ptr<g2::TG2FilePatch> MakePatch(g2::TG2File& g2) {
  std::unique_ptr<g2::TG2FilePatch> patch = g2::MakeEveryFactsTypePatch(g2);
  int type = -1;
  for (const int t : g2::ModuleFactTypes()) {
    const auto probe = patch->CreateModule(g2::ltFX, 1, static_cast<uint8_t>(t));
    if (probe->InConnectorCount() > 0 && probe->OutConnectorCount() > 0) {
      type = t;
      break;
    }
  }
  for (const uint8_t index : {1, 2}) {
    auto module = patch->CreateModule(g2::ltFX, index, static_cast<uint8_t>(type));
    module->SetCol(static_cast<uint8_t>(index * 2));
    module->SetRow(static_cast<uint8_t>(index * 3));
    module->SetModuleColor(static_cast<uint8_t>(index + 10));
    patch->AddModuleToPatch(g2::ltFX, std::move(module));
  }
  patch->AddCableToPatch(g2::ltFX, patch->CreateCable(g2::ltFX, g2::COLOR_ORANGE, 1, 0, 1, 2, 0));
  patch->AddCableToPatch(g2::ltFX, patch->CreateCable(g2::ltFX, g2::COLOR_WHITE, 2, 0, 1, 1, 12));
  return patch;
}

std::vector<g2::TGeoPoint> Points(const pugi::xml_node& polyline) {
  std::vector<g2::TGeoPoint> points;
  std::istringstream in(polyline.attribute("points").value());
  for (g2::TGeoPoint p; in >> p.X && in.ignore(1) && in >> p.Y;) points.push_back(p);
  return points;
}

// Waits (with a generous bound) until the viewport has painted what is pending, and
// gives the rectangles of the paint events it got meanwhile.
class TPaintRecorder : public QObject {
public:
  explicit TPaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
  std::vector<QRect> Rects;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
};

// What the view paints at its zoom and scroll position, on an image of that size (the
// viewport's by default).
QImage Picture(const TPatchView& view, QSize size = {}) {
  QImage image(size.isValid() ? size : view.viewport()->size(), QImage::Format_RGB32);
  QPainter painter(&image);
  view.Paint(painter, image.rect());
  return image;
}

// The distance from p to the nearest point of a cable's line.
double DistanceToCable(const g2::TCableGeometry& cable, g2::TGeoPoint p) {
  double nearest = 1e9;
  for (size_t i = 1; i < cable.Points.size(); ++i) {
    const g2::TGeoPoint a = cable.Points[i - 1], b = cable.Points[i];
    const double dx = b.X - a.X, dy = b.Y - a.Y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length, 0.0, 1.0) : 0.0;
    nearest = std::min(nearest, std::hypot(p.X - a.X - t * dx, p.Y - a.Y - t * dy));
  }
  return nearest;
}

void SendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

class PatchViewTest : public QObject {
  Q_OBJECT

private:
  g2::TG2File FG2;
  std::unique_ptr<g2::TG2FilePatch> FPatch;
  std::unique_ptr<TPatchView> FView;
  std::unique_ptr<TPaintRecorder> FRecorder;

  QPointF Centre(const g2::TModuleGeometry& module) const {
    return FView->ToViewport(module.Box).center();
  }

private slots:
  void init() {
    FPatch = MakePatch(FG2);
    FView = std::make_unique<TPatchView>();
    FView->resize(900, 700);
    FView->SetPatch(FPatch.get());
    FRecorder = std::make_unique<TPaintRecorder>(FView->viewport());
    FView->show();
    QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
  }

  void cleanup() {
    FRecorder.reset();
    FView.reset();
    FPatch.reset();
  }

  // The SVG that `g2ctl render` writes and the view have the same module boxes and the
  // same cable end points, and the view paints its modules in their colours where the
  // boxes are.
  void drawsTheSameGeometryAsRender() {
    pugi::xml_document svg;
    QVERIFY(svg.load_string(RenderPatchSvg(*FPatch, "same").c_str()));
    const g2::TPatchGeometry& geometry = FView->Geometry();
    int modules = 0, cables = 0;
    for (const auto& [id, location] : {std::pair{"VA", g2::ltVA}, std::pair{"FX", g2::ltFX}}) {
      const g2::TLocationGeometry& area = geometry.Area(location);
      const pugi::xml_node g = svg.child("svg").find_child_by_attribute("g", "id", id);
      std::map<std::string, std::vector<g2::TGeoPoint>> drawnCables;
      int areaModules = 0;
      for (const pugi::xml_node& item : g.children("g")) {
        const std::string kind = item.attribute("class").value();
        if (kind == "cable") {
          drawnCables[std::string(item.attribute("data-from").value()) + ">" + item.attribute("data-to").value()] =
              Points(item.child("polyline"));
          continue;
        }
        ++areaModules;
        const g2::TModuleGeometry* module =
            area.FindModule(static_cast<uint8_t>(item.attribute("data-index").as_int()));
        QVERIFY(module);
        const pugi::xml_node rect = item.child("rect");
        QCOMPARE(rect.attribute("x").as_double(), module->Box.Left);
        QCOMPARE(rect.attribute("y").as_double(), module->Box.Top);
        QCOMPARE(rect.attribute("width").as_double(), module->Box.Width);
        QCOMPARE(rect.attribute("height").as_double(), module->Box.Height);
      }
      QCOMPARE(areaModules, static_cast<int>(area.Modules.size()));
      QCOMPARE(drawnCables.size(), area.Cables.size());
      for (const g2::TCableGeometry& cable : area.Cables) {
        const std::string key = std::to_string(cable.ModuleFrom) + (cable.FromOutput ? ":out" : ":in") +
                                std::to_string(cable.ConnectorFrom) + ">" + std::to_string(cable.ModuleTo) + ":in" +
                                std::to_string(cable.ConnectorTo);
        QVERIFY2(drawnCables.count(key), key.c_str());
        const std::vector<g2::TGeoPoint>& drawn = drawnCables[key];
        QCOMPARE(drawn.size(), cable.Points.size());
        const g2::TGeoPoint from =
            area.FindModule(cable.ModuleFrom)->Connector(cable.FromOutput, cable.ConnectorFrom)->Centre;
        const g2::TGeoPoint to = area.FindModule(cable.ModuleTo)->Connector(false, cable.ConnectorTo)->Centre;
        // The SVG's points have one decimal.
        QVERIFY(std::abs(drawn.front().X - from.X) < 0.06 && std::abs(drawn.front().Y - from.Y) < 0.06);
        QVERIFY(std::abs(drawn.back().X - to.X) < 0.06 && std::abs(drawn.back().Y - to.Y) < 0.06);
      }
      modules += areaModules;
      cables += static_cast<int>(area.Cables.size());
    }
    QVERIFY(modules > 100);
    QCOMPARE(cables, FPatch->GetPatchPart(g2::ltVA)->CableList().Count() + 2);

    // What the view paints lies where the geometry says: a point in each module's name
    // band, right of its name, has the module's colour, and each connector's centre the
    // connector's, unless a cable runs there.
    QCOMPARE(FView->ToViewport(g2::TGeoPoint{0, 0}), QPointF(0, 0));
    const QImage picture =
        Picture(*FView, QSize(static_cast<int>(geometry.Width()), static_cast<int>(geometry.Height())));
    const auto colorAt = [&](g2::TGeoPoint p) { return QColor(picture.pixel(static_cast<int>(p.X), static_cast<int>(p.Y))); };
    int checked = 0, connectors = 0, unknown = 0;
    for (const g2::TLocationGeometry* area : geometry.Areas()) {
      const auto clear = [&](g2::TGeoPoint p) {
        for (const g2::TCableGeometry& cable : area->Cables)
          if (DistanceToCable(cable, p) < 6) return false;
        return true;
      };
      for (const g2::TModuleGeometry& module : area->Modules) {
        const g2::TGeoPoint at{module.Box.Right() - 3, module.Box.Top + 5};
        if (clear(at)) {
          ++checked;
          QCOMPARE(colorAt(at), QColor(module.Color.Red, module.Color.Green, module.Color.Blue));
        }
        for (const auto* side : {&module.Inputs, &module.Outputs})
          for (const g2::TConnectorGeometry& c : *side) {
            if (!clear(c.Centre)) continue;
            ++connectors;
            unknown += !c.Known;
            QCOMPARE(colorAt(c.Centre), QColor(c.Fill.Red, c.Fill.Green, c.Fill.Blue));
          }
      }
    }
    QVERIFY(connectors > 0);
    QVERIFY2(unknown > 0, "a connector past those the facts know, drawn dark");
    QVERIFY(checked > modules / 2);
  }

  // A parameter value changed and RefreshModule: the view paints that module's box and
  // nothing else, and only pixels inside the box change.
  void aValueChangeRepaintsOnlyItsModule() {
    const g2::TModuleGeometry* module = nullptr;
    for (const g2::TModuleGeometry& m : FView->Geometry().Area(g2::ltVA).Modules) {
      const g2::TG2FileModule& model = *FPatch->GetModule(g2::ltVA, m.ModuleIndex);
      if (model.ParameterCount() > 0 && model.Param(0)->HighValue() > 10 &&
          FView->ToViewport(m.Box).bottom() < FView->viewport()->height()) {
        module = &m;
        break;
      }
    }
    QVERIFY(module);
    const QRect box = FView->ToViewport(FView->Geometry().ModuleRepaintRect(g2::ltVA, module->ModuleIndex)).toAlignedRect();
    // The first paint after showing is done.
    QTRY_VERIFY(!FRecorder->Rects.empty());
    QCoreApplication::processEvents();
    const QImage before = Picture(*FView);
    FRecorder->Rects.clear();

    const g2::TG2FileParameter& param = *FPatch->GetModule(g2::ltVA, module->ModuleIndex)->Param(0);
    const uint8_t variation = FPatch->GetActiveVariation();
    const uint8_t old = FPatch->GetParameterValue(g2::ltVA, module->ModuleIndex, 0, variation);
    const uint8_t value = old == param.HighValue() ? param.LowValue() : param.HighValue();
    FPatch->SetParamInPatch(g2::ltVA, module->ModuleIndex, 0, variation, value);
    FView->RefreshModule(g2::ltVA, module->ModuleIndex);
    QTRY_VERIFY(!FRecorder->Rects.empty());
    for (const QRect& painted : FRecorder->Rects) QVERIFY(box.contains(painted));
    QVERIFY(box.width() * box.height() * 10 < FView->viewport()->width() * FView->viewport()->height());

    const QImage after = Picture(*FView);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) {
          QVERIFY2(box.contains(x, y), qPrintable(QString("pixel %1,%2 outside the module changed").arg(x).arg(y)));
          ++changed;
        }
    QVERIFY2(changed > 0, "the value's bar moves");
  }

  void aClickSelectsADragAsksForAMoveAndDeleteForADelete() {
    const g2::TModuleGeometry& module = *FView->Geometry().FindModule(g2::ltFX, 1);
    QSignalSpy clicked(FView.get(), &TPatchView::ModuleClicked);
    QSignalSpy cleared(FView.get(), &TPatchView::SelectionCleared);
    QSignalSpy moved(FView.get(), &TPatchView::MoveRequested);
    QSignalSpy deleted(FView.get(), &TPatchView::DeleteRequested);
    QWidget* viewport = FView->viewport();

    // A click in the middle of the box (no connector there) selects it and moves nothing.
    const QPointF middle = Centre(module);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), int{g2::ltFX});
    QCOMPARE(clicked.at(0).at(1).toInt(), 1);
    QVERIFY(FView->Selection() == (g2::TModuleRef{g2::ltFX, 1}));
    QCOMPARE(moved.count(), 0);

    // Dragged two columns right and three rows down: a move to there.
    const QPointF to = middle + QPointF(2 * g2::UNITS_COL, 3 * g2::UNITS_ROW + 4) * FView->Zoom();
    SendMouse(viewport, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
      SendMouse(viewport, QEvent::MouseMove, middle + (to - middle) * step / 4, Qt::NoButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0), (QVariantList{int{g2::ltFX}, 1, module.Col + 2, module.Row + 3}));

    // A press and release at one place is no move.
    SendMouse(viewport, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 1);

    QTest::keyClick(FView.get(), Qt::Key_Delete);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0), (QVariantList{int{g2::ltFX}, 1}));

    // A click on the empty grid clears the selection; Delete then asks nothing.
    const g2::TLocationGeometry& fx = FView->Geometry().Area(g2::ltFX);
    const QPointF empty = FView->ToViewport(g2::TGeoPoint{20, fx.Area.Top + g2::GEO_LOCATION_BAND + 2});
    QVERIFY(!FView->Geometry().HitTest(FView->ToGeometry(empty)).Module);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, empty.toPoint());
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!FView->Selection());
    QTest::keyClick(FView.get(), Qt::Key_Delete);
    QCOMPARE(deleted.count(), 1);
  }

  void aDragFromAConnectorAsksForACableToTheConnectorItEndsOn() {
    QSignalSpy cabled(FView.get(), &TPatchView::CableRequested);
    QSignalSpy moved(FView.get(), &TPatchView::MoveRequested);
    QWidget* viewport = FView->viewport();
    const g2::TLocationGeometry& fx = FView->Geometry().Area(g2::ltFX);
    const auto at = [&](int module, bool output, int index) {
      return FView->ToViewport(fx.FindModule(static_cast<uint8_t>(module))->Connector(output, index)->Centre);
    };
    const QPointF empty = FView->ToViewport(g2::TGeoPoint{20, fx.Area.Top + g2::GEO_LOCATION_BAND + 2});
    QVERIFY(!fx.FindModule(1)->Connector(false, 11)->Known);
    struct TCase {
      const char* What;
      QPointF From, To;
      bool Escape;
      QVariantList Request;  // empty: none
    };
    const TCase cases[] = {
        {"output to input", at(1, true, 0), at(2, false, 0), false, {int{g2::ltFX}, 1, true, 0, 2, false, 0}},
        {"input to output, as drawn", at(2, false, 0), at(1, true, 0), false, {int{g2::ltFX}, 2, false, 0, 1, true, 0}},
        {"input to input", at(2, false, 0), at(1, false, 0), false, {int{g2::ltFX}, 2, false, 0, 1, false, 0}},
        {"output to output", at(1, true, 0), at(2, true, 0), false, {}},
        {"to a connector the module does not have", at(2, true, 0), at(1, false, 11), false, {}},
        {"to the empty grid", at(1, true, 0), empty, false, {}},
        {"to itself", at(1, true, 0), at(1, true, 0) + QPointF(0.5, 0), false, {}},
        {"ended by Escape", at(1, true, 0), at(2, false, 0), true, {}},
    };
    for (const TCase& c : cases) {
      cabled.clear();
      SendMouse(viewport, QEvent::MouseButtonPress, c.From, Qt::LeftButton, Qt::LeftButton);
      for (int step = 1; step <= 4; ++step)
        SendMouse(viewport, QEvent::MouseMove, c.From + (c.To - c.From) * step / 4, Qt::NoButton, Qt::LeftButton);
      if (c.Escape) QTest::keyClick(FView.get(), Qt::Key_Escape);
      SendMouse(viewport, QEvent::MouseButtonRelease, c.To, Qt::LeftButton, Qt::NoButton);
      QVERIFY2(cabled.count() == (c.Request.isEmpty() ? 0 : 1), c.What);
      if (!c.Request.isEmpty()) QCOMPARE(cabled.at(0), c.Request);
    }
    QCOMPARE(moved.count(), 0);
  }

  void theToolTipNamesTheModuleOrConnectorUnderThePointer() {
    const g2::TModuleGeometry& module = *FView->Geometry().FindModule(g2::ltFX, 1);
    const g2::TG2FileModule& model = *FPatch->GetModule(g2::ltFX, 1);
    FPatch->GetModule(g2::ltFX, 1)->SetModuleName("Shaper");
    const QString expected = QString("Shaper (module 1, type %1): %2")
                                 .arg(module.TypeID)
                                 .arg(QString::fromStdString(g2::AnsiToUtf8(model.ModuleFileName())));
    QCOMPARE(FView->ToolTipAt(FView->ToGeometry(Centre(module))), expected);
    QCOMPARE(FView->ToolTipAt(module.Inputs[0].Centre),
             QString("Shaper: %1").arg(QString::fromStdString(g2::AnsiToUtf8(model.InConnector(0)->Name()))));
    QCOMPARE(FView->ToolTipAt(module.Inputs[11].Centre), QString("Shaper: input 12"));
    QVERIFY(FView->ToolTipAt(g2::TGeoPoint{-10, -10}).isEmpty());
    // The view shows it on the help event.
    const QPoint at = FView->ToViewport(module.Inputs[11].Centre).toPoint();
    QHelpEvent help(QEvent::ToolTip, at, FView->viewport()->mapToGlobal(at));
    QApplication::sendEvent(FView->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString("Shaper: input 12"));
  }

  void theArrowKeysGoToTheNearestModuleOnThatSide() {
    QSignalSpy clicked(FView.get(), &TPatchView::ModuleClicked);
    struct TStep {
      g2::TModuleRef From;
      Qt::Key Key;
      std::optional<g2::TModuleRef> To;  // none: the selection stays
    };
    // FX: module 1 at column 2, module 2 two columns right and lower; VA: module 2 is
    // packed right below module 1 in column 0.
    const TStep steps[] = {
        {{g2::ltFX, 1}, Qt::Key_Right, g2::TModuleRef{g2::ltFX, 2}},
        {{g2::ltFX, 2}, Qt::Key_Left, g2::TModuleRef{g2::ltFX, 1}},
        {{g2::ltFX, 2}, Qt::Key_Right, std::nullopt},
        {{g2::ltVA, 1}, Qt::Key_Down, g2::TModuleRef{g2::ltVA, 2}},
        {{g2::ltVA, 2}, Qt::Key_Up, g2::TModuleRef{g2::ltVA, 1}},
        {{g2::ltVA, 1}, Qt::Key_Up, std::nullopt},
        {{g2::ltVA, 1}, Qt::Key_Left, std::nullopt},
    };
    for (const TStep& step : steps) {
      FView->SetSelection(step.From);
      clicked.clear();
      QTest::keyClick(FView.get(), step.Key);
      QVERIFY(FView->Selection() == (step.To ? *step.To : step.From));
      QCOMPARE(clicked.count(), step.To ? 1 : 0);
    }
    // Going down the first column of the VA area to its end scrolls the last module into view.
    FView->SetSelection(g2::TModuleRef{g2::ltVA, 1});
    for (int i = 0; i < 60; ++i) QTest::keyClick(FView.get(), Qt::Key_Down);
    const g2::TModuleGeometry& last = *FView->Geometry().FindModule(g2::ltVA, FView->Selection()->ModuleIndex);
    QCOMPARE(last.Col, 0);
    QVERIFY(QRectF(FView->viewport()->rect()).contains(FView->ToViewport(last.Box)));
    QVERIFY(FView->verticalScrollBar()->value() > 0);
  }

  void zoomsWithTheWheelAndTheKeysAroundThePointer() {
    QSignalSpy zoomed(FView.get(), &TPatchView::ZoomChanged);
    const int range = FView->verticalScrollBar()->maximum();
    const QPointF pointer(300, 200);
    const g2::TGeoPoint under = FView->ToGeometry(pointer);
    QWheelEvent wheel(pointer, FView->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FView->viewport(), &wheel);
    QCOMPARE(FView->Zoom(), TPatchView::kZoomStep);
    QCOMPARE(zoomed.count(), 1);
    QVERIFY(FView->verticalScrollBar()->maximum() > range);
    const g2::TGeoPoint still = FView->ToGeometry(pointer);
    QVERIFY(std::abs(still.X - under.X) < 1 && std::abs(still.Y - under.Y) < 1);

    QTest::keyClick(FView.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(FView->Zoom(), 1.0);
    // Shift+wheel scrolls sideways and leaves the zoom.
    const int left = FView->horizontalScrollBar()->value();
    QWheelEvent sideways(pointer, FView->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FView->viewport(), &sideways);
    QVERIFY(FView->horizontalScrollBar()->value() > left);
    QCOMPARE(FView->Zoom(), 1.0);
    for (int i = 0; i < 20; ++i) QTest::keyClick(FView.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(FView->Zoom(), TPatchView::kMaxZoom);
    QTest::keyClick(FView.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(FView->Zoom(), 1.0);
    // The geometry is drawn scaled: a module's box on the viewport grows with the zoom.
    const g2::TModuleGeometry& module = *FView->Geometry().FindModule(g2::ltFX, 2);
    FView->SetZoom(2);
    QCOMPARE(FView->ToViewport(module.Box).width(), 2 * module.Box.Width);
  }

  // RefreshPatch takes the patch's changes: a module moved in the model is drawn at its
  // new place, the selection stays while its module does, and goes with it.
  void refreshPatchFollowsTheModel() {
    FView->SetSelection(g2::TModuleRef{g2::ltFX, 2});
    FPatch->GetModule(g2::ltFX, 2)->SetCol(9);
    FView->RefreshPatch();
    QCOMPARE(FView->Geometry().FindModule(g2::ltFX, 2)->Col, 9);
    QVERIFY(FView->Selection() == (g2::TModuleRef{g2::ltFX, 2}));
    g2::TG2FileModule* module = FPatch->GetModule(g2::ltFX, 2);
    FPatch->DeleteModuleFromPatch(g2::ltFX, module);
    FView->RefreshPatch();
    QVERIFY(!FView->Geometry().FindModule(g2::ltFX, 2));
    QVERIFY(!FView->Selection());
    // The cables of the deleted module are still in the model: the view leaves them out.
    QCOMPARE(FView->Geometry().Area(g2::ltFX).Cables.size(), size_t{0});
    FView->SetPatch(nullptr);
    QCOMPARE(FView->Geometry().Area(g2::ltVA).Modules.size(), size_t{0});
    Picture(*FView);  // paints an empty patch
  }
};

QTEST_MAIN(PatchViewTest)
#include "patch_view_test.moc"
