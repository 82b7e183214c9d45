// A text read whole as a number.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

// The number the whole text spells in the base: digits only, with a leading
// minus sign for a signed kind; nothing for any other character, an empty
// text or a value out of the kind's range.
template <typename Number>
std::optional<Number> Whole_Number(std::string_view text, int base = 10) {
  Number value{};
  const char *const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, base);
  if (error != std::errc() || end != last)
    return std::nullopt;
  return value;
}
