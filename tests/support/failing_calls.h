// The calls of one function that a test build makes fail: an environment
// variable lists their numbers ("1", "2", "1,3"), counted from 1 over the
// whole process; without the variable no call fails.
#pragma once

#include <atomic>
#include <vector>

namespace test_support {

class Failing_Calls {
public:
  explicit Failing_Calls(const char *variable);
  // Counts a call; whether it is one of those that fail.
  bool Next_Fails();

private:
  std::vector<long> failing_;
  std::atomic<long> made_{0};
};

} // namespace test_support
