// The full path of a file name: formed from the name and the working
// directory alone.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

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

} // namespace
