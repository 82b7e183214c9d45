/*
 * Reads the list file through a non-blocking descriptor, buffering what read gives in read_ and
 * handing out one line per Next_Line call. When the file has nothing yet, read_more waits through
 * User_Interrupt::Wait_Readable, and outcome_of maps that wait's result to the reader's outcomes,
 * so a Ctrl-C comes back as INTERRUPTED. Next_Line scans only bytes it has not scanned before,
 * drops handed-out lines before each refill, and stops at Line_Limit. Open begins with Close,
 * which resets all state.
 */
#include "runner/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/target_cmds.h"

namespace Os_Run {

namespace {

// A failed wait, like any other value not named above, reads as CANNOT_BE_READ.
List_File_Reader::Outcome outcome_of(User_Interrupt::Wait_Outcome waited) {
  switch (waited) {
  case User_Interrupt::Wait_Outcome::READY:
    return List_File_Reader::Outcome::DONE;
  case User_Interrupt::Wait_Outcome::INTERRUPTED:
    return List_File_Reader::Outcome::INTERRUPTED;
  case User_Interrupt::Wait_Outcome::FAILED:
    break;
  }
  return List_File_Reader::Outcome::CANNOT_BE_READ;
}

} // namespace

List_File_Reader::Outcome List_File_Reader::Open(const std::string &name) {
  Close();
  // Non-blocking, so that neither the open of a FIFO with no writer nor a
  // read waits outside Wait_For_Input, where a Ctrl-C can end the wait.
  Owned_Descriptor file(
      ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  // A directory may open read-only but holds no lines, so it is refused here along with a failed
  // open or fstat.
  if (!file.Is_Open() || ::fstat(file.Get(), &info) != 0 ||
      S_ISDIR(info.st_mode))
    return Outcome::CANNOT_BE_READ;
  file_ = std::move(file);
  return Outcome::DONE;
}

List_File_Reader::Outcome List_File_Reader::Wait_For_Input() {
  return outcome_of(User_Interrupt::Wait_Readable(file_.Get()));
}

List_File_Reader::Outcome
List_File_Reader::Next_Line(std::optional<std::string> &line) {
  for (;;) {
    const std::size_t unread = read_.size() - unread_from_;
    const char *from = read_.data() + unread_from_;
    // Starting at searched_ skips bytes already known to hold no line feed, so a long line
    // arriving in pieces is not rescanned on each refill.
    const void *end = std::memchr(from + searched_, '\n', unread - searched_);
    const std::size_t length =
        end != nullptr
            ? static_cast<std::size_t>(static_cast<const char *>(end) - from)
            : unread;
    // Checked before a line is taken: with Line_Limit 4096, a 4096-byte line is taken, and a
    // 4097-byte one is refused. An unfinished line already past 4096 bytes is refused without
    // reading further.
    if (length > Line_Limit)
      return Outcome::LINE_TOO_LONG;
    if (end != nullptr) {
      line.emplace(from, length);
      unread_from_ += length + 1;
      searched_ = 0;
      return Outcome::DONE;
    }
    searched_ = unread;
    if (ended_) {
      line.reset();
      // At the end of the file, leftover text without a line feed is the last line; when nothing
      // is left, the line has no value and the buffer is emptied.
      if (unread > 0)
        line.emplace(from, unread);
      read_.clear();
      unread_from_ = searched_ = 0;
      return Outcome::DONE;
    }
    // What was given out goes before more is read.
    read_.erase(0, unread_from_);
    unread_from_ = 0;
    const Outcome read = read_more();
    if (read != Outcome::DONE)
      return read;
  }
}

void List_File_Reader::Close() {
  file_ = Owned_Descriptor();
  read_.clear();
  unread_from_ = searched_ = 0;
  ended_ = false;
}

List_File_Reader::Outcome List_File_Reader::read_more() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file_.Get(), buffer, sizeof buffer);
    if (got > 0) {
      read_.append(buffer, static_cast<std::size_t>(got));
      return Outcome::DONE;
    }
    if (got == 0) {
      ended_ = true;
      return Outcome::DONE;
    }
    // A read cut short by a signal is retried. EAGAIN means a pipe or FIFO has nothing yet, so the
    // reader waits and then reads again.
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return Outcome::CANNOT_BE_READ;
    const Outcome waited = Wait_For_Input();
    if (waited != Outcome::DONE)
      return waited;
  }
}

} // namespace Os_Run
