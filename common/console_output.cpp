#include "common/console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Console_Output {

// What standard output's buffer still holds goes first; the stream stays
// locked until the text is written, so no other thread's text comes between.
void Put(std::string_view text) {
  flockfile(stdout);
  std::fflush(stdout);
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      break;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  funlockfile(stdout);
}

void Put_Line(std::string_view text) { Put(std::string(text) + '\n'); }

void New_Line() { Put("\n"); }

} // namespace Console_Output
