// Replaces the plain (not over-aligned) forms of operator new and delete for
// the test program, on top of malloc and free.
#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The largest request size seen since the last reset; atomic because allocations may come from any
// thread of the test program.
std::atomic<std::size_t> largest_size{0};

void *allocate(std::size_t n) {
  std::size_t seen = largest_size.load(std::memory_order_relaxed);
  // On a failed exchange, compare_exchange_weak reloads seen with the current value, so the loop
  // ends once the stored value is at least n. For example, with seen 100 and n 300 it stores 300,
  // but if another thread stores 500 first, seen becomes 500 and the loop stops.
  while (n > seen && !largest_size.compare_exchange_weak(
                         seen, n, std::memory_order_relaxed)) {
  }
  // A zero-byte request asks malloc for one byte, since malloc(0) may return null and would then
  // throw; the recorded size stays 0.
  return std::malloc(n == 0 ? 1 : n);
}

void *allocate_or_throw(std::size_t n) {
  void *p = allocate(n);
  // Only the throwing forms turn a null result into bad_alloc; the nothrow forms return the null
  // as it is.
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}
} // namespace

namespace allocation_watch {
void reset() { largest_size.store(0); }
std::size_t largest() { return largest_size.load(); }
} // namespace allocation_watch

void *operator new(std::size_t n) { return allocate_or_throw(n); }
void *operator new[](std::size_t n) { return allocate_or_throw(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  return allocate(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
  return allocate(n);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
// The sized forms ignore the size, because free does not need it.
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
