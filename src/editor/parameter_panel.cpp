/*
 * Shows one module of a patch as rows of controls and reports what the user changes through
 * ValueEdited and ModeEdited, without writing to the patch itself. ShowModule builds the rows in a
 * grid, and ShowAll then fills them from the model through ShowValue and ShowMode; UpdateModule
 * does just the filling while the rows still fit. A row's position in ParamRows or ModeRows is the
 * parameter or mode number that the signals carry. FShowing is set while a control takes a value
 * from the model, so that the control's own change signal is not taken for an edit.
 */
#include "parameter_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace g2 {

namespace {

// AssignmentText asks for morphs 0 to 7 and shows them as 1 to 8.
constexpr int kMorphs = 8;
constexpr int kKnobsPerPage = 24;  // 120 knobs: pages A-E of three rows of eight

QString Text(const std::string& bytes) { return QString::fromLatin1(bytes.c_str()); }

// "A3.5": page letter, row and knob of knob index aKnob (0-119).
QString KnobName(int aKnob) {
  // Knob 37: 37 / 24 = 1 gives page B, 37 % 24 = 13 and 13 / 8 = 1 give row 2, 37 % 8 = 5 gives
  // knob 6, so "B2.6". The last step may skip the page because 24 is a multiple of 8.
  return QStringLiteral("%1%2.%3")
      .arg(QChar('A' + aKnob / kKnobsPerPage))
      .arg(aKnob % kKnobsPerPage / 8 + 1)
      .arg(aKnob % 8 + 1);
}

}  // namespace

// The title and the note sit above the scroll area, so they stay in sight while the rows scroll.
TParameterPanel::TParameterPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  Title = new QLabel(this);
  QFont bold = Title->font();
  bold.setBold(true);
  Title->setFont(bold);
  layout->addWidget(Title);
  DefinitionsNote = new QLabel(this);
  DefinitionsNote->setWordWrap(true);
  DefinitionsNote->hide();
  layout->addWidget(DefinitionsNote);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  FRows = new QWidget(scroll);
  FGrid = new QGridLayout(FRows);
  FGrid->setContentsMargins(0, 0, 0, 0);
  // The slider's column takes the spare width; names and value texts keep the width they need.
  FGrid->setColumnStretch(1, 1);
  scroll->setWidget(FRows);
  layout->addWidget(scroll, 1);
  // Last, because it uses the title, the note and the grid made above.
  Clear();
}

// Null without a patch, so a caller that has tested the result may use FPatch as well.
TG2FileModule* TParameterPanel::Module() const {
  return FPatch ? FPatch->GetModule(FLocation, FModuleIndex) : nullptr;
}

int TParameterPanel::ValueCount() const {
  const TG2FileModule* module = Module();
  if (!module) return 0;
  // A module may have no parameter set; it then counts as holding no values.
  const TParamSet* set = FPatch->GetPatchPart(FLocation)->FindParamSet(FModuleIndex);
  const int stored = set ? set->ParameterCount() : 0;
  // A module with parameter objects lists them; one without lists the values it holds.
  return module->ParameterCount() > 0 ? module->ParameterCount() : stored;
}

// Empties the grid and both row lists. Taking item 0 each time works because the remaining items
// move down.
void TParameterPanel::ClearRows() {
  // Later: a row's control may be the one whose signal led here.
  while (QLayoutItem* item = FGrid->takeAt(0)) {
    // Deleting a layout item leaves its widget alive under FRows, so the widget needs its own
    // deletion. It is hidden at once, or it would stay visible until the event loop deletes it.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands the item over to the caller.
    delete item;
  }
  // The rows hold plain pointers to the controls just given up; with empty lists, ShowValue and
  // ShowMode return before they touch one.
  ParamRows.clear();
  ModeRows.clear();
}

void TParameterPanel::Clear() {
  // This alone makes Module() null and HasModule() false; the old location and index stay but are
  // not used to look anything up.
  FPatch = nullptr;
  ClearRows();
  Title->setText(QStringLiteral("No module selected"));
  DefinitionsNote->hide();
}

