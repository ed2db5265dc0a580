/*
 * Paints a patch's modules and cables in a scrolling, zooming viewport and turns mouse, wheel and
 * key input into a selection and requests. Places and curves come from FGeometry, which
 * RefreshPatch rebuilds, while names, colours and values are read from the patch at each paint.
 * The patch is never changed here: moves, new cables and deletions go out as signals, and the
 * owner calls RefreshPatch or RefreshModule once the model has changed. A left press starts FDrag
 * or FCableDrag, moving updates its preview, and the release ends it and may emit the request.
 * Zoom and scroll bars together map geometry units to viewport pixels, and the cached cable image
 * depends on both.
 */
#include "patch_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include <g2synth/column_reflow.h>
#include <g2synth/g2.h>

namespace g2 {

namespace {

// Around the areas.
const QColor kBackground(0x2a, 0x2a, 0x2a);
const QColor kModuleBorder(0x20, 0x20, 0x20);
const QColor kConnectorBorder(0x90, 0x90, 0x90);
const QColor kCableShadow(0x10, 0x10, 0x10);
const QColor kAreaName(0xe0, 0xe0, 0xe0);
const QColor kSelection(0xff, 0xff, 0xff);
const QColor kValueBar(0x30, 0x30, 0x30);
// Black at alpha 48 of 255, so the module's colour shows through the unfilled part of a bar.
const QColor kValueTrack(0x00, 0x00, 0x00, 0x30);
// The outline of the selection lies this far outside the box (within the geometry's
// repaint rectangle of the module).
constexpr double kSelectionInset = 1;
// The value bars of a module: at most this wide, this far from the connector columns.
constexpr double kBarWidth = 5;
constexpr double kBarGap = 2;
constexpr double kBarMargin = 16;

QColor ToQColor(TGeoColor c) { return QColor(c.Red, c.Green, c.Blue); }

QRectF ToQRect(const TGeoRect& r) { return QRectF(r.Left, r.Top, r.Width, r.Height); }

TGeoRect Inflated(const TGeoRect& r, double by) { return {r.Left - by, r.Top - by, r.Width + 2 * by, r.Height + 2 * by}; }

}  // namespace

// A module being dragged: where it was grabbed, and where it would go.
struct TPatchView::TDrag {
  TModuleRef Module;
  // Compared with the start distance, which is in pixels too, so the zoom does not change how far
  // the pointer must go.
  QPoint PressedAt;          // viewport pixels
  // In geometry units. Taken off the pointer's position it gives the box's top left, so the module
  // does not jump to the pointer when the drag starts.
  TGeoPoint GrabOffset;      // from the box's top left to the point grabbed
  bool Moving = false;       // past the start distance
  TGridPlace Place;          // asked for
  std::vector<TGeoRect> Boxes;  // the moved module at its place, then the modules pushed down
  TGeoRect Painted;             // what the preview covers
};

// A cable being drawn from a connector: where it starts, where the pointer is, and the
// connector it would end on.
struct TPatchView::TCableDrag {
  TLocationType Location = ltVA;
  uint8_t Module = 0;
  bool Output = false;
  int Connector = 0;
  TGeoColor Color;
  TGeoPoint From;
  std::vector<TGeoPoint> Points;                 // the cable as it would hang
  // Points into FGeometry, so a cable drag must not outlive it: RefreshPatch ends the drag when it
  // replaces the geometry.
  const TConnectorGeometry* Target = nullptr;    // a connector it may end on, under the pointer
  uint8_t TargetModule = 0;
  TGeoRect Painted;                              // what the preview covers
};

// The cables of the view painted once on a transparent image of the device's size at
// the present zoom and scroll position: a repaint of one module's box takes its part of
// the image instead of stroking every cable that crosses the box again.
struct TPatchView::TCableLayer {
  QImage Image;
  // Cleared when the geometry is rebuilt, since neither scroll nor zoom shows that the cables have
  // changed. Size and pixel ratio are checked on the image itself.
  bool Valid = false;
  QPoint Scroll;
  double Zoom = 0;
};

TPatchView::TPatchView(QWidget* parent) : QAbstractScrollArea(parent), FCableLayer(std::make_unique<TCableLayer>()) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not clear the viewport before a paint, so Paint has to cover all of the dirty
  // rectangle, which it does with the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setSingleStep(UNITS_ROW * 2);
  verticalScrollBar()->setSingleStep(UNITS_ROW * 2);
  UpdateScrollBars();
}

