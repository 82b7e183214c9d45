// File and path operations of the configuration reader. Paths are texts
// with '/' as separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tesk_Config {

// File kinds answered by file_kind.
inline constexpr int File_Kind_None = 0; // the status cannot be taken
inline constexpr int File_Kind_Directory = 1;
inline constexpr int File_Kind_Regular = 2;
inline constexpr int File_Kind_Other = 3; // device, pipe, socket

// The longest path join_path builds.
inline constexpr std::size_t Path_Limit = 4096;

int file_kind(const char *path);

// The directory and the name joined by one '/', tidied by normalize_path. A
// null or empty argument gives the other argument unchanged; a result over
// Path_Limit characters gives the directory unchanged.
std::string join_path(const char *directory, const char *name);

// Tidies a path in place: runs of '/' become one, and a component that does
// not begin with '.' is dropped together with a "../" after it. A stop
// character (blank, tab, "!$()*-:;?[\]" and the like) ends the tidying.
void normalize_path(char *path);
void normalize_path(std::string &path);

// The path up to and including its last '/', or nothing without one.
std::optional<std::string> directory_name(const char *path);

// 1 when the text begins with "/", "./" or "../".
int is_explicit_path(const char *text);

// 1 when the path's status can be taken.
int file_exists(const char *path);

// The whole content of an open file with a NUL after it, in a buffer from
// std::malloc (the caller frees it), or null. The descriptor stays open. A
// file that delivers fewer bytes than its status said gives what it
// delivered.
char *read_open_file(int fd);
char *read_whole_file(const char *path);

// Writes the data from the start of the open file: 0, or -1 on failure
// (also when a write makes no progress). The file is not shortened.
int rewrite_open_file(int fd, const char *data, int length);

// 1 when both paths name the same file (device and inode).
int same_file(const char *a, const char *b);

// The inode number, or -1.
std::int64_t file_inode(const char *path);

// A descriptor open for writing on the created or emptied file, or -1.
int create_file(const char *path);

// The name of a file in the current directory made from the path with its
// suffix replaced (a new suffix normally begins with '.').
std::string change_suffix(const char *path, const char *suffix);

// The text after the last '/'.
const char *file_base_name(const char *path);

// The text from the last '.', or the whole path.
const char *file_suffix(const char *path);

// The name of a new, empty file in /tmp whose name begins with the prefix
// and ends with the suffix; the file is created so that no other process can
// take the name. Empty when no file could be created.
std::string temporary_name(const char *prefix, const char *suffix);

} // namespace Tesk_Config
