// Ctrl-C as an interrupt request: SIGINT sent to the test process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <functional>
#include <thread>

#include "commands/interrupt_hook.h"
#include "commands/target_cmds_internal.h"
#include "layer_state.h"

namespace {

using namespace std::chrono_literals;

volatile sig_atomic_t earlier_handler_calls = 0;
void earlier_handler(int) { earlier_handler_calls = earlier_handler_calls + 1; }
void hook_handler(int) {}

// Whether the condition comes true within 5 seconds.
bool comes_true(const std::function<bool()> &condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Standard output goes to a file that can be read while it is written.
class Standard_Output_In_File {
public:
  Standard_Output_In_File() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~Standard_Output_In_File() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  std::string text() const {
    std::string content;
    char buffer[256];
    ssize_t got;
    for (off_t at = 0;
         (got = ::pread(::fileno(file_), buffer, sizeof buffer, at)) > 0;
         at += got)
      content.append(buffer, got);
    return content;
  }

private:
  int saved_ = -1;
  std::FILE *file_ = nullptr;
};

// Gives the handling of SIGINT before the test back afterwards.
class User_Interrupt_Test : public ::testing::Test {
protected:
  void SetUp() override {
    struct sigaction earlier {};
    earlier.sa_handler = earlier_handler;
    sigemptyset(&earlier.sa_mask);
    ASSERT_EQ(0, ::sigaction(SIGINT, &earlier, &before_));
    earlier_handler_calls = 0;
    command_test::start_layer();
    User_Interrupt::Initialize();
    User_Interrupt::Initialize(); // a second call changes nothing
  }
  void TearDown() override {
    User_Interrupt::Finalize();
    command_test::stop_layer();
    Target_Cmds::Layer_Ready = true;
    ::sigaction(SIGINT, &before_, nullptr);
  }

  // Sends SIGINT to the process; gives what it printed once the request was
  // served (the monitor armed or, for a repeated request, the line out).
  static std::string control_c(const std::function<bool()> &served) {
    testing::internal::CaptureStdout();
    ::kill(::getpid(), SIGINT);
    EXPECT_TRUE(comes_true(served));
    return testing::internal::GetCapturedStdout();
  }

  // Sends SIGINT when nothing is to happen, and lets the handler's thread
  // take it.
  static std::string ignored_control_c() {
    testing::internal::CaptureStdout();
    ::kill(::getpid(), SIGINT);
    std::this_thread::sleep_for(200ms);
    return testing::internal::GetCapturedStdout();
  }

private:
  struct sigaction before_ {};
};

TEST_F(User_Interrupt_Test, WhileIdleNothingHappens) {
  EXPECT_EQ("", ignored_control_c());
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  EXPECT_EQ(0, earlier_handler_calls);
}

TEST_F(User_Interrupt_Test, TwoInQuickSuccessionWhileRunning) {
  Run_State = RUNNING;
  Standard_Output_In_File output;
  ::kill(::getpid(), SIGINT);
  ::kill(::getpid(), SIGINT);
  const std::string awaiting = "awaiting response from vxWorks\n";
  EXPECT_TRUE(comes_true([&] { return output.text() == awaiting; }))
      << output.text();
  EXPECT_TRUE(Shared_State.Interrupt_Pending);
  EXPECT_TRUE(Target_Cmds::The_Monitor().Armed());
}

TEST_F(User_Interrupt_Test, ServedWhateverTheSendersSignalMask) {
  Run_State = RUNNING;
  sigset_t sigint, previous;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ASSERT_EQ(0, ::pthread_sigmask(SIG_BLOCK, &sigint, &previous));
  std::string printed =
      control_c([] { return Shared_State.Interrupt_Pending.load(); });
  // The same with the empty mask the debugger channel sets after a read.
  sigset_t empty;
  sigemptyset(&empty);
  ::pthread_sigmask(SIG_SETMASK, &empty, nullptr);
  Target_Cmds::Stop_Monitor();
  Shared_State.Interrupt_Pending = false;
  printed += control_c([] { return Shared_State.Interrupt_Pending.load(); });
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ("", printed);
  EXPECT_EQ(0, earlier_handler_calls);
}

TEST_F(User_Interrupt_Test, BeforeTheLayerIsReadyTheSignalIsDropped) {
  Target_Cmds::Layer_Ready = false;
  Run_State = RUNNING;
  EXPECT_EQ("", ignored_control_c());
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
}

TEST_F(User_Interrupt_Test, FinalizeGivesBackTheEarlierHandling) {
  User_Interrupt::Finalize();
  struct sigaction now {};
  ASSERT_EQ(0, ::sigaction(SIGINT, nullptr, &now));
  EXPECT_EQ(reinterpret_cast<void *>(earlier_handler),
            reinterpret_cast<void *>(now.sa_handler));
  Run_State = RUNNING;
  ::kill(::getpid(), SIGINT);
  EXPECT_TRUE(comes_true([] { return earlier_handler_calls == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  // Attached again, as the programs' start-up would.
  User_Interrupt::Initialize();
  control_c([] { return Shared_State.Interrupt_Pending.load(); });
  EXPECT_EQ(1, earlier_handler_calls);
}

// A Ctrl-C that the handler's thread had not taken when the handler was put
// back makes no request once it is attached again: the new attachment
// starts with none left. The thread is held in the monitor's start by an
// arming that has not run out, so that the last Ctrl-C waits for it.
TEST_F(User_Interrupt_Test, NoCtrlCOfAnEarlierAttachmentIsLeftForTheNext) {
  Target_Cmds::monitor_limit_ms = 1000;
  Run_State = RUNNING;
  Standard_Output_In_File output;
  ::kill(::getpid(), SIGINT);
  ASSERT_TRUE(comes_true([] { return Shared_State.Interrupt_Pending.load(); }));
  // Not pending, yet the monitor is still armed: the next request waits in
  // its start until the arming runs out.
  Shared_State.Interrupt_Pending = false;
  ::kill(::getpid(), SIGINT);
  std::this_thread::sleep_for(50ms);
  ::kill(::getpid(), SIGINT);
  User_Interrupt::Finalize();
  Target_Cmds::Stop_Monitor();
  Shared_State.Interrupt_Pending = false;
  User_Interrupt::Initialize();
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  // The new attachment serves the next Ctrl-C.
  ::kill(::getpid(), SIGINT);
  EXPECT_TRUE(comes_true([] { return Shared_State.Interrupt_Pending.load(); }));
}

TEST_F(User_Interrupt_Test, TheHookInstallsItsHandlerInPlaceOfAnyOther) {
  User_Interrupt::Finalize();
  Interrupt_Hook::Install(hook_handler);
  struct sigaction now {};
  ASSERT_EQ(0, ::sigaction(SIGINT, nullptr, &now));
  EXPECT_EQ(reinterpret_cast<void *>(hook_handler),
            reinterpret_cast<void *>(now.sa_handler));
}

} // namespace
