/*
 * Finds and reads configuration files and stores their entry lines, unevaluated, in the entry
 * table. read_config_paths reads an explicit ':'-separated list, and read_config_path walks a
 * null-terminated search list, stopping at the first entry that yields a file. Both set
 * config_reading_started, so once either has begun, later calls to either read nothing. Each file
 * goes through read_config_file and parse_config_buffer, which loads it once (repeats are skipped)
 * and picks the line parser by its magic string. include, ALTERNATE and ADAPATH lines lead back
 * into read_config_file through read_nested_file, whose static counter bounds the nesting.
 */
#include "config/tesk_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console_output.h"
#include "config/config_diagnostics.h"
#include "config/config_eval.h"
#include "config/config_files_read.h"
#include "config/config_paths.h"
#include "config/config_state.h"
#include "config/config_subst.h"
#include "config/config_table.h"
#include "config/string_ops.h"

namespace Tesk_Config {

namespace {

// The default search list and the texts it points to.
std::vector<std::string> default_search_texts;
// Null-terminated pointers into default_search_texts; config_search_list points at this storage,
// so it has to be rebuilt whenever the texts change.
std::vector<const char *> default_search_list;

// The cast keeps characters above 127 from reaching std::isspace as negative values, which it does
// not accept.
bool is_white(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the configuration file of a directory and, in library mode, its
// "ada.lib". `found` tells whether either existed as a regular file; the
// answer is the result of the last one read.
int read_directory_files(const char *directory, bool &found) {
  const int saved_errno =
      errno; // probing for missing files leaves it as it was
  found = false;
  int result = 0;
  std::string config = join_path(directory, config_file_name);
  if (file_kind(config.c_str()) == File_Kind_Regular) {
    found = true;
    result = parse_config_buffer(config.c_str());
  }
  if (config_library_mode) {
    std::string library = join_path(directory, "ada.lib");
    if (file_kind(library.c_str()) == File_Kind_Regular) {
      found = true;
      // With both files present in library mode, ada.lib is read second and its result replaces
      // that of the configuration file.
      result = parse_config_buffer(library.c_str());
    }
  }
  // errno is put back only when neither file existed; once one was parsed, whatever errno the
  // parse left stands.
  if (!found)
    errno = saved_errno;
  return result;
}

// Splits a directive line and substitutes its file words; answers the count.
int directive_words(char *line, char **words, const char *path,
                    int line_number) {
  // Word 0 is the directive name itself, so substitution starts at word 1, and each later word is
  // replaced by what expand_config_variables answers.
  int count = split_words(line, words, Word_Slots);
  for (int i = 1; i < count; ++i)
    words[i] = expand_config_variables(words[i], path, line_number);
  return count;
}

// Reads a file named inside another (include, ALTERNATE, ADAPATH). A chain
// deeper than Include_Depth_Limit ends the program with an Error line
// instead of exhausting the stack.
int read_nested_file(const char *name, const char *path, int line_number) {
  // The counter is shared by include, ALTERNATE and ADAPATH and stays raised for the whole nested
  // read, so it measures the chain of files open at once, not the total read.
  static int depth = 0;
  if (depth >= Include_Depth_Limit) {
    config_error_at(path, line_number,
                    "Config file \"%s\" nests more than %d files deep", name,
                    Include_Depth_Limit);
    end_with_correction_note(nullptr);
  }
  ++depth;
  const int result = read_config_file(name, path);
  --depth;
  return result;
}

void include_files(char *line, const char *path, int line_number) {
  char *words[Word_Slots];
  int count = directive_words(line, words, path, line_number);
  for (int i = 1; i < count; ++i) {
    if (config_verbose)
      Console_Output::Put_Line(std::string("? Including \"") + words[i] + "\"");
    // A nonzero answer is only warned about; the remaining words are still read.
    if (read_nested_file(words[i], path, line_number) != 0)
      config_warning_at(path, line_number, "%s %s failed", "include", words[i]);
  }
}

// Answers whether one of the files counts as taken.
bool switch_to_alternates(char *line, const char *path, int line_number) {
  char *words[Word_Slots];
  int count = directive_words(line, words, path, line_number);
  bool taken = false;
  for (int i = 1; i < count; ++i) {
    if (config_verbose)
      Console_Output::Put_Line(
          std::string("? Switching to alternative file \"") + words[i] + "\"");
    // Every answer other than -1 counts as taken, other nonzero answers included, and all words
    // are read even after one is taken.
    if (read_nested_file(words[i], path, line_number) != -1)
      taken = true;
  }
  return taken;
}

} // namespace

int read_config_paths(const char *list) {
  if (list == nullptr)
    return config_fail(EINVAL);
  if (config_reading_started)
    return config_fail(EACCES);
  config_reading_started = true;
  // split_fields writes NULs into the text it splits, so the caller's list is copied first; the
  // path pointers point into that copy.
  char *copy = keep_string(list);
  // One slot beyond the limit lets an over-long list show itself: with Config_Path_Limit 16, a
  // list of 17 or more paths gives a count above 16 and is refused before any file is read, with
  // reading already marked as started.
  char *paths[Config_Path_Limit + 1];
  int count = split_fields(copy, paths, Config_Path_Limit + 1);
  if (count > Config_Path_Limit) {
    config_error(config_tool_name,
                 "Too many configuration files in \"%s\" (at most %d)", list,
                 Config_Path_Limit);
    return config_fail(EINVAL);
  }
  int result = 0;
  // Every path is read even after a failure; the answer is the last nonzero result, or 0 when all
  // succeeded.
  for (int i = 0; i < count; ++i) {
    int r = read_config_file(paths[i], nullptr);
    if (r != 0)
      result = r;
  }
  return result;
}

int read_config_file(const char *path, const char *including) {
  if (path == nullptr)
    return config_fail(EACCES);
  // Declared at function scope because path may be pointed at its text and is used after the if.
  std::string joined;
  // Only paths beginning "../" are taken relative to the including file's directory; other
  // relative paths stay relative to the working directory.
  if (including != nullptr && std::string_view(path).starts_with("../")) {
    if (auto directory = directory_name(including)) {
      joined = join_path(directory->c_str(), path);
      path = joined.c_str();
    }
  }
  switch (file_kind(path)) {
  case File_Kind_Directory: {
    bool found;
    int result = read_directory_files(path, found);
    // A directory holding neither file fails with EACCES; one holding a file answers that file's
    // result.
    return found ? result : config_fail(EACCES);
  }
  case File_Kind_Regular:
    return parse_config_buffer(path);
  default:
    return config_fail(EACCES);
  }
}

int read_config_path() {
  // A second call, or one after read_config_paths, answers 0 without reading.
  if (config_reading_started)
    return 0;
  config_reading_started = true;
  if (config_search_list == nullptr)
    build_config_search_list();
  int result = 0;
  bool stop = false;
  // With the list "./" then a KOVRA_HOME directory: if "./" holds neither file, result is left as
  // it was and the walk moves on. A path that is neither directory nor regular file sets a failure
  // result but does not stop the walk. The first file found replaces result and ends it.
  for (const char *const *entry = config_search_list;
       *entry != nullptr && !stop; ++entry) {
    switch (file_kind(*entry)) {
    case File_Kind_Directory: {
      bool found;
      int r = read_directory_files(*entry, found);
      if (found) {
        result = r;
        stop = true;
      }
      break;
    }
    case File_Kind_Regular:
      result = parse_config_buffer(*entry);
      stop = true;
      break;
    default:
      result = config_fail(EACCES);
      break;
    }
  }
  // The TESK and TARGET_DIR/lib follow-ups happen only in library mode after a successful search,
  // and their own results do not change the answer.
  if (result != 0 || !config_library_mode)
    return result;
  if (const char *tesk = get_config_value("TESK"))
    read_config_file(tesk, nullptr);
  if (const char *target_dir = get_config_value("TARGET_DIR")) {
    std::string lib = join_path(target_dir, "lib");
    read_config_file(lib.c_str(), nullptr);
  }
  return result;
}

void build_config_search_list() {
  // All texts are added before any pointer is taken, because emplace_back may reallocate the
  // vector and move the strings, changing their c_str pointers.
  default_search_texts.clear();
  default_search_texts.emplace_back("./");
  // KOVRA_BSP and KOVRA_HOME are searched only outside library mode; the callout's answer is
  // searched in both modes.
  if (!config_library_mode) {
    if (const char *bsp = std::getenv("KOVRA_BSP"))
      default_search_texts.emplace_back(bsp);
    if (const char *home = std::getenv("KOVRA_HOME"))
      default_search_texts.emplace_back(home);
  }
  if (config_home_callout != nullptr) {
    if (const char *answer = config_home_callout())
      default_search_texts.emplace_back(answer);
  }
  default_search_list.clear();
  for (const auto &text : default_search_texts)
    default_search_list.push_back(text.c_str());
  // The null ends read_config_path's walk.
  default_search_list.push_back(nullptr);
  config_search_list = default_search_list.data();
}

int parse_config_buffer(const char *path) {
  config_file_record *record = nullptr;
  char *text = load_config_file(path, &record);
  // A file that cannot be opened, or was already read, answers 0, so reading a file twice is not
  // an error.
  if (text == nullptr)
    return 0;
  const char *file = record->path; // lives as long as the entries
  // The library magic is tried first and only in library mode; outside it, an "!ada library" file
  // falls through to the error below.
  if (config_library_mode && is_library_magic(text))
    return parse_library_lines(file, text);
  if (is_config_magic(text))
    return parse_config_lines(file, text);
  config_error(config_tool_name, "Don't recognize magic string for file \"%s\"",
               file);
  return config_fail(ENOENT);
}

char *load_config_file(const char *path, config_file_record **record) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  config_file_record *known = nullptr;
  // An answer of 1 marks a file already read: the descriptor is closed, errno becomes EAGAIN and
  // no text is given.
  if (note_file_read(path, fd, &known) == 1) {
    ::close(fd);
    if (config_verbose)
      Console_Output::Put_Line(std::string("? Already read \"") + path + "\"");
    set_config_errno(EAGAIN);
    return nullptr;
  }
  if (config_verbose)
    Console_Output::Put_Line(std::string("? Reading file \"") + path + "\"");
  char *text = read_open_file(fd);
  // errno is saved across close so that the caller sees the errno left by the read.
  int saved = errno;
  ::close(fd);
  errno = saved;
  known->text = static_cast<char *>(keep_block(text));
  if (record != nullptr)
    *record = known;
  return text;
}

// Ends the current line in place and answers the start of the next; at the end of the text it
// answers the position of the closing NUL, which ends the callers' loops. A backslash before a
// line feed joins the lines: both become blanks and line is counted up, so a, backslash, line
// feed, b yields the line "a  b".
char *next_config_line(const char *path, int &line, char *position) {
  char *p = position;
  for (; *p != '\0'; ++p) {
    if (*p == '\n') {
      *p = '\0';
      return p + 1;
    }
    if (*p != '\\')
      continue;
    if (p[1] == '\n') {
      ++line;
      // The continuation is counted before this check, so the error names the line beginning with
      // '#'; the lines are still joined.
      if (p[2] == '#')
        config_error_at(path, line, "Illegal line continuation into comment");
      p[0] = ' ';
      p[1] = ' ';
      ++p;
    } else if (p[1] == '\\') {
      ++p;
    }
  }
  return p;
}

int parse_config_lines(const char *path, char *text) {
  // The first line, the magic string, is passed over unparsed, and the line after it is numbered
  // 2. Continuations count line up inside next_config_line before a line is handled, so a joined
  // line is given the number of its last physical line.
  int line = 2;
  char *p = next_config_line(path, line, text);
  // Once an ALTERNATE file counts as taken, later entry lines of this file are ignored, while
  // include and ALTERNATE lines are still followed.
  bool skip = false;
  while (*p != '\0') {
    char *logical = p;
    p = next_config_line(path, line, p);
    // These prefix tests skip no white space: an indented include or ALTERNATE goes to
    // parse_entry_line, which refuses it for the blank after its name.
    if (std::string_view(logical).starts_with("include"))
      include_files(logical, path, line);
    else if (std::string_view(logical).starts_with("ALTERNATE")) {
      if (switch_to_alternates(logical, path, line))
        skip = true;
    } else if (!skip)
      parse_entry_line(logical, 0, path, line);
    ++line;
  }
  return 0;
}

int parse_library_lines(const char *path, char *text) {
  // Here the line after the magic line is numbered 1.
  int line = 1;
  char *p = next_config_line(path, line, text);
  while (*p != '\0') {
    char *logical = p;
    p = next_config_line(path, line, p);
    if (std::string_view(logical).starts_with("ADAPATH=")) {
      char *words[Word_Slots];
      // ADAPATH words get no variable substitution. Word 0, the one beginning "ADAPATH=", is
      // skipped, so a path written directly after '=' is not read.
      int count = split_words(logical, words, Word_Slots);
      for (int i = 1; i < count; ++i)
        read_nested_file(words[i], path, line);
    } else if (parse_entry_line(logical, 1, path, line) == 1) {
      break;
    }
    ++line;
  }
  return 0;
}

int parse_entry_line(char *line, int library, const char *path,
                     int line_number) {
  char *p = line;
  while (is_white(*p))
    ++p;
  // A name starts with a letter; letters, digits and punctuation follow up to the ':', which is
  // itself punctuation, hence the explicit test.
  if (!std::isalpha(static_cast<unsigned char>(*p)))
    return 1;
  char *name = p;
  while (*p != '\0' && *p != ':' &&
         (std::isalnum(static_cast<unsigned char>(*p)) ||
          std::ispunct(static_cast<unsigned char>(*p))))
    ++p;
  // "FOO: bar" gives the name FOO and the value " bar"; "FOO BAR: x" stops at the blank and is
  // refused with 1.
  if (*p != ':')
    return 1;
  *p = '\0';
  // The value points into the loaded file text, untrimmed and unevaluated.
  char *value = p + 1;
  if (library && bad_library_value(value))
    return 1;
  config_entry *entry =
      insert_config_entry(name, config_table, path, line_number);
  entry->text = value;
  return 0;
}

int is_config_magic(const char *text) {
  return std::string_view(text).starts_with("!CONFIG") ? 1 : 0;
}
int is_library_magic(const char *text) {
  return std::string_view(text).starts_with("!ada library") ? 1 : 0;
}

// "a:b c" passes, since the scan stops at the first ':'; "a b:c" is refused for its blank.
int bad_library_value(const char *value) {
  if (value[0] == '#')
    return 1;
  for (const char *p = value; *p != '\0' && *p != ':'; ++p)
    if (*p == ' ')
      return 1;
  return 0;
}

void forget_default_search_list() {
  default_search_list.clear();
  default_search_texts.clear();
}

} // namespace Tesk_Config
