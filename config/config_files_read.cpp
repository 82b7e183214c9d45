/*
 * Records each configuration file the reader opens, once per device and inode, in a singly linked
 * list kept in opening order by head and tail pointers. note_file_read is the only place records
 * are made. The other functions walk the list from the head to join, count, copy or print the
 * paths, and forget_files_read drops the list without freeing its records.
 */
#include "config/config_files_read.h"

#include <sys/stat.h>

#include <cstdio>

#include "config/config_diagnostics.h"
#include "config/config_state.h"
#include "config/string_ops.h"

namespace Tesk_Config {

namespace {

// Both pointers are null together when the list is empty; the tail lets a new record be appended
// without walking the list.
config_file_record *files_read_head = nullptr;
config_file_record *files_read_tail = nullptr;

} // namespace

int note_file_read(const char *path, int fd, config_file_record **record) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    config_unix_error(path, "fstat failed");
    return 1;
  }
  const auto inode = static_cast<std::uint64_t>(st.st_ino);
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  // A file opened again under another path matches here, so it is counted once and keeps the path
  // it was first opened under.
  for (config_file_record *r = files_read_head; r != nullptr; r = r->next) {
    if (r->inode == inode && r->device == device) {
      *record = r;
      return 1;
    }
  }
  auto *r = static_cast<config_file_record *>(
      keep_block(allocate_or_exit(sizeof(config_file_record))));
  *r = config_file_record{nullptr, keep_string(path), inode, device, nullptr};
  if (files_read_tail == nullptr)
    files_read_head = r;
  else
    files_read_tail->next = r;
  files_read_tail = r;
  *record = r;
  return 0;
}

std::string join_files_read() {
  std::string joined;
  for (const config_file_record *r = files_read_head; r != nullptr;
       r = r->next) {
    // The separator goes only between paths: two files give "a:b", and none gives an empty text.
    if (r != files_read_head)
      joined += ':';
    joined += r->path;
  }
  return joined;
}

int count_files_read() {
  int count = 0;
  for (const config_file_record *r = files_read_head; r != nullptr; r = r->next)
    ++count;
  return count;
}

std::vector<std::string> list_files_read() {
  std::vector<std::string> paths;
  for (const config_file_record *r = files_read_head; r != nullptr; r = r->next)
    paths.emplace_back(r->path);
  return paths;
}

void print_files_read() {
  for (const config_file_record *r = files_read_head; r != nullptr; r = r->next)
    std::fprintf(stderr, "\t%s\n", r->path);
}

void forget_files_read() {
  files_read_head = nullptr;
  files_read_tail = nullptr;
}

} // namespace Tesk_Config
