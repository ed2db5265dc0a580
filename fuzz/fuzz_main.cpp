// The libFuzzer program of one target: G2_FUZZ_ENTRY names its function.

#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    return g2::fuzz::G2_FUZZ_ENTRY(data, size);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "FUZZ FAILURE: an unknown exception\n");
  }
  std::abort();
}
