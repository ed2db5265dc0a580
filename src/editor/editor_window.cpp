/*
 * Builds the editor's main window and keeps it in step with the model that FDocument holds. A
 * gesture in the patch view, the bar, the parameter panel or a menu becomes a method call here;
 * most edits then go through Edit, which sends a command and takes up its result in a callback,
 * while SetValue changes the model directly. Signals from the document come back the other way and
 * redraw the parts they concern. FLocation and FModule hold the selected module, with -1 for none,
 * and FHistory keeps one undo history per slot, pairing the patch's own undo stack with names and
 * closures that can repeat an edit.
 */
#include "editor_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>


#include "parameter_panel.h"
#include "patch_view.h"
#include "performance_bar.h"

namespace g2 {

namespace {

// These keys are shared by reading and writing, so a renamed key makes the window forget what was
// stored under the old one.
const char* const kGeometryKey = "window/geometry";
const char* const kZoomKey = "patch/zoom";
const char* const kDefinitionsKey = "definitions/folder";
constexpr int kStatusMessageMs = 6000;

// Qt splits the filter string at each ";;" and offers the first entry by default, so the combined
// filter has to stay in front.
const QString kFileFilter = QStringLiteral(
    "Patches and performances (*.pch2 *.prf2 *.syx *.fxp *.fxb);;Patch files (*.pch2);;Performance files (*.prf2);;"
    "SysEx dumps (*.syx);;VST programs (*.fxp);;VST banks (*.fxb);;All files (*)");

// Latin-1 turns each byte into exactly one character. Going through c_str() ends the text at the
// first zero byte, so padding after a shorter name is not shown.
QString Text(const std::string& bytes) { return QString::fromLatin1(bytes.c_str()); }

}  // namespace

TEditorWindow::TEditorWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("G2 patch editor"));
  resize(1280, 760);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Bar = new TPerformanceBar(central);
  layout->addWidget(Bar);
  auto* splitter = new QSplitter(Qt::Horizontal, central);
  PatchView = new TPatchView(splitter);
  PatchView->setMinimumSize(400, 300);
  // Beside the patch area: the selected module's parameters above the undo list.
  auto* side = new QSplitter(Qt::Vertical, splitter);
  Parameters = new TParameterPanel(side);
  Parameters->setMinimumWidth(340);
  auto* undoBox = new QWidget(side);
  auto* undoLayout = new QVBoxLayout(undoBox);
  undoLayout->setContentsMargins(6, 0, 6, 6);
  undoLayout->addWidget(new QLabel(QStringLiteral("Undo list"), undoBox));
  UndoList = new QListWidget(undoBox);
  // The list is for display; without focus it does not take keyboard input away from the patch
  // view or the parameter panel.
  UndoList->setFocusPolicy(Qt::NoFocus);
  undoLayout->addWidget(UndoList);
  side->addWidget(Parameters);
  side->addWidget(undoBox);
  // The indexes follow the order of the addWidget calls above: 0 is the parameter panel and 1 the
  // undo box. Swapping those calls would swap the proportions too.
  side->setStretchFactor(0, 3);
  side->setStretchFactor(1, 1);
  // addWidget on a widget the splitter already holds moves it to the end, so these two calls fix
  // the order: patch view on the left, side column on the right.
  splitter->addWidget(PatchView);
  splitter->addWidget(side);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  // The stretch of 1 gives spare height to the splitter, while the bar, added without a stretch,
  // keeps its own height.
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  StatusText = new QLabel(this);
  // A permanent widget is not covered by showMessage, so slot, definitions and zoom stay readable
  // while a temporary message is up.
  statusBar()->addPermanentWidget(StatusText, 1);

  // The actions must exist before anything is shown: SelectModule uses DeleteAction, and
  // ShowUndoList uses UndoAction and RedoAction, none of them checked for null.
  CreateActions();

  connect(PatchView, &TPatchView::ModuleClicked, this, &TEditorWindow::SelectModule);
  // The current location is passed along with -1, so clearing the selection does not change where
  // the next module will be added.
  connect(PatchView, &TPatchView::SelectionCleared, this, [this] { SelectModule(FLocation, -1); });
  // A lambda is needed because MoveModule has one parameter more than the signal, the redo flag;
  // Qt does not connect a signal to a method that takes more arguments than it carries. The other
  // edit connections do the same.
  connect(PatchView, &TPatchView::MoveRequested, this,
          [this](int location, int module, int col, int row) { MoveModule(location, module, col, row); });
  connect(PatchView, &TPatchView::CableRequested, this,
          [this](int location, int fromModule, bool fromOutput, int fromConnector, int toModule, bool toOutput,
                 int toConnector) {
            AddCable(location, fromModule, fromOutput, fromConnector, toModule, toOutput, toConnector);
          });
  connect(PatchView, &TPatchView::DeleteRequested, this,
          [this](int location, int module) { DeleteModule(location, module); });
  // The view has already zoomed by now, so the figure is only stored. Calling SetZoom here would
  // send the same value back to the view.
  connect(PatchView, &TPatchView::ZoomChanged, this, [this](double zoom) {
    FZoom = zoom;
    ShowStatus();
  });
  connect(Bar, &TPerformanceBar::SlotClicked, this, &TEditorWindow::SelectSlot);
  connect(Bar, &TPerformanceBar::VariationClicked, this, &TEditorWindow::SelectVariation);
  connect(Parameters, &TParameterPanel::ValueEdited, this,
          [this](int location, int module, int param, int value) { SetValue(location, module, param, value); });
  connect(Parameters, &TParameterPanel::ModeEdited, this,
          [this](int location, int module, int mode, int value) { SetMode(location, module, mode, value); });

  // The patches are about to go (another connection, another file): nothing may show them.
  connect(&FDocument, &TEditorDocument::ModelGoing, this, [this] {
    PatchView->SetPatch(nullptr);
    Parameters->Clear();
  });
  connect(&FDocument, &TEditorDocument::PatchReplaced, this, [this](int slot) {
    // The recorded edits belong to the patch that was replaced, and repeating them on its
    // successor would address other modules. The range check guards the array index.
    if (slot >= 0 && slot < NSLOTS) FHistory[static_cast<size_t>(slot)].Clear();
    // A patch in another slot is not on screen, so the bar and the status line are all that need
    // refreshing.
    if (slot != FDocument.SelectedSlot()) return ShowPerformance();
    ShowPatch();
  });
  connect(&FDocument, &TEditorDocument::ParameterChanged, this, &TEditorWindow::OnParameterChanged);
  connect(&FDocument, &TEditorDocument::ModeChanged, this, [this](int slot, int location, int module, int mode) {
    // The panel shows one module at a time, so a mode change counts only when slot, location and
    // module all match what it shows.
    if (slot == FDocument.SelectedSlot() && location == Parameters->Location() && module == Parameters->ModuleIndex())
      Parameters->ShowMode(mode);
  });
  connect(&FDocument, &TEditorDocument::ModulesChanged, this, [this](int) { ShowPatch(); });
  connect(&FDocument, &TEditorDocument::AssignmentsChanged, this, [this] { Parameters->ShowAll(); });
  connect(&FDocument, &TEditorDocument::PerformanceChanged, this, &TEditorWindow::ShowPerformance);
  connect(&FDocument, &TEditorDocument::SelectedSlotChanged, this, [this](int) {
    // A module index means something only within its own patch; kept across a slot change, it
    // could select an unrelated module with the same number.
    FModule = -1;
    ShowPatch();
  });
  connect(&FDocument, &TEditorDocument::VariationChanged, this, [this](int slot, int) {
    // The bar is refreshed for a change in any slot, whereas the values below are redrawn just for
    // the selected one.
    ShowPerformance();
    if (slot != FDocument.SelectedSlot()) return;
    // Every value shown is another one now.
    Parameters->ShowAll();
    PatchView->RefreshPatch();
  });
  // A name read from the G2 comes without an event of its own.
  connect(&FDocument, &TEditorDocument::Processed, this, [this] {
    // An undo that the G2 answers later shortens the patch's stack outside any call made here, so
    // the history is compared again after each round of messages.
    FollowUndo();
    ShowPerformance();
  });
  connect(&FDocument, &TEditorDocument::ConnectionChanged, this, [this](bool) { ShowStatus(); });
  // The start-up runs within Connect: the window is drawn meanwhile (no input is taken).
  connect(&FDocument, &TEditorDocument::StartUpProgress, this, [this](int requestsDone) {
    // Connect blocks the event loop, so without the processEvents call below this message would
    // not be painted until the start-up is over. Excluding user input keeps a menu or a click from
    // starting another command halfway; Qt holds such events back for later.
    statusBar()->showMessage(QStringLiteral("Reading the G2: %1 requests done").arg(requestsDone));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  connect(&FDocument, &TEditorDocument::LogLine, this, [this](const QString& line, bool error) {
    if (error) statusBar()->showMessage(line, kStatusMessageMs);
  });

  // This comes after the widgets and connections, because SetZoom needs PatchView and StatusText,
  // and before ShowPatch, so that the first drawing already has the stored definitions.
  LoadSettings();
  ShowPatch();
}

TEditorWindow::~TEditorWindow() {
  // The connection ends while everything that shows it is still there; then nothing the
  // document says reaches the window any more.
  FDocument.Disconnect();
  disconnect(&FDocument, nullptr, this, nullptr);
  // Child widgets are deleted by the base class destructor, after the members are gone. PatchView
  // therefore outlives FDocument and must not keep a pointer to one of its patches.
  PatchView->SetPatch(nullptr);
}

// Fills the menu bar. Just three actions are kept in members, those whose enabled state follows
// the selection or the undo history; the others stay enabled, so their handlers check for
// themselves whether there is anything to act on.
void TEditorWindow::CreateActions() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, &TEditorWindow::ChooseFileToOpen);
  file->addAction(QStringLiteral("Save &as..."), QKeySequence::SaveAs, this, &TEditorWindow::ChooseFileToSave);
  file->addSeparator();
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);

  QMenu* g2 = menuBar()->addMenu(QStringLiteral("&G2"));
  g2->addAction(QStringLiteral("&Connect to the G2"), this, [this] { ConnectG2(""); });
  g2->addAction(QStringLiteral("Connect to a &sharing server..."), this, &TEditorWindow::ChooseServer);
  g2->addAction(QStringLiteral("&Disconnect"), this, &TEditorWindow::DisconnectG2);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  UndoAction = edit->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, this, &TEditorWindow::Undo);
  RedoAction = edit->addAction(QStringLiteral("&Redo"), this, &TEditorWindow::Redo);
  // The platform's redo keys, and Ctrl+Shift+Z where the platform names only Ctrl+Y.
  QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
  if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)))
    redoKeys.append(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  RedoAction->setShortcuts(redoKeys);
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Add module..."), QKeySequence(Qt::CTRL | Qt::Key_M), this,
                  &TEditorWindow::ChooseModuleToAdd);
  // The lambda reads FLocation and FModule when it is triggered, not when the menu is built, so it
  // acts on the module selected at that moment.
  DeleteAction = edit->addAction(QStringLiteral("&Delete module"), QKeySequence::Delete, this,
                                 [this] { DeleteModule(FLocation, FModule); });
  edit->addAction(QStringLiteral("Module &colour..."), this, &TEditorWindow::ChooseColour);
  edit->addAction(QStringLiteral("Module &name..."), QKeySequence(Qt::Key_F2), this, &TEditorWindow::ChooseName);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(QStringLiteral("Zoom &in"), QKeySequence::ZoomIn, this,
                  [this] { SetZoom(FZoom * TPatchView::kZoomStep); });
  view->addAction(QStringLiteral("Zoom &out"), QKeySequence::ZoomOut, this,
                  [this] { SetZoom(FZoom / TPatchView::kZoomStep); });
  view->addAction(QStringLiteral("&Actual size"), QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { SetZoom(1.0); });

  QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
  settings->addAction(QStringLiteral("&Definitions folder..."), this, &TEditorWindow::ChooseDefinitions);
}

