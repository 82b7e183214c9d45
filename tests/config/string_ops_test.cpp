#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/string_ops.h"
#include "config_test_support.h"

namespace {

// The first `count` entries of a vector as texts.
std::vector<std::string> texts(char *const *vec, int count) {
  return std::vector<std::string>(vec, vec + count);
}

char *const SENTINEL = reinterpret_cast<char *>(0x1);

TEST(SplitWords, Words) {
  struct Case {
    const char *text;
    std::vector<std::string> words;
  } cases[] = {
      {"include  a.cfg  b.cfg ", {"include", "a.cfg", "b.cfg"}},
      {"   ", {}},
      {"", {}},
      {"\\ ", {" "}},         // an escaped blank alone stays
      {"a\\  b", {"a", "b"}}, // a trailing escaped blank is trimmed
      {"x=\"a b\" y", {"x=\"a b\"", "y"}}, // quotes stay in the word
      {"\"abc def", {"\"abc def"}},        // unclosed: runs to the end
      {"\"a 'b c\" d",
       {"\"a 'b c\" d"}}, // an apostrophe opens a nested section
      {"\"a 'b c'\" d", {"\"a 'b c'\"", "d"}},
      {"\\\"a b\\\"", {"\"a", "b\""}}, // escaped quotes do not group
      {"a\\tb c\\",
       {"a\tb", "c\\"}}, // escapes decoded; a final backslash stays
      {"'it\\'s' x", {"'it's'", "x"}}, // a backslash inside a quoted section
      {"\tone\n", {"one"}},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    char *vec[Word_Slots];
    vec[c.words.size()] = SENTINEL;
    int count = split_words(text.data(), vec, Word_Slots);
    EXPECT_EQ(texts(vec, count), c.words) << c.text;
    EXPECT_EQ(vec[count], nullptr) << c.text;
  }
}

TEST(SplitWords, SlotLimitAndNullSlot) {
  struct Case {
    int words;
    int count;
    bool null_stored;
  } cases[] = {
      {40, 32, false}, {32, 32, false}, {31, 31, false}, {30, 30, true}};
  for (const auto &c : cases) {
    std::string text;
    for (int i = 0; i < c.words; ++i)
      text += "w" + std::to_string(i) + " ";
    char *vec[Word_Slots + 1];
    for (auto &v : vec)
      v = SENTINEL;
    int count = split_words(text.data(), vec, Word_Slots);
    EXPECT_EQ(count, c.count) << c.words;
    EXPECT_STREQ(vec[count - 1], ("w" + std::to_string(count - 1)).c_str());
    if (c.null_stored) {
      EXPECT_EQ(vec[count], nullptr);
    } else if (count < Word_Slots + 1) {
      EXPECT_EQ(vec[count], SENTINEL) << c.words;
    }
    EXPECT_EQ(vec[Word_Slots], SENTINEL) << "nothing written past the slots";
  }
}

TEST(SplitFields, Fields) {
  struct Case {
    const char *text;
    std::vector<std::string> fields;
  } cases[] = {
      {"a:b", {"a", "b"}},
      {"a:b:", {"a", "b"}},
      {"a::b", {"a", "", "b"}},
      {":", {""}},
      {"   ", {""}},
      {"", {}},
      {"a\\:b", {"a:b"}},
      {" INFO : x y :\\tz ", {"INFO", "x y", "\tz"}},
      {"'a:b'", {"'a", "b'"}}, // quotes mean nothing here
      {"a\\", {"a\\"}},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    char *vec[Field_Slots];
    int count = split_fields(text.data(), vec, Field_Slots);
    EXPECT_EQ(texts(vec, count), c.fields) << c.text;
  }
}

TEST(SplitFields, SlotLimit) {
  std::string text;
  for (int i = 0; i < 20; ++i)
    text += "/p" + std::to_string(i) + ":";
  char *vec[Path_Slots + 1];
  vec[Path_Slots] = SENTINEL;
  EXPECT_EQ(split_fields(text.data(), vec, Path_Slots), Path_Slots);
  EXPECT_STREQ(vec[Path_Slots - 1], "/p15");
  EXPECT_EQ(vec[Path_Slots], SENTINEL);
}

TEST(DecodeEscapes, Table) {
  struct Case {
    const char *text;
    std::string decoded;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\\t", "\t"},   // an escaped tab alone stays
      {"a\\t", "a"},   // trimmed at the end
      {"\\ta", "\ta"}, // kept at the start
      {"\\x41", "A"},
      {"\\101", "A"},
      {"\\1011", "A1"},  // three octal digits at most
      {"\\x141", "A"},   // the last two hex digits decide
      {"\\777", "\xff"}, // modulo 256
      {"a\\xq", "a"},    // no digit: byte 0 ends the text
      {"a\\", "a\\"},    // a backslash at the end stands for itself
      {"\\q\\:\\\\\\\"", "q:\\\""},
      {"\\a\\b\\f\\n\\r\\vx", "\a\b\f\n\r\vx"},
      {"\\8\\9", "89"},
      {"", ""},
      {" \t ", ""},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    char *decoded = decode_escapes(text.data());
    EXPECT_EQ(std::string(decoded), c.decoded) << c.text;
    EXPECT_GE(decoded, text.data());
  }
}

TEST(SkipQuoted, Sections) {
  struct Case {
    const char *text;
    std::size_t end; // offset of the answer
  } cases[] = {
      {"\"abc\"x", 5},   {"\"a'b'c\"d", 7}, // a nested apostrophe section
      {"\"a'b\"c'd", 8}, // inside it a double quote nests again: unclosed
      {"'a\\'b'c", 6},   {"\"abc", 4},      {"\"ab\\", 4},
  };
  for (const auto &c : cases)
    EXPECT_EQ(skip_quoted(c.text) - c.text, static_cast<long>(c.end)) << c.text;
}

TEST(FindClosingParen, NestingAndDepth) {
  const char *text = "a(b)c)d";
  EXPECT_EQ(find_closing_paren(text), text + 5);
  EXPECT_EQ(find_closing_paren("abc"), nullptr);
  EXPECT_EQ(find_closing_paren("(()"), nullptr);
  // Deep nesting and deeply nested quotes are scanned without recursion.
  std::string deep(200000, '(');
  deep += std::string(200000, ')') + ")";
  EXPECT_EQ(find_closing_paren(deep.c_str()), deep.c_str() + deep.size() - 1);
  std::string quotes;
  for (int i = 0; i < 200000; ++i)
    quotes += i % 2 ? '\'' : '"';
  EXPECT_EQ(skip_quoted(quotes.c_str()), quotes.c_str() + quotes.size());
}

TEST(Copies, StringAndVector) {
  char *copy = copy_string("abc");
  EXPECT_STREQ(copy, "abc");
  std::free(copy);
  char *empty_vec[] = {nullptr};
  char **v = copy_vector(empty_vec);
  EXPECT_NE(v, empty_vec);
  EXPECT_EQ(v[0], nullptr);
  std::free(v);
  char a[] = "a", b[] = "b";
  char *two[] = {a, b, nullptr};
  v = copy_vector(two);
  EXPECT_EQ(v[0], a);
  EXPECT_EQ(v[1], b);
  EXPECT_EQ(v[2], nullptr);
  std::free(v);
}

TEST(CharacterTests, AlphanumericAndLowerCase) {
  EXPECT_EQ(is_alphanumeric(nullptr), 0);
  EXPECT_EQ(is_alphanumeric(""), 1);
  EXPECT_EQ(is_alphanumeric("ab12"), 1);
  EXPECT_EQ(is_alphanumeric("a_b"), 0);
  EXPECT_EQ(has_no_lower_case(nullptr), 0);
  EXPECT_EQ(has_no_lower_case(""), 1);
  EXPECT_EQ(has_no_lower_case("AB_1"), 1);
  EXPECT_EQ(has_no_lower_case("ABc"), 0);
  EXPECT_EQ(is_quote_char('"'), 1);
  EXPECT_EQ(is_quote_char('\''), 1);
  EXPECT_EQ(is_quote_char('`'), 0);
}

TEST(AllocateOrExit, OutOfMemoryIsFatal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#else
  auto child = config_test::run_in_child(
      [] { allocate_or_exit(static_cast<std::size_t>(-1) / 2); });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "brelix: Fatal error: out of memory\n");
#endif
}

} // namespace
