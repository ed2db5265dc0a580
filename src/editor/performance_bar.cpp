/*
 * Builds a row of slot and variation buttons and fills it from a performance. The constructor
 * creates the widgets once, and Show only rewrites their texts and checked states, so it can be
 * called again after each change. Clicks leave through the two button groups as signals carrying a
 * zero-based index; nothing here writes to the performance.
 */
#include "performance_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace g2 {

namespace {

// A check box that shows a state of the model; the user does not change it here.
QCheckBox* StateBox(const QString& text, const QString& tip, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setToolTip(tip);
  // Mouse events pass through to the widget beneath and the box takes no keyboard focus, so only
  // setChecked changes it.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

}  // namespace

// Both groups are exclusive, QButtonGroup's default, so one slot and one variation can be pressed
// at the same time without releasing each other.
TPerformanceBar::TPerformanceBar(QWidget* parent)
    : QWidget(parent), FSlots(new QButtonGroup(this)), FVariations(new QButtonGroup(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  PerformanceName = new QLabel(this);
  QFont bold = PerformanceName->font();
  bold.setBold(true);
  PerformanceName->setFont(bold);
  PerformanceName->setMinimumWidth(120);
  PerformanceName->setToolTip(QStringLiteral("The performance"));
  layout->addWidget(PerformanceName);

  for (int slot = 0; slot < NSLOTS; ++slot) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* button = new QToolButton(this);
    button->setCheckable(true);
    button->setMinimumWidth(150);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setToolTip(QStringLiteral("Slot %1: select it").arg(QChar('A' + slot)));
    // The id is the slot index, which idClicked later hands to SlotClicked unchanged.
    FSlots->addButton(button, slot);
    SlotButtons[static_cast<size_t>(slot)] = button;
    column->addWidget(button);
    auto* states = new QHBoxLayout;
    Enabled[static_cast<size_t>(slot)] = StateBox(QStringLiteral("On"), QStringLiteral("The slot is enabled"), this);
    Keyboard[static_cast<size_t>(slot)] =
        StateBox(QStringLiteral("Keyb"), QStringLiteral("The slot plays from the keyboard"), this);
    states->addWidget(Enabled[static_cast<size_t>(slot)]);
    states->addWidget(Keyboard[static_cast<size_t>(slot)]);
    column->addLayout(states);
    layout->addLayout(column);
  }
  layout->addSpacing(12);
  layout->addWidget(new QLabel(QStringLiteral("Variation"), this));
  for (int variation = 0; variation < kVariations; ++variation) {
    auto* button = new QToolButton(this);
    // The label counts from 1 but the id from 0: the button "3" emits VariationClicked(2).
    button->setText(QString::number(variation + 1));
    button->setCheckable(true);
    button->setToolTip(QStringLiteral("Variation %1: make it the active one").arg(variation + 1));
    FVariations->addButton(button, variation);
    VariationButtons[static_cast<size_t>(variation)] = button;
    layout->addWidget(button);
  }
  layout->addStretch();
  connect(FSlots, &QButtonGroup::idClicked, this, &TPerformanceBar::SlotClicked);
  connect(FVariations, &QButtonGroup::idClicked, this, &TPerformanceBar::VariationClicked);
}

// Setting checked states from code does not emit idClicked, so showing a performance never sends a
// request back.
void TPerformanceBar::Show(const TG2FilePerformance& aPerformance) {
  PerformanceName->setText(QString::fromLatin1(aPerformance.PerformanceName().c_str()));
  // An index of NSLOTS or more falls back to slot 0, which keeps the GetSlot call below in range.
  const int selected = aPerformance.SelectedSlot() < NSLOTS ? aPerformance.SelectedSlot() : 0;
  for (int slot = 0; slot < NSLOTS; ++slot) {
    const TG2FileSlot& record = aPerformance.GetSlot(static_cast<uint8_t>(slot));
    const auto index = static_cast<size_t>(slot);
    // The name goes in last, so a "%1" inside it stays as text. Slot 1 with the patch "Bass" reads
    // "B: Bass".
    SlotButtons[index]->setText(
        QStringLiteral("%1: %2").arg(QChar('A' + slot)).arg(QString::fromLatin1(record.PatchName().c_str())));
    SlotButtons[index]->setChecked(slot == selected);
    Enabled[index]->setChecked(record.Enabled() != 0);
    Keyboard[index]->setChecked(record.Keyboard() != 0);
  }
  const TG2FilePatch* patch = aPerformance.GetSlot(static_cast<uint8_t>(selected)).GetPatch();
  // A slot without a patch shows the first variation as active.
  const int active = patch ? patch->GetActiveVariation() : 0;
  for (int variation = 0; variation < kVariations; ++variation)
    VariationButtons[static_cast<size_t>(variation)]->setChecked(variation == active);
}

}  // namespace g2
