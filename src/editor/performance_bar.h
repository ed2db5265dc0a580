#pragma once

#include <QWidget>

#include <array>

#include <g2synth/g2.h>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QToolButton;

namespace g2 {

// The bar above the patch area: the performance name, the four slots with their patch
// names (the selected one pressed) and their enabled and keyboard states, and the
// variation buttons of the selected slot's patch (the active one pressed). A click asks
// for a change (SlotClicked, VariationClicked); the bar shows it when the model has it
// (Show).
class TPerformanceBar : public QWidget {
  Q_OBJECT

public:
  // The variations the G2's panel offers.
  static constexpr int kVariations = 8;

  explicit TPerformanceBar(QWidget* parent = nullptr);

  // Shows aPerformance: its name, its slots, and the variations of the selected slot's
  // patch.
  void Show(const TG2FilePerformance& aPerformance);

  QLabel* PerformanceName;
  std::array<QToolButton*, NSLOTS> SlotButtons{};
  std::array<QCheckBox*, NSLOTS> Enabled{};
  std::array<QCheckBox*, NSLOTS> Keyboard{};
  std::array<QToolButton*, kVariations> VariationButtons{};

signals:
  void SlotClicked(int slot);
  void VariationClicked(int variation);

private:
  QButtonGroup* FSlots;
  QButtonGroup* FVariations;
};

}  // namespace g2
