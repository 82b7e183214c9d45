/*
 * Parses the variable once, at construction, into a list of call numbers; Next_Fails counts each
 * call atomically and reports whether its number is on that list.
 */
#include "tests/support/failing_calls.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace test_support {

Failing_Calls::Failing_Calls(const char *variable) {
  const char *named = std::getenv(variable);
  if (named == nullptr)
    return;
  const std::string_view text(named);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    long call = 0;
    // A piece that is not a number, such as the empty one in "1,,3", leaves 0 in the list, which
    // no call matches since counting starts at 1.
    std::from_chars(text.data() + at, text.data() + comma, call);
    failing_.push_back(call);
    at = comma + 1;
  }
}

bool Failing_Calls::Next_Fails() {
  const long call = ++made_;
  return std::ranges::find(failing_, call) != failing_.end();
}

} // namespace test_support
