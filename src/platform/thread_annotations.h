#pragma once

// Lock annotations that clang's -Wthread-safety checks: which lock guards a member, which
// a function needs held or takes. Other compilers see nothing. Internal: never installed.
//
// The standard mutexes carry no annotations in libstdc++, so the locks checked are the
// small wrappers below: TMutex (a std::mutex), TLock (held for a scope) and TUniqueLock
// (a scope's lock that a condition variable may release while it waits).

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define G2_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define G2_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) G2_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY G2_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) G2_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) G2_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) G2_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) G2_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) G2_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) G2_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) G2_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) G2_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define RETURN_CAPABILITY(x) G2_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS G2_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace g2 {

// A std::mutex that the analysis knows as a lock.
class CAPABILITY("mutex") TMutex {
public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void lock() ACQUIRE() { FMutex.lock(); }
  void unlock() RELEASE() { FMutex.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return FMutex.try_lock(); }

private:
  std::mutex FMutex;
};

// Holds aMutex for its scope.
class SCOPED_CAPABILITY TLock {
public:
  explicit TLock(TMutex& aMutex) ACQUIRE(aMutex) : FMutex(aMutex) { FMutex.lock(); }
  ~TLock() RELEASE() { FMutex.unlock(); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

private:
  TMutex& FMutex;
};

// Holds aMutex for its scope, and lets std::condition_variable_any release and take it
// again while it waits (the analysis sees it held throughout, as it is whenever the
// code runs). Unlock and Relock let the holder drop it for a while.
class SCOPED_CAPABILITY TUniqueLock {
public:
  explicit TUniqueLock(TMutex& aMutex) ACQUIRE(aMutex) : FMutex(aMutex) { FMutex.lock(); }
  ~TUniqueLock() RELEASE() {
    if (FHeld) FMutex.unlock();
  }
  TUniqueLock(const TUniqueLock&) = delete;
  TUniqueLock& operator=(const TUniqueLock&) = delete;

  void Unlock() RELEASE() {
    FMutex.unlock();
    FHeld = false;
  }
  void Relock() ACQUIRE() {
    FMutex.lock();
    FHeld = true;
  }
  // For the condition variable only.
  void lock() NO_THREAD_SAFETY_ANALYSIS {
    FMutex.lock();
    FHeld = true;
  }
  void unlock() NO_THREAD_SAFETY_ANALYSIS {
    FHeld = false;
    FMutex.unlock();
  }

private:
  TMutex& FMutex;
  bool FHeld = true;
};

}  // namespace g2
