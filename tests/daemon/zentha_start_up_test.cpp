// zentha carries the run timer: its start-up makes it, idle. zentha's own
// main runs here in process (the build names it zentha_main), on a debugger
// channel that ends at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "run_timer/run_timer.h"

int zentha_main(int argc, char **argv);

namespace {

TEST(ZenthaStartUp, MakesTheRunTimerAndNeverArmsIt) {
  // Descriptors 8 and 9 on the null device: with no target named, the
  // handshake reports it and the exchange is over.
  const int null_device = ::open("/dev/null", O_RDWR);
  ASSERT_GE(null_device, 0);
  ASSERT_EQ(::dup2(null_device, 8), 8);
  ASSERT_EQ(::dup2(null_device, 9), 9);
  ::close(null_device);
  ::unsetenv("VXTARGET");
  ASSERT_FALSE(Run_Timer::Created());

  char name[] = "zentha";
  char *argv[] = {name, nullptr};
  testing::internal::CaptureStdout();
  const int status = zentha_main(1, argv);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(Run_Timer::Created());
  EXPECT_FALSE(Os_Run::Timer_Armed());
}

} // namespace