void TParameterPanel::ShowModule(TG2FilePatch* aPatch, int aLocation, int aModuleIndex) {
  ClearRows();
  FPatch = aPatch;
  FLocation = aLocation;
  FModuleIndex = aModuleIndex;
  // The lookup uses the three fields just set, so it must follow them.
  TG2FileModule* module = Module();
  if (!module) {
    // Drops the patch pointer again, so that HasModule() does not report a module that is not
    // there.
    Clear();
    return;
  }
  const bool described = module->Description() == TG2FileModule::TDescription::Definition;
  Title->setText(TitleText());
  DefinitionsNote->setVisible(!described);
  DefinitionsNote->setText(
      QStringLiteral("No loaded definition describes module type %1: its values are listed by position. "
                     "Definitions (--defs DIR, or Settings > Definitions folder...) give their names and texts.")
          .arg(module->TypeID()));

  // Each parameter takes two grid rows, the controls and the assignments below them: parameter 0
  // has rows 0 and 1, parameter 1 rows 2 and 3. With three parameters the modes start at row 6.
  int row = 0;
  const int values = ValueCount();
  for (int param = 0; param < values; ++param, ++row) {
    // Null for a value that the module holds without a parameter object; the row is then named by
    // its position, counted from 1.
    const TG2FileParameter* object = module->GetParameter(param);
    TParamRow item;
    item.Name = new QLabel(object ? Text(object->ParamName()) : QStringLiteral("Value %1").arg(param + 1), FRows);
    item.Slider = new QSlider(Qt::Horizontal, FRows);
    // A definition's range; the built-in facts' ranges are only what was seen in files.
    item.Slider->setRange(described && object ? object->LowValue() : 0,
                          described && object && object->HighValue() > 0 ? object->HighValue() : 127);
    item.Slider->setPageStep(8);
    item.Slider->setMinimumWidth(120);
    // Tab or a click gives the slider the keyboard focus, so the arrow keys can move it.
    item.Slider->setFocusPolicy(Qt::StrongFocus);
    item.Text = new QLabel(FRows);
    item.Text->setMinimumWidth(60);
    item.Text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The assignments under the slider, in a smaller type.
    item.Assignments = new QLabel(FRows);
    QFont small = item.Assignments->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    item.Assignments->setFont(small);
    item.Assignments->setWordWrap(true);
    FGrid->addWidget(item.Name, row, 0);
    FGrid->addWidget(item.Slider, row, 1);
    FGrid->addWidget(item.Text, row, 2);
    ++row;
    FGrid->addWidget(item.Assignments, row, 1, 1, 2);
    // Connected after setRange, which moves the slider when the lowest value is above 0; that move
    // must not count as an edit.
    connect(item.Slider, &QSlider::valueChanged, this, [this, param](int value) {
      if (!FShowing) emit ValueEdited(FLocation, FModuleIndex, param, value);
    });
    ParamRows.push_back(item);
  }
  for (int mode = 0; mode < module->ModeCount(); ++mode, ++row) {
    const TG2FileParameter* object = module->GetMode(mode);
    TModeRow item;
    item.Name = new QLabel(object ? Text(object->ParamName()) : QStringLiteral("Mode %1").arg(mode + 1), FRows);
    FGrid->addWidget(item.Name, row, 0);
    // With button texts, the index in the list is the mode's value itself; without them the value
    // is entered as a number.
    if (object && object->ButtonTextCount() > 0) {
      item.Choice = new QComboBox(FRows);
      for (int text = 0; text < object->ButtonTextCount(); ++text)
        item.Choice->addItem(Text(object->GetButtonText(text)));
      FGrid->addWidget(item.Choice, row, 1, 1, 2);
      // Connected after the items are in, because the first item added to an empty list becomes
      // current and signals a change. An index of -1 means no choice and is not an edit.
      connect(item.Choice, &QComboBox::currentIndexChanged, this, [this, mode](int value) {
        if (!FShowing && value >= 0) emit ModeEdited(FLocation, FModuleIndex, mode, value);
      });
    } else {
      item.Number = new QSpinBox(FRows);
      item.Number->setRange(described && object ? object->LowValue() : 0,
                            described && object && object->HighValue() > 0 ? object->HighValue() : 63);
      FGrid->addWidget(item.Number, row, 1, 1, 2);
      connect(item.Number, &QSpinBox::valueChanged, this, [this, mode](int value) {
        if (!FShowing) emit ModeEdited(FLocation, FModuleIndex, mode, value);
      });
    }
    // Exactly one of Choice and Number is set here; ShowMode tells the two kinds of row apart by
    // that.
    ModeRows.push_back(item);
  }
  FGrid->setRowStretch(row, 1);
  ShowAll();
}

// Uses FPatch untested: both callers have found the module first.
QString TParameterPanel::TitleText() const {
  const TG2FileModule* module = Module();
  return QStringLiteral("%1 (%2 module %3, type %4)")
      .arg(Text(FPatch->GetModuleLabel(static_cast<TLocationType>(FLocation), static_cast<uint8_t>(FModuleIndex))))
      .arg(FLocation == ltVA ? QStringLiteral("VA") : QStringLiteral("FX"))
      .arg(FModuleIndex)
      .arg(module ? module->TypeID() : 0);
}

