/*
 * Wraps POSIX stat, open, read, write and mkstemps calls, and does text work on '/'-separated
 * paths: joining and tidying paths, splitting off the directory, base name and suffix, and reading
 * or rewriting whole files. The functions keep no state between calls; join_path relies on
 * normalize_path, and change_suffix relies on same_file.
 */
#include "config/config_paths.h"
#include "common/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Tesk_Config {

int file_kind(const char *path) {
  struct stat st;
  if (::stat(path, &st) != 0)
    return File_Kind_None;
  if (S_ISDIR(st.st_mode))
    return File_Kind_Directory;
  if (S_ISREG(st.st_mode))
    return File_Kind_Regular;
  return File_Kind_Other;
}

std::string join_path(const char *directory, const char *name) {
  if (directory == nullptr)
    return name == nullptr ? std::string() : name;
  if (name == nullptr || *name == '\0')
    return directory;
  if (*directory == '\0')
    return name;
  std::string joined = directory;
  // Each limit check gives back the directory alone rather than a cut-off path; for example, a
  // 4096-character directory without a trailing '/' leaves no room for the separator.
  if (joined.size() > Path_Limit)
    return directory;
  if (joined.back() != '/') {
    if (joined.size() >= Path_Limit)
      return directory;
    joined += '/';
  }
  // A leading "./" of the name is dropped, so join_path("/usr", "./lib") gives "/usr/lib".
  if (std::strncmp(name, "./", 2) == 0)
    name += 2;
  if (joined.size() + std::strlen(name) > Path_Limit)
    return directory;
  joined += name;
  normalize_path(joined);
  return joined;
}

namespace {

bool is_stop_char(char c) {
  switch (c) {
  case 8:
  case 9:
  case 10:
  case 11:
  case ' ':
  case '!':
  case '$':
  case '(':
  case ')':
  case '*':
  case '-':
  case ':':
  case ';':
  case '?':
  case '[':
  case '\\':
  case ']':
    return true;
  default:
    return false;
  }
}

// One scan; true when it removed a component (the scan must then restart).
bool normalize_step(char *path) {
  char *last_slash = nullptr;
  // Worked: in "a/b/../c", at the second '/' a "../" follows and the slash before it precedes "b",
  // so "b/../" is cut and the text becomes "a/c". A first component with no '/' before it, as in
  // "b/../c", stays, since last_slash is still null.
  for (char *p = path; *p != '\0'; ++p) {
    if (is_stop_char(*p))
      return false;
    if (*p != '/')
      continue;
    char *after = p + 1;
    while (*after == '/')
      ++after;
    if (after != p + 1)
      std::memmove(p + 1, after, std::strlen(after) + 1);
    if (std::strncmp(p + 1, "../", 3) == 0 && last_slash != nullptr &&
        last_slash[1] != '.') {
      char *rest = p + 4;
      std::memmove(last_slash + 1, rest, std::strlen(rest) + 1);
      // Each removal restarts the scan from the start, because the shortened text may hold a new
      // "dir/../" pair.
      return true;
    }
    last_slash = p;
  }
  return false;
}

} // namespace

void normalize_path(char *path) {
  while (normalize_step(path)) {
  }
}

void normalize_path(std::string &path) {
  normalize_path(path.data());
  path.resize(std::strlen(path.c_str()));
}

std::optional<std::string> directory_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (slash == nullptr)
    return std::nullopt;
  // The slash is kept: "a/b/c" gives "a/b/", and "/x" gives "/".
  return std::string(path, static_cast<std::size_t>(slash - path) + 1);
}

int is_explicit_path(const char *text) {
  if (text == nullptr)
    return 0;
  return text[0] == '/' || std::strncmp(text, "./", 2) == 0 ||
         std::strncmp(text, "../", 3) == 0;
}

int file_exists(const char *path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? 1 : 0;
}

char *read_open_file(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  auto *buffer = static_cast<char *>(std::malloc(size + 1));
  if (buffer == nullptr)
    return nullptr;
  std::size_t have = 0;
  while (have < size) {
    ssize_t got = ::read(fd, buffer + have, size - have);
    // A read cut short by a signal is retried rather than treated as a failure.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      // errno is saved across free so the caller still sees the read's error.
      int saved = errno;
      std::free(buffer);
      errno = saved;
      return nullptr;
    }
    if (got == 0)
      break; // the file is shorter than its status said
    have += static_cast<std::size_t>(got);
  }
  buffer[have] = '\0';
  return buffer;
}

char *read_whole_file(const char *path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  char *text = read_open_file(fd);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return text;
}

int rewrite_open_file(int fd, const char *data, int length) {
  if (::lseek(fd, 0, SEEK_SET) == static_cast<off_t>(-1))
    return -1;
  // A negative length writes nothing, leaving the file as it was after the seek.
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
  return Write_All(fd, data, count) == 0 ? 0 : -1;
}

int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
    return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

std::int64_t file_inode(const char *path) {
  struct stat st;
  if (::stat(path, &st) != 0)
    return -1;
  return static_cast<std::int64_t>(st.st_ino);
}

int create_file(const char *path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::string change_suffix(const char *path, const char *suffix) {
  const char *slash = std::strrchr(path, '/');
  const char *stem = path;
  if (slash != nullptr) {
    std::string directory(path, static_cast<std::size_t>(slash - path));
    // An absolute directory that is the current directory keeps the whole path, so "/w/x.c" with
    // current directory /w gives "/w/x.o". Otherwise only the base is used, so "src/x.c" gives
    // "x.o".
    bool keep_full_path = !directory.empty() && directory[0] == '/' &&
                          same_file(directory.c_str(), ".");
    if (!keep_full_path)
      stem = slash + 1;
  }
  const char *base = slash == nullptr ? path : slash + 1;
  // The dot is sought only in the base name, so a dot in a directory name never counts; without
  // one, the suffix is simply appended.
  const char *dot = std::strrchr(base, '.');
  const char *stem_end = dot != nullptr ? dot : path + std::strlen(path);
  return std::string(stem, static_cast<std::size_t>(stem_end - stem)) + suffix;
}

const char *file_base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

const char *file_suffix(const char *path) {
  const char *dot = std::strrchr(path, '.');
  return dot == nullptr ? path : dot;
}

std::string temporary_name(const char *prefix, const char *suffix) {
  std::string name = "/tmp/";
  if (prefix != nullptr)
    name += prefix;
  name += "XXXXXX";
  const std::size_t suffix_length = suffix == nullptr ? 0 : std::strlen(suffix);
  if (suffix != nullptr)
    name += suffix;
  // mkstemps replaces the six X characters and keeps the suffix, whose length it is told. The
  // created file is closed but left in place so that it holds the name.
  int fd = ::mkstemps(name.data(), static_cast<int>(suffix_length));
  if (fd < 0)
    return std::string();
  ::close(fd);
  return name;
}

} // namespace Tesk_Config
