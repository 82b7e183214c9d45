// pipe2 for the tests' builds of the programs, which the linker hands to
// this wrapper (--wrap=pipe2). The calls that ORVO_TEST_FAIL_PIPE2_CALLS
// names fail with EMFILE, as when the descriptors are used up; the others
// are made.
#include <cerrno>

#include "tests/support/failing_calls.h"

extern "C" int __real_pipe2(int ends[2], int flags);

extern "C" int __wrap_pipe2(int ends[2], int flags) {
  static test_support::Failing_Calls calls("ORVO_TEST_FAIL_PIPE2_CALLS");
  if (calls.Next_Fails()) {
    errno = EMFILE;
    return -1;
  }
  return __real_pipe2(ends, flags);
}
