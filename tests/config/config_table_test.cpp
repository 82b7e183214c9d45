/*
 * Tests the entry table and the recogniser of kind words. Names hash into buckets whose chains
 * keep reading order, and a lookup returns the first entry of a name. Unlinking the last entry
 * moves the chain's tail back, and the dump prints each bucket in use. The recogniser is a
 * transition table over character classes that accepts the eight kind words exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_table.h"
#include "config_test_support.h"

namespace {

using config_test::capture;

TEST(EntryTable, HashAndBucket) {
  struct Case {
    const char *name;
    int hash;
    int bucket;
  } cases[] = {
      {"A", 46272, 64},
      {"", 46337, 1},
      {"AB", 46206, 126},
      {"BA", 46206, 126},
      {"TARGET_DIR", 45564, 124},
      {"TARGET_DIRX", 45564, 124}, // only ten characters count
      {"TARGET_DIRECTORY", 45564, 124},
      {"\xff", 46338, 2}, // a high byte counts as negative
  };
  // Each expected hash here is 46337 less the signed sum of at most ten characters, for example
  // AB: 46337 − (65 + 66) = 46206. Each bucket is the hash modulo 128, so AB and BA collide, and
  // \xff, counted as −1, gives 46338.
  for (const auto &c : cases) {
    EXPECT_EQ(hash_entry_name(c.name), c.hash) << c.name;
    EXPECT_EQ(entry_bucket(c.name), c.bucket) << c.name;
  }
}

TEST(EntryTable, InsertionOrderLookupAndUnlink) {
  config_table_t table = {};
  // AB and BA share a bucket; X lies elsewhere.
  config_entry *ab1 = insert_config_entry("AB", table, "f", 1);
  config_entry *ba = insert_config_entry("BA", table, "f", 2);
  config_entry *ab2 = insert_config_entry("AB", table, "f", 3);
  config_entry *x = insert_config_entry("X", table, nullptr, 0);
  EXPECT_EQ(ab1->kind, -1);
  EXPECT_EQ(ab1->vec, nullptr);
  EXPECT_EQ(find_table_entry("AB", table), ab1); // the one read first
  EXPECT_EQ(find_table_entry("BA", table), ba);
  EXPECT_EQ(find_table_entry("X", table), x);
  EXPECT_EQ(find_table_entry("ab", table), nullptr); // case matters
  // The head keeps the tail, which follows each append and each unlink of the last entry.
  config_entry *head = table[126];
  ASSERT_EQ(head, ab1);
  EXPECT_EQ(ab1->next, ba);
  EXPECT_EQ(ba->next, ab2);
  EXPECT_EQ(head->tail, ab2);

  EXPECT_TRUE(unlink_config_entry(table, ab2)); // the last: the tail moves back
  EXPECT_EQ(ba->next, nullptr);
  EXPECT_EQ(head->tail, ba);
  // A second unlink of the same entry answers false, because it is no longer in the chain.
  EXPECT_FALSE(unlink_config_entry(table, ab2));
  EXPECT_FALSE(in_config_chain(table, ab2));
  config_entry *ab3 = insert_config_entry("AB", table, "f", 4);
  EXPECT_EQ(ba->next, ab3);
  EXPECT_EQ(head->tail, ab3);
  EXPECT_TRUE(unlink_config_entry(table, ba)); // from the middle
  EXPECT_EQ(ab1->next, ab3);
  EXPECT_EQ(head->tail, ab3);
}

TEST(EntryTable, Dump) {
  config_table_t table = {};
  char one[] = "1", info[] = "INFO", name[] = "A";
  char *vec[] = {name, info, one, nullptr};
  config_entry *a = insert_config_entry("A", table, "f", 1);
  a->vec = vec;
  char raw1[] = " LIST:a", raw2[] = "INFO:b";
  // An entry with no vec is dumped from its raw text, leading space kept; an entry with a vec
  // shows each word in brackets.
  insert_config_entry("AB", table, "f", 2)->text = raw1;
  insert_config_entry("BA", table, "f", 3)->text = raw2;
  auto output = capture([&] { EXPECT_EQ(dump_config_table(table), 0); });
  EXPECT_EQ(output.out,
            "64 = [A = [A][INFO][1]]\n126 = [AB =  LIST:a] [BA = INFO:b]\n");
}

TEST(KindRecogniser, Words) {
  struct Case {
    const char *word;
    int kind;
  } cases[] = {
      {"INFO", CONFIG_INFO},
      {"DEFINE", CONFIG_DEFINE},
      {"LINK", CONFIG_LINK},
      {"COND", CONFIG_COND},
      {"LIST", CONFIG_LIST},
      {"CLEAR", CONFIG_CLEAR},
      {"ENV", CONFIG_ENV},
      {"OPTIONS", CONFIG_OPTIONS},
      {"info", -1},
      {"INF", -1},
      {"INFOS", -1},
      {"CLEA", -1},
      {"", -1},
      {" INFO", -1},
      {"LIS", -1},
      {"LINKS", -1},
      {"OPTION", -1},
      {"INFO\xc9", -1},
      {"\xc9NFO", -1},
      {"ENVX", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(classify_entry_kind(c.word), c.kind) << c.word;
}

TEST(KindRecogniser, TableShape) {
  using namespace kind_recogniser;
  const auto &t = transitions();
  // Runs the table from state 0 without checking for Reject, so that it reaches the inner states
  // of a prefix.
  auto step = [&](const char *prefix) {
    int state = 0;
    for (const char *p = prefix; *p != '\0'; ++p)
      state = t[state][char_class(static_cast<unsigned char>(*p))];
    return state;
  };
  EXPECT_EQ(step("C"), 9);
  EXPECT_EQ(step("CL"), 10);
  EXPECT_EQ(step("CLEA"), 12);
  EXPECT_EQ(step("CO"), 13);
  EXPECT_EQ(step("D"), 15);
  EXPECT_EQ(step("OPTION"), 34);
  const char *words[] = {"CLEAR", "COND", "DEFINE", "ENV",
                         "INFO",  "LINK", "LIST",   "OPTIONS"};
  // The eight words end in states 1 to 8 in alphabetical order. From those states only class 1,
  // which holds the terminating NUL, accepts, so any further character rejects, as INFOS does.
  for (int w = 0; w < 8; ++w) {
    const int state = step(words[w]);
    EXPECT_EQ(state, w + 1) << words[w];
    for (int cls = 0; cls < Classes; ++cls)
      EXPECT_EQ(t[state][cls], cls == 1 ? Accept : Reject)
          << words[w] << " class " << cls;
  }
  EXPECT_EQ(char_class(0), 1);
  EXPECT_EQ(char_class('A'), 2);
  EXPECT_EQ(char_class('V'), 16);
  EXPECT_EQ(char_class('B'), 0);
  EXPECT_EQ(char_class(200), 0);
}

} // namespace
