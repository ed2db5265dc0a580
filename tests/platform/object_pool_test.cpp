/*
 * Checks a memory pool that keeps released blocks in free lists per thread and hands them out
 * again by size class. Sizes are rounded up to a granule, and the caller gives the size again on
 * release because that picks the list. FreeBytes reports what the calling thread keeps, so the
 * tests that count bytes run on a fresh thread. Objects derived from TPooled and containers with
 * TPoolAllocator are checked to use the same lists.
 */
#include "object_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace g2 {
namespace {

void* Take(std::size_t aSize) { return TObjectPool::Allocate(aSize); }

// The size a block takes in the pool: rounded up to a whole number of granules. With a granule of
// 16, 40 bytes give (40 + 15) / 16 = 3 granules, so 48.
constexpr std::size_t BlockSize(std::size_t aSize) {
  return (aSize + TObjectPool::kGranule - 1) / TObjectPool::kGranule * TObjectPool::kGranule;
}

// Runs aBody on a new thread, whose free lists start empty whatever other tests left.
template <class TBody>
void OnFreshThread(TBody aBody) {
  // Joins before returning, so aBody may use the caller's locals by reference.
  std::thread(aBody).join();
}

TEST(ObjectPool, ReleasedBlockServesTheNextAllocationOfItsSizeClass) {
  OnFreshThread([] {
    void* block = Take(40);
    std::memset(block, 0xAB, 40);
    TObjectPool::Release(block, 40);
    EXPECT_EQ(TObjectPool::FreeBytes(), BlockSize(40));
    // 33..48 bytes share one class; 64 is another.
    void* other = Take(64);
    EXPECT_NE(other, block);
    // 48 bytes round up to the same class as the 40 released, so the very same block must come
    // back.
    void* again = Take(48);
    EXPECT_EQ(again, block);
    TObjectPool::Release(other, 64);
    TObjectPool::Release(again, 48);
  });
}

TEST(ObjectPool, KeepsAtMostItsBoundAndNoLargeBlocks) {
  OnFreshThread([] {
    // One byte over the largest pooled size: the block bypasses the free lists, and nothing is
    // counted as free.
    void* large = Take(TObjectPool::kMaxBlockSize + 1);
    TObjectPool::Release(large, TObjectPool::kMaxBlockSize + 1);
    EXPECT_EQ(TObjectPool::FreeBytes(), 0u);

    // Enough blocks for twice the bound. They are all taken before the first is released;
    // releasing in between would reuse one block and never reach the bound.
    const std::size_t count = 2 * TObjectPool::kMaxFreeBytes / TObjectPool::kMaxBlockSize;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(Take(TObjectPool::kMaxBlockSize));
    for (void* block : blocks) TObjectPool::Release(block, TObjectPool::kMaxBlockSize);
    EXPECT_EQ(TObjectPool::FreeBytes(), TObjectPool::kMaxFreeBytes);
  });
}

// The virtual destructor matters for the size: deleting through TBase then passes the size of the
// real object to a class's sized operator delete.
struct TBase : TPooled {
  virtual ~TBase() = default;
  int Value = 1;
};
struct TDerived : TBase {
  // Makes TDerived much larger than TBase, so a release with the base's size would show in
  // FreeBytes.
  char Payload[200] = {};
};

TEST(ObjectPool, ObjectDeletedThroughItsBaseGivesBackTheSizeItWasMadeWith) {
  OnFreshThread([] {
    std::unique_ptr<TBase> object = std::make_unique<TDerived>();
    void* address = object.get();
    object.reset();
    EXPECT_EQ(TObjectPool::FreeBytes(), BlockSize(sizeof(TDerived)));
    void* again = Take(sizeof(TDerived));
    EXPECT_EQ(again, address);
    TObjectPool::Release(again, sizeof(TDerived));
  });
}

// The blocks come from the test's thread but count as free on the thread that releases them.
TEST(ObjectPool, BlocksMayBeReleasedOnAnotherThreadWhichGivesThemBackAtItsEnd) {
  std::vector<void*> made;
  for (int i = 0; i < 10; ++i) made.push_back(Take(100));
  OnFreshThread([&made] {
    for (void* block : made) TObjectPool::Release(block, 100);
    EXPECT_EQ(TObjectPool::FreeBytes(), made.size() * BlockSize(100));
    // The blocks go back to the heap when this thread ends (LeakSanitizer checks).
  });
}

TEST(ObjectPool, ContainerStorageComesFromThePool) {
  OnFreshThread([] {
    const void* storage = nullptr;
    {
      // The inner scope destroys the vector, which releases its storage; a second vector of equal
      // size must then get the same address.
      std::vector<int, TPoolAllocator<int>> values(20, 7);
      storage = values.data();
    }
    EXPECT_EQ(TObjectPool::FreeBytes(), BlockSize(20 * sizeof(int)));
    std::vector<int, TPoolAllocator<int>> next(20, 8);
    EXPECT_EQ(static_cast<const void*>(next.data()), storage);
  });
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ObjectPoolDeathTest, UseOfAFreeBlockIsReported) {
  void* block = Take(32);
  TObjectPool::Release(block, 32);
  // The write runs in a child process that is expected to die with this text. Byte 20 lies inside
  // the 32 released, and volatile keeps the compiler from dropping the write.
  EXPECT_DEATH(static_cast<volatile char*>(block)[20] = 1, "use-after-poison");
}
#endif

}  // namespace
}  // namespace g2
