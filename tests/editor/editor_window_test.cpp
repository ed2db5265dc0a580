// Drives the editor window on the offscreen platform, against the virtual G2 (knobs
// turned and slots reloaded on the device through its control entry point, its patches
// dumped to compare them with the library's) and with a patch file alone.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <g2synth/patch_chunk.h>
#include <g2synth/usb.h>

#include "editor_window.h"
#include "parameter_panel.h"
#include "patch_view.h"
#include "performance_bar.h"
#include "virtual_g2_control.h"

using g2::TEditorWindow;

namespace {

// Upper limit in milliseconds for a wait on the device. QTest::qWaitFor processes events while it
// polls and returns as soon as its condition holds, so a passing test does not spend this time; it
// is spent when something fails to arrive.
constexpr int kBoundMs = 30000;
// The macro has to be a string literal, as it is joined to "/defs" at compile time. The spelling
// matters too: theWindowRemembersDefinitionsZoomAndSize compares the remembered folder with this
// string, which has no slash at its end.
const QString kDefinitions = QStringLiteral(G2_TEST_DATA_DIR "/defs");

// The window with its message boxes recorded.
class TTestWindow : public TEditorWindow {
public:
  // Texts in the order they came. Most tests check that the list is empty at their end;
  // aFileThatDoesNotLoadLeavesTheModelAndSaysWhy counts them, and the list is not cleared between
  // two failures, so its second count is 2.
  QStringList Messages;

protected:
  // Returns at once, so no box waits for a click that nobody makes in an automatic run.
  void ShowMessage(const QString& text) override { Messages << text; }
};

// Sends one text command to the virtual device and returns its answer: "ok" for the commands that
// act (knob, vanish, retrieved), a hex text for the dumps. The answer does not mean that the
// window has heard of the change; that arrives through the event loop and has to be waited for.
std::string Control(const std::string& command) { return VirtualG2Control(VIRTUAL_G2_LIBRARY, command); }

// Two upper-case digits per byte, high half first, without separators: 0x3A gives 3 and 10, so
// "3A". The device's dumps are compared with this text as plain strings, so case and spacing have
// to stay as they are. No bytes give an empty text.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The chunk sequence of a patch as the library holds it, in the device's dump form.
std::string Chunks(g2::TG2FilePatch& patch) {
  // The chunk writes into this stream, so the stream is declared first and outlives it. The
  // variation count handed to Write is the patch's own.
  g2::TMemoryStream stream;
  g2::TPatchChunk chunk(stream);
  patch.Write(chunk, patch.PatchSettings().VariationCount());
  return Hex(stream.Bytes());
}

// QByteArray copies the bytes here, so the vector may be a temporary, as the results of
// SaveContainer are in the comparisons below.
QByteArray Bytes(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Qt Test runs the private slots without parameters as tests: initTestCase once at the start, init
// before each test function. The tests build their own windows, while the settings folder and the
// environment of the virtual device are shared by the whole run.
class EditorWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir FSettings;

  // The window's slot's patch equals the device's, chunk for chunk.
  static bool InStep(TEditorWindow& window) {
    // The order of the two conditions counts: while messages still wait to be sent the device is
    // not asked, as its dump would lack the edit under way. The answer can be true before an edit
    // as well as after it, so the waits below join it with a second condition, such as the size of
    // the undo history or changed chunks.
    const int slot = window.Document().SelectedSlot();
    return window.Document().G2().SendMessageCount() == 0 &&
           Chunks(window.Document().SelectedPatch()) == Control("dump patch " + std::to_string(slot));
  }
  // Shown and active, so that its shortcuts work. Under ThreadSanitizer the window is not
  // put on the screen nor painted: Qt paints large areas on its own thread pool, whose
  // hand-over TSan cannot follow; its widgets are laid out and take events all the same.
  static bool Show(TEditorWindow& window) {
#if defined(__SANITIZE_THREAD__)
    // With this attribute show() still lays out the widgets and marks them visible, which the
    // sliders and the patch area need to take events, but no window appears. There is no
    // activation to wait for, hence the plain true below.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setUpdatesEnabled(false);
    window.show();
    return true;
#else
    window.show();
    window.activateWindow();
    // False when the window does not become active in Qt's default time; the callers check it, as
    // key sequences sent to an inactive window would not trigger its shortcuts.
    return QTest::qWaitForWindowActive(&window);
#endif
  }
  // The keys pressed on the window; under ThreadSanitizer (no window on the screen to
  // take them) the action whose shortcut they are is triggered.
  static void Press(TEditorWindow& window, const QKeySequence& keys) {
#if defined(__SANITIZE_THREAD__)
    // The search goes through the whole object tree of the window and triggers the first action
    // that has the keys, without a check of focus.
    for (QAction* action : window.findChildren<QAction*>())
      if (action->shortcuts().contains(keys)) return action->trigger();
    // QFAIL records the failure and returns from this helper; the calling test function goes on to
    // its own next check.
    QFAIL(qPrintable(QStringLiteral("no action has the shortcut ") + keys.toString()));
#else
    QTest::keySequence(&window, keys);
#endif
  }
  static bool Connect(TEditorWindow& window) {
    // The chain stops at the first step that fails. The definitions are loaded before the
    // connection, so the patches that arrive from the device meet a window that already has them.
    return Show(window) && window.LoadDefinitions(kDefinitions) && window.ConnectG2(VIRTUAL_G2_LIBRARY);
  }
  // The first VA module of the selected patch that holds values, selected.
  static int SelectModuleWithParameters(TEditorWindow& window) {
    // Walks the list in its order and passes over modules without a parameter set and those whose
    // set is empty. The selection fills the parameter panel, so callers may use ParamRows[0] after
    // a result above 0; the -1 for "none found" fails their check.
    g2::TG2FilePatch& patch = window.Document().SelectedPatch();
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltVA);
    for (int i = 0; i < modules.Count(); ++i)
      if (const g2::TParamSet* set = patch.GetPatchPart(g2::ltVA)->FindParamSet(modules.Items(i)->ModuleIndex());
          set && set->ParameterCount() > 0) {
        window.SelectModule(g2::ltVA, modules.Items(i)->ModuleIndex());
        return modules.Items(i)->ModuleIndex();
      }
    return -1;
  }

