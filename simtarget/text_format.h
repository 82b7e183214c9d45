// Small text helpers shared by the module reader, the description reader and
// the call log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simtarget {

// The text in double quotes, with \\, \", \n, \r, \t and \xHH escapes for
// anything that is not printable.
std::string quoted(std::string_view text);

// Bytes as lower-case hexadecimal pairs separated by blanks, in angle
// brackets; at most max_bytes shown, "..." marks the rest.
std::string hex_bytes(const uint8_t *data, size_t count, size_t max_bytes);

// Lower-case hexadecimal without prefix.
std::string hex(uint32_t value);

// The whole text as a number of at most 32 bits in the base (10 or 16, digits
// of either case): digits only, no blank, sign or prefix. Nothing for anything
// else.
std::optional<uint32_t> parse_digits(std::string_view text, int base);

// A number in decimal, 0x-hexadecimal or 'c' character form, with an optional
// leading sign (+ or -); the result wraps to 32 bits. Nothing for anything
// else.
std::optional<uint32_t> parse_number(std::string_view text);

// Splits a line into words: blanks separate; a double-quoted string with
// escapes is one word (kept with its quotes); a ';' or '#' outside quotes
// starts a comment. Commas are separators too when comma_separates is set.
// Throws std::invalid_argument for an unterminated string.
std::vector<std::string> split_words(std::string_view line,
                                     bool comma_separates);

// The contents of a double-quoted word with its escapes resolved. Throws
// std::invalid_argument for a word that is not a well-formed quoted string.
std::string unquote(std::string_view word);

bool is_quoted(std::string_view word);

} // namespace simtarget
