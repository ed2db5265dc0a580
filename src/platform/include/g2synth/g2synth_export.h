#pragma once

// G2SYNTH_EXPORT marks what libg2synth.so exports: the classes and functions of the
// public headers. Everything else of the library is built hidden, so it is not part of
// the library's ABI.

#if __cplusplus < 202002L
#error "the g2synth headers need C++20 or later (-std=c++20)"
#endif

#define G2SYNTH_EXPORT __attribute__((visibility("default")))