  // A point of the patch area's viewport at an offset into module aModule's box, or into
  // the box it would have at (aCol, aRow).
  static QPoint InBox(g2::TPatchView& view, const g2::TGeoRect& box) {
    // The point lies 12 to the right of the box's left edge and 6 below its top, in the geometry's
    // units: a box at 100, 40 gives 112, 46. ToViewport then turns it into widget coordinates. The
    // same offset at both ends of a drag makes the pointer travel exactly as far as the box
    // should.
    return view.ToViewport(g2::TGeoPoint{box.Left + 12, box.Top + 6}).toPoint();
  }
  // Drags module aModule of the VA area to (aCol, aRow) with the mouse, as a person would.
  static bool Drag(TEditorWindow& window, int aModule, int aCol, int aRow) {
    g2::TPatchView& view = *window.PatchView;
    const g2::TLocationGeometry& area = view.Geometry().Area(g2::ltVA);
    const g2::TModuleGeometry* module = area.FindModule(static_cast<uint8_t>(aModule));
    // False without any mouse event when the area has no such module.
    if (!module) return false;
    const QPoint from = InBox(view, module->Box);
    // The box is computed for the wanted column and row with the module's own height, so no module
    // needs to be there.
    const QPoint to = InBox(view, area.ModuleBox(aCol, aRow, module->HeightUnits));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Four moves at a quarter, half, three quarters and the full way: over 80 pixels they come at
    // 20, 40, 60 and 80. The multiplication goes before the division, so the last move lands
    // exactly on the target, where the button is then released.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(view.viewport(), from + (to - from) * step / 4);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    return true;
  }

private slots:
  // Points QSettings at a temporary folder in INI form, so the run neither reads nor changes the
  // user's own settings. The organization and application names are needed as well, since a
  // QSettings made without arguments takes its place from them. This has to be done before the
  // first window is built.
  void initTestCase() {
    QVERIFY(FSettings.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FSettings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("g2-test"));
    QCoreApplication::setApplicationName(QStringLiteral("g2editor-test"));
    // qputenv replaces what the calling shell may hold in these variables, so the run does not
    // depend on it. They are set before the first connection to the virtual device.
    qputenv("G2_VIRTUAL_DEFS", QByteArray(G2_TEST_DATA_DIR "/defs/"));
    qputenv("G2_VIRTUAL_DEVICES", "1");
    qputenv("G2_VIRTUAL_FOREIGN", "");
    qputenv("G2_VIRTUAL_FAIL", "");
  }
  // Without this a window would start with the definitions folder, zoom and size that the window
  // of an earlier test left behind.
  void init() { QSettings().clear(); }

  void aKnobTurnedOnTheDeviceMovesTheShownValue() {
    TTestWindow window;
    QVERIFY(Connect(window));
    const int module = SelectModuleWithParameters(window);
    QVERIFY(module > 0);
    g2::TParameterPanel& panel = *window.Parameters;
    QVERIFY(!panel.ParamRows.empty());
    QSlider* slider = panel.ParamRows[0].Slider;
    // A neighbouring value that surely differs and stays in the slider's range: in a range of 0 to
    // 127, 64 becomes 65 and 127 becomes 0. The same expression is used in the other tests that
    // turn a knob.
    const int value = slider->value() == slider->maximum() ? slider->minimum() : slider->value() + 1;
    const QString textBefore = panel.ParamRows[0].Text->text();
    const int slot = window.Document().SelectedSlot();
    // The knob command names the slot that the window has selected and the module that the panel
    // shows, so the change falls on the row whose slider is watched.
    QCOMPARE(QString::fromStdString(Control("knob " + std::to_string(slot) + " 1 " + std::to_string(module) + " 0 " +
                                            std::to_string(value))),
             QStringLiteral("ok"));
    // The device's message reaches the window through the event loop, so the slider is polled
    // while events run; a check right after the command could still see the old value.
    QVERIFY(QTest::qWaitFor([&] { return slider->value() == value; }, kBoundMs));
    QVERIFY(panel.ParamRows[0].Text->text() != textBefore);
    QVERIFY(window.Messages.isEmpty());
    // Turned on the panel: nothing to undo here.
    QCOMPARE(window.UndoList->count(), 0);
  }

