/*
 * Tests the configuration reader. It covers how path lists are split and read, reading each file
 * once, the magic first line, parsing and joining of entry lines, include and ALTERNATE
 * directives, the verbose trace, the search list and library mode. The Reader fixture wraps
 * read_config_paths and read_config_path in capture, recording the result and the errno left
 * behind. It then inspects config_table through find_table_entry for each entry's raw text and
 * line. reset_config runs before each case because the table and the record of files read carry
 * over from one reading to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/tesk_config.h"
#include "config_test_support.h"

namespace {

using config_test::capture;
using config_test::Directory_Change;
using config_test::Env_Setting;

class Reader : public config_test::Reader_Test {
protected:
  // Each wrapper clears errno before the call and reads it right after, so error holds only what
  // the call set, and output holds both captured streams.
  struct Reading {
    int result;
    int error;
    config_test::Output output;
  };
  static Reading read_list(const std::string &list) {
    Reading r{};
    r.output = capture([&] {
      errno = 0;
      r.result = read_config_paths(list.c_str());
      r.error = errno;
    });
    return r;
  }
  static Reading search() {
    Reading r{};
    r.output = capture([&] {
      errno = 0;
      r.result = read_config_path();
      r.error = errno;
    });
    return r;
  }
  // The raw value text of the first entry of a name, or "(none)".
  static std::string raw(const char *name) {
    config_entry *e = find_table_entry(name, config_table);
    if (e == nullptr)
      return "(none)";
    // A null text means the entry has already been evaluated into a vector, so no raw text is left
    // to show.
    return e->text != nullptr ? e->text : "(evaluated)";
  }
  static int line_of(const char *name) {
    return find_table_entry(name, config_table)->line;
  }
};

// Paths are separated by ':', blanks around each path are dropped, and "\:" keeps a colon inside a
// name. A failure anywhere makes the call answer -1 with errno EACCES, yet every other file is
// still read, and none of this prints anything. A directory is read through the configuration file
// inside it, so a directory without one fails.
TEST_F(Reader, PathLists) {
  const std::string a = tree.write("a.cfg", "!CONFIG\nA: INFO:1\n");
  const std::string b = tree.write("b.cfg", "!CONFIG\nB: INFO:2\n");
  const std::string colon = tree.write("x:y.cfg", "!CONFIG\nC: INFO:3\n");
  struct Case {
    std::string list;
    int result;
    int error;
    int files;
  } cases[] = {
      {"", 0, 0, 0},
      {"  " + a + ":\t " + b, 0, 0, 2},  // blanks around the paths are dropped
      {tree.path("x\\:y.cfg"), 0, 0, 1}, // an escaped colon stays in the path
      {a + "::" + b, -1, EACCES, 2}, // an empty path fails; the rest is read
      {tree.path("missing.cfg"), -1, EACCES, 0},
      {a + ":" + tree.path("missing.cfg") + ":" + b, -1, EACCES, 2},
      {tree.path(), -1, EACCES,
       0}, // a directory without the configuration file
  };
  for (const auto &c : cases) {
    reset_config();
    auto r = read_list(c.list);
    EXPECT_EQ(r.result, c.result) << c.list;
    if (c.result != 0) {
      EXPECT_EQ(r.error, c.error) << c.list;
    }
    EXPECT_EQ(count_files_read(), c.files) << c.list;
    EXPECT_EQ(r.output.err, "") << c.list;
  }
  reset_config();
  // Reading the escaped name shows the colon stays in the file name. C's raw text keeps the blank
  // that followed its colon.
  read_list(tree.path("x\\:y.cfg"));
  EXPECT_EQ(raw("C"), " INFO:3");
}

// A list may hold at most 16 paths. With 17, nothing is read, errno is EINVAL and an error names
// the whole list. Reading the same 16 again reads nothing new and answers -1 with EACCES because
// each file was already read. A null list gives EINVAL.
TEST_F(Reader, PathListLimitAndSecondReading) {
  std::string sixteen, seventeen;
  for (int i = 0; i < 17; ++i) {
    const std::string p =
        tree.write("f" + std::to_string(i) + ".cfg", "!CONFIG\n");
    if (i < 16)
      sixteen += (i ? ":" : "") + p;
    seventeen += (i ? ":" : "") + p;
  }
  auto r = read_list(seventeen);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.error, EINVAL);
  EXPECT_EQ(count_files_read(), 0);
  EXPECT_EQ(r.output.err, "brelix: Error: Too many configuration files in \"" +
                              seventeen + "\" (at most 16)\n");
  reset_config();
  r = read_list(sixteen);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(count_files_read(), 16);
  r = read_list(sixteen); // a second reading reads nothing
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.error, EACCES);
  EXPECT_EQ(count_files_read(), 16);
  errno = 0;
  EXPECT_EQ(read_config_paths(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

// Files are matched by identity, not by path text, so the symlink and the repeated path are passed
// over silently and only a is listed. A direct read_config_file of the link answers 0 with errno
// EAGAIN and adds no second entry.
TEST_F(Reader, EachFileOnce) {
  const std::string a = tree.write("a.cfg", "!CONFIG\nA: INFO:1\n");
  const std::string link = tree.path("link.cfg");
  ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);
  auto r = read_list(a + ":" + link + ":" + a);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.output.out, "");
  EXPECT_EQ(list_files_read(), std::vector<std::string>{a});
  errno = 0;
  EXPECT_EQ(read_config_file(link.c_str(), nullptr), 0);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(list_config_entries().size(), 1u);

  // Two files that include each other: each read once, no Warning.
  reset_config();
  const std::string x = tree.write(
      "x.cfg", "!CONFIG\ninclude " + tree.path("y.cfg") + "\nX: INFO:x\n");
  tree.write("y.cfg", "!CONFIG\ninclude " + x + "\nY: INFO:y\n");
  r = read_list(x);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.output.err, "");
  // join_files_read lists the files in reading order, joined by ':', each as the path by which it
  // was first reached.
  EXPECT_EQ(join_files_read(), x + ":" + tree.path("y.cfg"));
  EXPECT_EQ(raw("X"), " INFO:x");
  EXPECT_EQ(raw("Y"), " INFO:y");
}

// A file must begin exactly with "!CONFIG". More text on that line and a CRLF ending are both
// accepted. A rejected file answers -1 with ENOENT and prints an error, but it is still counted as
// read.
TEST_F(Reader, MagicLine) {
  struct Case {
    std::string content;
    bool accepted;
  } cases[] = {
      {"!CONFIG", true},
      {"!CONFIG\n", true},
      {"!CONFIGURATION of the site\n", true},
      {"!CONFIG\r\nA: x\r\n", true},
      {"", false},
      {"# comment\n!CONFIG\n", false},
      {" !CONFIG\n", false},
      {"!ada library\n", false}, // only in library mode
  };
  int n = 0;
  for (const auto &c : cases) {
    reset_config();
    const std::string path =
        tree.write("m" + std::to_string(n++) + ".cfg", c.content);
    auto r = read_list(path);
    if (c.accepted) {
      EXPECT_EQ(r.result, 0) << c.content;
      EXPECT_EQ(r.output.err, "") << c.content;
    } else {
      EXPECT_EQ(r.result, -1) << c.content;
      EXPECT_EQ(r.error, ENOENT) << c.content;
      EXPECT_EQ(r.output.err,
                "brelix: Error: Don't recognize magic string for file \"" +
                    path + "\"\n");
    }
    EXPECT_EQ(list_files_read(),
              std::vector<std::string>{path}); // listed either way
    if (c.content.find("A: x") != std::string::npos) {
      EXPECT_EQ(raw("A"), " x\r"); // the carriage return stays
    }
  }
}

// Seven entries are kept: A, B, H.I-J, K, L, M and N. A name may be led by blanks and may hold
// dots and hyphens. A name that starts with a digit or holds a blank or control byte makes the
// line no entry, and so does a '#' line. Line numbers count the magic line as 1.
TEST_F(Reader, EntryLines) {
  const std::string path = tree.write("e.cfg", "!CONFIG\n"
                                               "A:\n"
                                               "   B: INFO:b\n"
                                               "C D: INFO:c\n"
                                               "1X: INFO:x\n"
                                               "E\x01"
                                               "F: INFO:e\n"
                                               "# G: INFO:g\n"
                                               "H.I-J: INFO: h : i \n"
                                               "K: a\\\n"
                                               "b\\\n"
                                               "c\n"
                                               "L: x\\\\\n"
                                               "M: m\n"
                                               "N: before\0after\nO: o\n");
  auto r = read_list(path);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.output.err, "");
  EXPECT_EQ(raw("A"), "");
  EXPECT_EQ(raw("B"), " INFO:b");
  EXPECT_EQ(raw("C D"), "(none)");
  EXPECT_EQ(raw("C"), "(none)");
  EXPECT_EQ(raw("1X"), "(none)");
  EXPECT_EQ(raw("E\x01"
                "F"),
            "(none)");
  EXPECT_EQ(raw("G"), "(none)");
  EXPECT_EQ(raw("H.I-J"), " INFO: h : i ");
  // Each backslash-newline becomes two blanks, so "a\", "b\", "c" read as " a  b  c", and the
  // entry takes the line number of its last physical line.
  EXPECT_EQ(raw("K"), " a  b  c"); // joins become blanks
  EXPECT_EQ(line_of("K"), 11);     // the last physical line
  EXPECT_EQ(raw("L"), " x\\\\");   // a backslash pair starts no join
  EXPECT_EQ(line_of("L"), 12);
  EXPECT_EQ(line_of("M"), 13);
  EXPECT_EQ(raw("N"), " before"); // a NUL byte ends the text
  EXPECT_EQ(raw("O"), "(none)");
  EXPECT_EQ(list_config_entries().size(), 7u);
}

TEST_F(Reader, ContinuationIntoComment) {
  const std::string path = tree.write("c.cfg", "!CONFIG\nA: x\\\n# y\nB: z\n");
  auto r = read_list(path);
  EXPECT_EQ(r.output.err,
            "\"" + path +
                "\", line 3, Error: Illegal line continuation into comment\n");
  EXPECT_EQ(raw("A"), " x  # y"); // joined all the same
  EXPECT_EQ(line_of("B"), 4);
}

// An include line names files separated by blanks, and $(...) is expanded first, so
// $(CFGFPATH)$(SUB) reaches the sibling x.cfg. The line written "includes:" still acts as an
// include. A name starting with ../ resolves against the including file's directory, while plain
// names and ./ resolve against the current directory. A file that cannot be read gives only a
// Warning at its line, and an indented directive is not read as one.
TEST_F(Reader, IncludeDirectives) {
  tree.write("dir/common.cfg", "!CONFIG\nUP: INFO:dir\n");
  tree.write("dir/sub/x.cfg", "!CONFIG\nX: INFO:x\n");
  const std::string top = tree.write("dir/sub/Kovra.cfg",
                                     "!CONFIG\n"
                                     "SUB: INFO:x.cfg\n"
                                     "include ../common.cfg\n"
                                     "include common.cfg ./here.cfg\n"
                                     "includes: $(CFGFPATH)$(SUB) missing.cfg\n"
                                     "  include indented.cfg\n");
  tree.write("cwd/common.cfg", "!CONFIG\nHERE: INFO:cwd\n");
  tree.write("cwd/here.cfg", "!CONFIG\nDOT: INFO:dot\n");
  tree.write("cwd/indented.cfg", "!CONFIG\nINDENTED: INFO:i\n");
  tree.write("cwd/includes:", "!CONFIG\nWORD: INFO:w\n");
  Directory_Change in(tree.path("cwd"));
  auto r = read_list(tree.path("dir/sub"));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(raw("UP"), " INFO:dir"); // ../ is relative to the including file
  EXPECT_EQ(raw("HERE"),
            " INFO:cwd"); // plain names are relative to the current directory
  EXPECT_EQ(raw("DOT"), " INFO:dot");
  EXPECT_EQ(raw("X"), " INFO:x"); // include words are substituted
  EXPECT_EQ(raw("INDENTED"), "(none)");
  EXPECT_EQ(raw("WORD"), "(none)"); // the directive word is never a file
  EXPECT_EQ(r.output.err,
            "\"" + top + "\", line 5, Warning: include missing.cfg failed\n");
  EXPECT_EQ(join_files_read(),
            top + ":" + tree.path("dir/common.cfg") +
                ":common.cfg:./here.cfg:" + tree.path("dir/sub/x.cfg"));
}

TEST_F(Reader, IncludeNestingIsBounded) {
  // Files f0, f1, ... each including the next: as deep as the bound allows
  // is read whole; one more level ends the program with status 1.
  auto chain = [this](int files) {
    for (int i = 0; i < files; ++i) {
      const std::string next =
          i + 1 < files ? "include f" + std::to_string(i + 1) + ".cfg\n" : "";
      tree.write("f" + std::to_string(i) + ".cfg",
                 "!CONFIG\n" + next + "E" + std::to_string(i) + ": INFO:x\n");
    }
  };
  const Directory_Change here(tree.path());
  chain(Include_Depth_Limit + 1);
  auto r = read_list("f0.cfg");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.output.err, "");
  EXPECT_EQ(count_files_read(), Include_Depth_Limit + 1);

  reset_config();
  chain(Include_Depth_Limit + 2);
  auto child = config_test::run_in_child([] { read_config_paths("f0.cfg"); });
  const std::string last = std::to_string(Include_Depth_Limit);
  EXPECT_EQ(child.status, 1);
  // Only the text before the tab is compared; whatever follows the tab is not checked.
  EXPECT_EQ(child.err.substr(0, child.err.find('\t')),
            "\"f" + last + ".cfg\", line 2, Error: Config file \"f" +
                std::to_string(Include_Depth_Limit + 1) +
                ".cfg\" nests more than " + last +
                " files deep\nCorrect your Kovra.cfg file(s)\n");
}

// The include line names 33 files, but only the first 31, w0 to w30, are read, so 32 files are
// read in all counting top.cfg.
TEST_F(Reader, IncludeWordLimit) {
  std::string line = "include";
  for (int i = 0; i < 33; ++i)
    line += " " + tree.write("w" + std::to_string(i) + ".cfg", "!CONFIG\n");
  const std::string top = tree.write("top.cfg", "!CONFIG\n" + line + "\n");
  auto r = read_list(top);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(count_files_read(), 1 + 31);
  EXPECT_EQ(list_files_read().back(), tree.path("w30.cfg"));
}

// When no name in an ALTERNATE line exists, reading goes on as usual, so AFTER is kept. Once a
// named file is read, the entries after the directive in the current file are not kept, while the
// later include still reads inc.cfg. The "ALTERNATEs:" form acts the same way.
TEST_F(Reader, Alternates) {
  tree.write("alt.cfg", "!CONFIG\nALT: INFO:alt\n");
  tree.write("alt2.cfg", "!CONFIG\nALT2: INFO:alt2\n");
  tree.write("inc.cfg", "!CONFIG\nINC: INFO:inc\n");
  struct Case {
    std::string alternate;
    std::vector<const char *> present, absent;
  } cases[] = {
      {"ALTERNATE missing1.cfg missing2.cfg",
       {"BEFORE", "AFTER", "INC"},
       {"ALT"}},
      {"ALTERNATE missing.cfg alt.cfg alt2.cfg",
       {"BEFORE", "ALT", "ALT2", "INC"},
       {"AFTER", "LATE"}},
      {"ALTERNATEs: alt.cfg", {"BEFORE", "ALT", "INC"}, {"AFTER"}},
  };
  for (const auto &c : cases) {
    reset_config();
    Directory_Change in(tree.path());
    const std::string top = tree.write(
        "top.cfg", "!CONFIG\nBEFORE: INFO:1\n" + c.alternate +
                       "\nAFTER: INFO:2\ninclude inc.cfg\nALTERNATE alt2.cfg\n"
                       "LATE: INFO:3\n");
    auto r = read_list(top);
    EXPECT_EQ(r.result, 0) << c.alternate;
    EXPECT_EQ(r.output.err, "") << c.alternate;
    for (const char *name : c.present)
      EXPECT_NE(raw(name), "(none)") << c.alternate << " " << name;
    for (const char *name : c.absent)
      EXPECT_EQ(raw(name), "(none)") << c.alternate << " " << name;
  }
}

// Each reading step prints a "? " line to stdout. The ALTERNATE naming inc.cfg again and the
// second top in the list both report "Already read" instead of reading the file again.
TEST_F(Reader, VerboseTrace) {
  tree.write("inc.cfg", "!CONFIG\n");
  const std::string top =
      tree.write("top.cfg", "!CONFIG\ninclude inc.cfg\nALTERNATE inc.cfg\n");
  set_config_verbose();
  Directory_Change in(tree.path());
  auto r = read_list(top + ":" + top);
  EXPECT_EQ(r.output.out,
            "? Reading file \"" + top +
                "\"\n? Including \"inc.cfg\"\n? Reading file \"inc.cfg\"\n"
                "? Switching to alternative file \"inc.cfg\"\n? Already read "
                "\"inc.cfg\"\n"
                "? Already read \"" +
                top + "\"\n");
}

// read_config_path walks the list set by set_config_search_list and stops at the first
// configuration file it reads, either inside a directory or a plain file path. A directory without
// that file is passed over. When nothing is read, the rows show -1 with EACCES for lists holding a
// missing path and 0 for the list holding only an empty directory.
TEST_F(Reader, Search) {
  tree.write("found/Kovra.cfg", "!CONFIG\nFOUND: INFO:1\n");
  tree.mkdir("empty");
  const std::string plain = tree.write("plain.cfg", "!CONFIG\nPLAIN: INFO:1\n");
  const std::string missing = tree.path("missing"), empty = tree.path("empty"),
                    found = tree.path("found");
  struct Case {
    std::vector<std::string> list;
    int result;
    const char *entry;
  } cases[] = {
      {{missing, found}, 0, "FOUND"},
      {{found, plain}, 0, "FOUND"}, // the search stops at the first file
      {{empty, plain}, 0, "PLAIN"},
      {{missing}, -1, nullptr},
      {{empty}, 0, nullptr},
      {{missing, empty}, -1, nullptr},
  };
  for (const auto &c : cases) {
    reset_config();
    std::vector<const char *> list;
    for (const auto &s : c.list)
      list.push_back(s.c_str());
    list.push_back(nullptr);
    ASSERT_EQ(set_config_search_list(list.data()), 0);
    auto r = search();
    EXPECT_EQ(r.result, c.result) << c.list.size();
    if (c.result == -1) {
      EXPECT_EQ(r.error, EACCES);
    }
    EXPECT_EQ(count_files_read(), c.entry ? 1 : 0);
    if (c.entry) {
      EXPECT_NE(raw(c.entry), "(none)");
    }
    EXPECT_EQ(read_config_path(), 0); // once per process
  }
}

// Without set_config_search_list, the search builds its own null-ended list: "./", then the
// KOVRA_BSP directory, then the KOVRA_HOME directory. With both variables unset, the directory
// answered by set_config_home_callout is searched. callout_dir is static so that the capture-free
// callout lambda can reach it.
TEST_F(Reader, DefaultSearchList) {
  tree.write("bsp/Kovra.cfg", "!CONFIG\nBSP: INFO:1\n");
  tree.write("callout/Kovra.cfg", "!CONFIG\nCALLOUT: INFO:1\n");
  tree.mkdir("cwd");
  static std::string callout_dir;
  callout_dir = tree.path("callout");
  Directory_Change in(tree.path("cwd"));
  {
    Env_Setting bsp("KOVRA_BSP", tree.path("bsp").c_str());
    Env_Setting home("KOVRA_HOME", tree.path("nothing").c_str());
    EXPECT_EQ(search().result, 0);
    ASSERT_NE(config_search_list, nullptr);
    EXPECT_STREQ(config_search_list[0], "./");
    EXPECT_EQ(config_search_list[1], tree.path("bsp"));
    EXPECT_EQ(config_search_list[2], tree.path("nothing"));
    EXPECT_EQ(config_search_list[3], nullptr);
    EXPECT_NE(raw("BSP"), "(none)");
  }
  reset_config();
  Env_Setting bsp("KOVRA_BSP", nullptr);
  Env_Setting home("KOVRA_HOME", nullptr);
  set_config_home_callout([] { return callout_dir.c_str(); });
  EXPECT_EQ(search().result, 0);
  EXPECT_NE(raw("CALLOUT"), "(none)");
}

TEST_F(Reader, LibraryMode) {
  tree.write("lib/ada.lib", "!ada library\nUNIT:x.ads\nADAPATH= " +
                                tree.path("other") + "\nSPACED:a b\nLATER:y\n");
  tree.write("other/ada.lib", "!ada library\nOTHER:o\n# stop\nAFTER:a\n");
  tree.write("lib/Kovra.cfg", "!CONFIG\nCFG: INFO:1\n");
  set_config_library_mode();
  auto r = read_list(tree.path("lib"));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(raw("CFG"), " INFO:1");
  EXPECT_EQ(raw("UNIT"), "x.ads");
  EXPECT_EQ(raw("OTHER"), "o");
  EXPECT_EQ(line_of("OTHER"), 1);
  EXPECT_EQ(raw("AFTER"),
            "(none)"); // reading stopped at the line that is no entry
  EXPECT_EQ(raw("SPACED"), "(none)"); // a refused value stops reading too
  EXPECT_EQ(raw("LATER"), "(none)");
  struct Case {
    const char *value;
    int refused;
  } cases[] = {{"", 0},    {":a b", 0},  {"#x", 1}, {" x", 1},
               {"x y", 1}, {"x:y z", 0}, {"x", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(bad_library_value(c.value), c.refused) << c.value;
}

// In library mode the search list holds no environment directories after "./". The configuration
// file found there, through its TESK and TARGET_DIR entries, leads to the tesk and target/lib
// ada.lib files, three files read in all.
TEST_F(Reader, LibrarySearchReadsTheReleaseLibraries) {
  tree.write("start/Kovra.cfg",
             "!CONFIG\nTESK: INFO:" + tree.path("tesk") +
                 "\nTARGET_DIR: INFO:" + tree.path("target") + "\n");
  tree.write("tesk/ada.lib", "!ada library\nTESK_UNIT:t\n");
  tree.write("target/lib/ada.lib", "!ada library\nTARGET_UNIT:u\n");
  Env_Setting bsp("KOVRA_BSP", tree.path("tesk").c_str());
  set_config_library_mode();
  Directory_Change in(tree.path("start"));
  EXPECT_EQ(search().result, 0);
  EXPECT_STREQ(config_search_list[1],
               nullptr); // no environment entries in library mode
  EXPECT_EQ(raw("TESK_UNIT"), "t");
  EXPECT_EQ(raw("TARGET_UNIT"), "u");
  EXPECT_EQ(count_files_read(), 3);
}

} // namespace
