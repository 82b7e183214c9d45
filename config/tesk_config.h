// The configuration-file reader: finds and reads "!CONFIG" files (and, in
// library mode, "ada.lib" files), follows include and ALTERNATE lines, notes
// each file in the list of files read (config_files_read.h) and stores every
// entry line, unevaluated, in the entry table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_files_read.h"
#include "config/string_ops.h"

namespace Tesk_Config {

// How deeply files may include one another (include, ALTERNATE, ADAPATH).
inline constexpr int Include_Depth_Limit = 1000;

// The most paths an explicit path list may hold.
inline constexpr int Config_Path_Limit = Path_Slots;

int read_config_paths(const char *list);
int read_config_path();
int read_config_file(const char *path, const char *including);
int parse_config_buffer(const char *path);
char *load_config_file(const char *path, config_file_record **record = nullptr);
int parse_config_lines(const char *path, char *text);
int parse_library_lines(const char *path, char *text);
char *next_config_line(const char *path, int &line, char *position);
int parse_entry_line(char *line, int library, const char *path,
                     int line_number);
int is_config_magic(const char *text);
int is_library_magic(const char *text);
int bad_library_value(const char *value);
void build_config_search_list();

// Forgets the default search list built by build_config_search_list.
void forget_default_search_list();

} // namespace Tesk_Config