// Defined here, where the drag and layer types are complete, as their unique_ptrs need to delete
// them.
TPatchView::~TPatchView() = default;

// Keeps the pointer and reads through it at each paint, so the patch must stay until the next
// SetPatch. The selection goes first, because the same index may be another module in the new
// patch.
void TPatchView::SetPatch(const TG2FilePatch* patch) {
  FPatch = patch;
  FSelection.reset();
  RefreshPatch();
}

// For a change of places, modules or cables. The selection survives if its module is still there;
// a drag under way is dropped, as its preview belongs to the old geometry.
void TPatchView::RefreshPatch() {
  FGeometry = FPatch ? TPatchGeometry(*FPatch) : TPatchGeometry();
  FCableLayer->Valid = false;
  if (FSelection && !FGeometry.FindModule(FSelection->Location, FSelection->ModuleIndex)) FSelection.reset();
  FDrag.reset();
  FCableDrag.reset();
  UpdateScrollBars();
  viewport()->update();
}

// Enough for a new colour, name or value, which are read while painting. The geometry and the
// cable image stay as they are, so a moved module needs RefreshPatch.
void TPatchView::RefreshModule(TLocationType location, uint8_t moduleIndex) { UpdateModuleArea(location, moduleIndex); }

// Emits nothing; the mouse and key handlers send their own signals. Selecting a module that the
// geometry lacks selects none.
void TPatchView::SetSelection(std::optional<TModuleRef> module) {
  if (module && !FGeometry.FindModule(module->Location, module->ModuleIndex)) module.reset();
  if (module == FSelection) return;
  const std::optional<TModuleRef> old = FSelection;
  FSelection = module;
  // Both boxes are repainted: the old one to remove its outline, the new one to show it.
  if (old) UpdateModuleArea(old->Location, old->ModuleIndex);
  if (FSelection) UpdateModuleArea(FSelection->Location, FSelection->ModuleIndex);
}

void TPatchView::SetZoom(double zoom) { ZoomAround(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)); }

// Keeps the geometry point under the anchor in place. From zoom 1 to 2 with scroll 50 and anchor
// 100: the point is 150, so the new scroll value is 150 * 2 - 100 = 200. At the edges the scroll
// bars' limits win.
void TPatchView::ZoomAround(double zoom, QPointF anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == FZoom) return;
  // Must be read before FZoom changes, as the conversion uses it.
  const TGeoPoint at = ToGeometry(anchor);
  FZoom = zoom;
  // The ranges come first: a scroll bar cuts a value to its present range, which still belongs to
  // the old zoom.
  UpdateScrollBars();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(at.X * FZoom - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(at.Y * FZoom - anchor.y())));
  viewport()->update();
  emit ZoomChanged(FZoom);
}

QRectF TPatchView::ToViewport(const TGeoRect& rect) const {
  const QPointF topLeft = ToViewport(TGeoPoint{rect.Left, rect.Top});
  return QRectF(topLeft, QSizeF(rect.Width * FZoom, rect.Height * FZoom));
}

QPointF TPatchView::ToViewport(TGeoPoint point) const {
  return QPointF(point.X * FZoom - horizontalScrollBar()->value(), point.Y * FZoom - verticalScrollBar()->value());
}

TGeoPoint TPatchView::ToGeometry(QPointF viewportPoint) const {
  return {(viewportPoint.x() + horizontalScrollBar()->value()) / FZoom,
          (viewportPoint.y() + verticalScrollBar()->value()) / FZoom};
}

// Gives the painter the same mapping as ToViewport. The painter applies the later call to a point
// first, so points are scaled and then shifted by unscaled pixels.
void TPatchView::ApplyTransform(QPainter& painter) const {
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  painter.scale(FZoom, FZoom);
}