  void aKnobTurnRedrawsOnlyItsModulesBox() {
#if defined(__SANITIZE_THREAD__)
    QSKIP("the window is not painted under ThreadSanitizer");
#endif
    TTestWindow window;
    QVERIFY(Connect(window));
    const int module = SelectModuleWithParameters(window);
    QVERIFY(module > 0);
    // The first painting of a window covers much more than one module's box, so it has to be over
    // before the recording starts.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The areas of the patch area's paint events from here on.
    struct TPaintSpy : QObject {
      QList<QRect> Areas;
      // Records the bounding rectangle of the area to be painted. Returning false lets the event
      // go on to the viewport, which is painted as usual.
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Areas << static_cast<QPaintEvent*>(event)->rect();
        return false;
      }
    } spy;
    // Runs the paint events still pending, so that they are not counted as caused by the knob.
    QCoreApplication::processEvents();
    window.PatchView->viewport()->installEventFilter(&spy);
    QSlider* slider = window.Parameters->ParamRows[0].Slider;
    const int value = slider->value() == slider->maximum() ? slider->minimum() : slider->value() + 1;
    const int slot = window.Document().SelectedSlot();
    Control("knob " + std::to_string(slot) + " 1 " + std::to_string(module) + " 0 " + std::to_string(value));
    // Both conditions are needed: the slider can have its new value while the paint event that
    // follows is still in the queue.
    QVERIFY(QTest::qWaitFor([&] { return slider->value() == value && !spy.Areas.isEmpty(); }, kBoundMs));
    const g2::TModuleGeometry* box = window.PatchView->Geometry().FindModule(g2::ltVA, static_cast<uint8_t>(module));
    QVERIFY(box != nullptr);
    // toAlignedRect gives the smallest whole-pixel rectangle around the box, then 3 pixels are
    // added on each side for what is drawn over the edge. A box from 10.4 to 50.6 becomes 10 to 51
    // and with the margin 7 to 54. A larger painted area than this fails the test.
    const QRect boxArea = window.PatchView->ToViewport(box->Box).toAlignedRect().adjusted(-3, -3, 3, 3);
    for (const QRect& area : spy.Areas)
      QVERIFY2(boxArea.contains(area), qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                                      .arg(area.x())
                                                      .arg(area.y())
                                                      .arg(area.width())
                                                      .arg(area.height())));
    window.PatchView->viewport()->removeEventFilter(&spy);
  }

  void aG2ThatGoesIsShownAndTheModelStays() {
    TTestWindow window;
    QVERIFY(Connect(window));
    QVERIFY(window.StatusText->text().startsWith(QStringLiteral("Connected to the G2")));
    // Taken while the device is still there, as its dump cannot serve for comparison once it has
    // gone.
    const std::string chunks = Chunks(window.Document().SelectedPatch());
    QCOMPARE(QString::fromStdString(Control("vanish")), QStringLiteral("ok"));
    QVERIFY(QTest::qWaitFor([&] { return !window.Document().Connected(); }, kBoundMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return window.StatusText->text().startsWith(QStringLiteral("The connection to the G2 ended")); },
        kBoundMs));
    QCOMPARE(Chunks(window.Document().SelectedPatch()), chunks);
    // A lost connection and a disconnection differ: after the loss the patch stays as it was,
    // whereas DisconnectG2 empties the model, so the VA area is left with 0 modules.
    window.DisconnectG2();
    QVERIFY(window.StatusText->text().startsWith(QStringLiteral("No G2 connected")));
    QCOMPARE(window.Document().SelectedPatch().GetModuleList(g2::ltVA).Count(), 0);
  }

  void aValueChangedInTheWindowReachesTheDeviceAndUndoTakesItBack() {
    TTestWindow window;
    QVERIFY(Connect(window));
    // The bytes before the edit; the undo has to bring back precisely these, on both sides.
    const std::string first = Chunks(window.Document().SelectedPatch());
    QVERIFY(InStep(window));
    QVERIFY(SelectModuleWithParameters(window) > 0);
    QSlider* slider = window.Parameters->ParamRows[0].Slider;
    const int before = slider->value();
    slider->setFocus();
    // Page Up raises a slider and Page Down lowers it. At the maximum Page Up would do nothing, so
    // the other key is taken there and the value changes in both cases.
    QTest::keyClick(slider, before == slider->maximum() ? Qt::Key_PageDown : Qt::Key_PageUp);
    QVERIFY(slider->value() != before);
    const int& module = window.Parameters->ModuleIndex();
    auto& patch = window.Document().SelectedPatch();
    // Checked without a wait: the library's patch follows the slider at once, and the sending to
    // the device comes after. int{} widens the stored byte, as QCOMPARE wants the same type on
    // both sides.
    QCOMPARE(int{patch.GetParameterValue(g2::ltVA, static_cast<uint8_t>(module), 0, patch.GetActiveVariation())},
             slider->value());
    // InStep alone held before the key press too; the chunks that differ from the first ones show
    // that the edit is in what both sides agree on.
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && Chunks(patch) != first; }, kBoundMs));
    QCOMPARE(window.UndoList->count(), 1);

    Press(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && Chunks(patch) == first; }, kBoundMs));
    QCOMPARE(slider->value(), before);
    QVERIFY(window.History().Done().empty());
    // An undone edit leaves Done and is kept in Undone, ready for a redo.
    QCOMPARE(window.History().Undone().size(), size_t{1});
    QVERIFY(window.Messages.isEmpty());
  }

  void movingAndDeletingKeepTheDeviceInStepAndUndoGivesBothTheirFirstBytes() {
    TTestWindow window;
    QVERIFY(Connect(window));
    auto& patch = window.Document().SelectedPatch();
    const std::string first = Chunks(patch);
    QVERIFY(InStep(window));
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltVA);
    QVERIFY(modules.Count() >= 2);
    // The target is one column to the right in the same row, so the move changes the column alone
    // and the later check of Col() is enough to see it.
    const int moved = modules.Items(0)->ModuleIndex();
    const int col = modules.Items(0)->Col() + 1;
    const int row = modules.Items(0)->Row();
    // A module with cables goes with its cables.
    // The last module: its undo puts it back at the end of the list, where it was.
    const int deleted = modules.Items(modules.Count() - 1)->ModuleIndex();
    // With a single module the deletion would take the one just moved, and the two undo steps
    // could not be told apart.
    QVERIFY(deleted != moved);

    // A click selects the module; a drag moves it.
    const g2::TModuleGeometry* box = window.PatchView->Geometry().FindModule(g2::ltVA, static_cast<uint8_t>(moved));
    QVERIFY(box != nullptr);
    // A press and release on one spot selects without filing an edit; the wait after the drag
    // counts on exactly one entry in the history.
    QTest::mouseClick(window.PatchView->viewport(), Qt::LeftButton, Qt::NoModifier, InBox(*window.PatchView, box->Box));
    QCOMPARE(window.SelectedModule(), moved);
    QCOMPARE(window.Parameters->ModuleIndex(), moved);
    QVERIFY(Drag(window, moved, col, row));
    // The history's size tells that the edit was filed, InStep that the device has it too.
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    // The area shows the module where the library has it.
    QCOMPARE(window.PatchView->Geometry().FindModule(g2::ltVA, static_cast<uint8_t>(moved))->Col, col);
    QCOMPARE(int{patch.GetModule(g2::ltVA, moved)->Col()}, col);
    // The state between the two edits. The first undo must end here and the second at the first
    // bytes, which shows that the steps are taken back one at a time, the latest first.
    const std::string afterMove = Chunks(patch);
    window.SelectModule(g2::ltVA, deleted);
    Press(window, QKeySequence(Qt::Key_Delete));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 2; }, kBoundMs));
    QVERIFY(patch.GetModule(g2::ltVA, deleted) == nullptr);
    // -1 stands for no selection; a module that is gone must not stay selected.
    QCOMPARE(window.SelectedModule(), -1);
    QCOMPARE(window.UndoList->count(), 2);

    Press(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    QCOMPARE(Chunks(patch), afterMove);
    Press(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().empty(); }, kBoundMs));
    QCOMPARE(Chunks(patch), first);
    // Asks the device itself once more, so that equality does not rest on the library's own copy
    // of the patch.
    QCOMPARE(Control("dump patch " + std::to_string(window.Document().SelectedSlot())), first);

    // Redo makes the move again, as the next of the list.
    Press(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Two edits were undone. The redo takes the one undone last, which is the move, so Done holds
    // 1 entry and Undone keeps the deletion.
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    QCOMPARE(Chunks(patch), afterMove);
    QCOMPARE(window.History().Undone().size(), size_t{1});
    QVERIFY(window.Messages.isEmpty());
  }

  void aCableDrawnFromConnectorToConnectorGoesToTheDeviceWithUndo() {
    TTestWindow window;
    QVERIFY(Connect(window));
    auto& patch = window.Document().SelectedPatch();
    const std::string first = Chunks(patch);
    const g2::TCableList& cables = patch.GetCableList(g2::ltVA);
    // The number before the edit is also the position of the new cable afterwards: with 5 cables
    // at 0 to 4 the added one is found at 5.
    const int count = cables.Count();
    // An output of one module and an input of another that no cable reaches.
    const g2::TLocationGeometry& area = window.PatchView->Geometry().Area(g2::ltVA);
    const g2::TModuleGeometry* from = nullptr;
    const g2::TModuleGeometry* to = nullptr;
    int input = -1;
    for (const g2::TModuleGeometry& module : area.Modules)
      if (!from && !module.Outputs.empty() && module.Outputs[0].Known) from = &module;
    QVERIFY(from != nullptr);
    for (const g2::TModuleGeometry& module : area.Modules) {
      // Passes over the source module and, once an input has been found, over the remaining
      // modules.
      if (&module == from || to) continue;
      for (const g2::TConnectorGeometry& connector : module.Inputs) {
        bool used = false;
        for (int i = 0; i < count; ++i) {
          // An input is in use when a cable ends at it, or when a cable starts at it: the From end
          // is counted here if LinkType() is 0, since the same connector number could otherwise
          // mean an output. Leaving out this second case could pick an input that already has a
          // cable.
          const g2::TG2FileCable& cable = *cables.Items(i);
          used = used || (cable.ModuleTo() == module.ModuleIndex && cable.ConnectorTo() == connector.Index) ||
                 (cable.ModuleFrom() == module.ModuleIndex && cable.ConnectorFrom() == connector.Index &&
                  cable.LinkType() == 0);
        }
        if (connector.Known && !used) {
          to = &module;
          input = connector.Index;
          break;
        }
      }
    }
    QVERIFY(to != nullptr);
    // The geometry is made anew by the edit: what is compared afterwards is copied.
    const int fromModule = from->ModuleIndex;
    const int fromCol = from->Col;
    const int toModule = to->ModuleIndex;
    g2::TPatchView& view = *window.PatchView;
    // Both ends are turned into viewport points before the first mouse event, while the pointers
    // into the geometry still hold.
    const QPoint start = view.ToViewport(from->Outputs[0].Centre).toPoint();
    const QPoint end = view.ToViewport(to->Connector(false, input)->Centre).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // One move halfway between press and release, so that the view sees the pointer travel.
    QTest::mouseMove(view.viewport(), (start + end) / 2);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    QCOMPARE(cables.Count(), count + 1);
    const g2::TG2FileCable& added = *cables.Items(count);
    QCOMPARE(int{added.ModuleFrom()}, fromModule);
    QCOMPARE(int{added.ModuleTo()}, toModule);
    QCOMPARE(int{added.ConnectorTo()}, input);
    // The press on a connector drew a cable, it did not move the module.
    QCOMPARE(window.PatchView->Geometry().FindModule(g2::ltVA, static_cast<uint8_t>(fromModule))->Col, fromCol);
    QVERIFY(window.Undo());
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().empty(); }, kBoundMs));
    QCOMPARE(Chunks(patch), first);
  }

  void aModuleDeletedWithItsCablesComesBackWithThemOnUndo() {
    TTestWindow window;
    QVERIFY(Connect(window));
    auto& patch = window.Document().SelectedPatch();
    const g2::TCableList& cables = patch.GetCableList(g2::ltVA);
    QVERIFY(cables.Count() > 0);
    const int count = cables.Count();
    // The module at the end of the first cable, so at least one cable is attached to it and the
    // deletion has something to take along.
    const int module = cables.Items(0)->ModuleTo();
    int attached = 0;
    // Each comparison adds 0 or 1, and a cable with both ends on the module counts once. With 5
    // cables of which 2 touch the module, 3 must be left after the deletion and 5 after the undo.
    for (int i = 0; i < count; ++i)
      attached += cables.Items(i)->ModuleFrom() == module || cables.Items(i)->ModuleTo() == module;
    QVERIFY(window.DeleteModule(g2::ltVA, module));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    QVERIFY(patch.GetModule(g2::ltVA, module) == nullptr);
    QCOMPARE(cables.Count(), count - attached);
    QVERIFY(window.Undo());
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().empty(); }, kBoundMs));
    QVERIFY(patch.GetModule(g2::ltVA, module) != nullptr);
    QCOMPARE(cables.Count(), count);
  }

  void colourNameAndModeGoToTheDeviceWithUndo() {
    TTestWindow window;
    QVERIFY(Connect(window));
    auto& patch = window.Document().SelectedPatch();
    const std::string first = Chunks(patch);
    const int module = patch.GetModuleList(g2::ltVA).Items(0)->ModuleIndex();
    // Takes 5 unless the module has that colour already, then 6, so the edit is a real change.
    const int colour = patch.GetModule(g2::ltVA, module)->ModuleColor() == 5 ? 6 : 5;
    QVERIFY(window.SetModuleColour(g2::ltVA, module, colour));
    QVERIFY(window.RenameModule(g2::ltVA, module, QStringLiteral("Renamed")));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 2; }, kBoundMs));
    QCOMPARE(int{patch.GetModule(g2::ltVA, module)->ModuleColor()}, colour);
    QCOMPARE(QString::fromStdString(patch.GetModuleLabel(g2::ltVA, static_cast<uint8_t>(module))),
             QStringLiteral("Renamed"));
    // A mode through the panel's choice.
    window.SelectModule(g2::ltVA, module);
    // The test relies on the first VA module having a mode with at least two choices; these checks
    // stop it before the row is used if that does not hold.
    QVERIFY(!window.Parameters->ModeRows.empty());
    QComboBox* choice = window.Parameters->ModeRows[0].Choice;
    QVERIFY(choice != nullptr && choice->count() > 1);
    const int shown = choice->currentIndex();
    const int mode = shown == 0 ? 1 : 0;
    // Setting the index in code emits the same change signal as a choice by the user, so the edit
    // goes through the panel.
    choice->setCurrentIndex(mode);
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 3; }, kBoundMs));
    QCOMPARE(int{patch.GetModeValue(g2::ltVA, static_cast<uint8_t>(module), 0)}, mode);
    QCOMPARE(window.UndoList->count(), 3);
    // left is the number of entries that should remain after the undo: 2, then 1, then 0. Waiting
    // after each step keeps the device in step before the next undo is sent.
    for (int left = 2; left >= 0; --left) {
      QVERIFY(window.Undo());
      QVERIFY(QTest::qWaitFor(
          [&] { return InStep(window) && window.History().Done().size() == static_cast<size_t>(left); }, kBoundMs));
    }
    QCOMPARE(Chunks(patch), first);
    // Undo has to reach the panel as well, not the patch alone.
    QCOMPARE(window.Parameters->ModeRows[0].Choice->currentIndex(), shown);
  }

  void slotAndVariationClicksGoToTheDevice() {
    TTestWindow window;
    QVERIFY(Connect(window));
    g2::TPerformanceBar& bar = *window.Bar;
    // A slot other than the selected one, so the click has something to change.
    const int other = window.Document().SelectedSlot() == 0 ? 1 : 0;
    QTest::mouseClick(bar.SlotButtons[static_cast<size_t>(other)], Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return window.Document().SelectedSlot() == other; }, kBoundMs));
    QVERIFY(bar.SlotButtons[static_cast<size_t>(other)]->isChecked());
    // The performance settings are written and turned into hex in the same way as Chunks does for
    // a patch, so the device's own dump can be compared as text.
    g2::TMemoryStream settings;
    g2::TPatchChunk chunk(settings);
    window.Document().G2().Performance()->WriteSettings(chunk);
    QCOMPARE(Hex(settings.Bytes()), Control("dump perfsettings"));

    auto& patch = window.Document().SelectedPatch();
    // Variation 2, or 3 when 2 is already active; a click on the active one would prove nothing.
    const int variation = patch.GetActiveVariation() == 2 ? 3 : 2;
    QTest::mouseClick(bar.VariationButtons[static_cast<size_t>(variation)], Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return patch.GetActiveVariation() == variation && InStep(window); }, kBoundMs));
    QVERIFY(bar.VariationButtons[static_cast<size_t>(variation)]->isChecked());
  }

  void aSlotLoadedOnTheDeviceShowsInTheWindow() {
    TTestWindow window;
    QVERIFY(Connect(window));
    // The window's model of slot C goes out of step (as if the G2's panel had loaded
    // another patch there): only the G2's notice brings the slot back.
    constexpr uint8_t kSlot = 2;
    g2::TG2USBSlot& slot = window.Document().G2().GetSlot(kSlot);
    // Name and chunks are copied before the model is altered; they are what the slot has to show
    // again at the end.
    const std::string name = slot.PatchName();
    const std::string chunks = Chunks(slot.GetPatch());
    slot.SetPatchName("Stale");
    const g2::TG2FileModule* module = slot.GetPatch().GetModuleList(g2::ltVA).Items(0);
    const uint8_t variation = slot.GetPatch().GetActiveVariation();
    const uint8_t value = slot.GetPatch().GetParameterValue(g2::ltVA, module->ModuleIndex(), 0, variation);
    // 0 becomes 1 and any other value becomes 0, so the stored value is sure to differ.
    slot.GetPatch().SetParamInPatch(g2::ltVA, module->ModuleIndex(), 0, variation, value == 0 ? 1 : 0);
    // Makes sure that the model really is out of step; if it were not, the wait for the old chunks
    // further down would be met at once.
    QVERIFY(Chunks(slot.GetPatch()) != chunks);
    // The slot number in the command is the value of kSlot, which the window's bar shows as C.
    QCOMPARE(QString::fromStdString(Control("retrieved 2")), QStringLiteral("ok"));
    const QString shown = QStringLiteral("C: %1").arg(QString::fromStdString(name));
    QVERIFY(QTest::qWaitFor([&] { return window.Bar->SlotButtons[kSlot]->text() == shown; }, kBoundMs));
    QVERIFY(QTest::qWaitFor([&] { return Chunks(slot.GetPatch()) == chunks; }, kBoundMs));
    // The device's patch was not touched by the altered model: it still has the first chunks.
    QCOMPARE(Control("dump patch 2"), chunks);
  }

  // A patch of the G2 (values in every variation, knobs, controllers, morphs, labels,
  // notes), saved by the window as a patch file.
  QString SavePatchOfTheG2(const QTemporaryDir& folder) {
    // Qt Test does not run a slot that takes parameters, so this helper may stand among the tests.
    // The window and its connection end with the call, and the caller works on the file without a
    // G2.
    TTestWindow window;
    if (!Connect(window)) return QString();
    // The file's name returns later as the patch's name: the first slot's button is expected to
    // read "A: Deep Bass".
    const QString file = folder.filePath(QStringLiteral("Deep Bass.pch2"));
    // An empty name reports a failed connection or save.
    return window.SaveFile(file) ? file : QString();
  }

  void changesOfAnotherProgramSharingTheG2ShowAtOnce() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot start a program from a process whose threads run; the
    // sharing server's threads are checked by the sharing tests.
    QSKIP("starts g2ctl serve, which ThreadSanitizer does not allow after the threads started");
