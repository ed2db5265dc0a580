#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <optional>

#include <g2synth/patch_geometry.h>

class QImage;
class QPainter;

namespace g2 {

class TG2FilePatch;

// A module of a patch named by its location (ltVA, ltFX) and module index.
struct TModuleRef {
  TLocationType Location = ltVA;
  uint8_t ModuleIndex = 0;
  bool operator==(const TModuleRef&) const = default;
};

// The patch area of the editor: the VA area above the FX area as the G2 lays them out,
// drawn from the library's patch geometry (<g2synth/patch_geometry.h>, the same that
// `g2ctl render` draws from): every module at its column and row in its colour, with its
// name, its height and a small bar per parameter showing the active variation's value,
// its connectors in the colours of their kinds, and the cables in their colours.
//
// Zoom: Ctrl+wheel, Ctrl+plus, Ctrl+minus, Ctrl+0 (zoom 1); scrolling with the scroll
// bars, the wheel, Shift+wheel (sideways). A click on a module selects it
// (ModuleClicked), as do the arrow keys for the nearest module on that side (scrolled
// into view); dragging it shows where it would go, with the modules the library's column
// reflow would push down, and on release asks for the move (MoveRequested); Delete asks
// to delete the selected module (DeleteRequested). Dragging from a connector draws a cable
// to the connector it is let go on and asks for it (CableRequested). Escape ends a drag
// without a request. The view changes no patch: the
// editor applies what it asks through the library and calls RefreshPatch afterwards.
//
// The view keeps the patch it is given (not owned) and reads it when it builds its
// geometry and when it paints. All members run on the user-interface thread.
class TPatchView : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit TPatchView(QWidget* parent = nullptr);
  ~TPatchView() override;

  // Shows patch (nullptr: nothing), builds its geometry and repaints; the selection is
  // cleared. The patch must outlive its showing: call SetPatch(nullptr) or another patch
  // before it goes.
  void SetPatch(const TG2FilePatch* patch);
  const TG2FilePatch* Patch() const { return FPatch; }

  // Builds the geometry again from the patch and repaints the whole view: after modules
  // or cables changed (a move, a delete, an undo, new contents of the patch). The
  // selection stays when its module is still there.
  void RefreshPatch();
  // Repaints only the area of one module (update of its box, not of the view): after one
  // of its parameter values, its colour or its name changed. Its colour and name are read
  // again; nothing for a module that is not shown.
  void RefreshModule(TLocationType location, uint8_t moduleIndex);

  // The selected module, shown with an outline (none at first).
  std::optional<TModuleRef> Selection() const { return FSelection; }
  // Selects a module (nullopt: none) without emitting ModuleClicked; repaints the old
  // and the new selection's areas. A module that is not shown selects none.
  void SetSelection(std::optional<TModuleRef> module);

  // The zoom: 1 draws the geometry's pixels as they are; kept between kMinZoom and
  // kMaxZoom. ZoomIn and ZoomOut step by kZoomStep.
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;
  double Zoom() const { return FZoom; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(FZoom * kZoomStep); }
  void ZoomOut() { SetZoom(FZoom / kZoomStep); }

  // The geometry the view draws (of an empty patch when none is shown).
  const TPatchGeometry& Geometry() const { return FGeometry; }
  // A rectangle or point of the geometry in the pixels of the viewport at the present
  // zoom and scroll position, and a viewport point in the geometry's pixels.
  QRectF ToViewport(const TGeoRect& rect) const;
  QPointF ToViewport(TGeoPoint point) const;
  TGeoPoint ToGeometry(QPointF viewportPoint) const;

  // Paints the part `dirty` (viewport pixels) of the view with painter, as the view's
  // paint event does: only what meets dirty is drawn.
  void Paint(QPainter& painter, const QRect& dirty) const;
  // The tool tip for a point of the geometry: the module's name, index and type (and its
  // type's name when the module is named otherwise), or the module's name and the
  // connector's ("input 3" for one its module does not have); empty off the modules.
  QString ToolTipAt(TGeoPoint point) const;

signals:
  // The user clicked module (location, moduleIndex), or went to it with an arrow key, and
  // it is now the selection.
  void ModuleClicked(int location, int moduleIndex);
  // The user clicked the empty grid: nothing is selected now.
  void SelectionCleared();
  // The user dragged module (location, moduleIndex) to (col, row) of its location.
  void MoveRequested(int location, int moduleIndex, int col, int row);
  // The user drew a cable from a connector to another of the same area (connectors the
  // modules have; not from an output to an output): the two ends as the user drew them, each a module index, output
  // (true) or input, and connector index. The library's add-cable edit starts it at the
  // output and gives it that connector's colour.
  void CableRequested(int location, int fromModule, bool fromOutput, int fromConnector, int toModule, bool toOutput,
                      int toConnector);
  // The user asked to delete module (location, moduleIndex) (Delete or Backspace on the
  // selected one).
  void DeleteRequested(int location, int moduleIndex);
  void ZoomChanged(double zoom);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // Shows what lies under the pointer as a tool tip (ToolTipAt).
  bool viewportEvent(QEvent* event) override;

private:
  struct TDrag;
  struct TCableDrag;
  struct TCableLayer;

  void ZoomAround(double zoom, QPointF anchor);
  void UpdateScrollBars();
  // The step an arrow key makes, or none for another key.
  static std::optional<QPoint> ArrowStep(int key);
  // The module an arrow key goes to from `from` in its area, or nullptr.
  const TModuleGeometry* Neighbour(TModuleRef from, int dx, int dy) const;
  // Scrolls so that rect (of the geometry) is in view.
  void EnsureVisible(const TGeoRect& rect);
  void ApplyTransform(QPainter& painter) const;
  const QImage& CableLayer(QSize size, qreal pixelRatio) const;
  void UpdateModuleArea(TLocationType location, uint8_t moduleIndex);
  void UpdateDragArea();
  void PaintModule(QPainter& painter, const TModuleGeometry& module) const;
  static void PaintCable(QPainter& painter, const TCableGeometry& cable, const TGeoRect& area);
  void PaintDrag(QPainter& painter) const;
  void DragCable(TGeoPoint at);
  void UpdateCableDragArea();
  void PaintCableDrag(QPainter& painter) const;

  const TG2FilePatch* FPatch = nullptr;
  TPatchGeometry FGeometry;
  std::optional<TModuleRef> FSelection;
  double FZoom = 1.0;
  std::unique_ptr<TDrag> FDrag;
  std::unique_ptr<TCableDrag> FCableDrag;
  std::unique_ptr<TCableLayer> FCableLayer;  // made again when the view or the patch changed
};

}  // namespace g2