void TEditorWindow::ShowMessage(const QString& text) {
  QMessageBox::warning(this, QStringLiteral("G2 patch editor"), text);
}

// Closing a widget merely hides it unless Qt is told to delete it, so the connection is ended here
// instead of being left to the destructor, which may run much later.
void TEditorWindow::closeEvent(QCloseEvent* event) {
  SaveSettings();
  FDocument.Disconnect();
  event->accept();
}

void TEditorWindow::LoadSettings() {
  // A default QSettings takes its place of storage from the organisation and application names of
  // the QCoreApplication, so those have to be set before the window is built.
  QSettings settings;
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
  SetZoom(settings.value(kZoomKey, 1.0).toDouble());
  const QString folder = settings.value(kDefinitionsKey).toString();
  QString error;
  // A stored folder that no longer loads is reported in the status bar, not in a dialog, so the
  // window still opens without waiting for the user.
  if (!folder.isEmpty() && !FDocument.LoadDefinitions(folder, error))
    statusBar()->showMessage(QStringLiteral("The definitions in %1 do not load: %2").arg(folder, error),
                             kStatusMessageMs);
}

void TEditorWindow::SaveSettings() {
  QSettings settings;
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kZoomKey, FZoom);
  // With no folder in use the stored one is left alone, so a session without definitions does not
  // erase the user's earlier choice.
  if (!FDocument.DefinitionsFolder().isEmpty()) settings.setValue(kDefinitionsKey, FDocument.DefinitionsFolder());
}

