// The "-f" file of executable names, read a line at a time whatever kind of
// file it is: a regular file, a pipe or FIFO, a terminal or another device.
// Where it has nothing to give yet (a FIFO whose writer has not come, a
// writer that has not written the next name), the reader waits; a Ctrl-C
// ends such a wait.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/owned_descriptor.h"

namespace Os_Run {

class List_File_Reader {
public:
  enum class Outcome { DONE, CANNOT_BE_READ, INTERRUPTED, LINE_TOO_LONG };

  // No file name is longer: a longer line is no name, and reading on in
  // search of its end could go on for ever (-f /dev/zero).
  static constexpr std::size_t Line_Limit = 4096;

  // Opens the file for reading; the open itself never waits.
  // CANNOT_BE_READ for a directory or a file that does not open for reading.
  Outcome Open(const std::string &name);
  bool Is_Open() const { return file_.Is_Open(); }
  // Waits until the file has text to give or has reached its end.
  Outcome Wait_For_Input();
  // The next line, whole, without its line feed; no value at the end of the
  // file. Lines of up to Line_Limit bytes are taken, the last one also
  // without its line feed; a longer one is LINE_TOO_LONG. Each byte is
  // looked at once, and no more than about one line is held.
  Outcome Next_Line(std::optional<std::string> &line);
  void Close();

private:
  // Appends what the file gives to the text read, waiting while it gives
  // nothing yet; sets ended_ at its end.
  Outcome read_more();

  Owned_Descriptor file_;
  // What was read: the lines given out end before unread_from_; from there
  // on, searched_ bytes are known to hold no line feed.
  std::string read_;
  std::size_t unread_from_ = 0;
  std::size_t searched_ = 0;
  bool ended_ = false;
};

} // namespace Os_Run
