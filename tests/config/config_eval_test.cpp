/*
 * Tests how configuration entries read from files become vectors of words, with the kind word
 * first and then the items. Each case writes a file into the fixture's temporary tree and reads it
 * with read_config_paths. It then looks names up through value_of, lookup_config_entry or
 * get_config_value, capturing stderr to match position-prefixed messages. The cases cover how
 * later entries of one name merge into the first, the COND and ENV forms, the 255-word cap and the
 * depth bounds. Breaching a bound ends the program, so those runs happen in a child.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "config/config_eval.h"
#include "config/config_table.h"
#include "config_test_support.h"

namespace {

using config_test::capture;
using config_test::Env_Setting;
using Words = std::vector<std::string>;

// The fixture builds on Reader_Test. files_ numbers each written file, so several read_lines calls
// in one test never overwrite an earlier file.
class Evaluation : public config_test::Reader_Test {
protected:
  // Reads a file holding the lines after "!CONFIG"; answers its path.
  std::string read_lines(const std::string &lines) {
    const std::string path = tree.write(
        "eval" + std::to_string(++files_) + ".cfg", "!CONFIG\n" + lines);
    EXPECT_EQ(read_config_paths(path.c_str()), 0);
    return path;
  }
  // A fresh reader that reads the lines and looks X up.
  struct Evaluated {
    std::string path;
    Words value;
    std::string err;
  };
  // reset_config empties the table so each case starts fresh. Both the read and the lookup run
  // inside capture, so err holds messages from either step.
  Evaluated evaluate_fresh(const std::string &lines) {
    reset_config();
    Evaluated e;
    e.err = capture([&] {
              e.path = read_lines(lines);
              e.value = value_of("X");
            }).err;
    return e;
  }
  // "\"path\", line N, Error: " for messages.
  static std::string at(const std::string &path, int line) {
    return "\"" + path + "\", line " + std::to_string(line) + ", Error: ";
  }
  int files_ = 0;
};

TEST_F(Evaluation, MergeTable) {
  struct Case {
    const char *lines;
    Words value;         // kind word and items; empty when the lookup fails
    const char *message; // after the position of line 3 of the file, or ""
  } cases[] = {
      {"X: INFO:a\nX: INFO:b\n", {"INFO", "a"}, ""},
      {"X: LIST:a:b\nX: LIST:b:c\nX: INFO:d\n",
       {"LIST", "a", "b", "c", "d"},
       ""},
      {"X: INFO:a\nX: LIST:b:a\n", {"LIST", "a", "b"}, ""},
      {"X: OPTIONS:-g\nX: OPTIONS:-g:-O\n", {"OPTIONS", "-g", "-g", "-O"}, ""},
      {"X: LIST:a\nX: LIST:b\nX: CLEAR:c\n", {"CLEAR", "c"}, ""},
      {"X: OPTIONS:a\nX: CLEAR\n", {"CLEAR"}, ""},
      {"X: CLEAR:a\nX: LIST:b\n", {"CLEAR", "a"}, ""},
      {"X: LIST:a\nX: LIST:LIST\n",
       {"LIST", "a"},
       ""}, // equal to the kind word
      {"X: DEFINE:a\nX: DEFINE:b\n", {"DEFINE", "a"}, ""},
      {"X: LINK:a\nX: LINK:b\n", {"LINK", "a"}, ""},
      {"X: INFO:a\nX: COND:EXISTS(/):b\n",
       {"INFO", "a"},
       ""}, // a good COND counts as INFO
      {"X: INFO:a\nX: ENV:NO_SUCH_VARIABLE_X:b\n", {"INFO", "a"}, ""},
      {"X: INFO:a\nX: OPTIONS:b\n",
       {"INFO", "a"},
       "Config entry \"X\" conflicts with entry at %s:2\n"},
      {"X: LINK:a\nX: INFO:b\n",
       {"LINK", "a"},
       "Config entry \"X\" conflicts with entry at %s:2\n"},
      {"X: LIST:a\nX: OPTIONS:b\n",
       {"LIST", "a"},
       "Config entry \"X\" conflicts with entry at %s:2\n"},
      {"X: INFO:a\nX: BOGUS:b\n",
       {"INFO", "a"},
       "Unrecognized config field for \"X\"\n%sConfig entry \"X\" conflicts "
       "with entry at %s:2\n"},
  };
  for (const auto &c : cases) {
    auto [path, value, err] = evaluate_fresh(c.lines);
    EXPECT_EQ(value, c.value) << c.lines;
    std::string expected;
    if (*c.message != '\0') {
      expected = at(path, 3) + c.message;
      for (std::size_t p; (p = expected.find("%s")) != std::string::npos;)
        expected.replace(
            p, 2,
            expected.find("%s") == expected.rfind("%s") ? path : at(path, 3));
    }
    EXPECT_EQ(err, expected) << c.lines;
    // Repeated lookups answer the same vector and say nothing.
    char **first = nullptr, **again = nullptr;
    auto quiet = capture([&] {
      lookup_config_entry("X", &first);
      lookup_config_entry("X", &again);
    });
    // Equal pointers show the second lookup hands back the same stored vector instead of building
    // a new one.
    EXPECT_EQ(first, again);
    EXPECT_EQ(quiet.err, "") << c.lines;
  }
}

TEST_F(Evaluation, EntriesBehindClearOrUnrecognisedStayUnevaluated) {
  read_lines("X: CLEAR:a\nX: LIST:b\nY: FOO:a\nY: INFO:b\n");
  auto output = capture([&] {
    EXPECT_EQ(value_of("X"), (Words{"CLEAR", "a"}));
    EXPECT_EQ(value_of("Y"), Words{});
  });
  // An unevaluated entry keeps a null vec, so counting nulls over every listed entry finds exactly
  // the two skipped lines.
  int unevaluated = 0;
  for (config_entry *e : list_config_entries())
    if (e->vec == nullptr) {
      ++unevaluated;
      EXPECT_EQ(e->line == 3 || e->line == 5, true);
    }
  EXPECT_EQ(unevaluated, 2);
  EXPECT_NE(output.err.find("Unrecognized config field for \"Y\""),
            std::string::npos);
}

TEST_F(Evaluation, MergingKeepsTheChainWhole) {
  // AB and BA share a bucket; the later AB entries are merged through each
  // other and must all leave the chain.
  read_lines("AB: LIST:a\nAB: LIST:b\nBA: INFO:z\nAB: LIST:c\n");
  EXPECT_EQ(value_of("AB"), (Words{"LIST", "a", "b", "c"}));
  // entry_bucket gives the bucket AB hashes to. After the merge only the first AB and the BA entry
  // are left there, and head->tail must point at BA, the last node left, not at a removed AB
  // entry.
  config_entry *head = config_table[entry_bucket("AB")];
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->name, "AB");
  ASSERT_NE(head->next, nullptr);
  EXPECT_STREQ(head->next->name, "BA");
  EXPECT_EQ(head->next->next, nullptr);
  EXPECT_EQ(head->tail, head->next);
  EXPECT_EQ(value_of("BA"), (Words{"INFO", "z"}));
}

// The Env_Setting objects set, empty and unset variables for the length of the test. In the rows,
// EXISTS(path) is true for a path that exists, including one whose name holds balanced or escaped
// parentheses. Text after the closing parenthesis is ignored. A missing parenthesis, a lowercase
// test word or an unknown test with no callout counts as false. A false test with no third field
// gives INFO with an empty item. COND or ENV with the wrong number of fields keeps its raw words
// and reports an illegal format.
TEST_F(Evaluation, CondAndEnv) {
  const std::string dir = tree.mkdir("d");
  tree.write("d/a(b)c", "");
  Env_Setting set("CFG_TEST_SET", "/from/env");
  Env_Setting empty("CFG_TEST_EMPTY", "");
  Env_Setting unset("CFG_TEST_UNSET", nullptr);
  struct Case {
    std::string lines;
    Words value;
    std::string message; // the error after the position of line 2, or ""
  } cases[] = {
      {"X: COND:EXISTS(" + dir + "):yes:no\n", {"INFO", "yes"}, ""},
      {"X: COND: EXISTS(" + dir + "/missing):yes\n", {"INFO", ""}, ""},
      {"X: COND:EXISTS(" + dir + "/missing):yes:no\n", {"INFO", "no"}, ""},
      {"X: COND:EXISTS(" + dir + "/a(b)c) and more:yes:no\n",
       {"INFO", "yes"},
       ""},
      {"X: COND:EXISTS(" + dir + ":yes:no\n",
       {"INFO", "no"},
       ""}, // no closing parenthesis
      {"X: COND:exists(/):yes:no\n", {"INFO", "no"}, ""},
      {"X: COND:FOO:yes:no\n", {"INFO", "no"}, ""}, // no test callout
      {"X: COND:x\n",
       {"COND", "x"},
       "Illegal format for COND config entry \"X\"\n"},
      {"X: COND:a:b:c:d\n",
       {"COND", "a", "b", "c", "d"},
       "Illegal format for COND config entry \"X\"\n"},
      {"X: ENV:CFG_TEST_SET:/\n", {"INFO", "/from/env"}, ""},
      {"X: ENV:CFG_TEST_EMPTY:/\n", {"INFO", ""}, ""},
      {"X: ENV:CFG_TEST_UNSET:/default\n", {"INFO", "/default"}, ""},
      {"X: ENV:CFG_TEST_SET\n",
       {"ENV", "CFG_TEST_SET"},
       "Illegal format for ENV config entry \"X\"\n"},
      {"X: \n", {}, "Unrecognized config field for \"X\"\n"},
      {"X:\n", {}, "Unrecognized config field for \"X\"\n"},
      {"X: info:a\n", {}, "Unrecognized config field for \"X\"\n"},
      {"D: INFO:" + dir + "\nX: COND:EXISTS($(D)/a\\(b\\)c):yes:no\n",
       {"INFO", "yes"},
       ""},
  };
  for (const auto &c : cases) {
    auto [path, value, err] = evaluate_fresh(c.lines);
    EXPECT_EQ(value, c.value) << c.lines;
    const int line = c.lines.find("D:") == 0 ? 3 : 2;
    EXPECT_EQ(err, c.message.empty() ? "" : at(path, line) + c.message)
        << c.lines;
  }
}

TEST_F(Evaluation, TestCallout) {
  // seen is static because the callout is a lambda without captures, turned into a plain function
  // pointer, and such a lambda cannot reach a local variable.
  static std::string seen;
  set_config_test_callout([](const char *test) {
    seen = test;
    return 1;
  });
  // The blanks before "FOO bar" are dropped before the callout receives the test text. The callout
  // answers 1, so X takes its yes branch.
  read_lines("X: COND:  FOO bar:yes:no\nY: COND:FOO:yes:no\n");
  EXPECT_EQ(value_of("X"), (Words{"INFO", "yes"}));
  EXPECT_EQ(seen, "FOO bar");
  set_config_test_callout(nullptr); // as if none had been set
  EXPECT_EQ(value_of("Y"), (Words{"INFO", "no"}));
}

// A vector holds at most 255 words: the kind word and 254 items. FULL has exactly 254 items and
// fits. OVER has 255 items, so its lookup fails and is reported as unrecognised at its line, 3.
// The X entries merge 250 + 10 + 1 options until the vector is full.
TEST_F(Evaluation, ItemLimits) {
  std::string fields254, fields255;
  for (int i = 0; i < 254; ++i)
    fields254 += ":i" + std::to_string(i);
  fields255 = fields254 + ":extra";
  std::string options250, options10;
  for (int i = 0; i < 250; ++i)
    options250 += ":a" + std::to_string(i);
  for (int i = 0; i < 10; ++i)
    options10 += ":b" + std::to_string(i);
  std::string path;
  auto output = capture([&] {
    path = read_lines("FULL: INFO" + fields254 + "\nOVER: INFO" + fields255 +
                      "\nX: OPTIONS" + options250 + "\nX: OPTIONS" + options10 +
                      "\nX: OPTIONS:z\n");
  });
  Words full = value_of("FULL");
  ASSERT_EQ(full.size(), 255u);
  EXPECT_EQ(full.back(), "i253");
  output = capture([&] { EXPECT_EQ(value_of("OVER"), Words{}); });
  EXPECT_EQ(output.err,
            at(path, 3) + "Unrecognized config field for \"OVER\"\n");
  // Index 0 is the kind word, so x[250] is a249 and b0..b3 fill indexes 251..254. The remaining b
  // items and z do not fit.
  Words x = value_of("X");
  ASSERT_EQ(x.size(), 255u); // the kind word and 254 items
  EXPECT_EQ(x[250], "a249");
  EXPECT_EQ(x[254], "b3");
  EXPECT_EQ(std::find(x.begin(), x.end(), "z"),
            x.end()); // what did not fit is lost
}

// The rows show which kinds give a value. INFO, a one-item CLEAR and an ENV entry that falls back
// to its default each answer their first item. Other kinds, a two-item CLEAR and unknown names
// answer null with errno ENOENT. I0 has no item at all; it answers null and leaves errno as the
// caller set it, which the 1234 stored before each call reveals.
TEST_F(Evaluation, GetConfigValue) {
  read_lines("I2: INFO:a:b\nI0: INFO\nC1: CLEAR:c\nC2: CLEAR:c:d\nD: "
             "DEFINE:d\nL: LIST:l\n"
             "O: OPTIONS:o\nK: LINK:k\nE: ENV:CFG_TEST_UNSET_TOO:e\n");
  struct Case {
    const char *name;
    const char *value; // null: absent
    int error;         // errno after an absent answer
  } cases[] = {
      {"I2", "a", 0},
      {"C1", "c", 0},
      {"E", "e", 0},
      {"I0", nullptr, 1234}, // no item: errno as it was
      {"C2", nullptr, ENOENT},
      {"D", nullptr, ENOENT},
      {"L", nullptr, ENOENT},
      {"O", nullptr, ENOENT},
      {"K", nullptr, ENOENT},
      {"MISSING", nullptr, ENOENT},
  };
  for (const auto &c : cases) {
    errno = 1234;
    const char *value = get_config_value(c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.name;
      EXPECT_EQ(errno, c.error) << c.name;
    } else {
      EXPECT_STREQ(value, c.value) << c.name;
    }
  }
}

// After set_config_verbose, each lookup prints a "? " line to stdout. A found name is followed by
// its words, each ended by ':'. A missing name is followed by " - Not found".
TEST_F(Evaluation, LookupTrace) {
  read_lines("NAME: INFO:7\nL: LIST:a:b\n");
  set_config_verbose();
  auto output = capture([&] {
    value_of("NAME");
    value_of("L");
    value_of("MISSING");
  });
  EXPECT_EQ(output.out,
            "? NAME:INFO:7:\n? L:LIST:a:b:\n? MISSING - Not found\n");
}

// No file has been read yet, so the first lookup runs the search over the list given to
// set_config_search_list. The missing directory is passed over, and the configuration file in the
// tree root is read. After reset_config with a list that finds nothing, the lookup answers -1, and
// a second lookup answers -1 too.
TEST_F(Evaluation, FirstLookupRunsTheSearch) {
  tree.write("Kovra.cfg", "!CONFIG\nFOUND: INFO:yes\n");
  const std::string missing = tree.path("missing"), here = tree.path();
  const char *list[] = {missing.c_str(), here.c_str(), nullptr};
  set_config_search_list(list);
  EXPECT_STREQ(get_config_value("FOUND"), "yes");
  reset_config();
  const char *nothing[] = {missing.c_str(), nullptr};
  set_config_search_list(nothing);
  EXPECT_EQ(lookup_config_entry("FOUND", nullptr), -1); // the failed search
  EXPECT_EQ(lookup_config_entry("FOUND", nullptr), -1);
}

// chain(n) writes entries A0 to A(n-1), each referring to the next through $(...), with the last
// being INFO:end. With n equal to Evaluation_Depth_Limit the whole chain evaluates. The S lines
// repeat one name that many times and merge until the vector is full at 255 words.
TEST_F(Evaluation, NestingIsBounded) {
  auto chain = [](int entries) {
    std::string lines;
    for (int i = 0; i + 1 < entries; ++i)
      lines += "A" + std::to_string(i) + ": INFO:$(A" + std::to_string(i + 1) +
               ")\n";
    return lines + "A" + std::to_string(entries - 1) + ": INFO:end\n";
  };
  std::string same_name;
  for (int i = 0; i < Evaluation_Depth_Limit; ++i)
    same_name += "S: LIST:i" + std::to_string(i) + "\n";
  read_lines(chain(Evaluation_Depth_Limit) + same_name);
  EXPECT_EQ(value_of("A0"), (Words{"INFO", "end"}));
  EXPECT_EQ(value_of("S").size(),
            255u); // merged through 2000 nested evaluations, then full

  reset_config();
  const std::string path =
      tree.write("deep.cfg", "!CONFIG\n" + chain(Evaluation_Depth_Limit + 1));
  auto child = config_test::run_in_child([&] {
    read_config_paths(path.c_str());
    value_of("A0");
  });
  const int last = Evaluation_Depth_Limit;
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, at(path, last + 2) + "Config entry \"A" +
                           std::to_string(last) + "\" nests more than " +
                           std::to_string(last) +
                           " entries deep\nCorrect your Kovra.cfg file(s)\n\t" +
                           path + "\n");
}

TEST_F(Evaluation, RecursiveEntryEndsTheProgram) {
  const std::string path =
      tree.write("r.cfg", "!CONFIG\nX: INFO:$(Y)\nY: LIST:$(X)\n");
  auto child = config_test::run_in_child([&] {
    read_config_paths(path.c_str());
    value_of("X");
  });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, at(path, 2) + "Config entry \"X\" is recursive\n" +
                           at(path, 3) + "$(X) not defined.\n" +
                           "Correct your Kovra.cfg file(s)\n\t" + path + "\n");
}

} // namespace
