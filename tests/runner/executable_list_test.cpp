// The executables named after the options or listed in the "-f" file, one
// at a time, and the full path of a name.
#include "runner/executable_list.h"
#include "runner/host_paths.h"
#include "runner_fixture.h"

namespace runner_test {
namespace {

// Steps through Next_Executable as the runner would, while recording the names and anything it
// printed.
class ExecutableList : public Runner_State {
protected:
  // Parses the arguments, then gives every name up to the first empty one,
  // with what was printed; "!" stands for a refusal.
  std::vector<std::string> names(const std::vector<std::string> &args) {
    const auto parsed = parse(args);
    EXPECT_EQ(parsed.outcome, Outcome::Accepted) << parsed.output;
    std::vector<std::string> result;
    // Stdout is captured because Next_Executable prints why a name was refused.
    testing::internal::CaptureStdout();
    try {
      // An empty name marks the end of the list. The 10000 cap ends the test even if the end never
      // comes.
      do {
        Os_Run::Next_Executable();
        result.push_back(*Run_Options.Executable_Name);
      } while (!result.back().empty() && result.size() < 10000);
    } catch (const Os_Run::FATAL_ERROR &) {
      result.push_back("!");
    }
    printed = testing::internal::GetCapturedStdout();
    return result;
  }
  // The expected full path of a name relative to the current directory, in the form Full_Path
  // gives.
  std::string here(const std::string &name) {
    return std::filesystem::current_path().string() + "/" + name;
  }
  std::string printed;
};

TEST_F(ExecutableList, NamesOnTheCommandLine) {
  write_file("one", "");
  write_file("two", "");
  write_file("-ax", "");
  std::filesystem::create_directory("sub");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
    std::string printed;
  };
  // With no names, "a.out" is used. Everything after -a is a program argument. "-ax" is not -a, so
  // it is taken as an executable, and then "y" is missing. A directory is accepted as a name.
  const Case cases[] = {
      {{}, {here("a.out"), ""}, ""},
      {{"one", "two"}, {here("one"), here("two"), ""}, ""},
      {{"-v", "./sub/../one"}, {here("one"), ""}, ""},
      {{"one", "-a", "x", "y"}, {here("one"), ""}, ""},
      {{"one", "-ax", "y"},
       {here("one"), here("-ax"), "!"},
       "y: no such file\nIf specifying command line arguments use -a "
       "option.\n"},
      {{"absent", "one"}, {"!"}, "absent: no such file\n"},
      {{"-v", "absent"},
       {"!"},
       "absent: no such file\nIf specifying command line arguments use -a "
       "option.\n"},
      {{"sub"}, {here("sub"), ""}, ""},
  };
  for (const auto &c : cases) {
    reset();
    EXPECT_EQ(names(c.args), c.names) << c.printed;
    EXPECT_EQ(printed, c.printed);
  }
}

TEST_F(ExecutableList, ListFileLinesTakenWhole) {
  write_file("given", "");
  const std::string long_name(300, 'n');
  // Lines of the longest length taken, which the reads bring in pieces.
  const std::string longest(4096, 'x');
  const std::string too_long(4097, 'y');
  std::string many_lines;
  std::vector<std::string> many_names;
  for (int i = 0; i < 2000; ++i) {
    many_names.push_back("name" + std::to_string(i));
    many_lines += many_names.back() + "\n";
  }
  many_names.push_back("");
  const std::string refused = "list: a line is longer than 4096 bytes\n";
  struct Case {
    std::string list;
    std::vector<std::string> names;
    std::string printed = "";
  };
  // An empty line ends the list, and a last line without a newline still counts. Spaces are kept.
  // 4096 bytes is the longest line accepted and 4097 is refused. 100000 NUL bytes with no newline
  // form one line that is too long. The name "given" on the command line is ignored.
  const Case cases[] = {
      {"", {""}},
      {"first\nsecond\n", {"first", "second", ""}},
      {"last line unended", {"last line unended", ""}},
      {" spaced  \n\nafter empty\n", {" spaced  ", ""}},
      {long_name + "\nnext\n", {long_name, "next", ""}},
      {"a\n" + longest + "\n" + longest, {"a", longest, longest, ""}},
      {many_lines, many_names},
      {"a\n" + too_long + "\nb\n", {"a", "!"}, refused},
      {"a\n" + too_long, {"a", "!"}, refused},
      {std::string(100000, '\0'), {"!"}, refused},
  };
  for (const auto &c : cases) {
    reset();
    write_file("list", c.list);
    EXPECT_EQ(names({"-f", "list", "given"}), c.names);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(FullPath, ResolvesDotsWithoutTheFileSystem) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string parent =
      std::filesystem::current_path().parent_path().string();
  // The path is resolved by text alone. ".." at the root stays at "/", "//" is kept, and
  // "/no/such/link/.." becomes "/no/such" without checking any link. When the parent is "/",
  // "../q" becomes "/q" and not "//q".
  const std::pair<std::string, std::string> cases[] = {
      {"a.out", cwd + "/a.out"},
      {"./x/./y", cwd + "/x/y"},
      {"../q", (parent == "/" ? "" : parent) + "/q"},
      {"/a/b/../c", "/a/c"},
      {"/a/./b/.", "/a/b"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a//b", "/a//b"},
      {"/no/such/link/..", "/no/such"},
  };
  for (const auto &[name, path] : cases)
    EXPECT_EQ(Full_Path(name), path) << name;
}

} // namespace
} // namespace runner_test
