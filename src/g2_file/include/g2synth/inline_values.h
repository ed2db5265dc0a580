#pragma once

#include <cstddef>
#include <cstdint>

namespace g2 {

// Up to MaxCount small values kept inside their owner, so that a record holding them
// makes no heap object; the face of a vector for the calls the model needs.
template <size_t MaxCount>
class TInlineValues {
public:
  static constexpr size_t kMaxCount = MaxCount;
  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  uint8_t& operator[](size_t aIndex) { return FValues[aIndex]; }
  const uint8_t& operator[](size_t aIndex) const { return FValues[aIndex]; }
  uint8_t* begin() { return FValues; }
  uint8_t* end() { return FValues + FCount; }
  const uint8_t* begin() const { return FValues; }
  const uint8_t* end() const { return FValues + FCount; }
  void clear() { FCount = 0; }
  // aCount must not exceed MaxCount; new values are 0.
  void resize(size_t aCount) {
    for (size_t i = FCount; i < aCount; ++i) FValues[i] = 0;
    FCount = static_cast<uint8_t>(aCount);
  }
  // The caller keeps the count within MaxCount.
  void push_back(uint8_t aValue) { FValues[FCount++] = aValue; }
  bool operator==(const TInlineValues& aOther) const {
    for (size_t i = 0; i < FCount; ++i)
      if (i >= aOther.FCount || FValues[i] != aOther.FValues[i]) return false;
    return FCount == aOther.FCount;
  }

private:
  uint8_t FCount = 0;
  uint8_t FValues[MaxCount]{};
};

}  // namespace g2