#endif
    // The G2 shared by g2ctl serve; the window and another program are its clients.
    QProcess server;
    // Port 0 lets the system choose a free port, so the test does not collide with another server;
    // the number is then read from the line that the program writes.
    server.setProgram(QStringLiteral(G2CTL_PROGRAM));
    server.setArguments({QStringLiteral("serve"), QStringLiteral("--virtual"), QStringLiteral("--port"),
                         QStringLiteral("0")});
    server.start();
    QByteArray said;
    int port = 0;
    const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    QVERIFY(QTest::qWaitFor(
        [&] {
          // The output can arrive in pieces, so it is gathered and the whole text is searched
          // again each time. The wait also ends when the program has stopped, instead of running
          // to the time limit.
          said += server.readAllStandardOutput();
          const QRegularExpressionMatch match = listening.match(QString::fromUtf8(said));
          if (match.hasMatch()) port = match.captured(1).toInt();
          return port != 0 || server.state() == QProcess::NotRunning;
        },
        kBoundMs));
    QVERIFY2(port != 0, said.constData());
    {
      // The inner block ends the window and the second client before the server is told to stop.
      TTestWindow window;
      QVERIFY(Show(window));
      QVERIFY(window.LoadDefinitions(kDefinitions));
      QVERIFY(window.ConnectG2(VIRTUAL_G2_LIBRARY, g2::TG2SessionServer{"127.0.0.1", port}));
      QVERIFY(window.StatusText->text().contains(QStringLiteral("shared at 127.0.0.1:%1").arg(port)));
      const int module = SelectModuleWithParameters(window);
      QVERIFY(module > 0);
      QSlider* slider = window.Parameters->ParamRows[0].Slider;

      // The second client runs in the same thread as the window. Host, port and the client role
      // are set before SetUSBActive starts the connection.
      g2::TG2USB other;
      other.SetIsServer(false);
      other.SetHost("127.0.0.1");
      other.SetPort(port);
      QTimer pump;
      // This client's messages wait in a queue until RunPending is called. The timer does that
      // every 2 ms while qWaitFor runs the event loop; without it the client would not finish its
      // start-up. The cast relies on the client's dispatcher being a TQueueDispatcher.
      connect(&pump, &QTimer::timeout, [&] { static_cast<g2::TQueueDispatcher&>(other.Dispatcher()).RunPending(); });
      pump.start(2);
      other.SetUSBActive(true);
      // Start-up must be over and its messages sent before the client's patch is used for an edit.
      QVERIFY(QTest::qWaitFor([&] { return other.Initialized() && other.SendMessageCount() == 0; }, kBoundMs));
      g2::TG2USBPatch& theirs = other.GetSlot(window.Document().SelectedSlot()).GetPatch();
      const int value = slider->value() == slider->maximum() ? slider->minimum() : slider->value() + 1;
      // The active variation is taken from this client's own model, as is the patch; the window
      // learns of the change through the server.
      theirs.SetParamValue(g2::ltVA, static_cast<uint8_t>(module), 0, theirs.GetActiveVariation(),
                           static_cast<uint8_t>(value));
      QVERIFY(QTest::qWaitFor([&] { return slider->value() == value; }, kBoundMs));
      // And the window's change reaches the other program.
      slider->setValue(value == slider->maximum() ? slider->minimum() : value + 1);
      QVERIFY(QTest::qWaitFor(
          [&] {
            return theirs.GetParameterValue(g2::ltVA, static_cast<uint8_t>(module), 0, theirs.GetActiveVariation()) ==
                   slider->value();
          },
          kBoundMs));
      other.SetUSBActive(false);
      QVERIFY(window.Messages.isEmpty());
    }
    server.terminate();
    // terminate() asks the program to end, so it can close in order; the exit code 0 below shows
    // that it did and was not broken off.
    QVERIFY(server.waitForFinished(kBoundMs));
    QCOMPARE(server.exitCode(), 0);
  }

  void aPatchFileIsEditedAndSavedAsSysExWithOnlyTheChange() {
    QTemporaryDir folder;
    const QString file = SavePatchOfTheG2(folder);
    QVERIFY(!file.isEmpty());
    TTestWindow window;
    QVERIFY(Show(window));
    QVERIFY(window.LoadDefinitions(kDefinitions));
    QVERIFY(window.OpenFile(file));
    QVERIFY(window.Document().Source() == g2::TEditorDocument::TSource::File);
    QVERIFY(window.StatusText->text().contains(QStringLiteral("Deep Bass.pch2")));
    // The file has a single patch, which is shown in slot A under the file's name without its
    // ending.
    QCOMPARE(window.Bar->SlotButtons[0]->text(), QStringLiteral("A: Deep Bass"));
    const int module = SelectModuleWithParameters(window);
    QVERIFY(module > 0);
    QSlider* slider = window.Parameters->ParamRows[0].Slider;
    const int before = slider->value();
    slider->setFocus();
    QTest::keyClick(slider, before == slider->maximum() ? Qt::Key_PageDown : Qt::Key_PageUp);
    const int after = slider->value();
    QVERIFY(after != before);

    // The ending .syx chooses the container, which the check of the reloaded file confirms.
    const QString saved = folder.filePath(QStringLiteral("edited.syx"));
    QVERIFY(window.SaveFile(saved));
    QVERIFY(window.Messages.isEmpty());
    g2::TLoadedData reloaded = g2::LoadContainerFile(saved.toStdString());
    QVERIFY(reloaded.Container == g2::TContainerKind::SysEx);
    QVERIFY(reloaded.Patch() != nullptr);
    g2::TG2FilePatch& patch = *reloaded.Patch();
    QCOMPARE(int{patch.GetParameterValue(g2::ltVA, static_cast<uint8_t>(module), 0, patch.GetActiveVariation())},
             after);
    // Nothing else changed: the file with that one value set the same way is the same.
    g2::TLoadedData original = g2::LoadContainerFile(file.toStdString());
    // Loaded from the untouched file and changed through the library alone, this is what the
    // window's edit should have produced.
    g2::TG2FilePatch& expected = *original.Patch();
    expected.SetParamInPatch(g2::ltVA, static_cast<uint8_t>(module), 0, expected.GetActiveVariation(),
                             static_cast<uint8_t>(after));
    // Both patches are put into the same container before the comparison, so the difference
    // between SysEx and patch file drops out and the contents are compared.
    QCOMPARE(Bytes(g2::SaveContainer(patch, g2::TContainerKind::PatchFile)),
             Bytes(g2::SaveContainer(expected, g2::TContainerKind::PatchFile)));
    // The counterpart to the equality above: against the unchanged file the bytes must differ,
    // otherwise the edit would not have been saved.
    QVERIFY(Bytes(g2::SaveContainer(patch, g2::TContainerKind::PatchFile)) !=
            Bytes(g2::SaveContainer(*g2::LoadContainerFile(file.toStdString()).Patch(), g2::TContainerKind::PatchFile)));
    // Undone offline, the value is back at once.
    QVERIFY(window.Undo());
    // No wait here: without a device the undo is complete when Undo returns.
    QCOMPARE(slider->value(), before);
  }

  void editsOfAFileApplyAtOnceAndUndoGivesTheFirstBytesBack() {
    QTemporaryDir folder;
    const QString file = SavePatchOfTheG2(folder);
    QVERIFY(!file.isEmpty());
    TTestWindow window;
    QVERIFY(window.LoadDefinitions(kDefinitions));
    QVERIFY(window.OpenFile(file));
    auto& patch = window.Document().SelectedPatch();
    const std::string first = Chunks(patch);
    const g2::TModuleList& modules = patch.GetModuleList(g2::ltFX);
    QVERIFY(modules.Count() > 0);
    // The last module of the list, as an undone deletion puts its module back at the end; only
    // then do the bytes match the first ones.
    const int module = modules.Items(modules.Count() - 1)->ModuleIndex();
    const int col = patch.GetModule(g2::ltFX, module)->Col() + 2;
    QVERIFY(window.MoveModule(g2::ltFX, module, col, 0));
    QCOMPARE(int{patch.GetModule(g2::ltFX, module)->Col()}, col);
    QVERIFY(window.SetModuleColour(g2::ltFX, module, 3));
    QVERIFY(window.DeleteModule(g2::ltFX, module));
    QVERIFY(patch.GetModule(g2::ltFX, module) == nullptr);
    // Move, colour and deletion file one entry each, and without a device they are in the history
    // as soon as the calls return.
    QCOMPARE(window.History().Done().size(), size_t{3});
    for (int undo = 0; undo < 3; ++undo) QVERIFY(window.Undo());
    QCOMPARE(Chunks(patch), first);
    // With nothing left to take back Undo returns false and changes nothing: the three undone
    // edits are still there for a redo.
    QVERIFY(!window.Undo());
    QCOMPARE(window.History().Undone().size(), size_t{3});
    QVERIFY(window.Redo());
    // The edits were undone from the last to the first, so the redo begins with the move and the
    // column is the new one again.
    QCOMPARE(int{patch.GetModule(g2::ltFX, module)->Col()}, col);

    // A mode chosen in the panel is applied within the choice's own signal.
    const g2::TModuleList& va = patch.GetModuleList(g2::ltVA);
    // Looks for a module whose first mode has at least two texts, since with one there would be no
    // other index to choose. The loop ends at the first match; -1 left over fails the check below.
    int withMode = -1;
    for (int i = 0; i < va.Count() && withMode < 0; ++i)
      if (va.Items(i)->ModeCount() > 0 && va.Items(i)->GetMode(0) && va.Items(i)->GetMode(0)->ButtonTextCount() > 1)
        withMode = va.Items(i)->ModuleIndex();
    QVERIFY(withMode > 0);
    window.SelectModule(g2::ltVA, withMode);
    QComboBox* choice = window.Parameters->ModeRows[0].Choice;
    const int shown = choice->currentIndex();
    choice->setCurrentIndex(shown == 0 ? 1 : 0);
    QCOMPARE(int{patch.GetModeValue(g2::ltVA, static_cast<uint8_t>(withMode), 0)}, shown == 0 ? 1 : 0);
    // The same pointer means that the panel did not rebuild its row during the signal. Deleting
    // the box that is just sending its signal would leave the caller with a dead object, and
    // choice is used again below.
    QCOMPARE(window.Parameters->ModeRows[0].Choice, choice);  // the row stays
    QVERIFY(window.Undo());
    QCOMPARE(int{patch.GetModeValue(g2::ltVA, static_cast<uint8_t>(withMode), 0)}, shown);
    QCOMPARE(choice->currentIndex(), shown);
    QVERIFY(window.Messages.isEmpty());
  }

  void aModuleAddedFromItsDefinitionGoesToTheDeviceAndUndoTakesItAway() {
    TTestWindow window;
    QVERIFY(Connect(window));
    auto& patch = window.Document().SelectedPatch();
    const std::string first = Chunks(patch);
    const int count = patch.GetModuleList(g2::ltVA).Count();
    // Read before the addition: the new module must take precisely this index, by which patch and
    // geometry are then searched.
    const int index = patch.NextModuleIndex(g2::ltVA);
    QVERIFY(window.AddModule(g2::ltVA, 4, 3, 0));
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().size() == 1; }, kBoundMs));
    QCOMPARE(patch.GetModuleList(g2::ltVA).Count(), count + 1);
    QVERIFY(patch.GetModule(g2::ltVA, index) != nullptr);
    QVERIFY(window.PatchView->Geometry().FindModule(g2::ltVA, static_cast<uint8_t>(index)) != nullptr);
    QVERIFY(window.Undo());
    QVERIFY(QTest::qWaitFor([&] { return InStep(window) && window.History().Done().empty(); }, kBoundMs));
    QCOMPARE(Chunks(patch), first);
  }

  void theUndoListFollowsTheStackPastItsBound() {
    QTemporaryDir folder;
    const QString file = SavePatchOfTheG2(folder);
    TTestWindow window;
    QVERIFY(window.LoadDefinitions(kDefinitions));
    QVERIFY(window.OpenFile(file));
    QVERIFY(SelectModuleWithParameters(window) > 0);
    QVERIFY(window.Parameters->ParamRows.size() >= 2);
    // Changes of two values in turn: each files an undo of its own.
    const int edits = g2::TG2MessPatch::MAX_UNDO + 5;
    // The row changes with every edit and the value with every second one: edits 0 and 1 set 10 on
    // both rows, 2 and 3 set 20, 4 and 5 set 10 again. So no two edits in a row touch the same
    // value, and the slider has a new value to report each time.
    for (int edit = 0; edit < edits; ++edit)
      window.Parameters->ParamRows[static_cast<size_t>(edit % 2)].Slider->setValue(edit / 2 % 2 == 0 ? 10 : 20);
    // The library's stack, the window's history and the list shown must drop their oldest entries
    // together; a difference would make a list row stand for the wrong edit.
    QCOMPARE(window.Document().SelectedPatch().UndoCount(), g2::TG2MessPatch::MAX_UNDO);
    QCOMPARE(window.History().Done().size(), static_cast<size_t>(g2::TG2MessPatch::MAX_UNDO));
    QCOMPARE(window.UndoList->count(), g2::TG2MessPatch::MAX_UNDO);
    QVERIFY(window.History().Done().back().Name.startsWith(QStringLiteral("Value 2")));
    // A run of changes of one value is one entry.
    const size_t before = window.History().Done().size();
    // The stack is full here, and a further entry would leave its size unchanged. Taking one off
    // first makes the next entry visible as growth, from before - 1 to before.
    QVERIFY(window.Undo());
    QCOMPARE(window.History().Done().size(), before - 1);
    QSlider* slider = window.Parameters->ParamRows[1].Slider;
    for (int value = 10; value < 15; ++value) slider->setValue(value);
    QCOMPARE(window.History().Done().size(), before);
    // A new edit after an undo discards what could have been redone.
    QVERIFY(window.History().Undone().empty());
  }

  void withoutDefinitionsValuesAreListedByPosition() {
    QTemporaryDir folder;
    const QString file = SavePatchOfTheG2(folder);
    QVERIFY(!file.isEmpty());
    // The helper's window loaded definitions, and a window remembers their folder; without this
    // second clearing the next one would load them again.
    QSettings().clear();
    TTestWindow window;
    QVERIFY(!window.Document().HasDefinitions());
    QVERIFY(window.StatusText->text().contains(QStringLiteral("--defs DIR")));
    QVERIFY(window.OpenFile(file));
    auto& patch = window.Document().SelectedPatch();
    QVERIFY(SelectModuleWithParameters(window) > 0);
    const g2::TG2FileModule* module = patch.GetModule(g2::ltVA, window.SelectedModule());
    g2::TParameterPanel& panel = *window.Parameters;
    // The window is not shown in this test, so isVisible() would be false whatever the panel did.
    // isVisibleTo() tells whether the note would show if the window did.
    QVERIFY(panel.DefinitionsNote->isVisibleTo(&window));
    QVERIFY(panel.DefinitionsNote->text().contains(QStringLiteral("--defs DIR")));
    const g2::TParamSet* set = patch.GetPatchPart(g2::ltVA)->FindParamSet(module->ModuleIndex());
    QVERIFY(set != nullptr);
    // One row per stored parameter, in the order of the set, since there are no definitions to
    // name or arrange them.
    QCOMPARE(static_cast<int>(panel.ParamRows.size()), set->ParameterCount());
    for (int param = 0; param < set->ParameterCount(); ++param)
      QCOMPARE(panel.ParamRows[static_cast<size_t>(param)].Slider->value(),
               int{patch.GetParameterValue(g2::ltVA, module->ModuleIndex(), static_cast<uint8_t>(param),
                                           patch.GetActiveVariation())});
  }

  void theWindowRemembersDefinitionsZoomAndSize() {
    {
      // The first window is closed and destroyed before the second is built, so the second can
      // know the values from the settings alone.
      TTestWindow window;
      QVERIFY(window.LoadDefinitions(kDefinitions));
      window.SetZoom(2.0);
      window.resize(1400, 850);
      QVERIFY(Show(window));
      window.close();
    }
    TTestWindow window;
    QVERIFY(window.Document().HasDefinitions());
    QCOMPARE(window.Document().DefinitionsFolder(), kDefinitions);
    QCOMPARE(window.Zoom(), 2.0);
    QCOMPARE(window.size(), QSize(1400, 850));
  }

  void aFileThatDoesNotLoadLeavesTheModelAndSaysWhy() {
    TTestWindow window;
    QVERIFY(window.OpenFile(QStringLiteral(G2_SOURCE_DIR "/docs/patch.pch2")));
    const std::string before = Chunks(window.Document().SelectedPatch());
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("bad.pch2"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is given because the text has zero bytes in it, at which a plain C string would
    // end. It is 12 for the version line, 4 for the bytes after it, 7 for "garbage" and 1 for the
    // literal's closing zero: 24.
    file.write("Version=23\r\n\0\x17\x00\x80garbage", 24);
    // Closing writes the buffered bytes out, so OpenFile sees the complete file.
    file.close();
    QVERIFY(!window.OpenFile(bad));
    QCOMPARE(window.Messages.size(), 1);
    QVERIFY(window.Messages[0].startsWith(bad));
    // A failed load must leave the open patch as it was, so the old file stays usable.
    QCOMPARE(Chunks(window.Document().SelectedPatch()), before);
    // A folder that is not there.
    QVERIFY(!window.SaveFile(folder.filePath(QStringLiteral("none/a.pch2"))));
    QCOMPARE(window.Messages.size(), 2);
  }

  void aPerformanceOfTheG2IsSavedOpenedAndSavedInAnotherContainerUnchanged() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Four Slots.prf2"));
    std::vector<std::string> names;
    {
      TTestWindow window;
      QVERIFY(Connect(window));
      QVERIFY(window.SaveFile(file));
      // The names are copied while the G2 is connected, as they are compared after this window has
      // gone.
      for (uint8_t slot = 0; slot < g2::NSLOTS; ++slot) names.push_back(window.Document().G2().GetSlot(slot).PatchName());
    }
    TTestWindow window;
    QVERIFY(window.LoadDefinitions(kDefinitions));
    // When the file does not open, the recorded message texts are printed with the failure.
    QVERIFY2(window.OpenFile(file), qPrintable(window.Messages.join('\n')));
    QVERIFY(window.Document().IsPerformanceFile());
    QCOMPARE(window.Bar->PerformanceName->text(), QStringLiteral("Four Slots"));
    for (size_t slot = 0; slot < g2::NSLOTS; ++slot)
      QCOMPARE(window.Bar->SlotButtons[slot]->text(),
               QStringLiteral("%1: %2").arg(QChar('A' + static_cast<int>(slot))).arg(QString::fromStdString(names[slot])));
    // The ending .fxb asks for another container than the .prf2 file that was opened.
    const QString bank = folder.filePath(QStringLiteral("set.fxb"));
    QVERIFY(window.SaveFile(bank));
    QVERIFY(window.Messages.isEmpty());
    g2::TLoadedData first = g2::LoadContainerFile(file.toStdString());
    g2::TLoadedData second = g2::LoadContainerFile(bank.toStdString());
    QVERIFY(second.IsPerformance());
    // Both are written out as performance files, so the comparison covers the contents and not the
    // two containers around them.
    QCOMPARE(Bytes(g2::SaveContainer(*second.Data, g2::TContainerKind::PerformanceFile)),
             Bytes(g2::SaveContainer(*first.Data, g2::TContainerKind::PerformanceFile)));
  }
};

// Supplies main(), which creates the application object before the tests run, as widgets need one.
// The class is declared in this .cpp file, so moc's output is included after it.
QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
