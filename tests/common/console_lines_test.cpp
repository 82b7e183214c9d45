/*
 * Tests the console line writers: the exact bytes each one puts out, that lines written by two
 * threads at once never mix, that text still held by stdio goes out before a line, and that the
 * first failed write is the failure kept. It also checks the names of the shared error kinds.
 * Tests that redirect standard output or change how SIGPIPE is handled run inside
 * command_test::in_child. The child returns an empty string on success or a message saying what
 * went wrong, and the test process's own output is left as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "common/console_output.h"
#include "common/d_env.h"
#include "common/prf_err.h"
#include "tests/commands/child_process.h"

namespace {

// A named writer and the exact bytes it must print; each write is a lambda with no captures, so it
// converts to the plain function pointer.
struct Case {
  const char *name;
  void (*write)();
  std::string expected;
};

TEST(ConsoleLines, ExactBytes) {
  const Case cases[] = {
      {"put_line_cr", [] { Prf_Err::Put_Line_CR("abc"); }, "abc\r\n"},
      {"put_line_cr keeps a CR of its own",
       [] { Prf_Err::Put_Line_CR("abc\r"); }, "abc\r\r\n"},
      {"report", [] { Prf_Err::Report("lost"); }, "=> lost\r\n"},
      {"empty report", [] { Prf_Err::Report(""); }, "=> \r\n"},
      {"put_cr", [] { Prf_Err::Put_CR("x"); }, "x\r"},
      {"empty put_cr", [] { Prf_Err::Put_CR(""); }, "\r"},
      {"report_unix positive", [] { Prf_Err::Report_Unix(13); },
       "UNIX says:  13\r\n"},
      {"report_unix negative", [] { Prf_Err::Report_Unix(-2); },
       "UNIX says: -2\r\n"},
      {"report_errno",
       [] {
         // errno is set right before the call so that Report_Errno reports 2, and 2 prints as "
         // 2" just as Report_Unix(13) prints "  13": a positive number has a blank where a minus
         // sign would stand.
         errno = 2;
         Prf_Err::Report_Errno();
       },
       "UNIX says:  2\r\n"},
  };
  // Each case is captured on its own, so one writer's bytes can never land in the next case's
  // expectation.
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    c.write();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.name;
  }
}

// Two threads writing lines at once: every line comes out whole.
TEST(ConsoleLines, ALineFromAnotherThreadNeverLandsInsideOne) {
  // A line writer and the ending it appends; the ending is used to cut the captured output back
  // into whole lines.
  const struct Writer {
    const char *name;
    void (*put)(std::string_view);
    std::string ending;
  } writers[] = {
      {"put_line", Console_Output::Put_Line, "\n"},
      {"put_line_cr", Prf_Err::Put_Line_CR, "\r\n"},
      {"put_cr", Prf_Err::Put_CR, "\r"},
  };
  // Each thread writes this many lines, which gives the two threads many chances to overlap.
  constexpr int Lines = 10000;
  for (const Writer &w : writers) {
    const std::string a(40, 'a'), b(40, 'b');
    testing::internal::CaptureStdout();
    std::thread other([&] {
      for (int i = 0; i < Lines; ++i)
        w.put(b);
    });
    for (int i = 0; i < Lines; ++i)
      w.put(a);
    other.join();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line_a = a + w.ending, line_b = b + w.ending;
    int count_a = 0, count_b = 0;
    std::size_t at = 0;
    // Walks the output from its start and expects a whole a-line or b-line at each position, for
    // example 40 'a' plus "\r\n", 42 bytes, for put_line_cr; any mixed byte stops the walk early.
    while (at < out.size()) {
      if (out.compare(at, line_a.size(), line_a) == 0) {
        ++count_a;
        at += line_a.size();
      } else if (out.compare(at, line_b.size(), line_b) == 0) {
        ++count_b;
        at += line_b.size();
      } else {
        break;
      }
    }
    // The walk stopping before the end means some line was broken; the two counts show that no
    // line was lost.
    EXPECT_EQ(at, out.size()) << w.name << ": a broken line";
    EXPECT_EQ(count_a, Lines) << w.name;
    EXPECT_EQ(count_b, Lines) << w.name;
  }
}

// Text that stdio still holds when a line is put (text that anything else
// in the process printed with stdio) goes out before the line. Standard output
// is a pipe, which stdio buffers whole, and nothing flushes stdio after the
// line.
TEST(ConsoleLines, TextLeftInStdioGoesOutBeforeTheLine) {
  // Runs in a child because it points standard output at a pipe and changes stdio's buffering.
  EXPECT_EQ(command_test::in_child([]() -> std::string {
              int ends[2];
              if (::pipe(ends) != 0)
                return "pipe failed";
              ::dup2(ends[1], STDOUT_FILENO);
              ::close(ends[1]);
              // Buffered as stdio buffers a pipe, whatever standard output
              // was when the test run started.
              std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
              // With full buffering and no flush, this text is still in stdio's buffer when
              // Put_Line runs.
              std::printf("? TARGET_DIR - Not found\n");
              Console_Output::Put_Line("console line");
              ::close(STDOUT_FILENO);
              std::string out;
              char buffer[256];
              ssize_t got;
              while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
                out.append(buffer, static_cast<std::size_t>(got));
              // On a mismatch the message shows what the pipe actually got.
              return out == "? TARGET_DIR - Not found\nconsole line\n"
                         ? ""
                         : "the pipe got: " + out;
            }),
            "");
}

// Two failures in one run, a full device and then a reader that has gone:
// the reason told is the first one's.
TEST(ConsoleLines, TheFirstFailedWriteIsTheOneTold) {
  EXPECT_EQ(command_test::in_child([]() -> std::string {
              // Every write to /dev/full fails with ENOSPC.
              const int full = ::open("/dev/full", O_WRONLY);
              if (full < 0 || ::dup2(full, STDOUT_FILENO) != STDOUT_FILENO)
                return "/dev/full cannot be opened";
              Console_Output::Put_Line("lost on a full device");
              int ends[2];
              if (::pipe(ends) != 0)
                return "pipe failed";
              ::close(ends[0]);
              // Ignoring SIGPIPE makes a write to a pipe with no reader fail with EPIPE instead of
              // ending the child.
              std::signal(SIGPIPE, SIG_IGN);
              ::dup2(ends[1], STDOUT_FILENO);
              Console_Output::Put_Line("lost to a reader that has gone");
              // The later EPIPE must not replace the ENOSPC of the first failure.
              const int failure = Console_Output::First_Failure();
              return failure == ENOSPC
                         ? ""
                         : std::string("told: ") + std::strerror(failure);
            }),
            "");
}

// Catching EXIT_DAEMON_QUIETLY as Project_Error checks that it derives from it; full_name puts the
// package name in front in upper case, and simple_name is only the part after the dot.
TEST(SharedErrors, NamesAndKinds) {
  try {
    throw D_Env::EXIT_DAEMON_QUIETLY();
  } catch (const Project_Error &e) {
    EXPECT_EQ(e.full_name(), "D_ENV.EXIT_DAEMON_QUIETLY");
    EXPECT_EQ(e.simple_name(), "EXIT_DAEMON_QUIETLY");
  }
  EXPECT_EQ(D_Env::NORMAL_COMPLETION().full_name(), "D_ENV.NORMAL_COMPLETION");
  EXPECT_EQ(Prf_Err::FATAL_ERROR().full_name(), "PRF_ERR.FATAL_ERROR");
  EXPECT_EQ(Constraint_Error().simple_name(), "CONSTRAINT_ERROR");
}

} // namespace
