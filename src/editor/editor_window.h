#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor_document.h"
#include "undo_history.h"

class QAction;
class QLabel;
class QListWidget;

namespace g2 {

class TParameterPanel;
class TPatchView;
class TPerformanceBar;

// The patch editor's window: the performance bar, the patch area of the selected slot's
// patch, the parameters of the selected module, the undo list and a status bar. Every
// edit goes to the library as a command that carries its undo (through the G2 when
// connected, applied to the model at once for a file); the window shows the model as it
// is after each change, whoever made it (this window, the G2's panel, another program
// sharing the G2).
//
// Settings (QSettings): the window's size and place, the zoom of the patch area and the
// definitions folder. All members run on the window's thread.
class TEditorWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit TEditorWindow(QWidget* parent = nullptr);
  ~TEditorWindow() override;

  TEditorDocument& Document() { return FDocument; }
  // The undo list of the selected slot's patch.
  const TUndoHistory& History() { return SlotHistory(); }

  // --- Connection and files; each says what went wrong in a message and returns false.

  // Connects through the session (aLibraryPath: see TEditorDocument::Connect).
  bool ConnectG2(const std::string& aLibraryPath, const TG2SessionServer& aServer = {});
  void DisconnectG2();
  bool OpenFile(const QString& aPath);
  // Saves in the container that aPath's extension names (else the one that fits).
  bool SaveFile(const QString& aPath);
  // Loads definitions and remembers the folder; false (with a message) when they do not load.
  bool LoadDefinitions(const QString& aFolder);

  // --- What the patch area and the performance bar ask for.

  // Selects module aModuleIndex of aLocation of the selected slot's patch (a module the
  // patch lacks: none).
  void SelectModule(int aLocation, int aModuleIndex);
  int SelectedLocation() const { return FLocation; }
  int SelectedModule() const { return FModule; }
  void SelectSlot(int aSlot);
  void SelectVariation(int aVariation);

  // --- Edits of the selected slot's patch (false: not sent, a message says why). aRedo
  // marks the edit a redo makes, which keeps the redo list.
  bool MoveModule(int aLocation, int aModuleIndex, int aCol, int aRow, bool aRedo = false);
  bool DeleteModule(int aLocation, int aModuleIndex, bool aRedo = false);
  bool SetModuleColour(int aLocation, int aModuleIndex, int aColour, bool aRedo = false);
  bool RenameModule(int aLocation, int aModuleIndex, const QString& aName, bool aRedo = false);
  bool SetValue(int aLocation, int aModuleIndex, int aParam, int aValue, bool aRedo = false);
  bool SetMode(int aLocation, int aModuleIndex, int aMode, int aValue, bool aRedo = false);
  // A new module of type aType (from the loaded definitions) at (aCol, aRow) of
  // aLocation, under the location's next module index; the column is reflowed.
  bool AddModule(int aLocation, int aType, int aCol, int aRow, bool aRedo = false);
  // A cable from connector aFromIndex (an output when aFromOutput, else an input) of
  // module aFromModule to connector aToIndex of module aToModule, both of aLocation; the
  // library makes the output its from end and colours it by the connector's kind.
  bool AddCable(int aLocation, int aFromModule, bool aFromOutput, int aFromIndex, int aToModule, bool aToOutput,
                int aToIndex, bool aRedo = false);
  bool Undo();
  bool Redo();

  // The patch area's zoom (1: the geometry's own pixels).
  double Zoom() const { return FZoom; }
  void SetZoom(double aZoom);

  TPerformanceBar* Bar;
  TParameterPanel* Parameters;
  TPatchView* PatchView;
  QListWidget* UndoList;
  QLabel* StatusText;
  QAction* UndoAction;
  QAction* RedoAction;
  QAction* DeleteAction;

protected:
  // Shows text in a message box; tests record it instead.
  virtual void ShowMessage(const QString& text);
  void closeEvent(QCloseEvent* event) override;

private:
  void CreateActions();
  TUndoHistory& SlotHistory() { return FHistory[FDocument.SelectedSlot()]; }
  // Builds an edit of the selected slot's patch and sends it; the undo list follows
  // when it ended. aBuild may raise the builders' errors (shown, nothing sent).
  bool Edit(const QString& aName, const std::function<std::unique_ptr<TG2SendMessage>(TG2USBPatch&)>& aBuild,
            TUndoHistory::TRedo aRedo, bool aRedoing);
  // The undo list after a change of the selected patch's undo stack.
  void FollowUndo(const QString& aName = QString(), TUndoHistory::TRedo aRedo = nullptr);
  void ShowUndoList();
  // The patch area, the parameters and the bar anew (another patch, a reload).
  void ShowPatch();
  void ShowPerformance();
  void ShowStatus();
  void OnParameterChanged(int aSlot, int aVariation, int aLocation, int aModule, int aParam);
  // Asks for a folder, a file, a server, a colour or a name.
  void ChooseDefinitions();
  void ChooseFileToOpen();
  void ChooseFileToSave();
  void ChooseServer();
  void ChooseColour();
  void ChooseName();
  void ChooseModuleToAdd();
  void LoadSettings();
  void SaveSettings();

  TEditorDocument FDocument;
  std::array<TUndoHistory, NSLOTS> FHistory;  // one per slot's patch
  int FLocation = ltVA;
  int FModule = -1;  // none selected
  double FZoom = 1.0;
};

}  // namespace g2
