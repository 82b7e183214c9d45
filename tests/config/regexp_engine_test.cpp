// Engine: compile errors, code shapes, matches with group positions, the
// optimisation data, damaged programs and the match bounds.
#include "config/regexp_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Tesk_Config;

namespace {

using Span = std::pair<long, long>; // [start, end) in the subject; -1: unset
constexpr Span UNSET{-1, -1};

// Wraps the raw program from regexp_compile so that it is freed at scope end.
regexp_program_ptr compile(const char *pattern) {
  return regexp_program_ptr(regexp_compile(pattern));
}

// Positions become offsets by pointer subtraction. So the subject passed here must be the very
// string the program matched: for "1xaay2", group 1 gives {2, 4}.
Span span(const regexp_program &program, const std::string &subject, int n) {
  if (program.match_start[n] == nullptr || program.match_end[n] == nullptr)
    return UNSET;
  return {program.match_start[n] - subject.c_str(),
          program.match_end[n] - subject.c_str()};
}

// Builds count one-letter groups: count 3 gives "\(a\)\(b\)\(c\)". Nine is the most accepted and
// ten is refused.
std::string nine_groups(int count) {
  std::string pattern;
  for (int i = 0; i < count; ++i)
    pattern += std::string("\\(") + char('a' + i) + "\\)";
  return pattern;
}

// Each case clears regexp_last_error first, so a message left by an earlier case cannot pass the
// check. A star or plus on an operand that may be empty is refused, as are a repeat that follows
// another repeat, a repeat at the start of the pattern, of an alternative or of a group, and a
// reversed range. "[]" is unmatched because a leading ']' is taken literally.
TEST(RegexpCompile, RefusedPatternsGiveTheirMessage) {
  struct Case {
    std::string pattern;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"\\(a*\\)*", "*+ operand could be empty"},
      {"^*", "*+ operand could be empty"},
      {"$+", "*+ operand could be empty"},
      {"\\(a|\\)+", "*+ operand could be empty"},
      {"a**", "nested *?+"},
      {"a?+", "nested *?+"},
      {"\\(ab\\)*?", "nested *?+"},
      {"*a", "?+* follows nothing"},
      {"a|*b", "?+* follows nothing"},
      {"\\(+a\\)", "?+* follows nothing"},
      {"[z-a]", "invalid [] range"},
      {"[ab", "unmatched []"},
      {"[]", "unmatched []"},
      {"\\(a", "unmatched \\("},
      {"\\(a\\)\\(b", "unmatched \\("},
      {"a\\)", "unmatched \\)"},
      {"a\\", "trailing \\"},
      {"\\(a|b\\", "trailing \\"},
      {nine_groups(10), "too many ()"},
  };
  for (const Case &c : cases) {
    regexp_last_error = nullptr;
    EXPECT_EQ(compile(c.pattern.c_str()), nullptr) << c.pattern;
    ASSERT_NE(regexp_last_error, nullptr) << c.pattern;
    EXPECT_STREQ(regexp_last_error, c.message) << c.pattern;
  }
  EXPECT_EQ(compile(nullptr), nullptr);
  EXPECT_STREQ(regexp_last_error, "NULL argument");
}

// These compile: a starred group with a non-empty body, '?' on an operand that may be empty
// (unlike * and +), the empty pattern, '^' inside the pattern, nine groups, a backslash inside
// brackets, empty alternatives, and parentheses or braces without a backslash.
TEST(RegexpCompile, AcceptedEdgePatterns) {
  for (std::string pattern :
       {std::string("\\(ab\\)*c"), std::string("\\(a*\\)?"), std::string(""),
        std::string("a^b"), nine_groups(9), std::string("[\\]"),
        std::string("|"), std::string("a(b){c}],-")})
    EXPECT_NE(compile(pattern.c_str()), nullptr) << pattern;
}

TEST(RegexpCompile, CodeSizeLimit) {
  // Magic, alternative, literal (3 + length + NUL), end: 11 + length bytes.
  std::string longest(Regexp_Max_Code - 12, 'a');
  auto program = compile(longest.c_str());
  ASSERT_NE(program, nullptr);
  // The longest accepted pattern gives Regexp_Max_Code - 12 literal bytes plus 11, that is
  // Regexp_Max_Code - 1. One more 'a' reaches the limit and fails with "regexp too big".
  EXPECT_EQ(program->code.size(), Regexp_Max_Code - 1);

  std::string too_long = longest + "a";
  EXPECT_EQ(compile(too_long.c_str()), nullptr);
  EXPECT_STREQ(regexp_last_error, "regexp too big");
}