void TEditorWindow::SetZoom(double aZoom) {
  PatchView->SetZoom(aZoom);
  // The zoom is read back from the view instead of copied from the argument, so the status line,
  // the settings and the next zoom step all work from the value the view really uses.
  FZoom = PatchView->Zoom();
  ShowStatus();
}

// --- Connection and files

bool TEditorWindow::ConnectG2(const std::string& aLibraryPath, const TG2SessionServer& aServer) {
  statusBar()->showMessage(QStringLiteral("Connecting ..."));
  std::string why;
  const bool connected = FDocument.Connect(aLibraryPath, aServer, why);
  statusBar()->clearMessage();
  if (!connected) ShowMessage(QString::fromStdString(why));
  // The selection is dropped whether or not the connection succeeded, and ShowPatch then displays
  // whatever the document holds after the attempt.
  FModule = -1;
  ShowPatch();
  return connected;
}

void TEditorWindow::DisconnectG2() {
  FDocument.Disconnect();
  ShowPatch();
}

bool TEditorWindow::OpenFile(const QString& aPath) {
  try {
    // OpenFile reports failure by throwing. The handler returns before the selection and the
    // histories are touched, so a file that does not open leaves both as they were.
    FDocument.OpenFile(aPath);
  } catch (const EG2Error& error) {
    ShowMessage(QStringLiteral("%1 does not open: %2").arg(aPath, QString::fromStdString(error.what())));
    return false;
  }
  FModule = -1;
  // The histories of all slots are cleared, not just the selected one, since their closures name
  // modules of the patches that were there before.
  for (TUndoHistory& history : FHistory) history.Clear();
  ShowPatch();
  return true;
}

