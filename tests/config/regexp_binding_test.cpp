// Binding: text and C-string forms, group texts, wildcard conversion and the
// reporting operation.
#include "config/regexp.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tesk_Config;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Both Compile forms return null for a pattern that does not compile. A null program makes Match
// return false with "NULL parameter". A null C string given to Compile or Match raises
// Constraint_Error instead.
TEST(RegexpBinding, RefusedPatternAndNullArguments) {
  EXPECT_EQ(Regexp::Compile(std::string("a\\(")), nullptr);
  EXPECT_EQ(Regexp::Compile("a\\("), nullptr);
  EXPECT_FALSE(Regexp::Match(nullptr, std::string("anything")));
  EXPECT_STREQ(regexp_last_error, "NULL parameter");
  EXPECT_FALSE(Regexp::Match(nullptr, "anything"));

  EXPECT_THROW(Regexp::Compile(static_cast<const char *>(nullptr)),
               Constraint_Error);
  regexp_program_ptr program(Regexp::Compile("a"));
  EXPECT_THROW(Regexp::Match(program.get(), static_cast<const char *>(nullptr)),
               Constraint_Error);
}

TEST(RegexpBinding, SubMatchTexts) {
  regexp_program_ptr program(Regexp::Compile(std::string("x\\(a*\\)y")));
  ASSERT_NE(program, nullptr);
  // Before any match, Sub_Match returns "" for a group.
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 1), ""); // no match tried yet
  ASSERT_TRUE(Regexp::Match(program.get(), std::string("1xaay2")));
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 0), "xaay");
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 1), "aa");
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 2), "");
  // Groups run from 0 to 9: -1 and 10 raise Constraint_Error, as does a null program.
  for (int n : {-1, 10})
    EXPECT_THROW(Regexp::Sub_Match(program.get(), n), Constraint_Error) << n;
  EXPECT_THROW(Regexp::Sub_Match(nullptr, 0), Constraint_Error);

  // The C-string subject form gives the same group texts.
  const char subject[] = "xy";
  ASSERT_TRUE(Regexp::Match(program.get(), subject));
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 0), "xy");
}

// Both subjects are temporaries gone when Match returns, yet the test expects Sub_Match to still
// read "abc" from the earlier match.
TEST(RegexpBinding, TextSubjectOutlivesTheCall) {
  regexp_program_ptr program(Regexp::Compile("q*abc$"));
  ASSERT_TRUE(Regexp::Match(program.get(), std::string("zzabc")));
  // The required literal is missing: no try runs and the earlier positions
  // stay, still readable.
  EXPECT_FALSE(Regexp::Match(program.get(), std::string("no such text here")));
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 0), "abc");
  // A failed try clears them.
  EXPECT_FALSE(Regexp::Match(program.get(), std::string("abc!")));
  EXPECT_EQ(Regexp::Sub_Match(program.get(), 0), "");
}

// Conversion maps ',' to '|', '?' to '.', '*' to '.*' and braces to a group, and escapes '.' and
// the regular-expression operators. A backslash makes a brace or comma literal and keeps '.', '*'
// and '\' escaped, but it is dropped before other letters. A dot inside brackets is still escaped,
// while '[', '!' and parentheses pass through.
TEST(RegexpBinding, ConvertPattern) {
  struct Case {
    const char *wildcard;
    const char *pattern;
  };
  const std::vector<Case> cases = {
      {nullptr, ""},
      {"", ""},
      {"x,y", "x|y"},
      {"a?c", "a.c"},
      {"*.txt", ".*\\.txt"},
      {"{red,green}", "\\(red|green\\)"},
      {"a+b^c$d|e", "a\\+b\\^c\\$d\\|e"},
      {"\\{", "{"},
      {"\\,", ","},
      {"\\.", "\\."},
      {"\\*", "\\*"},
      {"\\\\", "\\\\"},
      {"\\x", "x"},
      {"[a.b]", "[a\\.b]"},
      {"[!a-c](x)", "[!a-c](x)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Regexp::Convert_Pattern(c.wildcard), c.pattern)
        << (c.wildcard ? c.wildcard : "(null)");
}

// Converted patterns are searched anywhere in the subject, so "x.txt.bak" matches "*.txt". "file?"
// needs one more character after "file". The braces become group 1, which holds the alternative
// that matched.
TEST(RegexpBinding, ConvertedWildcardsMatch) {
  struct Case {
    const char *wildcard;
    const char *subject;
    bool matches;
    const char *group1;
  };
  const std::vector<Case> cases = {
      {"*.txt", "file.txt", true, ""},
      {"*.txt", "x.txt.bak", true, ""},
      {"*.txt", "filetxt", false, ""},
      {"{red,green}", "dark green", true, "green"},
      {"file?", "file", false, ""},
      {"a\\,b", "a,b", true, ""},
  };
  for (const Case &c : cases) {
    regexp_program_ptr program(
        Regexp::Compile(Regexp::Convert_Pattern(c.wildcard)));
    ASSERT_NE(program, nullptr) << c.wildcard;
    EXPECT_EQ(Regexp::Match(program.get(), std::string(c.subject)), c.matches)
        << c.wildcard << " / " << c.subject;
    if (c.matches) {
      EXPECT_EQ(Regexp::Sub_Match(program.get(), 1), c.group1) << c.wildcard;
    }
  }
}

// Report prints its text as given, with no format expansion, plus a newline, and an empty line for
// null. It then raises REGEXP_ERROR. Convert_Pattern and the C entry orvo_regexp_report end the
// same way.
TEST(RegexpBinding, ReportWritesTheLineThenRaises) {
  struct Case {
    std::function<void()> call;
    const char *output;
  };
  const std::vector<Case> cases = {
      {[] { Regexp::Convert_Pattern("a\\"); }, "trailing \\\n"},
      {[] { Regexp::Report("bad pattern %s %d"); }, "bad pattern %s %d\n"},
      {[] { Regexp::Report(nullptr); }, "\n"},
      {[] { orvo_regexp_report("from C"); }, "from C\n"},
      {[] { orvo_regexp_report(nullptr); }, "\n"},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    std::string name;
    try {
      c.call();
    } catch (const Regexp::REGEXP_ERROR &e) {
      name = e.full_name();
    }
    EXPECT_EQ(GetCapturedStdout(), c.output);
    EXPECT_EQ(name, "REGEXP.REGEXP_ERROR");
  }
}

// The C library's own regerror fills its buffer and prints nothing to standard output.
TEST(RegexpBinding, LeavesTheCLibraryErrorTextAlone) {
  regex_t compiled;
  int code = regcomp(&compiled, "a\\{", 0);
  ASSERT_NE(code, 0);
  CaptureStdout();
  char text[256] = "";
  std::size_t length = regerror(code, &compiled, text, sizeof text);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_GT(length, 1u);
  regfree(&compiled);
}

} // namespace
