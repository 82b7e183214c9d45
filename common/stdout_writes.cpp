/*
 * Sends standard-output writes either straight to descriptor 1 or through stdio, and keeps the
 * first failure's error number in one atomic so a program can check at its end. Put flushes after
 * each text and First_Failure flushes before reading, so failures of buffered bytes are noted too.
 */
#include "common/stdout_writes.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "common/write_all.h"

namespace Stdout_Writes {

namespace {

// Writers on several threads may fail at once; the first to note wins.
std::atomic<int> first_failure{0};

} // namespace

void Note_Failure(int error) {
  int none = 0;
  // The exchange succeeds only while the slot still holds 0, so later failures never replace the
  // first; an error of 0 is stored as EIO so a failure never reads as success.
  first_failure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

void Write(const void *data, std::size_t count) {
  if (const int error = Write_All(STDOUT_FILENO, data, count))
    Note_Failure(error);
}

void Put(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    Note_Failure(errno);
  Flush();
}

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

} // namespace Stdout_Writes
