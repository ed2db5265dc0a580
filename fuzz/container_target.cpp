// Any container through the one door, loaded and saved twice.

#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace g2::fuzz {

int FuzzContainer(const uint8_t* data, size_t size) {
  // Models are built with the test definitions for inputs of even length, without any
  // for the others: the two build modules differently.
  static TG2File* const withDefinitions = [] {
    static TG2File g2;
    g2.LoadModuleDefs(TestDefsDir());
    return &g2;
  }();
  Bytes bytes(data, data + size);
  MendFileCrc(bytes);
  CheckRoundTrip(bytes, size % 2 == 0 ? withDefinitions : nullptr);
  return 0;
}

}  // namespace g2::fuzz
