/*
 * Tests $(NAME) substitution in configuration values and in text passed to
 * expand_config_variables. Values come from entries read from a file, built-in names, a variable
 * callout, the KOVRA_HOME and KOVRA_BSP environment variables and a home callout. The results are
 * checked for path tidying, the size limit, repeated passes and the decoding of escapes. Errors
 * that end the program run in a forked child, whose exit status and standard error are compared
 * with the expected report.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_eval.h"
#include "config/config_subst.h"
#include "config/tesk_config.h"
#include "config_test_support.h"

namespace {

using config_test::capture;
using config_test::Directory_Change;
using config_test::Env_Setting;
using config_test::run_in_child;
using Words = std::vector<std::string>;

class Substitution : public config_test::Reader_Test {
protected:
  std::string read_lines(const std::string &lines,
                         const std::string &name = "s.cfg") {
    const std::string path = tree.write(name, "!CONFIG\n" + lines);
    EXPECT_EQ(read_config_paths(path.c_str()), 0);
    return path;
  }
  // Substitutes a copy of the text (no position); "=" marks an unchanged
  // answer (the argument itself).
  static std::string expand(const std::string &text, const char *file = nullptr,
                            int line = 0) {
    std::string copy = text;
    char *result = expand_config_variables(copy.data(), file, line);
    // expand_config_variables answers its own argument when nothing changes, so comparing the
    // pointers tells an unchanged text from a substituted one; for example, "a $ b" gives "=a $
    // b".
    return result == copy.data() ? "=" + std::string(result)
                                 : std::string(result);
  }
  static std::string position(const std::string &path, int line) {
    return "\"" + path + "\", line " + std::to_string(line) + ", ";
  }
};

TEST_F(Substitution, References) {
  // ONE is defined after B refers to it, yet $(B) still gives 1; C is stored as 11, as the final
  // check shows.
  read_lines("A: INFO:x:y\nB: INFO:$(ONE)\nONE: INFO:1\nC: INFO:$(B)$(B)\nL: "
             "LIST:a:b\nO: OPTIONS:-g:-O\n"
             "E: INFO\nP: INFO:$(\n");
  struct Case {
    const char *text;
    std::string result;
  } cases[] = {
      {"pre-$(A)-post", "pre-x y-post"},
      {"$(B)", "1"},
      {"$(C)", "11"},
      {"$(L)/$(O)", "a b/-g -O"},
      {"[$(E)]", "[]"},
      {"no reference", "=no reference"},
      {"a $ b", "=a $ b"},
      {"a $(b", "=a $(b"},
      {"$$(ONE)", "$1"},
      {"$(P)", "$("},
  };
  // The cases show list and option items joined by one space and an entry with no items giving
  // nothing. Text is left as it stands for a $ not followed by (, a reference with no ), the first
  // $ of $$( and the $( that P's value brings in.
  for (const auto &c : cases)
    EXPECT_EQ(expand(c.text), c.result) << c.text;
  EXPECT_EQ(value_of("C"), (Words{"INFO", "11"}));
}

TEST_F(Substitution, BuiltIns) {
  // CFGFPATH gives the directory of the file being read, with its trailing slash, and CFGFLST
  // gives the files read so far joined by colons: here one.cfg and the two.cfg it includes.
  const std::string one =
      tree.write("a/one.cfg", "!CONFIG\nP: INFO:$(CFGFPATH)\ninclude " +
                                  tree.path("b/two.cfg") + "\n");
  tree.write("b/two.cfg", "!CONFIG\nLIST_OF_FILES: INFO:$(CFGFLST)\n");
  ASSERT_EQ(read_config_paths(one.c_str()), 0);
  EXPECT_EQ(value_of("P"), (Words{"INFO", tree.path("a/")}));
  EXPECT_EQ(value_of("LIST_OF_FILES"),
            (Words{"INFO", one + ":" + tree.path("b/two.cfg")}));

  // A file named without '/' has no CFGFPATH of its own: an entry of that
  // name is used.
  reset_config();
  tree.write("rel.cfg", "!CONFIG\nCFGFPATH: INFO:entry\nQ: INFO:$(CFGFPATH)\n");
  // The file must be named without a directory, so the working directory moves to the tree for the
  // rest of the test.
  Directory_Change in(tree.path());
  ASSERT_EQ(read_config_paths("rel.cfg"), 0);
  EXPECT_EQ(value_of("Q"), (Words{"INFO", "entry"}));
}

TEST_F(Substitution, PathItemsAreTidied) {
  // Items that start with '.' or '/' lose doubled slashes and name/.. pairs; for example,
  // $(R)/../c becomes /a/b/../c and then /a/c. lib//x, which starts with a name, is kept as it is.
  read_lines(
      "R: INFO:/a/b\nN: INFO:.//lib/../lib2//x:lib//x:$(R)/../c:../u//v\n");
  EXPECT_EQ(value_of("N"),
            (Words{"INFO", "./lib2/x", "lib//x", "/a/c", "../u/v"}));
}

TEST_F(Substitution, BufferLimit) {
  read_lines("A: INFO:a\nTEN: INFO:0123456789\n");
  const std::string long_prefix(2048, 'p');
  struct Case {
    std::string text;
    bool changed;
  } cases[] = {
      {long_prefix + "$(A)", false},
      {std::string(2047, 'p') + "$(A)", false},  // would reach 2048
      {std::string(2046, 'p') + "$(A)", true},   // reaches 2047
      {"$(TEN)" + std::string(2038, 'q'), true}, // 2048 characters in all
      {"$(TEN)" + std::string(2039, 'q'), false},
  };
  // The text up to the end of a substituted value may reach 2047 characters (2046 p plus a). Text
  // after the last reference may bring the result to 2048 (10 digits plus 2038 q). One character
  // more refuses the whole substitution, which answers the unchanged argument with errno ENOMEM.
  for (const auto &c : cases) {
    errno = 0;
    const std::string result = expand(c.text);
    EXPECT_EQ(result[0] != '=', c.changed) << c.text.size();
    if (!c.changed) {
      EXPECT_EQ(result, "=" + c.text);
      EXPECT_EQ(errno, ENOMEM);
    }
  }
  EXPECT_EQ(expand(std::string(2046, 'p') + "$(A)").size(), 2047u);
}

TEST_F(Substitution, NestedPassesAndTheirOverflow) {
  // The callout's answers are substituted again in further passes: V gives <$(W)> and then <w>.
  set_config_variable_callout([](const char *name) -> const char * {
    static const std::string big(3000, 'b');
    if (std::string(name) == "V")
      return "<$(W)>";
    if (std::string(name) == "W")
      return "w";
    if (std::string(name) == "BIG")
      return big.c_str();
    if (std::string(name) == "TO_BIG")
      return "[$(BIG)]";
    return nullptr;
  });
  read_lines("W: INFO:hidden\n");
  EXPECT_EQ(expand("$(V)"), "<w>"); // the callout hides the entry
  // TO_BIG's first pass gives [$(BIG)], which fits, but the next pass would add 3000 characters.
  // The answer is therefore that earlier text, not the argument, and errno is ENOMEM.
  errno = 0;
  EXPECT_EQ(expand("$(TO_BIG)"),
            "[$(BIG)]"); // the text of the pass before the overflow
  EXPECT_EQ(errno, ENOMEM);
}

TEST_F(Substitution, StoredItemsAreDecodedOnce) {
  Env_Setting env("CFG_TEST_PATH", "/x//y");
  Env_Setting escaped("CFG_TEST_ESCAPED", " a\\x41\\\\b ");
  // V and W take their values from the environment variables named after ENV. W's spaces and
  // escapes show the decoding, and V's doubled slash shows the tidying of a path.
  read_lines("E: INFO:a\\\\b\nR: INFO:$(E)\nV: ENV:CFG_TEST_PATH:/\nW: "
             "ENV:CFG_TEST_ESCAPED:/\n");
  // A value from the environment is decoded once, when its entry is made.
  EXPECT_EQ(value_of("W"), (Words{"INFO", "aA\\b"}));
  EXPECT_EQ(expand("$(W)"), "aA\\b");
  EXPECT_EQ(expand("$(W)"), "aA\\b");
  EXPECT_STREQ(std::getenv("CFG_TEST_ESCAPED"), " a\\x41\\\\b ");
  EXPECT_EQ(value_of("E"), (Words{"INFO", "a\\b"}));
  EXPECT_EQ(expand("$(E)"), "a\\b");
  EXPECT_EQ(expand("$(E)"), "a\\b");
  EXPECT_EQ(value_of("E"), (Words{"INFO", "a\\b"}));
  EXPECT_EQ(value_of("R"), (Words{"INFO", "a\\b"}));
  EXPECT_EQ(value_of("V"), (Words{"INFO", "/x/y"}));
  EXPECT_STREQ(std::getenv("CFG_TEST_PATH"),
               "/x//y"); // the environment is not touched
}

TEST_F(Substitution, KovraEntriesFromTheEnvironment) {
  const std::string home = tree.mkdir("home");
  {
    Env_Setting h("KOVRA_HOME", home.c_str());
    Env_Setting b("KOVRA_BSP", "/no/such/bsp");
    // With no entry in the file, KOVRA_HOME and KOVRA_BSP take their values from the environment,
    // and the BSP directory need not exist.
    read_lines("X: INFO:$(KOVRA_HOME)/lib:$(KOVRA_BSP)\n");
    EXPECT_EQ(value_of("X"), (Words{"INFO", home + "/lib", "/no/such/bsp"}));
  }
  reset_config();
  Env_Setting h("KOVRA_HOME", "/no/such/home");
  read_lines(
      "KOVRA_HOME: INFO:/from/file\nX: INFO:$(KOVRA_HOME)\n"); // the file wins,
                                                               // unchecked
  EXPECT_EQ(value_of("X"), (Words{"INFO", "/from/file"}));
  reset_config();
  static std::string callout_home;
  callout_home = home;
  Env_Setting unset("KOVRA_HOME", nullptr);
  set_config_home_callout([] { return callout_home.c_str(); });
  read_lines("X: INFO:$(KOVRA_HOME)\n");
  EXPECT_EQ(value_of("X"), (Words{"INFO", home}));
}

TEST_F(Substitution, KovraHomeIsDecodedOnceWhenItsEntryIsMade) {
  // The directory named by the raw text exists; the value used is decoded.
  const struct {
    const char *directory, *decoded;
  } cases[] = {{"home ", "home"}, {"esc\\x41\\\\b", "escA\\b"}};
  for (const auto &c : cases) {
    reset_config();
    const std::string raw = tree.mkdir(c.directory);
    Env_Setting h("KOVRA_HOME", raw.c_str());
    read_lines("X: INFO:$(KOVRA_HOME)/lib\n");
    const std::string decoded = tree.path(c.decoded);
    EXPECT_EQ(value_of("X"), (Words{"INFO", decoded + "/lib"})) << c.directory;
    EXPECT_EQ(expand("$(KOVRA_HOME)"), decoded)
        << c.directory; // a second reference
    EXPECT_EQ(value_of("KOVRA_HOME"), (Words{"INFO", decoded})) << c.directory;
    EXPECT_EQ(std::getenv("KOVRA_HOME"), raw) << c.directory;
  }
}

TEST_F(Substitution, CalloutValuesAreDecodedAtEachReference) {
  // answer is a writable array, so the check after the two references shows that decoding leaves
  // the callout's own text unchanged.
  static char answer[] = " a\\\\b\\x41 ";
  set_config_variable_callout([](const char *name) -> const char * {
    if (std::string(name) == "V")
      return answer;
    if (std::string(name) == "TWO")
      return "\\\\"; // decodes to one character
    return nullptr;
  });
  read_lines("A: INFO:a\n");
  EXPECT_EQ(expand("[$(V)]"), "[a\\bA]");
  EXPECT_EQ(expand("[$(V)]"), "[a\\bA]");
  EXPECT_STREQ(answer, " a\\\\b\\x41 ");
  // The limit counts the value before decoding.
  errno = 0;
  // TWO's value is two characters that decode to one. 2046 + 2 counts as 2048 and is refused,
  // although the decoded result would be 2047.
  EXPECT_EQ(expand(std::string(2046, 'p') + "$(TWO)"),
            "=" + std::string(2046, 'p') + "$(TWO)");
  EXPECT_EQ(errno, ENOMEM);
}

// One case that ends the program: variables set before reading (or unset when the value is null)
// and the exact standard error expected.
struct Fatal_Case {
  const char *label;
  std::vector<std::pair<const char *, const char *>> environment;
  std::string lines; // the configuration file after "!CONFIG"
  std::string err;   // "@" stands for the position of line 2, "%" for the path
};

class FatalSubstitution : public Substitution {
protected:
  // The read runs in a forked child, so the error's exit leaves the test process running and the
  // environment changes stay in the child. "survived" on standard output would show a read that
  // returned.
  void check(const Fatal_Case &c) {
    const std::string path = tree.write("fatal.cfg", "!CONFIG\n" + c.lines);
    auto child = run_in_child([&] {
      for (const auto &[name, value] : c.environment) {
        if (value != nullptr)
          ::setenv(name, value, 1);
        else
          ::unsetenv(name);
      }
      read_config_paths(path.c_str());
      std::printf("survived");
    });
    std::string expected = c.err;
    for (std::size_t p; (p = expected.find('@')) != std::string::npos;)
      expected.replace(p, 1, position(path, 2));
    for (std::size_t p; (p = expected.find('%')) != std::string::npos;)
      expected.replace(p, 1, path);
    EXPECT_EQ(child.status, 1) << c.label;
    EXPECT_EQ(child.out, "") << c.label;
    EXPECT_EQ(child.err, expected) << c.label;
  }
};

TEST_F(FatalSubstitution, UndefinedAndUnendingReferences) {
  const std::string note = "Correct your Kovra.cfg file(s)\n\t%\n";
  const Fatal_Case cases[] = {
      {"undefined",
       {},
       "include $(NOWHERE)\n",
       "@Error: $(NOWHERE) not defined.\n" + note},
      {"empty name", {}, "include $()\n", "@Error: $() not defined.\n" + note},
      {"parentheses do not nest",
       {},
       "A: INFO:a\ninclude $(A$(B))\n",
       "\"%\", line 3, Error: $(A$(B) not defined.\n" + note},
      {"unset KOVRA_BSP",
       {{"KOVRA_BSP", nullptr}},
       "include $(KOVRA_BSP)\n",
       "@Error: $(KOVRA_BSP) not defined.\n" + note},
      {"self-reference through the environment",
       {{"KOVRA_BSP", "$(KOVRA_BSP)"}},
       "include $(KOVRA_BSP)/x\n",
       "@Error: Substitution of \"$(KOVRA_BSP)/x\" does not come to an end\n" +
           note},
      {"missing KOVRA_HOME",
       {{"KOVRA_HOME", "/no/such/home"}, {"tesk_root", nullptr}},
       "include $(KOVRA_HOME)\n",
       std::string("brelix: Unix error \"/no/such/home\": No such file or "
                   "directory\n") +
           "The value of $(KOVRA_HOME) is not correct.  Your release\n"
           "may not be installed correctly.  Check your installation manual\n"
           "for details.  Alternatively set the environment variable "
           "KOVRA_HOME\n"
           "to the directory name where you installed your release.\n"},
      {"missing KOVRA_HOME under tesk_root",
       {{"KOVRA_HOME", "/no/such/home"}, {"tesk_root", "/r"}},
       "include $(KOVRA_HOME)\n",
       std::string("brelix: Unix error \"/no/such/home\": No such file or "
                   "directory\n") +
           "\nCheck the mavrit rules in project Tamrix.\n$(TESK) from the "
           "makefile is used for KOVRA_HOME.\n\n"
           "The value of $(KOVRA_HOME) is not correct.  Your release\n"
           "may not be installed correctly.  Check your installation manual\n"
           "for details.  Alternatively set the environment variable "
           "KOVRA_HOME\n"
           "to the directory name where you installed your release.\n"},
      {"no KOVRA_HOME at all",
       {{"KOVRA_HOME", nullptr}},
       "include $(KOVRA_HOME)\n",
       "brelix: Error: $(KOVRA_HOME) not defined.\n"
       "brelix didn't supply a callout to get the value poked in by mavrit.\n"
       "If brelix was run using the Kovra C wrapper KOVRA_HOME would have been "
       "set.\n"},
  };
  for (const auto &c : cases)
    check(c);
}

TEST_F(FatalSubstitution, CalloutThatKeepsReferringToItself) {
  // The callout answers $(SELF) for any name, so each pass gives the same reference again and
  // substitution stops with the unending-reference error.
  set_config_variable_callout(
      [](const char *) -> const char * { return "$(SELF)"; });
  check({"callout",
         {},
         "include $(SELF)\n",
         "@Error: Substitution of \"$(SELF)\" does not come to an end\n"
         "Correct your Kovra.cfg file(s)\n\t%\n"});
}

TEST_F(FatalSubstitution, ExitHookAndUnpositionedReport) {
  // The hook runs after the report and receives the undefined name.
  set_config_exit_hook(
      [](const char *name) { std::fprintf(stderr, "hook %s\n", name); });
  read_lines("A: INFO:a\n");
  // expand passes no file, so the report has no position but still names the file read before.
  auto child = run_in_child([] { expand("$(UNKNOWN)"); });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "brelix: Error: $(UNKNOWN) not defined.\nCorrect your "
                       "Kovra.cfg file(s)\n\t" +
                           tree.path("s.cfg") + "\nhook UNKNOWN\n");
}

} // namespace
