#pragma once

#include <cstddef>
#include <new>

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

// A base whose operator new and delete take blocks from TObjectPool; derived classes
// inherit them, and a class reached through a virtual destructor gives back the size
// of the object really made. A pooled class without a virtual destructor is final, since
// deleting a subclass through it would give back the wrong size. Over-aligned types go
// to the aligned heap forms.
class TPooled {
public:
  static void* operator new(std::size_t aSize) { return TObjectPool::Allocate(aSize); }
  static void operator delete(void* aBlock, std::size_t aSize) noexcept { TObjectPool::Release(aBlock, aSize); }
  static void* operator new(std::size_t aSize, std::align_val_t aAlign) { return ::operator new(aSize, aAlign); }
  static void operator delete(void* aBlock, std::size_t /*aSize*/, std::align_val_t aAlign) noexcept {
    ::operator delete(aBlock, aAlign);  // the unsized form: not every compiler declares the sized ones
  }
  // Placement forms, which the ones above would hide.
  static void* operator new(std::size_t, void* aPlace) noexcept { return aPlace; }
  static void operator delete(void*, void*) noexcept {}
};

// A standard allocator over TObjectPool, for the element storage of a container whose
// blocks are made and freed as often as the objects above (stateless; all compare equal).
template <class T>
class TPoolAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the pool aligns as operator new does");

public:
  using value_type = T;
  TPoolAllocator() noexcept = default;
  template <class U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t aCount) {
    if (aCount > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(TObjectPool::Allocate(aCount * sizeof(T)));
  }
  void deallocate(T* aBlock, std::size_t aCount) noexcept { TObjectPool::Release(aBlock, aCount * sizeof(T)); }

  template <class U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace g2
