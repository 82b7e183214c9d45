/*
 * Formats strings, byte runs and numbers as text and reads such text back. quoted produces the
 * backslash escapes that unquote resolves. split_words cuts a line into words that parse_number
 * and unquote then read, and parse_number builds on parse_digits. None of the functions keeps
 * state between calls.
 */
#include "simtarget/text_format.h"

#include <charconv>
#include <stdexcept>

namespace simtarget {

std::string quoted(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  // Iterating as unsigned char keeps bytes of 0x80 and above positive, so the comparisons and the
  // shifts below index digits only within 0 to 15.
  for (unsigned char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      // Control bytes and bytes from 0x7F upward become two lower-case hex digits: byte 0xE9 gives
      // \xe9, which unquote reads back as the same byte.
      if (c < 0x20 || c >= 0x7F) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
  return out;
}

std::string hex_bytes(const uint8_t *data, size_t count, size_t max_bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "<";
  // Stops at whichever of count and max_bytes is smaller; bytes 0a 0b 0c 0d 0e with max_bytes 3
  // give "<0a 0b 0c ...>".
  for (size_t i = 0; i < count && i < max_bytes; ++i) {
    if (i != 0)
      out += ' ';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  if (count > max_bytes)
    out += " ...";
  out += '>';
  return out;
}

std::string hex(uint32_t value) {
  char digits[8];
  // Eight chars hold any 32-bit value in base 16 (0xFFFFFFFF is ffffffff), so to_chars always has
  // room and written.ptr marks the end of the digits.
  auto written = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, written.ptr);
}

std::optional<uint32_t> parse_digits(std::string_view text, int base) {
  uint32_t value = 0;
  const char *end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // from_chars stops at the first non-digit and reports values beyond 32 bits; requiring stop ==
  // end also rejects trailing text, and an empty text fails for lack of digits.
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

std::optional<uint32_t> parse_number(std::string_view text) {
  // Only one sign is taken off; a second one, as in "--5", is left for parse_digits, which rejects
  // it.
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+'))
    text.remove_prefix(1);
  std::optional<uint32_t> value;
  // A three-char character form gives that char's byte, so "'A'" is 65. A bare "0x" is not longer
  // than 2, falls to decimal and fails at the x.
  if (text.size() == 3 && text[0] == '\'' && text[2] == '\'')
    value = static_cast<unsigned char>(text[1]);
  else if (text.size() > 2 &&
           (text.starts_with("0x") || text.starts_with("0X")))
    value = parse_digits(text.substr(2), 16);
  else
    value = parse_digits(text, 10);
  // Negation is done in unsigned arithmetic, so "-1" gives 0xFFFFFFFF and "-'A'" gives 0xFFFFFFBF.
  if (value && negative)
    value = 0u - *value;
  return value;
}

bool is_quoted(std::string_view word) {
  return word.size() >= 2 && word.front() == '"' && word.back() == '"';
}

std::vector<std::string> split_words(std::string_view line,
                                     bool comma_separates) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Blanks, and commas when comma_separates is set, only separate words and never start one.
    if (c == ' ' || c == '\t' || c == '\r' || (comma_separates && c == ',')) {
      ++i;
      continue;
    }
    // A comment char ends the line only between words; inside a quoted string the loop below
    // passes over it.
    if (c == ';' || c == '#')
      break;
    size_t start = i;
    if (c == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash skips the char after it, so an escaped quote does not end the word; a
        // backslash as the last char runs i past the end and is reported as unterminated.
        if (line[i] == '\\')
          ++i;
        ++i;
      }
      if (i >= line.size())
        throw std::invalid_argument("unterminated string");
      ++i;
    } else if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
      i += 3;
    } else {
      // A plain word also stops at a double quote, so ab"cd" yields the two words ab and "cd".
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' &&
             line[i] != '\r' && line[i] != ';' && line[i] != '#' &&
             line[i] != '"' && !(comma_separates && line[i] == ',')) {
        ++i;
      }
    }
    words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string unquote(std::string_view word) {
  if (!is_quoted(word))
    throw std::invalid_argument("expected a quoted string");
  std::string out;
  std::string_view body = word.substr(1, word.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last char of the body has nothing to escape.
    if (++i >= body.size())
      throw std::invalid_argument("bad escape in string");
    switch (body[i]) {
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case '0':
      out += '\0';
      break;
    case '\\':
      out += '\\';
      break;
    case '"':
      out += '"';
      break;
    case 'x': {
      // Two chars must follow the x; they go through parse_number as 0x-hexadecimal, where
      // from_chars for an unsigned value rejects a sign and any non-hex digit.
      if (i + 2 >= body.size())
        throw std::invalid_argument("bad \\x escape in string");
      auto value = parse_number("0x" + std::string(body.substr(i + 1, 2)));
      if (!value)
        throw std::invalid_argument("bad \\x escape in string");
      // Two hex digits give at most 0xFF, so the cast keeps the whole value.
      out += static_cast<char>(*value);
      i += 2;
      break;
    }
    default:
      throw std::invalid_argument(std::string("unknown escape \\") + body[i]);
    }
  }
  return out;
}

} // namespace simtarget