bool TEditorWindow::SaveFile(const QString& aPath) {
  try {
    // The kind of file to write is worked out from the path by the document, so the name the user
    // types decides the format.
    FDocument.SaveFile(aPath, FDocument.SaveKind(aPath));
  } catch (const EG2Error& error) {
    ShowMessage(QStringLiteral("%1 is not saved: %2").arg(aPath, QString::fromStdString(error.what())));
    return false;
  }
  statusBar()->showMessage(QStringLiteral("Saved %1").arg(aPath), kStatusMessageMs);
  ShowStatus();
  return true;
}

bool TEditorWindow::LoadDefinitions(const QString& aFolder) {
  QString error;
  if (!FDocument.LoadDefinitions(aFolder, error)) {
    ShowMessage(QStringLiteral("The definitions in %1 do not load: %2").arg(aFolder, error));
    return false;
  }
  // The folder is stored as soon as it has loaded, so it is remembered even if the window is never
  // closed in the normal way.
  QSettings().setValue(kDefinitionsKey, aFolder);
  ShowPatch();
  return true;
}

void TEditorWindow::ChooseDefinitions() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("The folder of ModuleDef.xml and ParamDef.xml"), FDocument.DefinitionsFolder());
  if (!folder.isEmpty()) LoadDefinitions(folder);
}

void TEditorWindow::ChooseFileToOpen() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), kFileFilter);
  if (!path.isEmpty()) OpenFile(path);
}

void TEditorWindow::ChooseFileToSave() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as"), FDocument.FileName(), kFileFilter);
  if (!path.isEmpty()) SaveFile(path);
}

void TEditorWindow::ChooseServer() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Connect to a sharing server"),
                                             QStringLiteral("HOST:PORT"), QLineEdit::Normal,
                                             QStringLiteral("127.0.0.1:2501"), &ok);
  if (!ok) return;
  TG2SessionServer server;
  if (!TG2SessionServer::Parse(text.toStdString(), server)) {
    ShowMessage(QStringLiteral("Not HOST:PORT: %1").arg(text));
    return;
  }
  ConnectG2("", server);
}

void TEditorWindow::ChooseColour() {
  // This menu entry stays enabled without a selection, so the check for -1 is needed before
  // FModule is used as an index.
  if (FModule < 0) return;
  QStringList colours;
  // Item N of the list is the text of N. The module's present colour can therefore serve directly
  // as the preselected row, and toInt turns the choice back into the colour: picking "7" gives 7.
  for (size_t colour = 0; colour < ModuleColors.size(); ++colour) colours << QString::number(colour);
  bool ok = false;
  const TG2FileModule* module = FDocument.SelectedPatch().GetModule(FLocation, FModule);
  const QString choice = QInputDialog::getItem(this, QStringLiteral("Module colour"), QStringLiteral("Colour"),
                                               colours, module ? module->ModuleColor() : 0, false, &ok);
  if (ok) SetModuleColour(FLocation, FModule, choice.toInt());
}

void TEditorWindow::ChooseName() {
  if (FModule < 0) return;
  bool ok = false;
  const QString name = QInputDialog::getText(
      this, QStringLiteral("Module name"), QStringLiteral("Name (16 characters at most)"), QLineEdit::Normal,
      Text(FDocument.SelectedPatch().GetModuleLabel(static_cast<TLocationType>(FLocation), static_cast<uint8_t>(FModule))),
      &ok);
  if (ok) RenameModule(FLocation, FModule, name);
}