// Returns the kept image while scroll, zoom, size and pixel ratio all match, else paints it again.
// The size is in logical pixels and the image in device pixels: 800 x 600 at ratio 1.5 gives 1200
// x 900.
const QImage& TPatchView::CableLayer(QSize size, qreal pixelRatio) const {
  TCableLayer& layer = *FCableLayer;
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  if (layer.Valid && layer.Scroll == scroll && layer.Zoom == FZoom && layer.Image.size() == size * pixelRatio &&
      layer.Image.devicePixelRatio() == pixelRatio)
    return layer.Image;
  layer.Image = QImage(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  // Lets the painter below work in logical pixels, as it does on the viewport.
  layer.Image.setDevicePixelRatio(pixelRatio);
  // A new QImage holds undefined pixels, so it is cleared before the cables go on.
  layer.Image.fill(Qt::transparent);
  layer.Scroll = scroll;
  layer.Zoom = FZoom;
  layer.Valid = true;
  QPainter painter(&layer.Image);
  painter.setRenderHint(QPainter::Antialiasing);
  ApplyTransform(painter);
  // Cables outside the visible part are left out, which is one reason why a scroll makes the image
  // stale.
  const TGeoPoint a = ToGeometry(QPointF(0, 0)), b = ToGeometry(QPointF(size.width(), size.height()));
  const TGeoRect visible{a.X, a.Y, b.X - a.X, b.Y - a.Y};
  painter.setBrush(Qt::NoBrush);
  for (const TLocationGeometry* location : FGeometry.Areas())
    for (const TCableGeometry& cable : location->Cables)
      if (cable.Bounds.Intersects(visible)) PaintCable(painter, cable, visible);
  return layer.Image;
}

// Paints from back to front: background, areas, modules, cables, selection, drag previews. All of
// it is clipped to the dirty rectangle, and the painter's state is restored at the end.
void TPatchView::Paint(QPainter& painter, const QRect& dirty) const {
  painter.save();
  painter.setClipRect(dirty);
  painter.fillRect(dirty, kBackground);
  painter.setRenderHint(QPainter::Antialiasing);
  ApplyTransform(painter);
  // QRect's bottom right is its last pixel, not the edge behind it, hence the added 1.
  const TGeoPoint a = ToGeometry(dirty.topLeft()), b = ToGeometry(dirty.bottomRight() + QPoint(1, 1));
  const TGeoRect area{a.X, a.Y, b.X - a.X, b.Y - a.Y};

  // The painter is scaled, so these sizes are geometry units: 10 is 20 pixels high at zoom 2.
  QFont nameFont = painter.font();
  nameFont.setPixelSize(10);
  QFont areaFont = nameFont;
  areaFont.setPixelSize(14);
  areaFont.setBold(true);
  for (const TLocationGeometry* location : FGeometry.Areas()) {
    if (!location->Area.Intersects(area)) continue;
    // Only the part to paint: the rasterizer walks all of a rectangle, clipped or not.
    painter.fillRect(ToQRect(location->Area).intersected(ToQRect(area)), ToQColor(GEO_AREA_COLOR));
    if (location->Band.Intersects(area)) {
      painter.setFont(areaFont);
      painter.setPen(kAreaName);
      painter.drawText(QPointF(6, location->Area.Top + 16), location->Location == ltVA ? "VA" : "FX");
    }
    painter.setFont(nameFont);
    // The margin of 2 catches a module whose border, half of it outside the box, is all that
    // reaches into the dirty part.
    for (const TModuleGeometry& module : location->Modules)
      if (Inflated(module.Box, 2).Intersects(area)) PaintModule(painter, module);
  }

  // The cables over the modules.
  painter.resetTransform();
  // The cable image already contains zoom and scroll, so it is drawn without the transform, which
  // is set again for the outlines.
  const QPaintDevice& device = *painter.device();
  const qreal ratio = device.devicePixelRatioF();
  const QImage& cables = CableLayer(QSize(device.width(), device.height()), ratio);
  // The source rectangle counts device pixels: at ratio 2, a dirty part of 30 x 40 at (10, 20) is
  // read from (20, 40) as 60 x 80.
  painter.drawImage(QRectF(dirty), cables, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
  ApplyTransform(painter);

  if (FSelection) {
    if (const TModuleGeometry* selected = FGeometry.FindModule(FSelection->Location, FSelection->ModuleIndex)) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(kSelection, 2));
      painter.drawRoundedRect(ToQRect(Inflated(selected->Box, kSelectionInset)), 3, 3);
    }
  }
  // Before the start distance is passed there is no preview to show.
  if (FDrag && FDrag->Moving) PaintDrag(painter);
  if (FCableDrag) PaintCableDrag(painter);
  painter.restore();
}

