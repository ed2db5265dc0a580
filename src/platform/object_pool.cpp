#include "object_pool.h"

#include <array>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define G2_POOL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define G2_POOL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define G2_POOL_POISON(block, size) ((void)(block), (void)(size))
#define G2_POOL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace g2 {

namespace {

constexpr std::size_t kClasses = TObjectPool::kMaxBlockSize / TObjectPool::kGranule;

// A free block; the link lives in the block itself. While on a list the block is
// poisoned for AddressSanitizer, so a use after free is still reported.
struct TFreeBlock {
  TFreeBlock* Next;
};

// The calling thread's lists. Zero-initialized and trivially destructible, so reaching
// them costs no guard; TThreadEnd gives the blocks back when the thread ends.
struct TFreeLists {
  std::array<TFreeBlock*, kClasses> Heads;
  std::size_t Bytes;
  bool Registered;  // TThreadEnd of this thread is constructed
  bool Ended;       // the thread's TThreadEnd has run
};
constinit thread_local TFreeLists tLists{};

constexpr std::size_t ClassOf(std::size_t aSize) { return aSize == 0 ? 0 : (aSize - 1) / TObjectPool::kGranule; }
constexpr std::size_t BlockSize(std::size_t aClass) { return (aClass + 1) * TObjectPool::kGranule; }

void ReleaseAll(TFreeLists& aLists) noexcept {
  for (std::size_t c = 0; c < kClasses; ++c) {
    TFreeBlock* block = aLists.Heads[c];
    while (block) {
      G2_POOL_UNPOISON(block, BlockSize(c));
      TFreeBlock* next = block->Next;
      ::operator delete(block);
      block = next;
    }
    aLists.Heads[c] = nullptr;
  }
  aLists.Bytes = 0;
}

struct TThreadEnd {
  ~TThreadEnd() {
    ReleaseAll(tLists);
    tLists.Ended = true;
  }
};
thread_local TThreadEnd tThreadEnd;

// Constructs the thread's TThreadEnd (the first use of a thread_local with a destructor
// registers it to run at thread end).
[[gnu::noinline]] void RegisterThreadEnd() {
  TThreadEnd* end = &tThreadEnd;
  asm volatile("" : : "r"(end) : "memory");
}

}  // namespace

void* TObjectPool::Allocate(std::size_t aSize) {
  if (aSize > kMaxBlockSize) return ::operator new(aSize);
  const std::size_t sizeClass = ClassOf(aSize);
  TFreeLists& lists = tLists;
  if (TFreeBlock* block = lists.Heads[sizeClass]) {
    G2_POOL_UNPOISON(block, BlockSize(sizeClass));
    lists.Heads[sizeClass] = block->Next;
    lists.Bytes -= BlockSize(sizeClass);
    return block;
  }
  return ::operator new(BlockSize(sizeClass));
}

void TObjectPool::Release(void* aBlock, std::size_t aSize) noexcept {
  if (!aBlock) return;
  if (aSize > kMaxBlockSize) {
    ::operator delete(aBlock);
    return;
  }
  const std::size_t sizeClass = ClassOf(aSize);
  TFreeLists& lists = tLists;
  // A thread whose lists are gone (a static object freed at exit) or that keeps its
  // share already gives the block back to the heap.
  if (lists.Ended || lists.Bytes + BlockSize(sizeClass) > kMaxFreeBytes) {
    ::operator delete(aBlock);
    return;
  }
  if (!lists.Registered) {
    lists.Registered = true;
    RegisterThreadEnd();
  }
  auto* block = static_cast<TFreeBlock*>(aBlock);
  block->Next = lists.Heads[sizeClass];
  lists.Heads[sizeClass] = block;
  lists.Bytes += BlockSize(sizeClass);
  G2_POOL_POISON(block, BlockSize(sizeClass));
}

std::size_t TObjectPool::FreeBytes() noexcept { return tLists.Bytes; }

void* TPooled::operator new(std::size_t aSize) { return TObjectPool::Allocate(aSize); }
void TPooled::operator delete(void* aBlock, std::size_t aSize) noexcept { TObjectPool::Release(aBlock, aSize); }

}  // namespace g2