void TEditorWindow::ChooseModuleToAdd() {
  TG2USB& g2 = FDocument.G2();
  if (!FDocument.HasDefinitions()) {
    ShowMessage(QStringLiteral("A module is added from its definition: load definitions first (--defs DIR, "
                               "or Settings > Definitions folder)."));
    return;
  }
  // The types the definitions describe, named as a new module of each would be.
  TG2USBPatch& patch = FDocument.SelectedPatch();
  // The two lists run in parallel: names[i] is the text offered for types[i]. Both must be
  // appended to together, after the check that skips types without a template.
  QStringList names;
  std::vector<int> types;
  for (int type = 0; type <= 255; ++type) {
    if (g2.ModuleTemplate(type) == nullptr) continue;
    // This module exists just to supply a default name; it is released at the end of each pass and
    // is not sent anywhere.
    const std::unique_ptr<TG2FileModule> module =
        patch.CreateModule(static_cast<TLocationType>(FLocation), 1, static_cast<uint8_t>(type));
    // The type number makes each entry distinct, so the indexOf lookup below finds the right type
    // even when two types share a name.
    names << QStringLiteral("%1 (type %2)").arg(Text(module->ModuleName())).arg(type);
    types.push_back(type);
  }
  bool ok = false;
  const QString choice =
      QInputDialog::getItem(this, QStringLiteral("Add module"), QStringLiteral("Module"), names, 0, false, &ok);
  // A cancelled dialog and a text that is not in the list both end here, before the result of
  // indexOf is used as an index.
  if (!ok || names.indexOf(choice) < 0) return;
  // Below everything in the first column of the selected module's location.
  int row = 0;
  const TModuleList& modules = patch.GetModuleList(FLocation);
  for (int i = 0; i < modules.Count(); ++i)
    if (modules.Items(i)->Col() == 0) row = std::max(row, modules.Items(i)->Row() + std::max(1, modules.Items(i)->HeightUnits()));
  // AddModule refuses rows above 127, so a full column is capped at 127 instead of having the
  // request dropped.
  AddModule(FLocation, types[static_cast<size_t>(names.indexOf(choice))], 0, std::min(row, 127));
}

// --- Selection

void TEditorWindow::SelectModule(int aLocation, int aModuleIndex) {
  // Accepts any pair of numbers and treats one that names no module as a cleared selection.
  // ShowPatch relies on this: it passes the old selection again, and a module that has since
  // vanished is deselected.
  TG2USBPatch& patch = FDocument.SelectedPatch();
  // The range test comes before the lookup and also covers the cast to uint8_t below, where 256
  // would turn into 0 and mark the wrong module.
  const bool exists = (aLocation == ltFX || aLocation == ltVA) && aModuleIndex >= 0 && aModuleIndex <= 255 &&
                      patch.GetModule(aLocation, aModuleIndex) != nullptr;
  // The location survives a failed selection because ChooseModuleToAdd still needs one to put a
  // new module in.
  FLocation = exists ? aLocation : FLocation;
  FModule = exists ? aModuleIndex : -1;
  if (exists) {
    Parameters->UpdateModule(&patch, FLocation, FModule);
    PatchView->SetSelection(TModuleRef{static_cast<TLocationType>(FLocation), static_cast<uint8_t>(FModule)});
  } else {
    Parameters->Clear();
    PatchView->SetSelection(std::nullopt);
  }
  DeleteAction->setEnabled(exists);
}

void TEditorWindow::SelectSlot(int aSlot) {
  if (aSlot < 0 || aSlot >= NSLOTS) return;
  TG2USBPerformance& performance = FDocument.G2().GetPerformance();
  // Offline the command is applied at once; with a G2 the bar follows its answer.
  if (!performance.SendSelectSlotMessage(static_cast<uint8_t>(aSlot))) ShowPerformance();
}

void TEditorWindow::SelectVariation(int aVariation) {
  TG2USBSlot& slot = FDocument.G2().GetSlot(FDocument.SelectedSlot());
  // Variations count from 0, so with a count of 8 the accepted range is 0 to 7. A refused choice,
  // or a message that is not sent, shows the bar again from the model.
  const int count = slot.GetPatch().PatchSettings().VariationCount();
  if (aVariation < 0 || aVariation >= count || !slot.SendSelectVariationMessage(static_cast<uint8_t>(aVariation)))
    ShowPerformance();
}

// --- Edits

