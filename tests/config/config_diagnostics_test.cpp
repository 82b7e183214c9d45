/*
 * Checks the diagnostic reporters of the configuration code by capturing what each call writes to
 * stderr and stdout. For each call it also compares the global config_error_count before and
 * after. Table cases fix each line's exact shape: a quoted file and line prefix or a name prefix,
 * then the severity word, then the formatted message. Fatal reporters end the process, so they run
 * in a child process, whose exit status and captured streams are checked after it ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "config/config_diagnostics.h"
#include "config_test_support.h"

namespace {

using config_test::capture;
using config_test::run_in_child;

// Each case pairs one report with the exact stderr line it must produce and the change it must
// make to config_error_count. Errors and Unix errors add one; warnings add nothing.
TEST(ConfigDiagnostics, LineForms) {
  struct Case {
    const char *label;
    std::function<void()> report;
    std::string line;
    int counted;
  } cases[] = {
      {"error at position", [] { config_error_at("a.cfg", 7, "bad %s", "x"); },
       "\"a.cfg\", line 7, Error: bad x\n", 1},
      {"no file, no line", [] { config_error_at(nullptr, 0, "m"); },
       "Error: m\n", 1},
      {"empty file, no line", [] { config_error_at("", 0, "m"); }, "Error: m\n",
       1},
      {"file without line", [] { config_error_at("a.cfg", 0, "m"); },
       "\"a.cfg\", Error: m\n", 1},
      {"line without file", [] { config_error_at(nullptr, -3, "m"); },
       "line -3, Error: m\n", 1},
      {"named error", [] { config_error("brelix", "$(%s) not defined.", "X"); },
       "brelix: Error: $(X) not defined.\n", 1},
      {"null name", [] { config_error(nullptr, "m"); }, "Error: m\n", 1},
      {"empty name", [] { config_error("", "m"); }, "Error: m\n", 1},
      {"named warning", [] { config_warning("brelix", "w"); },
       "brelix: Warning: w\n", 0},
      {"warning at position",
       [] { config_warning_at("b.cfg", 3, "%s %s failed", "include", "c"); },
       "\"b.cfg\", line 3, Warning: include c failed\n", 0},
      {"outside text is no format",
       [] { config_error("brelix", "%s", "100%s%n"); },
       "brelix: Error: 100%s%n\n", 1},
      {"unix error with a text",
       [] {
         // The expected line ends with strerror(ENOENT), so errno has to be set just before the
         // call; a value left over from earlier code would change the message.
         errno = ENOENT;
         config_unix_error("brelix", "/no/such");
       },
       std::string("brelix: Unix error \"/no/such\": ") +
           std::strerror(ENOENT) + "\n",
       1},
      {"unix error without a text",
       [] {
         errno = EACCES;
         config_unix_error("f.cfg", nullptr);
       },
       std::string("f.cfg: Unix error: ") + std::strerror(EACCES) + "\n", 1},
      {"unix error with an empty text",
       [] {
         errno = EACCES;
         config_unix_error(nullptr, "");
       },
       std::string("Unix error \"\": ") + std::strerror(EACCES) + "\n", 1},
      {"unix error at position",
       [] {
         errno = EBADF;
         config_unix_error_at("g.cfg", 9, "fstat failed");
       },
       std::string("\"g.cfg\", line 9, Unix error \"fstat failed\": ") +
           std::strerror(EBADF) + "\n",
       1},
  };
  // The count is compared as a difference because config_error_count is global and keeps growing
  // across cases and tests.
  for (const auto &c : cases) {
    int before = config_error_count;
    auto output = capture(c.report);
    EXPECT_EQ(output.err, c.line) << c.label;
    EXPECT_EQ(output.out, "") << c.label;
    EXPECT_EQ(config_error_count - before, c.counted) << c.label;
  }
}

// A 5000-byte path and a 3000-byte text must both appear in full, so no part of a long message may
// be cut off on its way to stderr.
TEST(ConfigDiagnostics, LongMessageIsWrittenWhole) {
  std::string path(5000, 'p');
  auto output = capture([&] {
    config_error("brelix", "Don't recognize magic string for file \"%s\"",
                 path.c_str());
  });
  EXPECT_EQ(output.err,
            "brelix: Error: Don't recognize magic string for file \"" + path +
                "\"\n");
  // The Unix error form is checked separately because its text is quoted and followed by the
  // strerror text after the caller's part.
  std::string text(3000, 't');
  errno = ENOENT;
  output = capture([&] { config_unix_error("brelix", text.c_str()); });
  EXPECT_EQ(output.err, "brelix: Unix error \"" + text +
                            "\": " + std::strerror(ENOENT) + "\n");
}

TEST(ConfigDiagnostics, ErrnoText) {
  EXPECT_STREQ(errno_text(ENOENT), std::strerror(ENOENT));
}

// The child prints text with no newline before the fatal report, so that text is still buffered
// when the reporter runs. Seeing it on the child's stdout shows that stdout is flushed before the
// exit with status 1.
TEST(ConfigDiagnostics, FatalErrorsEndWithStatusOneAfterFlushing) {
  struct Case {
    const char *label;
    std::function<void()> report;
    std::string line;
  } cases[] = {
      {"named", [] { config_fatal("brelix", "out of memory"); },
       "brelix: Fatal error: out of memory\n"},
      {"at position", [] { config_fatal_at("a.cfg", 2, "x %d", 5); },
       "\"a.cfg\", line 2, Fatal error: x 5\n"},
  };
  for (const auto &c : cases) {
    // run_in_child keeps the exit away from the test process, so the loop can go on to the next
    // case.
    auto child = run_in_child([&] {
      std::printf("pending output");
      c.report();
    });
    EXPECT_EQ(child.status, 1) << c.label;
    EXPECT_EQ(child.err, c.line) << c.label;
    EXPECT_EQ(child.out, "pending output") << c.label;
  }
}

} // namespace
