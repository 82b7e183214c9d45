/*
 * Writes text to standard output, flushing after every call so each line appears at once.
 */
#include "runner/runner_output.h"

#include <cstdio>

namespace Runner_Output {

void Put(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Put_Line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void New_Line() { Put_Line(""); }

} // namespace Runner_Output
