// Library writer: exact text, round trips through the reader, and the
// replacement of the file.
#include "config/lib_mgt_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/config/lib_mgt_fixture.h"

namespace {

using namespace Lib_Mgt;
using lib_mgt_test::Library_Files;
using lib_mgt_test::stdout_of;

// Write_Library takes no path and writes ada.lib in the current directory, so the tests change the
// current directory and the fixture puts it back.
class LibMgtWrite : public Library_Files {
protected:
  // The earlier directory is restored before the base teardown removes the scratch tree, so the
  // process is not left inside a deleted directory.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    Library_Files::TearDown();
  }
  // Makes dir the current directory for the rest of the test.
  void enter(const std::string &dir) { std::filesystem::current_path(dir); }

  std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(dir))
      names.push_back(item.path().filename().string());
    return names;
  }

private:
  // The directory is captured when the fixture is constructed, before any enter() call.
  std::filesystem::path previous_ = std::filesystem::current_path();
};

// The written file has the header, then the path with a blank after each directory and quotes
// around a directory holding a blank. Then come the library's own unit rows (U, M) in file order,
// then the info_table rows it owns in table order. Rows of p 1 and p2 are not written.
TEST_F(LibMgtWrite, OpenedLibraryWritesBackAndReadsTheSame) {
  library("p 1", "!ada library\nADAPATH=\nX:INFO:p1:\n");
  library("p2", "!ada library\nADAPATH=\nA:INFO:p2:\n");
  std::string top = library("top", "!ada library\nADAPATH= \"" + at("p 1") +
                                       "\" " + at("p2") +
                                       "\nZ:INFO:z:\nU:NLPS:u.ads:\nA:LINK:a:"
                                       "\nA:INFO:first:\nA:INFO:second:\n"
                                       "M:MENLSB:m.adb:\n");
  ::chmod((top + "/ada.lib").c_str(), 0640);
  Library_State state;
  state.Open_Library(top);

  enter(top);
  EXPECT_EQ(stdout_of([&] {
              Write_Library(state.library->entries, state.info_table,
                            state.directories, state.library.get());
            }),
            "");
  EXPECT_EQ(read(top + "/ada.lib"),
            "!ada library\nADAPATH= \"" + at("p 1") + "\" " + at("p2") +
                " \n"
                "U:NLPS:u.ads:\nM:MENLSB:m.adb:\n"
                "A:INFO:second:\nA:INFO:first:\nA:LINK:a:\nZ:INFO:z:\n");
  // Only ada.lib remains in the directory, and its 0640 mode survives the rewrite.
  EXPECT_EQ(names_in(top), std::vector<std::string>{"ada.lib"});
  struct stat info {};
  ASSERT_EQ(::stat((top + "/ada.lib").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Reading the file back gives the same directories and the same number of entries.
  Lib_File_Ptr again = Read_Library(top + "/ada.lib");
  EXPECT_EQ(Path_Directories(*again), state.directories);
  EXPECT_EQ(again->entries.size(), state.library->entries.size());
}

// An empty directory name is written as "" so that reading it back gives the empty name again.
// With no directories the line is still "ADAPATH= ".
TEST_F(LibMgtWrite, DirectoryNamesRoundTrip) {
  struct Case {
    Dir_List directories;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, "ADAPATH= "},
      {{"a", "b"}, "ADAPATH= a b "},
      {{"with blank", "", "c"}, "ADAPATH= \"with blank\" \"\" c "},
  };
  std::string dir = library("lib", "");
  enter(dir);
  for (const Case &c : cases) {
    // A null library with empty lists writes only the header and the path line.
    Write_Library({}, {}, c.directories, nullptr);
    EXPECT_EQ(read("ada.lib"), "!ada library\n" + c.line + "\n");
    EXPECT_EQ(Path_Directories(*Read_Library("ada.lib")), c.directories)
        << c.line;
  }
}

// After writing, ada.lib is still a link and the target holds the new text. No other file is left
// beside the target.
TEST_F(LibMgtWrite, WritesThroughALink) {
  std::string real = library("real", "old\n");
  std::string here = at("here");
  std::filesystem::create_directories(here);
  std::filesystem::create_symlink(real + "/ada.lib", here + "/ada.lib");
  enter(here);
  Write_Library({}, {}, {"d"}, nullptr);
  EXPECT_TRUE(std::filesystem::is_symlink(here + "/ada.lib"));
  EXPECT_EQ(read(real + "/ada.lib"), "!ada library\nADAPATH= d \n");
  EXPECT_EQ(names_in(real), std::vector<std::string>{"ada.lib"});
}

// With no ada.lib in the current directory, the writer throws without printing anything and
// creates no file. A directory named ada.lib throws too.
TEST_F(LibMgtWrite, MissingFileReachesTheCaller) {
  std::string empty = at("empty");
  std::filesystem::create_directories(empty);
  enter(empty);
  EXPECT_EQ(stdout_of([] {
              EXPECT_THROW(Write_Library({}, {}, {}, nullptr),
                           std::system_error);
            }),
            "");
  EXPECT_TRUE(names_in(empty).empty());

  std::filesystem::create_directories(empty + "/ada.lib"); // not a file
  EXPECT_THROW(Write_Library({}, {}, {}, nullptr), std::system_error);
}

// The superuser would be allowed to write the read-only file, so the test is skipped for it.
TEST_F(LibMgtWrite, ReadOnlyFileReachesTheCaller) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  std::string locked = library("locked", "keep\n");
  ::chmod((locked + "/ada.lib").c_str(), 0444);
  enter(locked);
  EXPECT_THROW(Write_Library({}, {}, {}, nullptr), std::system_error);
  // The failed write leaves the old content in place.
  EXPECT_EQ(read(locked + "/ada.lib"), "keep\n");
}

} // namespace
