// The "-f" file of executable names, read a line at a time whatever kind of
// file it is: a regular file, a pipe or FIFO, a terminal or another device.
// Where it has nothing to give yet (a FIFO whose writer has not come, a
// writer that has not written the next name), the reader waits; a Ctrl-C
// ends such a wait.
#pragma once

#include <optional>
#include <string>

#include "common/owned_descriptor.h"

namespace Os_Run {

class List_File_Reader {
public:
  enum class Outcome { DONE, CANNOT_BE_READ, INTERRUPTED };

  // Opens the file for reading; the open itself never waits.
  // CANNOT_BE_READ for a directory or a file that does not open for reading.
  Outcome Open(const std::string &name);
  bool Is_Open() const { return file_.Is_Open(); }
  // Waits until the file has text to give or has reached its end.
  Outcome Wait_For_Input();
  // The next line, whole, without its line feed; no value at the end of the
  // file. Lines of any length are taken, the last one also without its line
  // feed.
  Outcome Next_Line(std::optional<std::string> &line);
  void Close();

private:
  // Appends what the file gives to the unread text, waiting while it gives
  // nothing yet; sets ended_ at its end.
  Outcome read_more();

  Owned_Descriptor file_;
  std::string unread_;
  bool ended_ = false;
};

} // namespace Os_Run
