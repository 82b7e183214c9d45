// Writer of "ada.lib", replacing the file atomically.
#include "config/lib_mgt_writer.h"
#include "common/owned_descriptor.h"
#include "common/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Lib_Mgt {

namespace {

constexpr const char *LIBRARY_FILE = "ada.lib";

[[noreturn]] void raise_errno(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

// An empty name or one holding a blank is put in double quotes, so Split_Words reads it back as
// one word.
std::string directory_word(const std::string &directory) {
  if (directory.empty() || directory.find(' ') != std::string::npos)
    return "\"" + directory + "\"";
  return directory;
}

std::string entry_line(const Lib_Entry &entry) {
  return entry.name + ":" + entry.kind + ":" + entry.value + ":\n";
}

// Produces the layout Read_Library expects: a header line, an "ADAPATH=" line with each directory
// followed by a blank, then entry lines. Entries other than INFO and LINK come from entries; after
// them come the table entries whose library pointer is this file.
std::string library_text(const std::vector<Lib_Entry> &entries,
                         const Info_Table &table, const Dir_List &directories,
                         const Lib_File *library) {
  std::string text = "!ada library\nADAPATH= ";
  for (const std::string &directory : directories)
    text += directory_word(directory) + " ";
  text += "\n";
  for (const Lib_Entry &entry : entries)
    if (entry.kind != "INFO" && entry.kind != "LINK")
      text += entry_line(entry);
  for (const Lib_Entry &entry : table)
    if (entry.library == library)
      text += entry_line(entry);
  return text;
}

// The file that "ada.lib" stands for (through a symbolic link, its target).
std::string existing_library_file() {
  // The file is looked up in the current directory, and write access is checked before anything is
  // written.
  if (::access(LIBRARY_FILE, W_OK) != 0)
    raise_errno(errno, LIBRARY_FILE);
  char resolved[PATH_MAX];
  // Resolving the link makes the rename below replace the file it points to and leave the link in
  // place.
  if (::realpath(LIBRARY_FILE, resolved) == nullptr)
    raise_errno(errno, LIBRARY_FILE);
  struct stat info {};
  if (::stat(resolved, &info) != 0)
    raise_errno(errno, LIBRARY_FILE);
  // Any file that is not a regular file is refused with EISDIR.
  if (!S_ISREG(info.st_mode))
    raise_errno(EISDIR, LIBRARY_FILE);
  return resolved;
}

void write_all(int fd, const std::string &text, const std::string &name) {
  if (const int error = Write_All(fd, text.data(), text.size()))
    raise_errno(error, name);
}

} // namespace

void Write_Library(const std::vector<Lib_Entry> &entries,
                   const Info_Table &table, const Dir_List &directories,
                   const Lib_File *library) {
  std::string target = existing_library_file();
  std::string text = library_text(entries, table, directories, library);

  struct stat old_info {};
  if (::stat(target.c_str(), &old_info) != 0)
    raise_errno(errno, LIBRARY_FILE);
  // The temporary sits beside the target, so the rename stays within one file system; mkstemp
  // replaces the six X characters in place.
  std::string temporary = target + ".XXXXXX";
  Owned_Descriptor fd(::mkstemp(temporary.data()));
  if (!fd.Is_Open())
    raise_errno(errno, temporary);
  try {
    write_all(fd.Get(), text, temporary);
    // The new file takes the old file's permission bits and is flushed to disk before it replaces
    // the old one.
    if (::fchmod(fd.Get(), old_info.st_mode & 07777) != 0 ||
        ::fsync(fd.Get()) != 0)
      raise_errno(errno, temporary);
    // A failing close is reported too, since write errors can surface only at close.
    if (!fd.Close())
      raise_errno(errno, temporary);
    // rename swaps the file in one step, so readers see either the old text or the new one. Any
    // failure up to this point removes the temporary and rethrows.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      raise_errno(errno, LIBRARY_FILE);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

} // namespace Lib_Mgt
