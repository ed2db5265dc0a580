/*
 * Writes and reads strings that end with a zero byte only when they are shorter than the maximum
 * length.
 */
#include "device_strings.h"

namespace g2 {

void AppendG2String(TBytes& bytes, const std::string& value) {
  const size_t length = value.size() < kMaxG2StringLength ? value.size() : kMaxG2StringLength;
  bytes.insert(bytes.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
  if (length < kMaxG2StringLength) bytes.push_back(0);
}

// Builds the name in a local, so value and position stay unchanged when the data ends too early. A
// zero byte right at position gives an empty string.
bool ReadG2String(const uint8_t* data, size_t size, size_t& position, std::string& value) {
  std::string name;
  for (size_t p = position; p < size; ++p) {
    if (data[p] == 0) {
      value = name;
      position = p + 1;
      return true;
    }
    name += static_cast<char>(data[p]);
    if (name.size() == kMaxG2StringLength) {
      value = name;
      position = p + 1;
      return true;
    }
  }
  return false;
}

}  // namespace g2
