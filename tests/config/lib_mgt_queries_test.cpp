// Library queries: opening with the search path, the table order, lookups,
// rules and the small text helpers.
#include "config/lib_mgt_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/config/lib_mgt_fixture.h"

namespace {

using namespace Lib_Mgt;
using lib_mgt_test::Library_Files;
using lib_mgt_test::stdout_of;

// Builds the three libraries on disk for each test. Every test has its own scratch directory, so
// these files are written fresh each time.
class LibMgtOpen : public Library_Files {
protected:
  // The opened library "top" with the path libraries p1 and p2.
  std::string three_libraries() {
    // p1 and p2 have empty ADAPATH lines, so opening top reaches them and goes no further. p2 adds
    // rows the tests expect to be left out of the merged table (W with lowercase "info", U with
    // NLPS) or to belong only to p2 (Z:LINK).
    library("p1", "!ada library\nADAPATH=\nX:INFO:p1:\nY:INFO:p1y:\n");
    library("p2", "!ada library\nADAPATH=\nX:INFO:p2:\nY:INFO:p2y:\nZ:LINK:z:\n"
                  "W:info:lower:\nU:NLPS:unit:\n");
    // top's ADAPATH is spread over two lines, the first with a leading blank; the tests expect
    // them joined into p1 then p2. D:INFO appears twice so that one file holds equal names, and
    // B:MENLSB is a unit row that stays out of the table.
    return library(
        "top", "!ada library\nADAPATH= " + at("p1") + "\nADAPATH=" + at("p2") +
                   "\nD:INFO:first:\nX:INFO:o:\nD:INFO:second:\nD:LINK:dl:\n"
                   "B:MENLSB:main:\n");
  }
};

TEST_F(LibMgtOpen, TableOrderAndLookups) {
  std::string top = three_libraries();
  Library_State state;
  // When every library reads, opening prints nothing to standard output.
  EXPECT_EQ(stdout_of([&] { state.Open_Library(top); }), "");
  ASSERT_TRUE(state.opened);
  // directories keeps the ADAPATH order, p1 then p2, while path_libraries holds the same libraries
  // reversed, p2 at index 0.
  EXPECT_EQ(state.directories, Dir_List({at("p1"), at("p2")}));
  ASSERT_EQ(state.path_libraries.size(), 2u);
  EXPECT_EQ(state.path_libraries[0].directory, at("p2"));
  EXPECT_EQ(state.path_libraries[1].directory, at("p1"));

  // By name; among equal names the opened library first, then the path in
  // its order; one library's equal names in reverse file order.
  std::vector<std::string> rows;
  for (const Lib_Entry &e : state.info_table)
    rows.push_back(e.name + ":" + e.kind + ":" + e.value);
  // Only INFO and LINK rows are merged: W's "info", U's NLPS and B's MENLSB rows are absent.
  // X:INFO:p1 comes before X:INFO:p2 even though path_libraries stores p2 first. For D, reverse
  // file order puts dl, the last line in top, ahead of "second" and "first".
  EXPECT_EQ(rows, std::vector<std::string>(
                      {"D:LINK:dl", "D:INFO:second", "D:INFO:first", "X:INFO:o",
                       "X:INFO:p1", "X:INFO:p2", "Y:INFO:p1y", "Y:INFO:p2y",
                       "Z:LINK:z"}));
  // Each row points back at the Lib_File it came from. Row 4, X:INFO:p1, belongs to p1, which sits
  // at path_libraries[1].
  EXPECT_EQ(state.info_table[0].library, state.library.get());
  EXPECT_EQ(state.info_table[4].library, state.path_libraries[1].library.get());

  struct Case {
    const char *name, *kind, *value; // value nullptr: no entry
  };
  // Find_Entry returns the first row whose name and kind both match, so X finds top's "o" and Y
  // finds p1y ahead of p2y. D INFO finds "second" because of reverse file order. Z with INFO
  // misses the Z:LINK row, and W and B miss because their rows never entered the table.
  for (const Case &c : std::vector<Case>{{"X", "INFO", "o"},
                                         {"Y", "INFO", "p1y"},
                                         {"D", "INFO", "second"},
                                         {"D", "LINK", "dl"},
                                         {"Z", "INFO", nullptr},
                                         {"W", "info", nullptr},
                                         {"B", "MENLSB", nullptr}}) {
    const Lib_Entry *e = Find_Entry(c.name, c.kind, state.info_table);
    if (c.value == nullptr) {
      EXPECT_EQ(e, nullptr) << c.name << " " << c.kind;
    } else {
      ASSERT_NE(e, nullptr) << c.name << " " << c.kind;
      EXPECT_EQ(e->value, c.value);
    }
  }

  // A second opening changes nothing.
  state.Open_Library(at("p1"));
  // The counts stay at 9 rows and 2 directories: the second Open_Library call neither merges p1
  // again nor adds directories.
  EXPECT_EQ(state.info_table.size(), 9u);
  EXPECT_EQ(state.directories.size(), 2u);
}

// top's path names p1 and "gone", a directory that holds no ada.lib.
TEST_F(LibMgtOpen, FailedOpeningsStayOpened) {
  std::string top = library("top", "!ada library\nADAPATH= " + at("p1") + " " +
                                       at("gone") + "\nX:INFO:o:\n");
  library("p1", "!ada library\nADAPATH=\nX:INFO:p1:\n");
  Library_State state;
  // The failing file's name is printed as an "error reading" line before the system_error reaches
  // the caller.
  EXPECT_EQ(stdout_of([&] {
              EXPECT_THROW(state.Open_Library(top), std::system_error);
            }),
            "error reading: " + at("gone") + "/ada.lib\n");
  // Although the open threw, opened is true and the opened library is kept, with both path
  // directories recorded.
  EXPECT_TRUE(state.opened);
  ASSERT_NE(state.library, nullptr);
  EXPECT_EQ(state.directories.size(), 2u);
  EXPECT_TRUE(state.info_table.empty()); // merging waits for every path library
  // Because opened is already true, a later call prints nothing and leaves the table empty; the
  // failed open is not retried.
  EXPECT_EQ(stdout_of([&] { state.Open_Library(at("p1")); }), "");
  EXPECT_TRUE(state.info_table.empty());

  Library_State root;
  // Opening "" makes the path "/ada.lib". The check only runs when no such file exists on the
  // machine, since an existing file would make the open succeed.
  if (!std::filesystem::exists("/ada.lib")) {
    EXPECT_EQ(stdout_of([&] {
                EXPECT_THROW(root.Open_Library(""), std::system_error);
              }),
              "error reading: /ada.lib\n");
    // When the opened library's own file fails, library stays null, unlike the failure of a path
    // library above.
    EXPECT_EQ(root.library, nullptr);
  }
}

// The only test of the process-wide state: it opens the current directory.
TEST_F(LibMgtOpen, ProcessStateOpensOnce) {
  std::string top = three_libraries();
  auto previous = std::filesystem::current_path();
  // After the removal the current directory holds no ada.lib, so Open_Current_Library fails
  // reading "./ada.lib".
  std::filesystem::current_path(at("p1")); // a library without ada.lib below
  std::filesystem::remove(at("p1") + "/ada.lib");
  std::string out = stdout_of(
      [] { EXPECT_THROW(Open_Current_Library(), std::system_error); });
  // The earlier directory is restored right after the failing call, so the rest of the test and
  // the fixture's teardown run outside the scratch tree.
  std::filesystem::current_path(previous);
  EXPECT_EQ(out, "error reading: ./ada.lib\n");
  // The failed open still marks the process-wide State() as opened. So Find_Info answers empty,
  // the later Open_Library(top) is ignored and the info table stays empty.
  EXPECT_TRUE(State().opened);
  EXPECT_EQ(Find_Info("X", "INFO"), "");
  Open_Library(top);
  EXPECT_EQ(Find_Info("X", "INFO"), "");
  EXPECT_TRUE(State().info_table.empty());
}

TEST_F(LibMgtOpen, EntriesOfOneLibrary) {
  std::string top = three_libraries();
  Library_State state;
  state.Open_Library(top);
  const Lib_File *opened = state.library.get();
  const Lib_File *p2 = state.path_libraries[0].library.get();
  // Has_Entry asks whether the given list holds a row with that name owned by the given library. D
  // is top's, while Z belongs only to p2.
  EXPECT_TRUE(Has_Entry("D", state.info_table, opened));
  EXPECT_FALSE(Has_Entry("Z", state.info_table, opened));
  EXPECT_TRUE(Has_Entry("Z", state.info_table, p2));
  // B is in top's own entries but not in info_table, which keeps only INFO and LINK rows.
  EXPECT_TRUE(Has_Entry("B", opened->entries, opened));
  EXPECT_FALSE(Has_Entry("B", state.info_table, opened));

  // An empty value still finds D:LINK:dl, so the value does not stop the match. Z:LINK is p2's,
  // not top's, and p2's Z row has kind LINK, not INFO. U:NLPS is found by searching p2's own
  // entries.
  EXPECT_FALSE(Lacks_Entry({"D", "LINK", {}}, state.info_table, opened));
  EXPECT_TRUE(Lacks_Entry({"Z", "LINK", {}}, state.info_table, opened));
  EXPECT_TRUE(Lacks_Entry({"Z", "INFO", {}}, state.info_table, p2));
  EXPECT_FALSE(Lacks_Entry({"U", "NLPS", {}}, p2->entries, p2));
}

// A rule named WITH accepts a name that is WITH plus an integer literal in the 32-bit signed
// range, whatever the subject, as long as the kind matches. Other rule names test the subject
// against their patterns.
TEST(LibMgtRules, RuleMatches) {
  const std::vector<Lib_Rule> rules = {
      {"WITH", "K", {}},      {"N1", "K", {"abc", "!x.*z"}}, {"N1", "K2", {""}},
      {"N1", "K", {"xyq"}}, // never reached: the first N1 rule of K decides
      {"N2", "K", {"!a\\("}},
  };
  struct Case {
    const char *name, *kind, *subject;
    bool result;
  };
  // Blanks may surround the number but not follow the sign ("WITH- 5"), and blanks alone fail.
  // Underscores must sit between digits. A based literal needs a base from 2 to 16, digits below
  // the base and matching # or : delimiters. An exponent must not be negative, and the value after
  // it is range-checked: 1E3 passes and 3E9 fails, while 0E99999999 passes because it stays zero.
  const std::vector<Case> cases = {
      {"WITH", "K", "whatever", true},
      {"WITH12", "K", "", true},
      {"WITH 12 ", "K", "", true},
      {"WITH+5", "K", "", true},
      {"WITH-2147483648", "K", "", true},
      {"WITH2147483647", "K", "", true},
      {"WITH2147483648", "K", "", false},
      {"WITH-2147483649", "K", "", false},
      {"WITH1_000", "K", "", true},
      {"WITH16#7FFF_FFFF#", "K", "", true},
      {"WITH16#8000_0000#", "K", "", false},
      {"WITH16:ff:", "K", "", true},
      {"WITH16#FF:", "K", "", false},
      {"WITH2#102#", "K", "", false},
      {"WITH17#1#", "K", "", false},
      {"WITH1E3", "K", "", true},
      {"WITH2e+9", "K", "", true},
      {"WITH3E9", "K", "", false},
      {"WITH1E-3", "K", "", false},
      {"WITH0E99999999", "K", "", true},
      {"WITHx", "K", "", false},
      {"WITH ", "K", "", false},
      {"WITH1__0", "K", "", false},
      {"WITH_1", "K", "", false},
      {"WITH1_", "K", "", false},
      {"WITH- 5", "K", "", false},
      {"WITH12", "K3", "", false},
      {"N1", "K", "abc", true},
      {"N1", "K", "the xyz", true},
      {"N1", "K", "xyq", false},
      {"N1", "K", "", false},
      {"N1", "K2", "", true},
      {"N1", "K2", "abc", false},
      {"N2", "K", "a(", false},
      {"N3", "K", "abc", false},
  };
  // Subjects of N1 show the two pattern forms. "!x.*z" is searched as a regular expression
  // anywhere ("the xyz"). A pattern without "!" must equal the subject, so K2's empty pattern
  // accepts only "". A pattern that fails to compile (N2) and a name with no rule (N3) both give
  // false.
  for (const Case &c : cases)
    EXPECT_EQ(Rule_Matches(c.name, c.kind, c.subject, rules), c.result)
        << c.name << " / " << c.kind << " / " << c.subject;
}

// Compare_Names compares length first, so "ab" sorts after "b". Names of equal length compare
// bytewise as unsigned, so "\xff" is above "\x01". The result is -1, 0 or 1.
TEST(LibMgtText, CompareNamesAndIndexOf) {
  struct Compare {
    std::string a, b;
    int result;
  };
  for (const Compare &c : std::vector<Compare>{{"ab", "b", 1},
                                               {"ab", "ac", -1},
                                               {"b", "ab", -1},
                                               {"ab", "ab", 0},
                                               {"", "", 0},
                                               {"a\xff", "a\x01", 1}})
    EXPECT_EQ(Compare_Names(c.a, c.b), c.result) << c.a << " " << c.b;

  // Index_Of gives the 1-based position of the first occurrence, so 'b' in "abb" is 2. It gives 0
  // when the character is absent or the text is empty.
  struct Index {
    char c;
    std::string s;
    int result;
  };
  for (const Index &i : std::vector<Index>{{'a', "bca", 3},
                                           {'a', "a", 1},
                                           {'z', "abc", 0},
                                           {'a', "", 0},
                                           {'b', "abb", 2}})
    EXPECT_EQ(Index_Of(i.c, i.s), i.result) << i.c << " in " << i.s;
}

} // namespace
