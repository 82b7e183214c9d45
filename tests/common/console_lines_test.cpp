#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/d_env.h"
#include "common/prf_err.h"

namespace {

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
         errno = 2;
         Prf_Err::Report_Errno();
       },
       "UNIX says:  2\r\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    c.write();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.name;
  }
}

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
