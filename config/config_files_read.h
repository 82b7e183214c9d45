// The list of configuration files read so far, each kept once (by device
// and inode) with its text: which files the reader has taken, in the order
// it took them. Below the reader, the substitution (CFGFLST) and the
// diagnostics that name the files read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk_Config {

struct config_file_record {
  config_file_record *next;
  char *path;          // the path under which the file was opened
  std::uint64_t inode; // kept whole: 64-bit inode numbers stay distinct
  std::uint64_t device;
  char *text; // the whole file and a NUL, or null
};

// Finds the record of the open file, or makes one at the end of the list:
// 1 when the file was read before, 0 when it is new (or its status cannot
// be taken, reported, 1). *record is the file's record either way.
int note_file_read(const char *path, int fd, config_file_record **record);

// The paths of the files read joined by ":".
std::string join_files_read();
int count_files_read();
std::vector<std::string> list_files_read();
// Each path on standard error as a tab, the path and a line feed.
void print_files_read();

// Empties the list (the records' storage goes with release_config_storage).
void forget_files_read();

} // namespace Tesk_Config
