// Module names and directories taken from host paths.
#include <gtest/gtest.h>

#include "target_client/vw_client_internal.h"

namespace {

// A trailing slash or a lone "/" leaves an empty name, as does an empty path, and in "a//b" only
// what follows the last slash counts.
TEST(Module_Names, BaseNameIsThePartAfterTheLastSlash) {
  struct Case {
    const char *path;
    const char *name;
  };
  const Case cases[] = {
      {"/home/user/hello.omf", "hello.omf"},
      {"hello.omf", "hello.omf"},
      {"dir/", ""},
      {"/", ""},
      {"", ""},
      {"a//b", "b"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.name, Vw_Target::base_name(c.path)) << c.path;
}

TEST(Module_Names, PathDirectoryCutsAtTheLastSlashKeepingALoneRoot) {
  struct Case {
    const char *path;
    const char *directory;
  };
  const Case cases[] = {
      {"/home/user/hello.omf", "/home/user"},
      {"/hello.omf", "/"},
      {"/", "/"},
      {"dir/", "dir"},
      {"hello.omf", "hello.omf"},
      {"", ""},
  };
  for (const Case &c : cases) {
    // The string starts out non-empty, so each case shows that path_directory replaces its
    // contents rather than appending; a path with no slash, like "hello.omf", comes back whole.
    std::string directory = "previous contents";
    Vw_Target::path_directory(c.path, &directory);
    EXPECT_EQ(c.directory, directory) << c.path;
  }
}

} // namespace
