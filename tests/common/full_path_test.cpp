// The full path of a file name: formed from the name and the working
// directory alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "common/full_path.h"

namespace {

struct Path_Case {
  const char *name;
  const char *directory;
  const char *full;
};

TEST(FullPath, NamesAreResolvedFromLeftToRight) {
  const std::array<Path_Case, 12> cases{{
      {"prog.zef", "/home/u/work", "/home/u/work/prog.zef"},
      {"/a/b/../c/./d.zef", "/x", "/a/c/d.zef"},
      {"../p.zef", "/home/u/work", "/home/u/p.zef"},
      {"./p.zef", "/home/u", "/home/u/p.zef"},
      {"p.zef", "/", "/p.zef"},
      {"a/b/c/../../d", "/w", "/w/a/d"},
      // A first component "." or ".." is resolved like the others; at the
      // root, ".." stays at the root.
      {"/./a", "/x", "/a"},
      {"/../a", "/x", "/a"},
      {"/a/../../b", "/x", "/b"},
      {"/a/..", "/x", "/"},
      // Nothing else changes.
      {"/a//b/", "/x", "/a//b/"},
      {"/a/.../b", "/x", "/a/.../b"},
  }};
  for (const Path_Case &c : cases)
    EXPECT_EQ(Full_Path(c.name, c.directory), c.full) << c.name;
}

TEST(FullPath, RelativeNamesTakeTheCurrentDirectory) {
  EXPECT_EQ(Full_Path("x.zef"),
            std::filesystem::current_path().string() + "/x.zef");
}

// A working directory that another process removed: an absolute name still
// has its full path, a relative one has none.
TEST(FullPath, OnlyRelativeNamesNeedTheWorkingDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path removed =
      std::filesystem::temp_directory_path() /
      ("full_path_" + std::to_string(::getpid()));
  std::filesystem::create_directories(removed);
  ASSERT_EQ(::chdir(removed.c_str()), 0);
  std::filesystem::remove(removed);
  const std::optional<std::string> absolute = Full_Path("/a/./b/../c.zef");
  const std::optional<std::string> relative = Full_Path("c.zef");
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(absolute, "/a/c.zef");
  EXPECT_EQ(relative, std::nullopt);
}

} // namespace
