#pragma once

#include <QWidget>

#include <vector>

#include <g2synth/g2.h>

class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QSpinBox;

namespace g2 {

// The parameters and modes of one module of a patch: each parameter with its name, a
// slider holding its value in the patch's active variation (the keyboard and the wheel
// move it too), the G2's display text of the value, and its knob, controller, global
// knob and morph assignments; each mode with its name and a choice of its values. A
// module whose type no loaded definition describes is listed by position ("Param 1" or
// "Value 1", ...), with a note that definitions would give names and texts.
//
// A change by the user is asked for (ValueEdited, ModeEdited); the panel shows a value
// when the model has it (ShowValue, ShowMode), redrawing only that row.
class TParameterPanel : public QWidget {
  Q_OBJECT

public:
  struct TParamRow {
    QLabel* Name = nullptr;
    QSlider* Slider = nullptr;
    QLabel* Text = nullptr;         // the display text of the value
    QLabel* Assignments = nullptr;  // knob, controller, global knob, morphs
  };
  struct TModeRow {
    QLabel* Name = nullptr;
    QComboBox* Choice = nullptr;  // a mode with button texts
    QSpinBox* Number = nullptr;   // a mode without
  };

  explicit TParameterPanel(QWidget* parent = nullptr);

  // Shows module aModuleIndex of location aLocation (ltFX or ltVA) of aPatch (not owned;
  // it must stay until the next ShowModule), or nothing for a module the patch lacks.
  void ShowModule(TG2FilePatch* aPatch, int aLocation, int aModuleIndex);
  // As ShowModule, but a module shown already, with the same parameters and modes, keeps
  // its rows (and the keyboard focus): only their values, texts and assignments are shown
  // anew.
  void UpdateModule(TG2FilePatch* aPatch, int aLocation, int aModuleIndex);
  // Shows nothing.
  void Clear();
  // The value of parameter aParam in the active variation, from the model (one row).
  void ShowValue(int aParam);
  void ShowMode(int aMode);
  // Every value and assignment again (another variation, an assignment changed).
  void ShowAll();

  TG2FilePatch* Patch() const { return FPatch; }
  int Location() const { return FLocation; }
  int ModuleIndex() const { return FModuleIndex; }
  bool HasModule() const { return FPatch != nullptr; }

  QLabel* Title;
  // Says that definitions would give names and texts; hidden when they do.
  QLabel* DefinitionsNote;
  std::vector<TParamRow> ParamRows;
  std::vector<TModeRow> ModeRows;

signals:
  void ValueEdited(int location, int module, int param, int value);
  void ModeEdited(int location, int module, int mode, int value);

private:
  // The module shown, looked up anew (its object may be replaced by a reload).
  TG2FileModule* Module() const;
  // The number of values the module holds for each variation.
  int ValueCount() const;
  QString AssignmentText(int aParam) const;
  QString TitleText() const;
  void ClearRows();

  TG2FilePatch* FPatch = nullptr;
  int FLocation = 0;
  int FModuleIndex = 0;
  bool FShowing = false;  // a value is being shown: the controls' changes are not the user's
  QWidget* FRows;
  QGridLayout* FGrid;
};

}  // namespace g2