// The counts are compared because a reload can change the module behind the same patch and
// indices: one mode more and the rows are built anew. With no module at all, ShowModule ends in
// Clear.
void TParameterPanel::UpdateModule(TG2FilePatch* aPatch, int aLocation, int aModuleIndex) {
  const bool same = aPatch == FPatch && aLocation == FLocation && aModuleIndex == FModuleIndex && Module() &&
                    ValueCount() == static_cast<int>(ParamRows.size()) &&
                    Module()->ModeCount() == static_cast<int>(ModeRows.size());
  if (!same) return ShowModule(aPatch, aLocation, aModuleIndex);
  Title->setText(TitleText());
  ShowAll();
}

// Joins what is assigned, in the order knob, controller, global knob, morphs, as in "Knob A1.3, CC
// 7, Morph 2: -20". Empty when nothing is assigned, and ShowAll then hides the label.
QString TParameterPanel::AssignmentText(int aParam) const {
  QStringList parts;
  const auto location = static_cast<TLocationType>(FLocation);
  const auto module = static_cast<uint8_t>(FModuleIndex);
  const auto param = static_cast<uint8_t>(aParam);
  const int knob = FPatch->FindKnob(location, module, param);
  if (knob >= 0) parts << QStringLiteral("Knob %1").arg(KnobName(knob));
  // Controller 0 stands for none.
  if (const uint8_t cc = FPatch->FindMidiCC(location, module, param); cc != 0)
    parts << QStringLiteral("CC %1").arg(cc);
  if (const TG2FileModule* object = Module())
    if (const TG2FileParameter* parameter = object->GetParameter(aParam))
      if (const TGlobalKnob* global = parameter->GlobalKnob(); global && global->IsAssigned())
        parts << QStringLiteral("Global %1").arg(KnobName(global->KnobIndex()));
  const uint8_t variation = FPatch->GetActiveVariation();
  // Morph ranges belong to a variation, so the text is for the active one. The range is shown as a
  // signed byte: 236 reads as -20.
  for (int morph = 0; morph < kMorphs; ++morph)
    if (const TMorphParameter* assignment =
            FPatch->GetMorph(location, module, param, static_cast<uint8_t>(morph), variation))
      parts << QStringLiteral("Morph %1: %2").arg(morph + 1).arg(static_cast<int8_t>(assignment->Range()));
  return parts.join(QStringLiteral(", "));
}

void TParameterPanel::ShowValue(int aParam) {
  TG2FileModule* module = Module();
  // A parameter without a row is passed over, so a change may be reported here without checking
  // what is shown.
  if (!module || aParam < 0 || aParam >= static_cast<int>(ParamRows.size())) return;
  const TParamRow& row = ParamRows[static_cast<size_t>(aParam)];
  const int value = FPatch->GetParameterValue(static_cast<TLocationType>(FLocation), static_cast<uint8_t>(FModuleIndex),
                                              static_cast<uint8_t>(aParam), FPatch->GetActiveVariation());
  // setValue emits valueChanged before it returns, so the flag covers it; otherwise each value
  // from the model would go out again as an edit.
  FShowing = true;
  row.Slider->setValue(value);
  FShowing = false;
  QString text = QString::number(value);
  if (TG2FileParameter* object = module->GetParameter(aParam)) {
    // The number stays as the text when the parameter has no display text of its own.
    const std::string info = object->InfoFunction();
    if (!info.empty()) text = QString::fromStdString(info);
  }
  row.Text->setText(text);
}

void TParameterPanel::ShowMode(int aMode) {
  if (!Module() || aMode < 0 || aMode >= static_cast<int>(ModeRows.size())) return;
  const TModeRow& row = ModeRows[static_cast<size_t>(aMode)];
  const int value = FPatch->GetModeValue(static_cast<TLocationType>(FLocation), static_cast<uint8_t>(FModuleIndex),
                                         static_cast<uint8_t>(aMode));
  FShowing = true;
  if (row.Choice) {
    if (value >= row.Choice->count()) row.Choice->addItem(QString::number(value));
    row.Choice->setCurrentIndex(value);
  } else {
    row.Number->setValue(value);
  }
  FShowing = false;
}

void TParameterPanel::ShowAll() {
  if (!Module()) return;
  for (int param = 0; param < static_cast<int>(ParamRows.size()); ++param) {
    ShowValue(param);
    const QString assignments = AssignmentText(param);
    QLabel* label = ParamRows[static_cast<size_t>(param)].Assignments;
    label->setText(assignments);
    // A hidden label takes no height, so a parameter without assignments leaves no gap.
    label->setVisible(!assignments.isEmpty());
  }
  for (int mode = 0; mode < static_cast<int>(ModeRows.size()); ++mode) ShowMode(mode);
}

}  // namespace g2
