// The configuration-file reader: finds and reads "!CONFIG" files (and, in
// library mode, "ada.lib" files), follows include and ALTERNATE lines, keeps
// the list of files read and stores every entry line, unevaluated, in the
// entry table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/string_ops.h"

struct config_file_record {
  config_file_record *next;
  char *path;           // the path under which the file was opened
  std::uint64_t inode;  // kept whole: 64-bit inode numbers stay distinct
  std::uint64_t device;
  char *text;           // the whole file and a NUL, or null
};

// How deeply files may include one another (include, ALTERNATE, ADAPATH).
inline constexpr int INCLUDE_DEPTH_LIMIT = 1000;

// The most paths an explicit path list may hold.
inline constexpr int CONFIG_PATH_LIMIT = PATH_SLOTS;

int read_config_paths(const char *list);
int read_config_path();
int read_config_file(const char *path, const char *including);
int parse_config_buffer(const char *path);
char *load_config_file(const char *path, config_file_record **record = nullptr);
int note_file_read(const char *path, int fd, config_file_record **record);
int parse_config_lines(const char *path, char *text);
int parse_library_lines(const char *path, char *text);
char *next_config_line(const char *path, int &line, char *position);
int parse_entry_line(char *line, int library, const char *path, int line_number);
int is_config_magic(const char *text);
int is_library_magic(const char *text);
int bad_library_value(const char *value);
void build_config_search_list();

// The paths of the files read joined by ":".
std::string join_files_read();
int count_files_read();
std::vector<std::string> list_files_read();
// Each path on standard error as a tab, the path and a line feed.
void print_files_read();

// Empties the files-read list (the records' storage goes with
// release_config_storage) and forgets the default search list.
void forget_files_read();