bool TEditorWindow::Edit(const QString& aName,
                         const std::function<std::unique_ptr<TG2SendMessage>(TG2USBPatch&)>& aBuild,
                         TUndoHistory::TRedo aRedo, bool aRedoing) {
  // The common path of the edits that are sent as commands: build the command, mark a new edit
  // unless this is a redo, send it, and record the result when the answer comes. The return value
  // tells whether the command was sent, not whether it was applied.
  TG2USBPatch& patch = FDocument.SelectedPatch();
  std::unique_ptr<TG2SendMessage> command;
  try {
    command = aBuild(patch);
  } catch (const EG2Error& error) {
    ShowMessage(QStringLiteral("%1: %2").arg(aName, QString::fromStdString(error.what())));
    return false;
  }
  // A builder returns null when a module it needs is missing; the edit then ends quietly, before
  // the history is touched.
  if (!command) return false;
  // A redo goes through the same path but must not count as a fresh edit, otherwise the history
  // could not tell a repeated step from a new one.
  if (!aRedoing) SlotHistory().NewEdit();
  // The answer may come after the user has moved to another slot. The callback therefore keeps the
  // slot number and looks up patch and history from it, so the entry lands in the slot that was
  // edited.
  const int slot = FDocument.SelectedSlot();
  const bool sent = FDocument.Send(std::move(command), [this, slot, aName, aRedo](bool applied, const QString& why) {
    if (!applied) statusBar()->showMessage(QStringLiteral("%1 failed: %2").arg(aName, why), kStatusMessageMs);
    TG2USBPatch& edited = FDocument.G2().GetSlot(static_cast<uint8_t>(slot)).GetPatch();
    // The history receives the size and the top of the patch's undo stack, along with the name and
    // the redo closure to attach. This runs after a failure too, so the list still reflects the
    // real stack.
    FHistory[static_cast<size_t>(slot)].Follow(static_cast<size_t>(edited.UndoCount()), edited.PeekUndoStack(), aName,
                                               aRedo);
    if (slot == FDocument.SelectedSlot()) ShowPatch();
  });
  if (!sent) ShowMessage(QStringLiteral("%1 was not sent (the library's log says why).").arg(aName));
  return sent;
}

bool TEditorWindow::MoveModule(int aLocation, int aModuleIndex, int aCol, int aRow, bool aRedo) {
  // Column and row each have to lie in 0 to 127, and a position outside is refused before anything
  // is built.
  if (aCol < 0 || aRow < 0 || aCol > 127 || aRow > 127) return false;
  const auto location = static_cast<TLocationType>(aLocation);
  // The builder may capture by reference because Edit calls it before returning. The redo closure
  // is stored in the history and outlives this call, so it has to capture by value. The other
  // edits follow the same pattern.
  return Edit(
      QStringLiteral("Move module %1").arg(aModuleIndex),
      [&](TG2USBPatch& patch) -> std::unique_ptr<TG2SendMessage> {
        TG2FileModule* module = patch.GetModule(aLocation, aModuleIndex);
        if (!module) return nullptr;
        // The move command is made for a location, not for a named module, so the selection marks
        // what moves. Without clearing it first, modules still selected there could move along.
        patch.UnselectModules(location);
        module->SetSelected(true);
        module->SetNewCol(aCol);
        module->SetNewRow(aRow);
        return patch.CreateMoveModulesMessage(location);
      },
      [this, aLocation, aModuleIndex, aCol, aRow] { return MoveModule(aLocation, aModuleIndex, aCol, aRow, true); },
      aRedo);
}

bool TEditorWindow::AddModule(int aLocation, int aType, int aCol, int aRow, bool aRedo) {
  if (aType < 0 || aType > 255 || aCol < 0 || aRow < 0 || aCol > 127 || aRow > 127) return false;
  return Edit(
      QStringLiteral("Add a module of type %1").arg(aType),
      [&](TG2USBPatch& patch) {
        const auto location = static_cast<TLocationType>(aLocation);
        // The index is chosen when the command is built, and the redo closure does not keep it, so
        // repeating the addition takes whichever index is next at that time.
        return patch.CreateAddNewModuleMessage(location, patch.NextModuleIndex(location), static_cast<uint8_t>(aType),
                                               static_cast<uint8_t>(aCol), static_cast<uint8_t>(aRow));
      },
      [this, aLocation, aType, aCol, aRow] { return AddModule(aLocation, aType, aCol, aRow, true); }, aRedo);
}

bool TEditorWindow::AddCable(int aLocation, int aFromModule, bool aFromOutput, int aFromIndex, int aToModule,
                             bool aToOutput, int aToIndex, bool aRedo) {
  if (aFromModule < 0 || aFromModule > 255 || aToModule < 0 || aToModule > 255) return false;
  return Edit(
      QStringLiteral("Cable from module %1 to module %2").arg(aFromModule).arg(aToModule),
      [&](TG2USBPatch& patch) -> std::unique_ptr<TG2SendMessage> {
        const TG2FileModule* from = patch.GetModule(aLocation, aFromModule);
        const TG2FileModule* to = patch.GetModule(aLocation, aToModule);
        // A cable end on a missing module gives no command at all, whereas a missing connector
        // raises an error that Edit shows to the user.
        if (!from || !to) return nullptr;
        // Each raises "... connector with index N not found." for one the module lacks.
        TG2FileConnector* start = aFromOutput ? from->GetOutputConnector(aFromIndex) : from->GetInputConnector(aFromIndex);
        TG2FileConnector* end = aToOutput ? to->GetOutputConnector(aToIndex) : to->GetInputConnector(aToIndex);
        return patch.CreateAddConnectionMessage(*start, *end);
      },
      [this, aLocation, aFromModule, aFromOutput, aFromIndex, aToModule, aToOutput, aToIndex] {
        return AddCable(aLocation, aFromModule, aFromOutput, aFromIndex, aToModule, aToOutput, aToIndex, true);
      },
      aRedo);
}

