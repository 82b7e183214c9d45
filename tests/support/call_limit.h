// A limit on a call that may never return (a reader that keeps reading at
// the end of its file, say): when the call has not returned within the
// limit, the test program ends with status 1 and a line that says so, so
// that the fault fails its test instead of holding the test run for ever.
#pragma once

#include <signal.h>
#include <unistd.h>

namespace test_support {

class Call_Limit {
public:
  explicit Call_Limit(unsigned seconds) {
    ::signal(SIGALRM, Overrun);
    ::alarm(seconds);
  }
  ~Call_Limit() {
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
  }
  Call_Limit(const Call_Limit &) = delete;
  Call_Limit &operator=(const Call_Limit &) = delete;

private:
  static void Overrun(int) {
    static const char line[] = "A call under a limit did not return in time: "
                               "the test program ends\n";
    const ssize_t ignored = ::write(2, line, sizeof line - 1);
    (void)ignored;
    ::_exit(1);
  }
};

} // namespace test_support
