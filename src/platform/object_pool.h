#pragma once

#include <cstddef>
#include <new>

#include <g2synth/pooled.h>

namespace g2 {

// Blocks for the small objects that reading a patch makes and frees by the hundred
// (modules, cables, parameter sets and their records, labels), kept for reuse instead of
// going back to the heap each time.
//
// Contract: every thread has its own free lists, one per size class (multiples of
// kGranule up to kMaxBlockSize); Allocate takes a block from the calling thread's list
// of the size's class or from the heap, Release puts it on the calling thread's list
// (any thread may release a block another thread allocated) or, when that thread
// already keeps kMaxFreeBytes in free blocks, hands it back to the heap. Larger sizes
// go straight to the heap. The free blocks of a thread go back to the heap when the
// thread ends; a release after that (a static object freed at exit) goes straight to
// the heap. Allocate raises std::bad_alloc as operator new does; nothing else raises.
class TObjectPool {
public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxBlockSize = 1024;
  // The most bytes one thread keeps in free blocks; beyond it a released block is freed.
  static constexpr std::size_t kMaxFreeBytes = 1 << 20;

  // A block of at least aSize bytes, aligned as operator new aligns.
  static void* Allocate(std::size_t aSize);
  // Gives back a block that Allocate returned for the same aSize; nothing for nullptr.
  static void Release(void* aBlock, std::size_t aSize) noexcept;
  // The bytes the calling thread keeps in free blocks (for tests).
  static std::size_t FreeBytes() noexcept;
};

}  // namespace g2