// Pins the exact code vector regexp_compile produces for each pattern, so any change to the layout
// of the program shows up here.
TEST(RegexpCompile, NodeProgramShapes) {
  struct Case {
    const char *pattern;
    std::vector<unsigned char> code;
  };
  const std::vector<Case> cases = {
      {"a", {0x9C, 6, 0, 8, 8, 0, 5, 'a', 0, 0, 0, 0}},
      {"a*", {0x9C, 6, 0, 11, 10, 0, 8, 8, 0, 0, 'a', 0, 0, 0, 0}},
      {"a?",
       {0x9C, 6, 0, 17, 6, 0, 8, 8, 0, 8, 'a', 0, 6, 0, 3, 9, 0, 3, 0, 0, 0}},
      {"\\(a\\)*", {0x9C, 6,  0, 29, 6, 0, 20, 21, 0, 3, 6, 0, 8, 8, 0, 5, 'a',
                    0,    31, 0, 3,  7, 0, 17, 6,  0, 3, 9, 0, 3, 0, 0, 0}},
      {"\\(ab\\)+",
       {0x9C, 6, 0, 30, 21, 0, 3, 6,  0, 9, 8, 0, 6, 'a', 'b', 0, 31,
        0,    3, 6, 0,  6,  7, 0, 18, 6, 0, 3, 9, 0, 3,   0,   0, 0}},
      {"a|", {0x9C, 6, 0, 8, 8, 0, 11, 'a', 0, 6, 0, 6, 9, 0, 3, 0, 0, 0}},
      {"[^a-c]", {0x9C, 6, 0, 10, 5, 0, 7, 'a', 'b', 'c', 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    auto program = compile(c.pattern);
    ASSERT_NE(program, nullptr) << c.pattern;
    EXPECT_EQ(program->code, c.code) << c.pattern;
  }
}

// A match starts at the leftmost place that works, and alternation takes the first alternative
// that matches, so "a|ab" on "ab" ends at 1. A group inside a repeat reports its last pass
// ("\(a\)*" on "aaa" gives {2, 3}), and a group never entered stays UNSET. "a^b" compiles but does
// not match its own text. '.' matches a newline but not the end of the subject. Inside brackets
// ']' first and '-' last are literal, and bytes compare unsigned, so [a-\xff] takes \x80.
TEST(RegexpMatch, MatchesAndGroupPositions) {
  struct Case {
    std::string pattern;
    std::string subject;
    Span whole;               // UNSET: no match
    std::vector<Span> groups; // groups 1, 2, ...
  };
  const std::vector<Case> cases = {
      {"a(b)c", "xa(b)cy", {1, 6}, {}},
      {"abc*", "ab", {0, 2}, {}},
      {"abc*", "xabccc", {1, 6}, {}},
      {"^abc", "abcabc", {0, 3}, {}},
      {"^abc", "xabc", UNSET, {}},
      {"a^b", "a^b", UNSET, {}},
      {"$", "", {0, 0}, {}},
      {"$", "abc", {3, 3}, {}},
      {"", "abc", {0, 0}, {}},
      {"", "", {0, 0}, {}},
      {"a|ab", "ab", {0, 1}, {}},
      {"a*ab", "aaab", {0, 4}, {}},
      {"a*a", "aaa", {0, 3}, {}},
      {"\\(a\\)*", "aaa", {0, 3}, {{2, 3}}},
      {"\\(ab\\)*c", "xababc", {1, 6}, {{3, 5}}},
      {"\\(ab\\)+", "xababy", {1, 5}, {{3, 5}}},
      {"x\\(a*\\)y", "1xaay2", {1, 5}, {{2, 4}, UNSET}},
      {"\\(a|b\\)c", "xbc", {1, 3}, {{1, 2}}},
      {"\\(a\\)|\\(b\\)", "b", {0, 1}, {UNSET, {0, 1}}},
      {"\\(a*\\)?b", "aab", {0, 3}, {{0, 2}}},
      {"a?b", "b", {0, 1}, {}},
      {"a?b", "cab", {1, 3}, {}},
      {"a+", "baaa", {1, 4}, {}},
      {"a+", "bbb", UNSET, {}},
      {"[0-9]+x", "12 345x", {3, 7}, {}},
      {".", "", UNSET, {}},
      {".", "\n", {0, 1}, {}},
      {"a.c", "abc", {0, 3}, {}},
      {"a\\.c", "abc", UNSET, {}},
      {"a\\.c", "a.c", {0, 3}, {}},
      {"\\n", "n", {0, 1}, {}},
      {"a\\*", "aa*", {1, 3}, {}},
      {"[a-a]", "bab", {1, 2}, {}},
      {"[a-a]", "b", UNSET, {}},
      {"[]a]", "x]", {1, 2}, {}},
      {"[]a]", "xa", {1, 2}, {}},
      {"[a-]", "x-", {1, 2}, {}},
      {"[^-]", "-", UNSET, {}},
      {"[^-]", "-x", {1, 2}, {}},
      {"[^-]", "", UNSET, {}},
      {"[\\]", "a\\b", {1, 2}, {}},
      {"[a-\xff]", "\x80", {0, 1}, {}},
      {"[a-\xff]", "\xe9", {0, 1}, {}},
      {"[\x01-\x7f]+", "\x80\x81", UNSET, {}},
      {"x[^a-c]*y", "xdeay xdey", {6, 10}, {}},
      {"a|b|c", "zzc", {2, 3}, {}},
      {"\\(\\(a\\)b\\)c", "abc", {0, 3}, {{0, 2}, {0, 1}}},
      {nine_groups(9),
       "abcdefghi",
       {0, 9},
       {{0, 1},
        {1, 2},
        {2, 3},
        {3, 4},
        {4, 5},
        {5, 6},
        {6, 7},
        {7, 8},
        {8, 9}}},
  };
  for (const Case &c : cases) {
    auto program = compile(c.pattern.c_str());
    ASSERT_NE(program, nullptr) << c.pattern;
    int matched = regexp_match(program.get(), c.subject.c_str());
    EXPECT_EQ(matched, c.whole == UNSET ? 0 : 1)
        << c.pattern << " / " << c.subject;
    // The positions are read only after a match, since a failed try clears them.
    if (matched != 1)
      continue;
    EXPECT_EQ(span(*program, c.subject, 0), c.whole) << c.pattern;
    for (std::size_t g = 0; g < c.groups.size(); ++g)
      EXPECT_EQ(span(*program, c.subject, int(g + 1)), c.groups[g])
          << c.pattern << " group " << g + 1;
  }
}

// first_char is set when every match must begin with a literal character, and anchored is set for
// a leading '^'. In these cases must_text is set only when neither is. A literal inside a group
// ("cde") is not chosen, and between equal runs "x*ab.cd" gives the later one, "cd".
TEST(RegexpMatch, OptimisationData) {
  struct Case {
    const char *pattern;
    char first_char;
    char anchored;
    const char *must_text; // nullptr: none
  };
  const std::vector<Case> cases = {
      {"abc", 'a', 0, nullptr}, {"ab*", 'a', 0, nullptr},
      {"^ab", 0, 1, nullptr},   {"a|b", 0, 0, nullptr},
      {"x*abc", 0, 0, "abc"},   {"a*bc*de", 0, 0, "de"},
      {"x*ab.cd", 0, 0, "cd"},  {"a*b\\(cde\\)", 0, 0, "b"},
      {"\\(a?\\)x", 0, 0, "x"}, {"a?", 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    auto program = compile(c.pattern);
    ASSERT_NE(program, nullptr) << c.pattern;
    EXPECT_EQ(program->first_char, c.first_char) << c.pattern;
    EXPECT_EQ(program->anchored, c.anchored) << c.pattern;
    if (c.must_text == nullptr) {
      EXPECT_EQ(program->must_text, nullptr) << c.pattern;
    } else {
      ASSERT_NE(program->must_text, nullptr) << c.pattern;
      EXPECT_EQ(std::string(program->must_text, program->must_length),
                c.must_text);
    }
  }
}

// "ab only" lacks the required "abc", so no try runs. regexp_match returns 0 while leaving the
// positions of "zabc" and the earlier message untouched.
TEST(RegexpMatch, NoTryKeepsPositionsAndMessage) {
  auto program = compile("x*abc");
  ASSERT_NE(program, nullptr);
  std::string first = "zabc";
  ASSERT_EQ(regexp_match(program.get(), first.c_str()), 1);
  regexp_last_error = "earlier";
  std::string second = "ab only";
  EXPECT_EQ(regexp_match(program.get(), second.c_str()), 0);
  EXPECT_STREQ(regexp_last_error, "earlier");
  EXPECT_EQ(span(*program, first, 0), Span(1, 4));

  // A failed try clears every position.
  auto literal = compile("\\(q\\)");
  ASSERT_EQ(regexp_match(literal.get(), "q"), 1);
  EXPECT_EQ(regexp_match(literal.get(), "zz"), 0);
  // After the failed try on "zz", all ten start slots are null.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(literal->match_start[i], nullptr);
}

TEST(RegexpMatch, ArgumentsAndCurrentProgram) {
  auto program = compile("b");
  // A null program or a null subject returns 0 with the message "NULL parameter".
  EXPECT_EQ(regexp_match(nullptr, "b"), 0);
  EXPECT_STREQ(regexp_last_error, "NULL parameter");
  EXPECT_EQ(regexp_match(program.get(), nullptr), 0);
  EXPECT_STREQ(regexp_last_error, "NULL parameter");

  // regexp_match_current uses the global regexp_current. It is reset to null before the program is
  // freed at the end of the test, and a null current program gives 0.
  regexp_current = program.get();
  EXPECT_EQ(regexp_match_current("abc"), 1);
  EXPECT_EQ(regexp_match_current("ac"), 0);
  regexp_current = nullptr;
  EXPECT_EQ(regexp_match_current("b"), 0);
}

// "a*" is: magic, alternative @1, star @4, literal 'a' @7, end @12.
TEST(RegexpMatch, DamagedProgramsFailSafely) {
  struct Case {
    const char *what;
    std::size_t at;
    unsigned char byte;
    int result;
    const char *message;
  };
  // Each case alters one byte of a fresh "a*" program and checks the result and the message. In
  // the "operand not single-character" case, 1 is still returned, yet the message is set.
  const std::vector<Case> cases = {
      {"magic byte", 0, 0x9D, 0, "corrupted program"},
      {"unknown kind", 4, 15, 0, "memory corruption"},
      {"group number 0", 4, 20, 0, "memory corruption"},
      {"chain ends early", 6, 0, 0, "corrupted pointers"},
      {"offset past the code", 5, 0xFF, 0, "corrupted pointers"},
      {"operand not single-character", 7, RX_EMPTY, 1, "internal foulup"},
      {"operand without its NUL", 11, 'a', 0, "corrupted pointers"},
  };
  for (const Case &c : cases) {
    auto program = compile("a*");
    ASSERT_EQ(program->code.size(), 15u);
    program->code[c.at] = c.byte;
    if (c.at == 11) // the literal's NUL is then missing up to the end node
      program->code.resize(12);
    // The message is cleared so that only this case's run can set it.
    regexp_last_error = nullptr;
    EXPECT_EQ(regexp_match(program.get(), "aa"), c.result) << c.what;
    EXPECT_STREQ(regexp_last_error, c.message) << c.what;
  }
}

// Concatenates text times times: ("ab", 3) gives "ababab".
std::string repeated(const std::string &text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i)
    result += text;
  return result;
}

// These subjects are long, yet each match must succeed without a message and run to the subject's
// end, since match_end points at the terminating NUL. For "a*[bc]" the 5000 a's are followed by
// 'x' at 5000, so the match starts at the 'b' at 5001.
TEST(RegexpMatch, LongSubjectsWithoutRunawayBacktrackingAreSearched) {
  struct Case {
    const char *pattern;
    std::string subject;
    long match_start;
  };
  const Case cases[] = {
      // A tried scan at each of 5,000 start positions before the match.
      {"a*[bc]", std::string(5000, 'a') + "xb", 5001},
      // One loop pass per "ab", 5,000 and 100,000 of them.
      {"\\(ab\\)*$", repeated("ab", 5000), 0},
      {"\\(ab\\)*$", repeated("ab", 100000), 0},
      {"x\\(ab\\)*y", "x" + repeated("ab", 20000) + "y", 0},
  };
  for (const Case &c : cases) {
    auto program = compile(c.pattern);
    regexp_last_error = nullptr;
    EXPECT_EQ(regexp_match(program.get(), c.subject.c_str()), 1) << c.pattern;
    EXPECT_EQ(regexp_last_error, nullptr) << c.pattern;
    EXPECT_EQ(program->match_start[0] - c.subject.c_str(), c.match_start)
        << c.pattern;
    EXPECT_EQ(*program->match_end[0], '\0') << c.pattern;
  }
}

// Each case ends with 0 and "match too complex" instead of an unbounded search. The "\(ab\)*$"
// pattern that passes with 100,000 pairs fails with 200,000, which puts the held-choice limit
// between the two.
TEST(RegexpMatch, RunawayBacktrackingFailsAsTooComplex) {
  struct Case {
    const char *what;
    const char *pattern;
    std::string subject;
  };
  const Case cases[] = {
      // Two ways through each of 40 a's.
      {"exponential", "\\(a|a\\)*c", std::string(40, 'a') + "bc"},
      // Eight nested scans of a long subject.
      {"polynomial", ".*.*.*.*.*.*.*.*c", "c" + std::string(20000, 'a')},
      // More loop passes than choice points may be held.
      {"too many choices", "\\(ab\\)*$", repeated("ab", 200000)},
  };
  for (const Case &c : cases) {
    auto program = compile(c.pattern);
    regexp_last_error = nullptr;
    EXPECT_EQ(regexp_match(program.get(), c.subject.c_str()), 0) << c.what;
    EXPECT_STREQ(regexp_last_error, "match too complex") << c.what;
  }
}

} // namespace