bool TEditorWindow::DeleteModule(int aLocation, int aModuleIndex, bool aRedo) {
  if (aModuleIndex < 0 || aModuleIndex > 255) return false;
  const bool sent = Edit(
      QStringLiteral("Delete module %1").arg(aModuleIndex),
      [&](TG2USBPatch& patch) {
        return patch.CreateDeleteModuleMessage(static_cast<TLocationType>(aLocation), static_cast<uint8_t>(aModuleIndex));
      },
      [this, aLocation, aModuleIndex] { return DeleteModule(aLocation, aModuleIndex, true); }, aRedo);
  // The selection is cleared as soon as the command is sent, without waiting for the answer, so
  // the panel does not go on editing a module that is about to disappear.
  if (sent && aLocation == FLocation && aModuleIndex == FModule) SelectModule(aLocation, -1);
  return sent;
}

bool TEditorWindow::SetModuleColour(int aLocation, int aModuleIndex, int aColour, bool aRedo) {
  // A valid colour is an index into ModuleColors, so its size is the first number refused.
  if (aColour < 0 || aColour >= static_cast<int>(ModuleColors.size())) return false;
  return Edit(
      QStringLiteral("Colour of module %1").arg(aModuleIndex),
      [&](TG2USBPatch& patch) {
        return patch.CreateSetModuleColorMessage(static_cast<TLocationType>(aLocation),
                                                 static_cast<uint8_t>(aModuleIndex), static_cast<uint8_t>(aColour));
      },
      [this, aLocation, aModuleIndex, aColour] { return SetModuleColour(aLocation, aModuleIndex, aColour, true); },
      aRedo);
}

bool TEditorWindow::RenameModule(int aLocation, int aModuleIndex, const QString& aName, bool aRedo) {
  // Cutting after the Latin-1 conversion limits the name to 16 bytes, which are also 16
  // characters: a name of 20 loses its last four. The redo closure keeps the full name and is cut
  // the same way again.
  const QByteArray bytes = aName.toLatin1().left(16);
  return Edit(
      QStringLiteral("Name of module %1").arg(aModuleIndex),
      [&](TG2USBPatch& patch) {
        return patch.CreateSetModuleLabelMessage(static_cast<TLocationType>(aLocation),
                                                 static_cast<uint8_t>(aModuleIndex), bytes.toStdString());
      },
      [this, aLocation, aModuleIndex, aName] { return RenameModule(aLocation, aModuleIndex, aName, true); }, aRedo);
}

bool TEditorWindow::SetMode(int aLocation, int aModuleIndex, int aMode, int aValue, bool aRedo) {
  return Edit(
      QStringLiteral("Mode %1 of module %2").arg(aMode + 1).arg(aModuleIndex),
      [&](TG2USBPatch& patch) {
        return patch.CreateSetModeMessage(static_cast<TLocationType>(aLocation), static_cast<uint8_t>(aModuleIndex),
                                          static_cast<uint8_t>(aMode), static_cast<uint8_t>(aValue));
      },
      [this, aLocation, aModuleIndex, aMode, aValue] { return SetMode(aLocation, aModuleIndex, aMode, aValue, true); },
      aRedo);
}

bool TEditorWindow::SetValue(int aLocation, int aModuleIndex, int aParam, int aValue, bool aRedo) {
  TG2USBPatch& patch = FDocument.SelectedPatch();
  // No callback will follow for a value, so this method does for itself what Edit does for
  // commands: it marks the edit before the change and records it right after.
  if (!aRedo) SlotHistory().NewEdit();
  try {
    // The model changes at once and the value goes to the G2 without an answer; its undo
    // is on the stack already (one for a run of changes of the same value).
    patch.SetParamValue(static_cast<TLocationType>(aLocation), static_cast<uint8_t>(aModuleIndex),
                        static_cast<uint8_t>(aParam), patch.GetActiveVariation(), static_cast<uint8_t>(aValue));
  } catch (const EG2Error& error) {
    ShowMessage(QString::fromStdString(error.what()));
    return false;
  }
  FollowUndo(QStringLiteral("Value %1 of module %2").arg(aParam + 1).arg(aModuleIndex),
             [this, aLocation, aModuleIndex, aParam, aValue] {
               return SetValue(aLocation, aModuleIndex, aParam, aValue, true);
             });
  return true;
}

