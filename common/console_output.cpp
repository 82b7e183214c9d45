#include "common/console_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "common/write_all.h"

namespace Console_Output {

namespace {

// Writers on several threads may fail at once; the first to note wins.
std::atomic<int> first_failure{0};

void Note_Failure(int error) {
  int none = 0;
  first_failure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

} // namespace

// What standard output's buffer still holds goes first; the stream stays
// locked until the text is written, so no other thread's text comes between.
void Put(std::string_view text) {
  flockfile(stdout);
  Flush();
  if (const int error = Write_All(STDOUT_FILENO, text.data(), text.size()))
    Note_Failure(error);
  funlockfile(stdout);
}

void Put_Line(std::string_view text) { Put(std::string(text) + '\n'); }

void New_Line() { Put("\n"); }

int Flush() {
  const int result = std::fflush(stdout);
  if (result != 0)
    Note_Failure(errno);
  return result;
}

int First_Failure() {
  Flush();
  if (std::ferror(stdout))
    Note_Failure(EIO);
  return first_failure.load();
}

} // namespace Console_Output
