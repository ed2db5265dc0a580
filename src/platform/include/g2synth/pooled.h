#pragma once

#include <cstddef>
#include <new>

#include <g2synth/g2synth_export.h>

namespace g2 {

// A base whose operator new and delete take blocks from the library's block pool (per
// thread, kept for reuse); derived classes inherit them, and a class reached through a
// virtual destructor gives back the size of the object really made. A pooled class without a virtual destructor is final, since
// deleting a subclass through it would give back the wrong size. Over-aligned types go
// to the aligned heap forms.
class G2SYNTH_EXPORT TPooled {
public:
  // Defined inside the library, over its pool.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize) noexcept;
  static void* operator new(std::size_t aSize, std::align_val_t aAlign) { return ::operator new(aSize, aAlign); }
  static void operator delete(void* aBlock, std::size_t /*aSize*/, std::align_val_t aAlign) noexcept {
    ::operator delete(aBlock, aAlign);  // the unsized form: not every compiler declares the sized ones
  }
  // Placement forms, which the ones above would hide.
  static void* operator new(std::size_t, void* aPlace) noexcept { return aPlace; }
  static void operator delete(void*, void*) noexcept {}
};

// A standard allocator over the same blocks, for the element storage of a container whose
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
    return static_cast<T*>(TPooled::operator new(aCount * sizeof(T)));
  }
  void deallocate(T* aBlock, std::size_t aCount) noexcept { TPooled::operator delete(aBlock, aCount * sizeof(T)); }

  template <class U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace g2
