// pthread_create for the tests' builds of the programs. The program defines
// it, so that it comes before the C library's for every caller, the C++
// library's std::thread included; it hands each call on to the next
// definition (the C library's, or a sanitizer's in front of it). The calls
// that ORVO_TEST_FAIL_THREAD_CALLS names fail with EAGAIN, as when a limit on
// threads or tasks is reached; the others are made.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

#include "tests/support/failing_calls.h"

namespace {

using Create_Function = int (*)(pthread_t *, const pthread_attr_t *,
                                void *(*)(void *), void *);

Create_Function next_create() {
  static const auto next =
      reinterpret_cast<Create_Function>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                              void *(*start)(void *), void *argument) noexcept {
  static test_support::Failing_Calls calls("ORVO_TEST_FAIL_THREAD_CALLS");
  if (calls.Next_Fails())
    return EAGAIN;
  return next_create()(thread, attr, start, argument);
}
