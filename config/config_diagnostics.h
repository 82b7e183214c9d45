// Diagnostics of the configuration reader: one line on standard error per
// report, in a name form ("name: Kind: message") or a position form
// ("\"file\", line N, Kind: message"). Errors and system-call failures are
// counted; a fatal error ends the program with status 1.
//
// Formats are always the reader's own literals (checked by the compiler);
// outside text only ever arrives as an argument.
#pragma once

#define CONFIG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace Tesk_Config {

extern int config_error_count;

void config_error(const char *name, const char *format, ...)
    CONFIG_PRINTF(2, 3);
void config_error_at(const char *file, int line, const char *format, ...)
    CONFIG_PRINTF(3, 4);
void config_warning(const char *name, const char *format, ...)
    CONFIG_PRINTF(2, 3);
void config_warning_at(const char *file, int line, const char *format, ...)
    CONFIG_PRINTF(3, 4);
[[noreturn]] void config_fatal(const char *name, const char *format, ...)
    CONFIG_PRINTF(2, 3);
[[noreturn]] void config_fatal_at(const char *file, int line,
                                  const char *format, ...) CONFIG_PRINTF(3, 4);

// "Unix error" (or "Unix error \"text\"") followed by the system's text for
// the errno value current on entry.
void config_unix_error(const char *name, const char *text);
void config_unix_error_at(const char *file, int line, const char *text);

// strerror's text, or "unix errno = N" when the library has none.
const char *errno_text(int error);

void print_name_prefix(const char *name, const char *kind);
void print_position_prefix(const char *file, int line, const char *kind);

// Ends the program with status 1 from inside the reader: flushes standard
// output and error, then _exit, so that no static destructor runs while
// other threads may still use what it would destroy.
[[noreturn]] void end_config_program();

} // namespace Tesk_Config

// An internal invariant of the reader; a failure is a Fatal error.
#define CONFIG_ASSERT(condition)                                               \
  ((condition)                                                                 \
       ? (void)0                                                               \
       : config_fatal(nullptr, "assertion \"%s\" failed in %s, line %d",       \
                      #condition, __FILE__, __LINE__))