void TPatchView::PaintModule(QPainter& painter, const TModuleGeometry& module) const {
  // Colour, name and values as the patch has them now (RefreshModule repaints after a
  // change); the place and the connectors from the geometry.
  const TG2FileModule* model = FPatch ? FPatch->GetModule(module.Location, module.ModuleIndex) : nullptr;
  const QRectF box = ToQRect(module.Box);
  painter.setPen(QPen(kModuleBorder, 1));
  // Without a model for the module, the colour and the name that the geometry keeps are used.
  painter.setBrush(ToQColor(model ? TGeoColor::FromModel(model->GetColor()) : module.Color));
  painter.drawRoundedRect(box, 2, 2);

  const QString name = QString::fromStdString(model ? AnsiToUtf8(model->ModuleName()) : module.Name);
  painter.setPen(Qt::black);
  const QRectF band = ToQRect(module.NameBand).adjusted(4, 0, -4, 0);
  painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(painter.font()).elidedText(name, Qt::ElideRight, band.width()));

  // One bar per parameter: its value in the active variation within its range.
  if (model && model->ParameterCount() > 0) {
    const double left = module.Box.Left + kBarMargin, right = module.Box.Right() - kBarMargin;
    const double top = module.NameBand.Bottom() + 2, bottom = module.Box.Bottom() - 3;
    // Each bar takes 5 + 2 units, so a box 232 wide leaves 232 - 32 = 200 and fits 28 bars; later
    // parameters get none. A box narrower than its margins gives 0 instead of a negative count.
    const int fit = std::max(0, static_cast<int>((right - left) / (kBarWidth + kBarGap)));
    const int count = std::min(model->ParameterCount(), fit);
    const uint8_t variation = FPatch->GetActiveVariation();
    painter.setPen(Qt::NoPen);
    // A box with no height left under its name band gets no bars.
    for (int i = 0; i < count && bottom > top; ++i) {
      const TG2FileParameter& param = *model->Param(i);
      const int low = param.LowValue(), high = param.HighValue();
      const int value = FPatch->GetParameterValue(module.Location, module.ModuleIndex, static_cast<uint8_t>(i), variation);
      // Value 64 in 0 to 127 fills 64 / 127, about half. A range of a single value shows an empty
      // bar and avoids a division by zero, and a value outside its range is cut to the ends.
      const double share = high > low ? std::clamp(double(value - low) / (high - low), 0.0, 1.0) : 0.0;
      const double x = left + i * (kBarWidth + kBarGap);
      painter.setBrush(kValueTrack);
      painter.drawRect(QRectF(x, top, kBarWidth, bottom - top));
      painter.setBrush(kValueBar);
      // The bar grows upwards from the bottom of its track.
      painter.drawRect(QRectF(x, bottom - (bottom - top) * share, kBarWidth, (bottom - top) * share));
    }
  }

  painter.setPen(QPen(kConnectorBorder, 1));
  for (const std::vector<TConnectorGeometry>* side : {&module.Inputs, &module.Outputs})
    for (const TConnectorGeometry& c : *side) {
      painter.setBrush(ToQColor(c.Fill));
      painter.drawEllipse(QPointF(c.Centre.X, c.Centre.Y), c.Radius, c.Radius);
    }
}

