/*
 * Tests the path and file helpers of the configuration code. They cover text-only tidying and
 * joining of paths, splitting a path into directory, base and suffix, file kind and identity
 * queries, reading whole files, rewriting and creating files, changing suffixes and making
 * temporary names. Most tests are tables of input and expected result, and the file tests work
 * inside a Temp_Tree. One test pairs overstated_size with Call_Limit, so that a file's status
 * states more bytes than the file gives and a read that never stops is cut off.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/config_paths.h"
#include "config_test_support.h"
#include "tests/support/call_limit.h"
#include "tests/support/overstated_size.h"

namespace {

using config_test::Temp_Tree;

// A "name/.." pair is removed only when the name is a later component and holds no hyphen, and
// repeated slashes shrink to one. A blank anywhere in the path, as in "a b//c", leaves the whole
// text untouched. An empty path stays empty.
TEST(NormalizePath, Table) {
  struct Case {
    const char *path;
    const char *tidied;
  } cases[] = {
      {"a/b/../c", "a/c"},
      {"/a/b/../../c", "/c"},
      {"x//y", "x/y"},
      {"a/../b", "a/../b"},     // the first component of a relative path stays
      {"a/./../b", "a/./../b"}, // a "." component stays
      {"a/../../b", "a/../../b"},
      {"a/b/..", "a/b/.."},         // a final ".." stays
      {"a/b-c/../d", "a/b-c/../d"}, // the hyphen stops the tidying
      {"a/b/../c-d", "a/c-d"},
      {"a b//c", "a b//c"},
      {".//lib/../lib2//x", "./lib2/x"},
      {"/x/.y/../z", "/x/.y/../z"}, // a component beginning with '.' stays
      {"///", "/"},
      {"a/b\r/../c", "a/c"}, // carriage return is no stop character
      {"", ""},
  };
  for (const auto &c : cases) {
    std::string path = c.path;
    normalize_path(path);
    EXPECT_EQ(path, c.tidied) << c.path;
  }
}

// join_path puts one slash between its parts, drops a leading "./" or "/" from the name and tidies
// the result. A null or empty part answers the other part unchanged. The joined text may reach
// 4096 characters: a 4094-byte directory plus "/x" is exactly 4096 and fits. A 4095-byte directory
// plus its slash already reaches 4096, leaving no room for the name, so the directory comes back
// alone, as a 5000-byte one does.
TEST(JoinPath, Table) {
  const std::string long_directory(5000, 'd');
  const std::string just_too_long(4095, 'd'); // the slash fills the area
  const std::string fits(4094, 'd');
  struct Case {
    const char *directory;
    const char *name;
    std::string joined;
  } cases[] = {
      {"dir", "x.cfg", "dir/x.cfg"},
      {"dir/", "x.cfg", "dir/x.cfg"},
      {"dir", "./x.cfg", "dir/x.cfg"},
      {"dir", "/x.cfg", "dir/x.cfg"},
      {"/a/b/", "../c", "/a/c"},
      {nullptr, "n//x", "n//x"}, // the other argument, untidied
      {"", "n//x", "n//x"},
      {"d//x", nullptr, "d//x"},
      {"d//x", "", "d//x"},
      {long_directory.c_str(), "x", long_directory},
      {just_too_long.c_str(), "x", just_too_long},
      {fits.c_str(), "x", fits + "/x"},
  };
  for (const auto &c : cases) {
    const std::string joined = join_path(c.directory, c.name);
    EXPECT_TRUE(joined == c.joined)
        << (c.directory ? std::string(c.directory).substr(0, 20) : "(null)")
        << " gave " << joined.substr(0, 40) << " of length " << joined.size();
  }
}

// directory_name keeps the trailing slash and answers nullopt when there is no slash.
// file_base_name is the text after the last slash. file_suffix starts at the last dot and answers
// the whole text when there is none. is_explicit_path is 1 only for text starting with "/", "./"
// or "../"; a bare "." or ".." gives 0, as does a null pointer.
TEST(PathParts, DirectoryBaseSuffixExplicit) {
  EXPECT_EQ(directory_name("a/b/c.cfg"), std::optional<std::string>("a/b/"));
  EXPECT_EQ(directory_name("/c.cfg"), std::optional<std::string>("/"));
  EXPECT_EQ(directory_name("c.cfg"), std::nullopt);
  EXPECT_STREQ(file_base_name("a/b/c.cfg"), "c.cfg");
  EXPECT_STREQ(file_base_name("a/b/"), "");
  EXPECT_STREQ(file_base_name("c"), "c");
  EXPECT_STREQ(file_suffix("a/b.c/d.tar.gz"), ".gz");
  EXPECT_STREQ(file_suffix("name"), "name");
  struct Case {
    const char *text;
    int explicit_path;
  } cases[] = {{"/x", 1}, {"./x", 1}, {"../x", 1}, {"..", 0},
               {".", 0},  {".x", 0},  {"x/y", 0},  {nullptr, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(is_explicit_path(c.text), c.explicit_path)
        << (c.text ? c.text : "(null)");
}

// File_Kind_Other covers paths that exist but are neither directories nor regular files, such as
// the /dev/null device. same_file follows the symlink, so the link and its target count as one
// file, while a missing path gives 0. file_inode answers the inode that stat reports, or -1 for a
// missing path.
TEST(FileQueries, KindsExistenceAndIdentity) {
  Temp_Tree tree;
  const std::string file = tree.write("f.txt", "abc");
  const std::string missing = tree.path("missing");
  EXPECT_EQ(file_kind(tree.path().c_str()), File_Kind_Directory);
  EXPECT_EQ(file_kind(file.c_str()), File_Kind_Regular);
  EXPECT_EQ(file_kind(missing.c_str()), File_Kind_None);
  EXPECT_EQ(file_kind("/dev/null"), File_Kind_Other);
  EXPECT_EQ(file_exists(file.c_str()), 1);
  EXPECT_EQ(file_exists(missing.c_str()), 0);
  const std::string link = tree.path("link");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(same_file(file.c_str(), link.c_str()), 1);
  EXPECT_EQ(same_file(file.c_str(), tree.path().c_str()), 0);
  EXPECT_EQ(same_file(file.c_str(), missing.c_str()), 0);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(file_inode(file.c_str()), static_cast<std::int64_t>(st.st_ino));
  EXPECT_EQ(file_inode(missing.c_str()), -1);
}

// read_whole_file adds a NUL after the data even when the file itself holds NUL bytes, and an
// empty file gives "".
TEST(FileContents, ReadRewriteCreate) {
  Temp_Tree tree;
  const std::string empty = tree.write("empty", "");
  char *text = read_whole_file(empty.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  std::free(text);
  const std::string data = tree.write("data", std::string("ab\0cd", 5));
  text = read_whole_file(data.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, 6), std::string("ab\0cd\0", 6));
  std::free(text);
  EXPECT_EQ(read_whole_file(tree.path("missing").c_str()), nullptr);

  // rewrite_open_file writes from the start without truncating, so "abc" over "xyzxyz" leaves
  // "abcxyz". A length of zero or an fd of -1 is handled as its row shows. create_file on an
  // existing path empties it.
  const std::string created = tree.path("created");
  int fd = create_file(created.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "xyzxyz", 6), 6);
  EXPECT_EQ(rewrite_open_file(fd, "abc", 3), 0);
  EXPECT_EQ(rewrite_open_file(fd, "ignored", 0), 0);
  ::close(fd);
  EXPECT_EQ(config_test::slurp(created), "abcxyz"); // not shortened
  fd = create_file(created.c_str());
  ::close(fd);
  EXPECT_EQ(config_test::slurp(created), ""); // emptied
  EXPECT_EQ(rewrite_open_file(-1, "abc", 3), -1);
}

// A file that gives fewer bytes than its status states (a kernel attribute
// file states 4096 bytes; a file cut short after its status was taken) is
// read to its end: the text is what the file gave, NUL-terminated, and the
// read returns. Files that give what their status states are read in
// ReadRewriteCreate.
TEST(FileContents, AFileShorterThanItsStatusIsReadToItsEnd) {
  Temp_Tree tree;
  // The three contents are empty, one with an embedded NUL, and a text longer than 4096 bytes.
  const std::string contents[] = {"", std::string("ab\0cd", 5),
                                  "!CONFIG\n" + std::string(5000, 'x')};
  for (const std::string &content : contents) {
    SCOPED_TRACE(content.size());
    const std::string path = tree.write("short", content);
    const overstated_size::Overstated_Status overstated(path);
    char *text;
    {
      // A reader that keeps reading at the end never returns.
      const test_support::Call_Limit limit(10);
      text = read_whole_file(path.c_str());
    }
    EXPECT_EQ(overstated.Given(), 1);
    ASSERT_NE(text, nullptr);
    // Comparing content.size() + 1 bytes checks both the bytes the file gave and the NUL placed
    // right after them.
    EXPECT_EQ(std::string(text, content.size() + 1), content + '\0');
    std::free(text);
  }
}

// change_suffix replaces the text from the last dot of the base name and answers only that base
// name. A path inside the current directory keeps its directory, as the cwd row shows.
TEST(ChangeSuffix, Table) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string changed;
  } cases[] = {
      {"dir.d/file", "file.o"},
      {"file.c", "file.o"},
      {"/nonexistent-dir/x/file.c", "file.o"},
      {"/file.c", "file.o"},
      {cwd + "/file.c",
       cwd + "/file.o"}, // an absolute path in the current directory
      {"a.b/c.d.e", "c.d.o"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(change_suffix(c.path.c_str(), ".o"), c.changed) << c.path;
}

TEST(TemporaryName, CreatesAFreshFile) {
  // temporary_name creates the file under /tmp from the given prefix, adding the suffix when there
  // is one. Two calls give different names, and both files are removed at the end.
  const std::string first = temporary_name("cfg", ".tmp");
  const std::string second = temporary_name("cfg", nullptr);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(first.rfind("/tmp/cfg", 0), 0u);
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  EXPECT_NE(first, second);
  EXPECT_EQ(file_kind(first.c_str()), File_Kind_Regular);
  std::filesystem::remove(first);
  std::filesystem::remove(second);
}

} // namespace
