#pragma once

#include <cstddef>
#include <string>

#include <g2synth/g2_exception.h>

namespace g2 {

// Raises "<aWhat> index <aIndex> out of range." unless 0 <= aIndex < aCount: the error
// of the model's indexed accessors.
inline void CheckIndex(int aIndex, size_t aCount, const char* aWhat) {
  if (aIndex < 0 || static_cast<size_t>(aIndex) >= aCount)
    throw EG2Error(std::string(aWhat) + " index " + std::to_string(aIndex) + " out of range.");
}

// Element aIndex of aItems, after CheckIndex.
template <class TContainer>
auto& CheckedItem(TContainer& aItems, int aIndex, const char* aWhat) {
  CheckIndex(aIndex, aItems.size(), aWhat);
  return aItems[static_cast<size_t>(aIndex)];
}

}  // namespace g2
