// Library files: entry and word splitting, attribute codes and the reader.
#include "config/lib_mgt.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "tests/config/lib_mgt_fixture.h"
#include "tests/support/open_descriptors.h"

namespace {

using namespace Lib_Mgt;
using lib_mgt_test::Library_Files;
using lib_mgt_test::stdout_of;
using Words = std::vector<std::string>;

// With two colons present, name and kind come before them and the value is the rest minus the
// line's final character. So "A:INFO:x:y:" keeps the inner colon in "x:y". With fewer colons, the
// value is the whole line less its last character and kind stays empty.
TEST(LibMgtSplit, EntryLines) {
  struct Case {
    std::string line, name, kind, value;
  };
  const std::vector<Case> cases = {
      {"A:INFO:x:y:", "A", "INFO", "x:y"},
      {"TEXT_BASE:INFO:16#2000#:", "TEXT_BASE", "INFO", "16#2000#"},
      {"N:K:", "N", "K", ""},
      {"::", "", "", ""},
      {"", "", "", ""},
      {"A:B:C", "A", "B", ""},    // the last character always closes
      {"A:xyz", "A", "", "A:xy"}, // fewer than two colons
      {"abc", "", "", "ab"},
  };
  for (const Case &c : cases) {
    Entry_Fields f = Split_Entry(c.line);
    EXPECT_EQ(f.name, c.name) << c.line;
    EXPECT_EQ(f.kind, c.kind) << c.line;
    EXPECT_EQ(f.value, c.value) << c.line;
  }
}

// Runs of the separator collapse and leading or trailing ones give no words. Double quotes group
// text that contains separators and are removed, and "" gives one empty word. Two adjacent quoted
// parts become two words, and an unclosed quote stays as part of its word.
TEST(LibMgtSplit, Words) {
  struct Case {
    std::string text;
    char separator;
    Words words;
  };
  const std::vector<Case> cases = {
      {" a   \"b c\"  d ", ' ', {"a", "b c", "d"}},
      {"\"\"", ' ', {""}},
      {"", ' ', {}},
      {"   ", ' ', {}},
      {"one", ' ', {"one"}},
      {"a,b,,c,", ',', {"a", "b", "c"}},
      {"x \"open", ' ', {"x", "\"open"}},
      {"\"a\"\"b\"", ' ', {"a", "b"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Split_Words(c.text, c.separator), c.words) << c.text;
}

// A letter is read by its position in the code. In "SLSS" the first S is U_SHARED_INST, the third
// U_SUBPROGRAM and the last U_SPEC. An unknown letter ("XLPS") sets nothing, and decoding goes on.
// Letters past the code are ignored. The whole words INFO and LINK map to the entry kinds, and
// lowercase "info" sets nothing.
TEST(LibMgtAttributes, Codes) {
  struct Case {
    std::string code;
    std::vector<Unit_Attribute> flags;
  };
  const std::vector<Case> cases = {
      {"NLPS", {U_NONGENERIC, U_LIBUNIT, U_PACKAGE, U_SPEC}},
      {"DUMTEBGSTB",
       {U_DEFS_INLINES, U_UNCOMPILED, U_MAIN_PROGRAM, U_HAS_TASK, U_ELABORATE,
        U_NO_BODY_NEEDED, U_GENERIC, U_SUBUNIT, U_TASK, U_BODY}},
      {"MENLSB",
       {U_MAIN_PROGRAM, U_ELABORATE, U_NONGENERIC, U_LIBUNIT, U_SUBPROGRAM,
        U_BODY}},
      {"ISPS", {U_INSTANTIATION, U_SUBUNIT, U_PACKAGE, U_SPEC}},
      {"SLSS", {U_SHARED_INST, U_LIBUNIT, U_SUBPROGRAM, U_SPEC}},
      {"XLPS", {U_LIBUNIT, U_PACKAGE, U_SPEC}},
      {"NLPSjunk", {U_NONGENERIC, U_LIBUNIT, U_PACKAGE, U_SPEC}},
      {"INFO", {INFO_LIB_ENTRY}},
      {"LINK", {LINK_LIB_ENTRY}},
      {"info", {}},
      // Short codes end the decoding where they end.
      {"", {}},
      {"D", {U_DEFS_INLINES}},
      {"NL", {U_NONGENERIC, U_LIBUNIT}},
      {"EB", {U_ELABORATE, U_NO_BODY_NEEDED}},
      {"BNLP", {U_NO_BODY_NEEDED, U_NONGENERIC, U_LIBUNIT, U_PACKAGE}},
  };
  for (const Case &c : cases) {
    // The expected bit set is built from the listed flags, so the order of the list does not
    // matter.
    Unit_Attributes expected;
    for (Unit_Attribute f : c.flags)
      expected.set(f);
    EXPECT_EQ(Parse_Attributes(c.code), expected) << c.code;
  }
}

class LibMgtRead : public Library_Files {};

// The ADAPATH line that follows the header is joined with any further ADAPATH lines right after
// it: "ADAPATH= a b" plus "ADAPATH=c" gives "ADAPATH= a b c". An ADAPATH= line after an entry is
// read as an entry, and an empty line becomes an all-empty entry. A last line without a newline is
// still read, and a 5000-character value is kept whole.
TEST_F(LibMgtRead, SearchPathsAndEntries) {
  struct Case {
    const char *what;
    std::string content;
    std::string search_path;
    Words directories;
    std::vector<Entry_Fields> entries;
  };
  const std::string long_value(5000, 'v');
  const std::vector<Case> cases = {
      {"no directories", "anything\nADAPATH=\n", "ADAPATH=", {}, {}},
      {"continued path",
       "!ada library\nADAPATH= a b\nADAPATH=c\n",
       "ADAPATH= a b c",
       {"a", "b", "c"},
       {}},
      {"quoted directory",
       "!ada library\nADAPATH= a   \"b c\"  d \n",
       "ADAPATH= a   \"b c\"  d ",
       {"a", "b c", "d"},
       {}},
      {"entries",
       "!ada library\nADAPATH= "
       "p\nA:INFO:x:y:\n\nADAPATH=z:LINK:v:\nU:NLPS:u.ads:",
       "ADAPATH= p",
       {"p"},
       {{"A", "INFO", "x:y"},
        {"", "", ""},
        {"ADAPATH=z", "LINK", "v"},
        {"U", "NLPS", "u.ads"}}},
      {"long line kept whole",
       "!ada library\nADAPATH=\nL:INFO:" + long_value + ":\n",
       "ADAPATH=",
       {},
       {{"L", "INFO", long_value}}},
      {"header only", "!ada library\n", "", {}, {}},
      {"empty file", "", "", {}, {}},
  };
  for (const Case &c : cases) {
    // Each case rewrites the same lib/ada.lib before reading it.
    std::string dir = library("lib", c.content);
    Lib_File_Ptr lib;
    EXPECT_EQ(stdout_of([&] { lib = Read_Library(dir + "/ada.lib"); }), "")
        << c.what;
    ASSERT_NE(lib, nullptr) << c.what;
    EXPECT_EQ(lib->search_path, c.search_path) << c.what;
    EXPECT_EQ(Path_Directories(*lib), c.directories) << c.what;
    ASSERT_EQ(lib->entries.size(), c.entries.size()) << c.what;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const Lib_Entry &e = lib->entries[i];
      // Every entry points back at the Lib_File that read it.
      EXPECT_EQ(e.library, lib.get());
      EXPECT_EQ(e.name, c.entries[i].name) << c.what << " entry " << i;
      EXPECT_EQ(e.kind, c.entries[i].kind) << c.what << " entry " << i;
      EXPECT_EQ(e.value, c.entries[i].value) << c.what << " entry " << i;
    }
  }
}

// A second line that is not ADAPATH= raises BAD_ADA_LIB_FORMAT. A missing file, a directory and a
// file whose first read fails raise system_error instead. In every case the "error reading" line
// is printed before the throw.
TEST_F(LibMgtRead, FailuresWriteTheLineAndReachTheCaller) {
  const std::string bad =
      library("bad", "!ada library\nPATH= a\nA:INFO:x:\n") + "/ada.lib";
  const std::string missing = at("none/ada.lib");
  const std::string directory = at("bad"); // a directory, not a file
  // Opens, but its first read fails (EIO).
  const std::string unreadable = "/proc/self/mem";
  const struct {
    const std::string &path;
    bool bad_format;
  } cases[] = {
      {bad, true},
      {missing, false},
      {directory, false},
      {unreadable, false},
  };
  for (const auto &c : cases) {
    // The number of open descriptors is taken before each case and compared after it, so a file
    // left open on any failure path makes this check fail.
    const std::size_t descriptors = test_support::open_descriptors();
    EXPECT_EQ(stdout_of([&] {
                if (c.bad_format)
                  EXPECT_THROW(Read_Library(c.path), BAD_ADA_LIB_FORMAT);
                else
                  EXPECT_THROW(Read_Library(c.path), std::system_error);
              }),
              "error reading: " + c.path + "\n");
    EXPECT_EQ(test_support::open_descriptors(), descriptors) << c.path;
  }
}

} // namespace
