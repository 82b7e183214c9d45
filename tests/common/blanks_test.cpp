// The blanks cut from the ends of a text: spaces only, never other white.
#include <gtest/gtest.h>

#include "common/blanks.h"

namespace {

TEST(Blanks, CutAtTheEndsAsked) {
  const struct {
    std::string_view text, leading_cut, both_cut;
  } cases[] = {
      {"", "", ""},          {"   ", "", ""},
      {"a", "a", "a"},       {"  a b  ", "a b  ", "a b"},
      {"a  ", "a  ", "a"},   {"\ta\t", "\ta\t", "\ta\t"},
      {" \n ", "\n ", "\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Trim_Leading_Blanks(c.text), c.leading_cut) << c.text;
    EXPECT_EQ(Trim_Blanks(c.text), c.both_cut) << c.text;
  }
}

} // namespace
