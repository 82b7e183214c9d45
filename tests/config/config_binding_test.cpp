/*
 * Tests Config_Binding, the layer over the configuration reader: reading a file once, the Is_Orvo
 * and Config_Loaded flags, lookups, truth values, architecture directory names, reset and listing.
 * The Binding fixture builds on Reader_Test, whose tree writes temporary files. It calls
 * Initialize and clears both flags, so each test starts with nothing read. Calls that end the
 * program run through run_in_child, which reports the exit status and the text printed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "config/config_binding.h"
#include "config/tesk_config.h"
#include "config_test_support.h"

namespace {

using config_test::capture;
using config_test::run_in_child;

class Binding : public config_test::Reader_Test {
protected:
  void SetUp() override {
    Reader_Test::SetUp();
    Config_Binding::Initialize();
    Config_Binding::Is_Orvo = false;
    Config_Binding::Config_Loaded = false;
  }
};

TEST_F(Binding, StartUpPublishesTheNames) {
  EXPECT_STREQ(config_tool_name, "brelix");
  EXPECT_STREQ(config_file_name, "Kovra.cfg");
}

// A missing file is not loaded and prints nothing; a file without the magic string prints an error
// on standard error; only the good file is loaded. Is_Orvo is set in all three cases.
TEST_F(Binding, ReadConfigFlags) {
  const std::string good = tree.write("good.cfg", "!CONFIG\nX: INFO:1\n");
  const std::string bad = tree.write("bad.cfg", "# not a configuration file\n");
  struct Case {
    std::string path;
    bool loaded;
    std::string err;
  } cases[] = {
      {tree.path("missing.cfg"), false, ""},
      {bad, false,
       "brelix: Error: Don't recognize magic string for file \"" + bad +
           "\"\n"},
      {good, true, ""},
  };
  // reset_config between cases lets the good file be read even though earlier cases already tried
  // to read.
  for (const auto &c : cases) {
    reset_config();
    Config_Binding::Config_Loaded = false;
    auto output = capture([&] { Config_Binding::Read_Config(c.path); });
    EXPECT_TRUE(Config_Binding::Is_Orvo) << c.path;
    EXPECT_EQ(Config_Binding::Config_Loaded, c.loaded) << c.path;
    EXPECT_EQ(output.err, c.err) << c.path;
    EXPECT_EQ(output.out, "") << c.path;
  }
  // X comes from the good file, the last case read; a name that is not there gives an empty
  // string.
  EXPECT_EQ(Config_Binding::Lookup("X"), "1");
  EXPECT_EQ(Config_Binding::Lookup("Y"), "");
}

TEST_F(Binding, SecondReadConfigReadsNothing) {
  const std::string first = tree.write("first.cfg", "!CONFIG\nA: INFO:1\n");
  const std::string second = tree.write("second.cfg", "!CONFIG\nB: INFO:2\n");
  Config_Binding::Read_Config(first);
  Config_Binding::Is_Orvo = false;
  // The second call still sets Is_Orvo but reads no file, so only the first path is listed and B
  // is not found.
  Config_Binding::Read_Config(second);
  EXPECT_TRUE(Config_Binding::Is_Orvo);
  EXPECT_TRUE(Config_Binding::Config_Loaded);
  EXPECT_EQ(list_files_read(), std::vector<std::string>{first});
  EXPECT_EQ(Config_Binding::Lookup("B"), "");
}

TEST_F(Binding, LookupBeforeLoadingTouchesNothing) {
  // Looking up a name before anything is loaded gives an empty string and does not start the
  // reader.
  EXPECT_EQ(Config_Binding::Lookup("X"), "");
  EXPECT_FALSE(config_reading_started);
}

TEST_F(Binding, UndefinedIncludeWordEndsTheProgram) {
  const std::string path =
      tree.write("u.cfg", "!CONFIG\ninclude $(UNDEFINED)/x.cfg\n");
  auto child = run_in_child([&] { Config_Binding::Read_Config(path); });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "\"" + path +
                           "\", line 2, Error: $(UNDEFINED) not defined.\n"
                           "Correct your Kovra.cfg file(s)\n\t" +
                           path + "\n");
}

TEST_F(Binding, TruthValues) {
  const std::string path = tree.write(
      "t.cfg", "!CONFIG\nYES: INFO:TRUE\nLOWER: INFO:true\nLIST: LIST:TRUE\n");
  Config_Binding::Read_Config(path);
  // Only an INFO value spelled exactly TRUE counts as true; lower case, the LIST kind and a
  // missing name give 0.
  EXPECT_EQ(config_value_is_true("YES"), 1);
  EXPECT_EQ(config_value_is_true("LOWER"), 0);
  EXPECT_EQ(config_value_is_true("LIST"), 0);
  EXPECT_EQ(config_value_is_true("MISSING"), 0);
  EXPECT_EQ(config_no_op("a", "b"), 0);
}

TEST_F(Binding, ArchitectureDirectory) {
  // Known words map to their directory names, for example vw_ppc604 to vw_ppc and i386 to x86;
  // vw_mips words come back whole, even one 5005 characters long.
  const std::string long_mips = "vw_mips" + std::string(5000, '4');
  struct Case {
    std::string word, directory;
  } cases[] = {
      {"vw_ppc604", "vw_ppc"},    {"lx_mc68060", "lx_m68060"},
      {"mc68040", "m68k"},        {"i386", "x86"},
      {"vw_mips32", "vw_mips32"}, {long_mips, long_mips},
  };
  for (const auto &c : cases)
    EXPECT_EQ(architecture_directory(c.word.c_str()), c.directory) << c.word;
  // Unknown words end the program with status 1 and print the message on standard output.
  for (const char *word : {"ppc750", "vw_i386x", "xx_ppc604"}) {
    auto child = run_in_child([&] { architecture_directory(word); });
    EXPECT_EQ(child.status, 1) << word;
    EXPECT_EQ(child.out,
              std::string("Error:  unknown value for ARCHITECTURE: ") + word +
                  "\n");
  }
}

TEST_F(Binding, ResetReadsAgain) {
  const std::string path = tree.write("r.cfg", "!CONFIG\nA: INFO:1\n");
  ASSERT_EQ(read_config_paths(path.c_str()), 0);
  EXPECT_EQ(value_of("A"), (std::vector<std::string>{"INFO", "1"}));
  // Reset empties the list of files read and the entries, so the same path is read again and gives
  // the new value 2.
  reset_config();
  EXPECT_EQ(count_files_read(), 0);
  EXPECT_TRUE(list_config_entries().empty());
  tree.write("r.cfg", "!CONFIG\nA: INFO:2\n");
  ASSERT_EQ(read_config_paths(path.c_str()), 0); // the same file is read again
  EXPECT_EQ(value_of("A"), (std::vector<std::string>{"INFO", "2"}));
}

TEST_F(Binding, ListAndShow) {
  tree.write("Kovra.cfg", "!CONFIG\nBA: INFO:x\nA: INFO:1\nAB: LIST:y\n");
  const std::string here = tree.path();
  const char *list[] = {here.c_str(), nullptr};
  // The search list is a null-ended array of directories, each searched for Kovra.cfg.
  set_config_search_list(list);
  auto output = capture([] { show_config(); });
  // Entries are shown grouped under a number, BA and AB together under 126; until a value is asked
  // for, an entry shows its raw text.
  EXPECT_EQ(output.out,
            "64 = [A =  INFO:1]\n126 = [BA =  INFO:x] [AB =  LIST:y]\n");
  std::vector<std::string> names;
  for (config_entry *e : list_config_entries())
    names.emplace_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "BA", "AB"}));
  // Asking for A's value parses it, so A is then shown as its fields [A][INFO][1].
  value_of("A");
  output = capture([] { show_config(); });
  EXPECT_EQ(output.out,
            "64 = [A = [A][INFO][1]]\n126 = [BA =  INFO:x] [AB =  LIST:y]\n");

  reset_config();
  const std::string missing = tree.path("missing");
  const char *nothing[] = {missing.c_str(), nullptr};
  // With a search directory that does not exist, nothing is loaded and show_config prints nothing.
  set_config_search_list(nothing);
  output = capture([] { show_config(); });
  EXPECT_EQ(output.out, "");
}

} // namespace
