// pipe2 for the tests' builds of the programs, which the linker hands to
// this wrapper (--wrap=pipe2). With ORVO_TEST_FAIL_PIPE2_CALLS set to a list
// of call numbers ("1", "2", "1,3"), those calls of pipe2 in the process,
// counted from 1, fail with EMFILE, as when the descriptors are used up; the
// others are made. Without the variable every call is made.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The call numbers the variable names; none when it is not set.
std::vector<long> failing_pipe2_calls() {
  std::vector<long> calls;
  const char *named = std::getenv("ORVO_TEST_FAIL_PIPE2_CALLS");
  if (named == nullptr)
    return calls;
  const std::string_view text(named);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    long call = 0;
    std::from_chars(text.data() + at, text.data() + comma, call);
    calls.push_back(call);
    at = comma + 1;
  }
  return calls;
}

} // namespace

extern "C" int __real_pipe2(int ends[2], int flags);

extern "C" int __wrap_pipe2(int ends[2], int flags) {
  static const std::vector<long> failing = failing_pipe2_calls();
  static std::atomic<long> made{0};
  const long call = ++made;
  if (std::ranges::find(failing, call) != failing.end()) {
    errno = EMFILE;
    return -1;
  }
  return __real_pipe2(ends, flags);
}