void TPatchView::PaintCable(QPainter& painter, const TCableGeometry& cable, const TGeoRect& area) {
  // Only the runs of links that reach into the area are stroked: a long cable crosses a
  // module's box with a few of its links, and stroking the rest costs all the same.
  const double pad = CABLE_THICKNESS + 2;
  // Strokes one run twice: the shadow first and 2 units wider, so that 1 unit of it shows on each
  // side of the cable.
  const auto draw = [&](const QPolygonF& run) {
    if (run.size() < 2) return;
    painter.setPen(QPen(kCableShadow, CABLE_THICKNESS + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(run);
    painter.setPen(QPen(ToQColor(cable.Rgb), CABLE_THICKNESS, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(run);
  };
  QPolygonF run;
  // Link i joins points i - 1 and i. If just links 3 and 4 reach the area, the run holds points 2,
  // 3 and 4; the next link outside draws and empties it.
  for (size_t i = 1; i < cable.Points.size(); ++i) {
    const TGeoPoint a = cable.Points[i - 1], b = cable.Points[i];
    const TGeoRect link{std::min(a.X, b.X) - pad, std::min(a.Y, b.Y) - pad, std::abs(b.X - a.X) + 2 * pad,
                        std::abs(b.Y - a.Y) + 2 * pad};
    if (link.Intersects(area)) {
      if (run.isEmpty()) run << QPointF(a.X, a.Y);
      run << QPointF(b.X, b.Y);
    } else {
      draw(run);
      run.clear();
    }
  }
  // A run that reaches the cable's last point has no link after it to draw it.
  draw(run);
}

void TPatchView::PaintDrag(QPainter& painter) const {
  painter.setBrush(Qt::NoBrush);
  // The first box is the dragged module, drawn solid and thicker; the dashed ones are modules that
  // it would push down.
  for (size_t i = 0; i < FDrag->Boxes.size(); ++i) {
    painter.setPen(QPen(kSelection, i == 0 ? 2 : 1, i == 0 ? Qt::SolidLine : Qt::DashLine));
    painter.drawRoundedRect(ToQRect(FDrag->Boxes[i]), 2, 2);
  }
}

void TPatchView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  Paint(painter, event->rect());
}

void TPatchView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll ranges depend on the viewport's size as well as on the content.
  UpdateScrollBars();
}

// Repaints everything instead of shifting pixels; the cable image notices the new scroll position
// by itself.
void TPatchView::scrollContentsBy(int, int) { viewport()->update(); }

// The range is what does not fit: content 1000 wide at zoom 1.5 is 1500 pixels, so a viewport of
// 600 scrolls from 0 to 900. Content that fits gets the range 0 to 0.
void TPatchView::UpdateScrollBars() {
  const QSize room = viewport()->size();
  const int width = static_cast<int>(std::ceil(FGeometry.Width() * FZoom));
  const int height = static_cast<int>(std::ceil(FGeometry.Height() * FZoom));
  horizontalScrollBar()->setRange(0, std::max(0, width - room.width()));
  horizontalScrollBar()->setPageStep(room.width());
  verticalScrollBar()->setRange(0, std::max(0, height - room.height()));
  verticalScrollBar()->setPageStep(room.height());
}

void TPatchView::UpdateModuleArea(TLocationType location, uint8_t moduleIndex) {
  const TGeoRect rect = FGeometry.ModuleRepaintRect(location, moduleIndex);
  if (rect.Width <= 0) return;
  // toAlignedRect rounds outwards, so pixels that the rectangle covers in part are repainted too.
  viewport()->update(ToViewport(rect).toAlignedRect());
}

// Callers use it before a change, to wipe the old preview, and again after it, to draw the new
// one. The 2 units make room for the outline's pen.
void TPatchView::UpdateDragArea() {
  if (FDrag && FDrag->Painted.Width > 0) viewport()->update(ToViewport(Inflated(FDrag->Painted, 2)).toAlignedRect());
}

std::optional<QPoint> TPatchView::ArrowStep(int key) {
  switch (key) {
    case Qt::Key_Left: return QPoint(-1, 0);
    case Qt::Key_Right: return QPoint(1, 0);
    case Qt::Key_Up: return QPoint(0, -1);
    case Qt::Key_Down: return QPoint(0, 1);
    default: return std::nullopt;
  }
}

const TModuleGeometry* TPatchView::Neighbour(TModuleRef from, int dx, int dy) const {
  // The nearest module of the same area whose box lies wholly on that side of the
  // module's box, by the distance of the boxes' centres; a step sideways counts less
  // when it stays in the row band (and a step up or down when it stays in the column).
  const TModuleGeometry* module = FGeometry.FindModule(from.Location, from.ModuleIndex);
  if (!module) return nullptr;
  const TGeoRect& box = module->Box;
  const double cx = box.Left + box.Width / 2, cy = box.Top + box.Height / 2;
  const TModuleGeometry* best = nullptr;
  double bestDistance = 0;
  for (const TModuleGeometry& other : FGeometry.Area(from.Location).Modules) {
    const TGeoRect& o = other.Box;
    // Boxes that just touch count as beside or above each other, so modules stacked without a gap
    // can be reached.
    const bool beside = dx < 0 ? o.Right() <= box.Left : dx > 0 ? o.Left >= box.Right() : false;
    const bool over = dy < 0 ? o.Bottom() <= box.Top : dy > 0 ? o.Top >= box.Bottom() : false;
    if (!beside && !over) continue;
    const double ox = o.Left + o.Width / 2 - cx, oy = o.Top + o.Height / 2 - cy;
    // Moving right, a module 100 across and 10 down scores 100 + 4 * 10 = 140 and loses to one 130
    // straight across.
    const double distance = dx != 0 ? std::abs(ox) + 4 * std::abs(oy) : 4 * std::abs(ox) + std::abs(oy);
    // With equal distances the module earlier in the list stays chosen.
    if (!best || distance < bestDistance) {
      best = &other;
      bestDistance = distance;
    }
  }
  return best;
}

// Scrolls each direction only if the rectangle sticks out, and leaves 10 pixels beyond it: a left
// edge at -30 moves the bar by -40. If both sides stick out, the left or top side is the one
// brought in.
void TPatchView::EnsureVisible(const TGeoRect& rect) {
  const QRectF shown = ToViewport(rect);
  QScrollBar& h = *horizontalScrollBar();
  QScrollBar& v = *verticalScrollBar();
  if (shown.left() < 0) h.setValue(h.value() + static_cast<int>(std::floor(shown.left())) - 10);
  else if (shown.right() > viewport()->width())
    h.setValue(h.value() + static_cast<int>(std::ceil(shown.right())) - viewport()->width() + 10);
  if (shown.top() < 0) v.setValue(v.value() + static_cast<int>(std::floor(shown.top())) - 10);
  else if (shown.bottom() > viewport()->height())
    v.setValue(v.value() + static_cast<int>(std::ceil(shown.bottom())) - viewport()->height() + 10);
}

// Moves the loose end to the given point; both mouse moves and the release come here. The area is
// marked for repaint before and after, for the old and the new curve.
void TPatchView::DragCable(TGeoPoint at) {
  UpdateCableDragArea();
  TCableDrag& cable = *FCableDrag;
  // It may end on another connector that its module has, in its area, but not join two
  // outputs.
  const TPatchHit hit = FGeometry.HitTest(at);
  cable.Target = nullptr;
  // The two ends may be of the same module, and two inputs may be joined; the starting connector
  // itself is no target.
  if (hit.Connector && hit.Connector->Known && hit.Area->Location == cable.Location &&
      !(hit.Connector->Output && cable.Output) &&
      !(hit.Module->ModuleIndex == cable.Module && hit.Connector->Output == cable.Output &&
        hit.Connector->Index == cable.Connector)) {
    cable.Target = hit.Connector;
    cable.TargetModule = hit.Module->ModuleIndex;
  }
  // Over a valid target the end snaps to the connector's centre, which shows that a release would
  // connect.
  const TGeoPoint end = cable.Target ? cable.Target->Centre : at;
  cable.Points = CableCurve(cable.From, cable.Output, end, cable.Target && cable.Target->Output);
  TGeoRect bounds{end.X, end.Y, 0, 0};
  for (const TGeoPoint& p : cable.Points) bounds = bounds.United({p.X, p.Y, 0, 0});
  // Wide enough for the stroke and for the ring that PaintCableDrag draws around the target.
  cable.Painted = Inflated(bounds, GEO_CONNECTOR_RADIUS + CABLE_THICKNESS + 2);
  UpdateCableDragArea();
}

void TPatchView::UpdateCableDragArea() {
  if (FCableDrag && FCableDrag->Painted.Width > 0) viewport()->update(ToViewport(FCableDrag->Painted).toAlignedRect());
}

void TPatchView::PaintCableDrag(QPainter& painter) const {
  const TCableDrag& cable = *FCableDrag;
  // Empty between the press and the first move, when no curve has been worked out yet.
  if (cable.Points.empty()) return;
  QPolygonF line;
  for (const TGeoPoint& p : cable.Points) line << QPointF(p.X, p.Y);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kCableShadow, CABLE_THICKNESS + 2, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(line);
  painter.setPen(QPen(ToQColor(cable.Color), CABLE_THICKNESS, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(line);
  if (cable.Target) {
    painter.setPen(QPen(kSelection, 1.5));
    painter.drawEllipse(QPointF(cable.Target->Centre.X, cable.Target->Centre.Y), cable.Target->Radius + 2,
                        cable.Target->Radius + 2);
  }
}

QString TPatchView::ToolTipAt(TGeoPoint at) const {
  const TPatchHit hit = FGeometry.HitTest(at);
  if (!hit.Module) return {};
  const TG2FileModule* model = FPatch ? FPatch->GetModule(hit.Module->Location, hit.Module->ModuleIndex) : nullptr;
  const QString name = QString::fromStdString(model ? AnsiToUtf8(model->ModuleName()) : hit.Module->Name);
  if (!hit.Connector) {
    QString text = QString("%1 (module %2, type %3)").arg(name).arg(hit.Module->ModuleIndex).arg(hit.Module->TypeID);
    // The file name is added just where the module's name does not already say it.
    if (model && !model->ModuleFileName().empty() && model->ModuleFileName() != model->ModuleName())
      text += QString(": %1").arg(QString::fromStdString(AnsiToUtf8(model->ModuleFileName())));
    return text;
  }
  const TConnectorGeometry& c = *hit.Connector;
  // Without a model the count is 0, so the text falls back to the position counted from 1: index 0
  // of the inputs is "input 1".
  const int count = model ? (c.Output ? model->OutConnectorCount() : model->InConnectorCount()) : 0;
  const QString connector = c.Known && c.Index < count
                                ? QString::fromStdString(AnsiToUtf8(
                                      (c.Output ? model->OutConnector(c.Index) : model->InConnector(c.Index))->Name()))
                                : QString("%1 %2").arg(c.Output ? "output" : "input").arg(c.Index + 1);
  return QString("%1: %2").arg(name, connector);
}

bool TPatchView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QHelpEvent& help = *static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(ToGeometry(help.pos()));
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help.globalPos(), text, viewport());
    // Marks the event as handled, also when there was no text to show.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TPatchView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const TGeoPoint at = ToGeometry(event->position());
  const TPatchHit hit = FGeometry.HitTest(at);
  // A click on empty ground within an area clears the selection; one outside the areas leaves it.
  if (!hit.Module) {
    if (hit.Area && FSelection) {
      SetSelection(std::nullopt);
      emit SelectionCleared();
    }
    return;
  }
  const TModuleRef module{hit.Module->Location, hit.Module->ModuleIndex};
  // Done before ModuleClicked goes out, so a receiver finds the selection already changed.
  SetSelection(module);
  // A press on a known connector starts a cable; a press anywhere else on the module starts moving
  // it.
  if (hit.Connector && hit.Connector->Known) {
    FCableDrag = std::make_unique<TCableDrag>();
    FCableDrag->Location = module.Location;
    FCableDrag->Module = module.ModuleIndex;
    FCableDrag->Output = hit.Connector->Output;
    FCableDrag->Connector = hit.Connector->Index;
    FCableDrag->Color = hit.Connector->Fill;
    FCableDrag->From = hit.Connector->Centre;
    // The signal comes last: a receiver that refreshes the patch ends the drag and replaces the
    // geometry that the hit points into, and neither is used after this.
    emit ModuleClicked(module.Location, module.ModuleIndex);
    return;
  }
  FDrag = std::make_unique<TDrag>();
  FDrag->Module = module;
  FDrag->PressedAt = event->position().toPoint();
  FDrag->GrabOffset = {at.X - hit.Module->Box.Left, at.Y - hit.Module->Box.Top};
  FDrag->Place = {module.Location, hit.Module->Col, hit.Module->Row};
  emit ModuleClicked(module.Location, module.ModuleIndex);
}

void TPatchView::mouseMoveEvent(QMouseEvent* event) {
  if (FCableDrag && (event->buttons() & Qt::LeftButton)) return DragCable(ToGeometry(event->position()));
  if (!FDrag || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  // Keeps a click with a slight shake from moving the module. Once Moving is set the distance no
  // longer matters, so the module can be brought back to its start.
  if (!FDrag->Moving &&
      (event->position().toPoint() - FDrag->PressedAt).manhattanLength() < QApplication::startDragDistance())
    return;
  const TModuleGeometry* module = FGeometry.FindModule(FDrag->Module.Location, FDrag->Module.ModuleIndex);
  if (!module) return;
  const TGeoPoint at = ToGeometry(event->position());
  const TGridPlace place =
      FGeometry.PlaceForBoxAt(FDrag->Module.Location, {at.X - FDrag->GrabOffset.X, at.Y - FDrag->GrabOffset.Y});
  // Within the same grid cell the preview stays the same. The first pass has to go on even there,
  // since it fills Boxes and Painted.
  if (FDrag->Moving && place.Col == FDrag->Place.Col && place.Row == FDrag->Place.Row) return;
  UpdateDragArea();
  FDrag->Moving = true;
  FDrag->Place = place;
  // Where the library's reflow would put the module and those it pushes down.
  const TLocationGeometry& area = FGeometry.Area(place.Location);
  FDrag->Boxes.clear();
  // This works out a preview and leaves the patch alone; the move itself is asked for on release.
  std::vector<TModulePlace> places;
  if (FPatch) places = ReflowMove(FPatch->GetPatchPart(place.Location)->ModuleList(), module->ModuleIndex, place.Col, place.Row);
  // Without a result from the reflow the preview shows the dragged module by itself.
  if (places.empty()) places.push_back({module->ModuleIndex, place.Col, place.Row});
  for (const TModulePlace& p : places)
    if (const TModuleGeometry* m = area.FindModule(p.ModuleIndex)) FDrag->Boxes.push_back(area.ModuleBox(p.Col, p.Row, m->HeightUnits));
  FDrag->Painted = FDrag->Boxes.front();
  for (const TGeoRect& box : FDrag->Boxes) FDrag->Painted = FDrag->Painted.United(box);
  UpdateDragArea();
}

void TPatchView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  if (FCableDrag) {
    // The button may come up at a point that no move event reported, so the target is worked out
    // once more.
    DragCable(ToGeometry(event->position()));
    UpdateCableDragArea();
    // Taken out of the member before the signal, so the view is no longer dragging when a receiver
    // runs. The repaint is requested first because UpdateCableDragArea does nothing without the
    // member.
    const std::unique_ptr<TCableDrag> cable = std::move(FCableDrag);
    if (cable->Target)
      emit CableRequested(cable->Location, cable->Module, cable->Output, cable->Connector, cable->TargetModule,
                          cable->Target->Output, cable->Target->Index);
    return;
  }
  if (!FDrag) return;
  UpdateDragArea();
  const std::unique_ptr<TDrag> drag = std::move(FDrag);
  // The press was a plain click, which has already selected the module.
  if (!drag->Moving) return;
  const TModuleGeometry* module = FGeometry.FindModule(drag->Module.Location, drag->Module.ModuleIndex);
  // A module dropped back on its own place asks for nothing.
  if (module && (drag->Place.Col != module->Col || drag->Place.Row != module->Row))
    emit MoveRequested(drag->Module.Location, drag->Module.ModuleIndex, drag->Place.Col, drag->Place.Row);
}

void TPatchView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ShiftModifier) {
    // Sideways, three steps a notch as the vertical scrolling goes.
    QScrollBar& bar = *horizontalScrollBar();
    // Some systems report a turn with Shift held on the horizontal axis, so that one is read when
    // the vertical one is 0.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A notch of 120 gives three single steps; a finer turn of 40 gives one.
    bar.setValue(bar.value() - static_cast<int>(std::lround(delta / 120.0 * 3 * bar.singleStep())));
    event->accept();
    return;
  }
  // A turn without Shift or Ctrl scrolls up and down in the base class.
  if (!(event->modifiers() & Qt::ControlModifier)) return QAbstractScrollArea::wheelEvent(event);
  // One notch of the wheel (120) is one zoom step; the point under the pointer stays.
  ZoomAround(FZoom * std::pow(kZoomStep, event->angleDelta().y() / 120.0), event->position());
  event->accept();
}

