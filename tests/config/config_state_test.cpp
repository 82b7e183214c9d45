/*
 * Checks the reader's global state: a search list can be set only before a file is read or after
 * reset_config clears it, the failure helpers report through errno, and the verbose and library
 * switches survive a reset.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "config_test_support.h"

namespace {

using State = config_test::Reader_Test;

TEST_F(State, SearchListRefusedOnceReadingStarted) {
  const char *first[] = {"/first", nullptr};
  const char *second[] = {"/second", nullptr};
  EXPECT_EQ(set_config_search_list(first), 0);
  EXPECT_EQ(config_search_list, first);
  const std::string empty = tree.write("empty.cfg", "!CONFIG\n");
  EXPECT_EQ(read_config_paths(empty.c_str()), 0);
  // Cleared first so that the EACCES seen below can only come from the refused call.
  errno = 0;
  EXPECT_EQ(set_config_search_list(second), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(config_search_list, first);
  // Resetting ends the read, so the list is cleared and a new one is accepted again.
  reset_config();
  EXPECT_EQ(config_search_list, nullptr);
  EXPECT_EQ(set_config_search_list(second), 0);
  EXPECT_EQ(config_search_list, second);
}

TEST_F(State, FailureHelpersLeaveErrno) {
  errno = 0;
  EXPECT_EQ(config_fail(EACCES), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(config_fail_null(ENOENT), nullptr);
  EXPECT_EQ(errno, ENOENT);
  set_config_errno(EAGAIN);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(State, SwitchesStayOnAndCalloutsCanBeRemoved) {
  set_config_verbose();
  set_config_verbose();
  EXPECT_TRUE(config_verbose);
  set_config_library_mode();
  EXPECT_TRUE(config_library_mode);
  set_config_test_callout([](const char *) { return 1; });
  ASSERT_NE(config_test_callout, nullptr);
  set_config_test_callout(nullptr);
  EXPECT_EQ(config_test_callout, nullptr);
  reset_config(); // keeps the switches
  EXPECT_TRUE(config_verbose);
  EXPECT_TRUE(config_library_mode);
}

} // namespace
