/*
 * Writes the configuration reader's reports to standard error. Each report prints a prefix, counts
 * errors in config_error_count, then formats the message in full and writes it with a newline.
 * Unix-error reports print the system's text for the errno saved on entry. Fatal reports end the
 * program through end_config_program, which flushes both the C++ and the C streams before _exit.
 */
#include "config/config_diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace Tesk_Config {

int config_error_count = 0;

namespace {

// The whole message, however long: nothing is cut and nothing can overrun.
std::string format_message(const char *format, va_list args) {
  va_list again;
  // A va_list cannot be read twice, so a copy is made before the first vsnprintf in case a second,
  // full-sized pass is needed.
  va_copy(again, args);
  char small[1024];
  int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    text = format;
  } else if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    // One byte more for the NUL that vsnprintf writes, cut off afterwards. Example: a
    // 1500-character message overflows the 1024-byte buffer, is formatted again into 1501 bytes,
    // then trimmed to 1500.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

void write_message(const char *format, va_list args) {
  std::string text = format_message(format, args);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

void print_name_prefix(const char *name, const char *kind) {
  if (name != nullptr && *name != '\0')
    std::fprintf(stderr, "%s: ", name);
  std::fprintf(stderr, "%s: ", kind);
}

void print_position_prefix(const char *file, int line, const char *kind) {
  if (file != nullptr && *file != '\0')
    std::fprintf(stderr, "\"%s\", ", file);
  if (line != 0)
    std::fprintf(stderr, "line %d, ", line);
  std::fprintf(stderr, "%s: ", kind);
}

// The prefix, the count and the message of one report.
#define CONFIG_REPORT(prefix_call, counted)                                    \
  do {                                                                         \
    prefix_call;                                                               \
    if (counted)                                                               \
      ++config_error_count;                                                    \
    va_list args;                                                              \
    va_start(args, format);                                                    \
    write_message(format, args);                                               \
    va_end(args);                                                              \
  } while (false)

void config_error(const char *name, const char *format, ...) {
  CONFIG_REPORT(print_name_prefix(name, "Error"), true);
}

void config_error_at(const char *file, int line, const char *format, ...) {
  CONFIG_REPORT(print_position_prefix(file, line, "Error"), true);
}

void config_warning(const char *name, const char *format, ...) {
  CONFIG_REPORT(print_name_prefix(name, "Warning"), false);
}

void config_warning_at(const char *file, int line, const char *format, ...) {
  CONFIG_REPORT(print_position_prefix(file, line, "Warning"), false);
}

// Not counted: the program ends right after the report.
void config_fatal(const char *name, const char *format, ...) {
  CONFIG_REPORT(print_name_prefix(name, "Fatal error"), false);
  end_config_program();
}

void config_fatal_at(const char *file, int line, const char *format, ...) {
  CONFIG_REPORT(print_position_prefix(file, line, "Fatal error"), false);
  end_config_program();
}

namespace {

std::string unix_kind(const char *text) {
  std::string kind = "Unix error";
  if (text != nullptr) {
    kind += " \"";
    kind += text;
    kind += '"';
  }
  return kind;
}

} // namespace

void config_unix_error(const char *name, const char *text) {
  // errno is saved first because printing the prefix can change it before it is read.
  int saved = errno;
  ++config_error_count;
  print_name_prefix(name, unix_kind(text).c_str());
  std::fprintf(stderr, "%s\n", errno_text(saved));
  std::fflush(stderr);
}

void config_unix_error_at(const char *file, int line, const char *text) {
  int saved = errno;
  ++config_error_count;
  print_position_prefix(file, line, unix_kind(text).c_str());
  std::fprintf(stderr, "%s\n", errno_text(saved));
  std::fflush(stderr);
}

const char *errno_text(int error) {
  // Static buffer: the fallback text is overwritten by the next call that needs it.
  static char fallback[64];
  const char *text = std::strerror(error);
  if (text != nullptr)
    return text;
  std::snprintf(fallback, sizeof fallback, "unix errno = %d", error);
  return fallback;
}

void end_config_program() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips atexit handlers and static destructors, hence the explicit flushes of both stream
  // kinds above.
  _exit(1);
}

} // namespace Tesk_Config
