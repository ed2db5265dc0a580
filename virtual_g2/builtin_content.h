#pragma once

namespace g2 {

class TBankStore;
class TG2FilePerformance;

// Fills performance, a new performance of a component, with the built-in content: the
// performance "Four Slots" with four different patches ("Deep Bass", "Warm Pad",
// "PolySynth Layers", "Drum Loop") of modules of the types the project's test
// definitions hold (4, 7, 12, 20, 31, with their parameter and mode counts), cables,
// values that differ per variation, knobs, controllers, morphs, labels and notes, slot
// settings and global knobs. Built without module definitions.
void FillBuiltinPerformance(TG2FilePerformance& performance);

// Adds the built-in bank list: six patches in mode 0 (bank 0 places 0-3 and 5, bank 2
// place 0; "PolySynth Layers" has 16 characters) and two performances in mode 1, each
// with data taken from performance (the four patches, a new patch, the performance).
void AddBuiltinBanks(TBankStore& banks, TG2FilePerformance& performance);

}  // namespace g2