bool TEditorWindow::Undo() {
  // Told first: without a G2 the undo is applied (and its events run) within the call.
  SlotHistory().UndoSent();
  if (!FDocument.SelectedPatch().SendUndoMessage()) {
    // Takes back the announcement made above, so the history does not go on expecting an undo that
    // never left.
    SlotHistory().UndoNotSent();
    return false;
  }
  // A value is set back at once; a command when the G2 answers: the stack shrinks then,
  // and its entry goes to the redo list.
  FollowUndo();
  return true;
}

bool TEditorWindow::Redo() {
  // The entry is moved out of the history into a local copy, so its closure stays alive while the
  // replay changes that same history. With nothing to redo the closure is empty and the result is
  // false.
  TUndoHistory::TEntry entry = SlotHistory().TakeRedo();
  ShowUndoList();
  return entry.Redo && entry.Redo();
}

void TEditorWindow::FollowUndo(const QString& aName, TUndoHistory::TRedo aRedo) {
  // Compares the history with the patch's stack as it stands now. Callers without a name or a
  // closure just report that the stack may have changed.
  TG2USBPatch& patch = FDocument.SelectedPatch();
  // Drawn again only when it changed: this runs after every round of the G2's messages.
  if (SlotHistory().Follow(static_cast<size_t>(patch.UndoCount()), patch.PeekUndoStack(), aName, std::move(aRedo)))
    ShowUndoList();
}

void TEditorWindow::ShowUndoList() {
  UndoList->clear();
  for (const TUndoHistory::TEntry& entry : SlotHistory().Done()) UndoList->addItem(entry.Name);
  const auto& undone = SlotHistory().Undone();
  // Undone entries are listed from the back, directly below the done ones. With done A, B and
  // undone C, D the list reads A, B, D, C, and the current row is 1, the last edit still in force.
  for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
    auto* item = new QListWidgetItem(it->Name + QStringLiteral(" (undone)"), UndoList);
    item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
  }
  if (!SlotHistory().Done().empty()) UndoList->setCurrentRow(static_cast<int>(SlotHistory().Done().size()) - 1);
  // Undo depends on the patch's own stack, which carries it out, while redo exists only as
  // closures in the history; hence the two different sources.
  UndoAction->setEnabled(FDocument.SelectedPatch().UndoCount() > 0);
  RedoAction->setEnabled(!undone.empty());
}

// --- Showing the model

void TEditorWindow::OnParameterChanged(int aSlot, int aVariation, int aLocation, int aModule, int aParam) {
  // Changes in another slot or variation are not on screen; the values are read afresh when that
  // slot or variation is selected.
  if (aSlot != FDocument.SelectedSlot()) return;
  if (aVariation != FDocument.SelectedPatch().GetActiveVariation()) return;
  // Only what shows the value is drawn again: its row, and its module's box.
  if (aLocation == Parameters->Location() && aModule == Parameters->ModuleIndex()) Parameters->ShowValue(aParam);
  if (aLocation == ltFX || aLocation == ltVA)
    PatchView->RefreshModule(static_cast<TLocationType>(aLocation), static_cast<uint8_t>(aModule));
}

void TEditorWindow::ShowPatch() {
  TG2USBPatch& patch = FDocument.SelectedPatch();
  // The view is given a patch only when it is a different one; otherwise a refresh is enough. This
  // has to come before SelectModule, which sets the selection on the patch being shown.
  if (PatchView->Patch() != &patch)
    PatchView->SetPatch(&patch);
  else
    PatchView->RefreshPatch();
  SelectModule(FLocation, FModule);
  ShowPerformance();
  FollowUndo();
  // FollowUndo redraws the list only if the history changed. After a slot change the history may
  // be unchanged and yet be another one, so the list is drawn here in any case.
  ShowUndoList();
}

void TEditorWindow::ShowPerformance() {
  Bar->Show(*FDocument.G2().Performance());
  ShowStatus();
}

void TEditorWindow::ShowStatus() {
  const uint8_t slot = FDocument.SelectedSlot();
  QString text = FDocument.Description();
  // Slots are numbered from 0 and shown as letters: 0 gives A and 2 gives C.
  text += QStringLiteral("  |  Slot %1: %2").arg(QChar('A' + slot)).arg(Text(FDocument.G2().GetSlot(slot).PatchName()));
  text += FDocument.HasDefinitions()
              ? QStringLiteral("  |  Definitions: %1").arg(FDocument.DefinitionsFolder())
              : QStringLiteral("  |  No definitions (--defs DIR gives names and texts)");
  // FZoom is a factor, so 1.25 is shown as 125%.
  text += QStringLiteral("  |  Zoom %1%").arg(qRound(FZoom * 100));
  StatusText->setText(text);
}

}  // namespace g2