void TPatchView::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  // Ctrl with the equals key zooms in too, since on many keyboards plus is that key with Shift.
  if (event->matches(QKeySequence::ZoomIn) || (control && event->key() == Qt::Key_Equal)) {
    ZoomIn();
  } else if (event->matches(QKeySequence::ZoomOut)) {
    ZoomOut();
  } else if (control && event->key() == Qt::Key_0) {
    SetZoom(1.0);
  } else if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && FSelection) {
    // A request and no more: the module and its selection stay until the patch has changed and is
    // refreshed.
    emit DeleteRequested(FSelection->Location, FSelection->ModuleIndex);
  } else if (event->key() == Qt::Key_Escape && (FDrag || FCableDrag)) {
    // The repaints come before the resets, because the areas to wipe are stored in the drags.
    UpdateDragArea();
    UpdateCableDragArea();
    FDrag.reset();
    FCableDrag.reset();
  } else if (const auto step = ArrowStep(event->key()); step && FSelection && !FDrag && !FCableDrag) {
    // With nothing on that side the key has no effect; the view does not scroll instead.
    if (const TModuleGeometry* next = Neighbour(*FSelection, step->x(), step->y())) {
      const TModuleRef module{next->Location, next->ModuleIndex};
      SetSelection(module);
      EnsureVisible(next->Box);
      // The same signal as a click sends, so receivers follow the keyboard in the same way.
      emit ModuleClicked(module.Location, module.ModuleIndex);
    }
  } else {
    // This also takes the arrow keys when nothing is selected or a drag is under way; the base
    // class scrolls with them.
    QAbstractScrollArea::keyPressEvent(event);
  }
}

}  // namespace g2
