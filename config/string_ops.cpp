/*
 * Text helpers for configuration lines that work in place on writable strings. split_words and
 * split_fields cut a line by writing NULs at separators and pass each piece to decode_escapes,
 * which rewrites escapes and trims white space within the same buffer. They store pointers into
 * that buffer in the caller's vector, so the vector is valid only as long as the text is.
 * skip_quoted and find_closing_paren use a depth counter to find the end of a nested section.
 */
#include "config/string_ops.h"
#include "common/hex_digit.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/config_diagnostics.h"
#include "config/config_state.h"

namespace Tesk_Config {

namespace {

bool is_white(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Decodes the escape whose backslash lies just before `p`; advances `p`
// over what it used.
char decode_one_escape(const char *&p) {
  switch (*p) {
  case '\0':
    // A backslash at the very end stays a backslash and p is not moved, so the caller then sees
    // the NUL.
    return '\\';
  case 'a':
    ++p;
    return 7;
  case 'b':
    ++p;
    return 8;
  case 'f':
    ++p;
    return 12;
  case 'n':
    ++p;
    return 10;
  case 'r':
    ++p;
    return 13;
  case 't':
    ++p;
    return 9;
  case 'v':
    ++p;
    return 11;
  case 'x': {
    ++p;
    unsigned value = 0;
    // Any number of hex digits is read, and the value is kept modulo 256 at each step: "\x141"
    // gives 0x41.
    for (int d; (d = Hex_Digit_Value(*p)) >= 0; ++p)
      value = (value * 16 + static_cast<unsigned>(d)) % 256;
    return static_cast<char>(value);
  }
  default:
    if (octal_digit(*p) >= 0) {
      unsigned value = 0;
      // At most three octal digits are read: "\1011" gives 65 followed by '1', and "\777" gives
      // 511 % 256 = 255.
      for (int n = 0; n < 3 && octal_digit(*p) >= 0; ++n, ++p)
        value = value * 8 + static_cast<unsigned>(octal_digit(*p));
      return static_cast<char>(value % 256);
    }
    return *p++;
  }
}

// Scans a word or field body from `p`: a backslash takes the next character
// whatever it is; a backslash at the very end ends the scan. Stops at the
// end of the text or where `stop` says.
template <typename Stop> char *scan_body(char *p, Stop stop) {
  while (*p != '\0' && !stop(p)) {
    if (*p == '\\')
      p += p[1] != '\0' ? 2 : 1;
    else
      ++p;
  }
  return p;
}

} // namespace

char *decode_escapes(char *text) {
  char *start = text;
  while (is_white(*start))
    ++start;
  if (*start == '\0')
    return start;
  const char *in = start;
  char *out = start;
  char *end = nullptr; // after the last written character that is not white
  while (*in != '\0') {
    char c;
    if (*in == '\\') {
      ++in;
      c = decode_one_escape(in);
    } else {
      c = *in++;
    }
    *out++ = c;
    if (!is_white(c))
      end = out;
  }
  // Only raw leading white space is skipped, so every decoded character can still be white, as for
  // the text "\t"; the first character is then kept.
  if (end == nullptr)
    end = start + 1;
  *end = '\0';
  return start;
}

int is_quote_char(int c) { return c == '"' || c == '\'' ? 1 : 0; }

// The quotes of nested sections alternate, so a depth is all the state the
// scan needs: no recursion, whatever the text.
const char *skip_quoted(const char *p) {
  const char outer = *p;
  const char inner = outer == '"' ? '\'' : '"';
  std::size_t depth = 1;
  ++p;
  while (*p != '\0') {
    // Odd depths close on the outer quote and even depths on the other quote, and any other quote
    // character opens one more level; in "a'b'c" the apostrophes open and close depth 2.
    const char closing = depth % 2 == 1 ? outer : inner;
    if (*p == '\\') {
      if (p[1] == '\0')
        return p + 1;
      p += 2;
    } else if (*p == closing) {
      ++p;
      if (--depth == 0)
        return p;
    } else if (is_quote_char(*p)) {
      ++depth;
      ++p;
    } else {
      ++p;
    }
  }
  return p;
}

int split_words(char *text, char **vec, int slots) {
  int count = 0;
  char *p = text;
  if (*p != '\0') {
    for (;;) {
      while (is_white(*p))
        ++p;
      if (count == slots)
        break;
      char *start = p;
      while (*p != '\0' && !is_white(*p)) {
        if (is_quote_char(*p))
          p = start + (skip_quoted(p) - start);
        else if (*p == '\\')
          p += p[1] != '\0' ? 2 : 1;
        else
          ++p;
      }
      const bool at_end = *p == '\0';
      const bool ends_after_separator = !at_end && p[1] == '\0';
      *p = '\0';
      char *word = decode_escapes(start);
      vec[count] = word;
      // A word that decodes to empty takes no slot: its entry is overwritten by the next word.
      if (*word != '\0')
        ++count;
      if (at_end || ends_after_separator)
        break;
      ++p;
    }
  }
  if (count < slots - 1)
    vec[count] = nullptr;
  return count;
}

int split_fields(char *text, char **vec, int slots) {
  int count = 0;
  char *p = text;
  if (*p == '\0')
    return 0;
  for (;;) {
    while (is_white(*p))
      ++p;
    char *start = p;
    // A backslash escapes the colon, so "a\:b::c" gives "a:b", "" and "c". Unlike in split_words,
    // empty fields count, and a colon that ends the text adds no field.
    p = scan_body(p, [](const char *q) { return *q == ':'; });
    const bool at_end = *p == '\0';
    const bool ends_after_separator = !at_end && p[1] == '\0';
    *p = '\0';
    if (count == slots)
      return count;
    vec[count++] = decode_escapes(start);
    if (at_end || ends_after_separator)
      return count;
    ++p;
  }
}

// Iterative, with a depth count, so that no nesting can exhaust the stack.
const char *find_closing_paren(const char *p) {
  // Nested '(' are counted, so from "a(b)c)" the last ')' is returned; quotes get no special
  // treatment.
  std::size_t depth = 0;
  for (; *p != '\0'; ++p) {
    if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      if (depth == 0)
        return p;
      --depth;
    }
  }
  return nullptr;
}

char *find_closing_paren(char *p) {
  const char *found = find_closing_paren(static_cast<const char *>(p));
  return found == nullptr ? nullptr : p + (found - p);
}

// Null gives 0 and empty text gives 1.
int is_alphanumeric(const char *s) {
  if (s == nullptr)
    return 0;
  for (; *s != '\0'; ++s)
    if (!std::isalnum(static_cast<unsigned char>(*s)))
      return 0;
  return 1;
}

// Only the ASCII letters a to z count as lower case; null gives 0 and empty text gives 1.
int has_no_lower_case(const char *s) {
  if (s == nullptr)
    return 0;
  for (; *s != '\0'; ++s)
    if (*s >= 'a' && *s <= 'z')
      return 0;
  return 1;
}

char *copy_string(const char *s) {
  CONFIG_ASSERT(s != nullptr);
  std::size_t size = std::strlen(s) + 1;
  auto *copy = static_cast<char *>(allocate_or_exit(size));
  std::memcpy(copy, s, size);
  return copy;
}

char **copy_vector(char *const *vec) {
  std::size_t count = 0;
  while (vec[count] != nullptr)
    ++count;
  auto **copy =
      static_cast<char **>(allocate_or_exit((count + 1) * sizeof(char *)));
  // Copies the pointers, the terminating null included, but not the strings they point to.
  for (std::size_t i = 0; i <= count; ++i)
    copy[i] = vec[i];
  return copy;
}

void *allocate_or_exit(std::size_t size) {
  // A zero size asks for one byte, so a successful call still returns a block; a failed allocation
  // is passed to config_fatal.
  void *block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr)
    config_fatal(config_tool_name, "out of memory");
  return block;
}

} // namespace Tesk_Config
