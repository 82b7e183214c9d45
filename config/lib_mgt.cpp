// Reader of "ada.lib" files and its helpers.
#include "config/lib_mgt.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/console_output.h"
#include "common/owned_descriptor.h"

namespace Lib_Mgt {

namespace {

void write_error_line(const std::string &path) {
  Console_Output::Put_Line("error reading: " + path);
}

[[noreturn]] void raise_errno(int error, const std::string &path) {
  throw std::system_error(error, std::generic_category(), path);
}

// The whole file; lines of any length are kept whole.
std::string read_file(const std::string &path) {
  // O_CLOEXEC keeps the descriptor out of programs run later through exec.
  const Owned_Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Is_Open())
    raise_errno(errno, path);
  struct stat info {};
  // A directory can be opened read-only, so it is refused here with EISDIR; a failing fstat is not
  // treated as an error.
  if (::fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode))
    raise_errno(EISDIR, path);
  std::string content;
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    // An interrupted read is retried rather than reported.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      raise_errno(errno, path);
    if (n == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

// Lines end at a line feed; a last line without one still counts.
std::vector<std::string> split_lines(const std::string &content) {
  // "a\nb" and "a\nb\n" both give two lines, "\n\n" gives two empty lines, and an empty file gives
  // none.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_search_path_line(const std::string &line) {
  return line.starts_with(SEARCH_PATH_PREFIX);
}

} // namespace

Lib_File_Ptr Read_Library(const std::string &path) {
  std::vector<std::string> lines;
  try {
    lines = split_lines(read_file(path));
  } catch (const std::system_error &) {
    // The error line is written, then the same exception goes on to the caller.
    write_error_line(path);
    throw;
  }
  auto library = std::make_shared<Lib_File>();
  if (lines.size() < 2)
    return library; // ended before the search path: nothing to add
  if (!is_search_path_line(lines[1])) {
    write_error_line(path);
    throw BAD_ADA_LIB_FORMAT();
  }
  library->search_path = lines[1];
  std::size_t i = 2;
  // Each continuation line loses its eight-character "ADAPATH=" prefix and is appended behind a
  // blank, so "ADAPATH= a" followed by "ADAPATH= b" gives "ADAPATH= a  b".
  for (; i < lines.size() && is_search_path_line(lines[i]); ++i)
    library->search_path += " " + lines[i].substr(8);
  // Every remaining line, empty ones included, becomes an entry, even an "ADAPATH=" line that
  // follows an entry line.
  for (; i < lines.size(); ++i) {
    Entry_Fields fields = Split_Entry(lines[i]);
    library->entries.push_back(
        Lib_Entry{library.get(), fields.value, fields.kind, fields.name});
  }
  return library;
}

// For "P:NLPS:p.o:", first is 1, second 6 and last 10, giving name "P", kind "NLPS" and value
// "p.o". The last character is dropped whether or not it is a colon.
Entry_Fields Split_Entry(const std::string &line) {
  Entry_Fields fields;
  std::size_t first = line.find(':');
  std::size_t second = first == std::string::npos ? std::string::npos
                                                  : line.find(':', first + 1);
  std::size_t last = line.empty() ? 0 : line.size() - 1; // the closing colon
  if (first != std::string::npos)
    fields.name = line.substr(0, first);
  if (second == std::string::npos) {
    fields.value = line.substr(0, last);
    return fields;
  }
  fields.kind = line.substr(first + 1, second - first - 1);
  // With nothing between the second colon and the last character, as in "P:K::", the value stays
  // empty.
  if (last > second + 1)
    fields.value = line.substr(second + 1, last - second - 1);
  return fields;
}

// previous starts as separator, so leading separators are skipped. Splitting a "b c" d at blanks
// gives a, b c and d; "" gives an empty word; an unclosed quote leaves the rest of the text, quote
// included, as the last word.
Dir_List Split_Words(const std::string &text, char separator) {
  Dir_List words;
  std::size_t start = 0;
  bool in_quote = false;
  char previous = separator;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_quote) {
      if (c == '"') {
        words.push_back(text.substr(start + 1, i - start - 1));
        in_quote = false;
      }
    } else if (c == '"') {
      start = i;
      in_quote = true;
    } else if (c == separator) {
      // A separator right after a closing quote pushes nothing, because the quoted word was
      // already pushed at the quote.
      if (previous != separator && previous != '"')
        words.push_back(text.substr(start, i - start));
    } else if (previous == separator) {
      start = i;
    }
    previous = c;
  }
  if (previous != separator && previous != '"')
    words.push_back(text.substr(start));
  return words;
}

Dir_List Path_Directories(const Lib_File &library) {
  // A search path no longer than its eight-character prefix has no directories.
  if (library.search_path.size() <= 8)
    return Dir_List();
  return Split_Words(library.search_path.substr(8), ' ');
}

Unit_Attributes Parse_Attributes(const std::string &code) {
  Unit_Attributes set;
  if (code == "INFO") {
    set.set(INFO_LIB_ENTRY);
    return set;
  }
  if (code == "LINK") {
    set.set(LINK_LIB_ENTRY);
    return set;
  }
  struct Letter {
    char letter;
    Unit_Attribute flag;
  };
  static const Letter optional[] = {
      {'D', U_DEFS_INLINES}, {'U', U_UNCOMPILED}, {'M', U_MAIN_PROGRAM},
      {'T', U_HAS_TASK},     {'E', U_ELABORATE},  {'B', U_NO_BODY_NEEDED},
  };
  // Optional letters must come in the order D U M T E B, each at most once; a letter out of that
  // order is left for the class places.
  std::size_t p = 0;
  for (const Letter &l : optional)
    if (p < code.size() && code[p] == l.letter) {
      set.set(l.flag);
      ++p;
    }

  // The four class places, each always taking one character.
  static const std::vector<std::vector<Letter>> places = {
      {{'N', U_NONGENERIC},
       {'G', U_GENERIC},
       {'I', U_INSTANTIATION},
       {'S', U_SHARED_INST}},
      {{'S', U_SUBUNIT}, {'L', U_LIBUNIT}},
      {{'S', U_SUBPROGRAM}, {'P', U_PACKAGE}, {'T', U_TASK}},
      {{'S', U_SPEC}, {'B', U_BODY}},
  };
  // Each place consumes one character even when it matches none of its letters. For "NLPS", N
  // gives U_NONGENERIC, L gives U_LIBUNIT, P gives U_PACKAGE and S gives U_SPEC.
  for (const auto &place : places) {
    if (p >= code.size())
      break; // a short code: nothing more to decode
    for (const Letter &l : place)
      if (code[p] == l.letter)
        set.set(l.flag);
    ++p;
  }
  return set;
}

} // namespace Lib_Mgt
