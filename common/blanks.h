// Blanks (the space character only) at the ends of a text.
#pragma once

#include <algorithm>
#include <string_view>

// The text from its first character that is not a blank; empty when it
// holds blanks only.
constexpr std::string_view Trim_Leading_Blanks(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// The text without the blanks at either end; empty when it holds blanks only.
constexpr std::string_view Trim_Blanks(std::string_view text) {
  text = Trim_Leading_Blanks(text);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
