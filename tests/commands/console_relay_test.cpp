// The console relay with standard input on a pipe, standard output
// captured, and a pipe standing for the program's console connection; the
// input path delivers to a program on the simulated target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "command_fixture.h"
#include "commands/target_console.h"
#include "common/project_error.h"
#include "relay_pipes.h"
#include "target_client/message_log.h"

namespace {

using command_test::calls_named;
using command_test::Command_Test;
using command_test::Console_Connection;
using command_test::in_child;
using command_test::Piped_Standard_Input;
using command_test::printed_by;
using command_test::waiting_on;

class Console_Relay_Test : public Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    Use_Vio_Input = true;
    Message_Log::Log_Enabled = true;
    Message_Log::Open_Log();
  }
  void TearDown() override {
    Command_Test::TearDown();
    Use_Vio_Input = true;
  }

  // How many lines of the traffic log name the call.
  int traffic(const std::string &call) const {
    std::fflush(Message_Log::Log_File);
    std::ifstream log(work_.path() / Message_Log::Log_File_Name);
    int count = 0;
    for (std::string line; std::getline(log, line);)
      count += line == call;
    return count;
  }

  static void interrupt(bool pending) {
    Shared_State.Interrupt_Pending = pending;
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
  }

  client_test::Scoped_Work_Directory work_;
};

TEST_F(Console_Relay_Test, InputRequestsPollStandardInputOnce) {
  start_example("console_echo");
  struct Case {
    const char *what;
    std::string input;
    bool end_of_input;
    bool interrupt_pending;
    Interrupt_Reason_Kind reason;
  } cases[] = {
      {"nothing waiting", "", false, false, NO_CONTROL_C},
      {"a line", "hello\n", false, false, NO_CONTROL_C},
      {"interrupt, nothing waiting", "", false, true, PROCESS_SAVED_EVENT},
      {"interrupt, input waiting", "go\n", false, true, CONTINUE},
      {"end of input", "", true, false, NO_CONTROL_C},
      {"end of input, interrupt", "", true, true, CONTINUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Piped_Standard_Input input;
    input.put(c.input);
    if (c.end_of_input)
      input.end();
    interrupt(c.interrupt_pending);
    simtarget::clear_call_log();
    const int completions = traffic("vw_io_write()");
    int32_t status = 7;
    Target_Console::Service_Read_Request(status);
    const std::vector<std::string> sent = calls_named("wtxVioWrite");
    EXPECT_EQ(Shared_State.Interrupt_Reason, c.reason);
    if (c.input.empty()) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(status, 7) << "the request stays open";
      EXPECT_EQ(traffic("vw_io_write()"), completions);
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_NE(sent[0].find(" " + std::to_string(c.input.size())),
                std::string::npos)
          << sent[0];
      EXPECT_EQ(status, 0);
      EXPECT_EQ(traffic("vw_io_write()"), completions + 1);
    }
  }
}

TEST_F(Console_Relay_Test, LongInputGoesOverIn256ByteReads) {
  start_example("console_echo");
  Piped_Standard_Input input;
  input.put(std::string(300, 'a'));
  int32_t status = 0;
  Target_Console::Service_Read_Request(status);
  Target_Console::Service_Read_Request(status);
  const std::vector<std::string> sent = calls_named("wtxVioWrite");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].substr(sent[0].rfind(' ')), " 256");
  EXPECT_EQ(sent[1].substr(sent[1].rfind(' ')), " 44");
}

TEST_F(Console_Relay_Test, TheProgramEchoesWhatTheRelayPassedOn) {
  start_example("console_echo");
  Piped_Standard_Input input;
  input.put("hello\nquit\n");
  ASSERT_EQ(Target_Cmds::Go(0, 0), 0);
  Target_Event event;
  const std::string printed = printed_by([&] {
    for (int poll = 0; poll < 2000; ++poll) {
      ASSERT_EQ(Target_Cmds::Wait_For_Event(event), 0);
      if (event.Kind != EVENT_IO_READ)
        break;
      int32_t status = 0;
      Target_Console::Service_Read_Request(status);
      ASSERT_EQ(status, 0);
    }
  });
  EXPECT_EQ(event.Kind, EVENT_EXIT);
  EXPECT_EQ(printed, "hello\n");
}

TEST_F(Console_Relay_Test, WaitModeWritesOneByteToTheConsoleConnection) {
  Use_Vio_Input = false;
  int input_pipe[2];
  ASSERT_EQ(::pipe(input_pipe), 0);
  const int read_only = ::open("/dev/null", O_RDONLY);
  struct Case {
    const char *what;
    int32_t socket;
    const char *printed;
    std::string delivered;
  } cases[] = {
      {"connected", input_pipe[1], "", "x"},
      {"a connection that refuses writes", read_only,
       "Error writing input to target\n", ""},
      // Standard input is not the program's console: nothing is written.
      {"no connection made", 0, "Error writing input to target\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Piped_Standard_Input input;
    input.put("xy");
    Target_Socket = c.socket;
    const int completions = traffic("vw_io_write()");
    int32_t status = 7;
    EXPECT_EQ(printed_by([&] { Target_Console::Service_Read_Request(status); }),
              c.printed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(traffic("vw_io_write()"), completions + 1);
    EXPECT_EQ(waiting_on(input_pipe[0]), c.delivered);
    EXPECT_EQ(waiting_on(0), "y") << "one byte a request";
  }
  Target_Socket = 0;
  ::close(input_pipe[0]);
  ::close(input_pipe[1]);
  ::close(read_only);
}

TEST_F(Console_Relay_Test, OutputIsWrittenAsAskedAndTheSurplusHeld) {
  Console_Connection console;
  int32_t status = -1;
  const auto serve = [&](int32_t count) {
    return printed_by(
        [&] { Target_Console::Service_Write_Request(count, status); });
  };
  console.put("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(serve(10), "ABCDEFGHIJ");
  EXPECT_EQ(status, 0);
  // Served from the 15 held bytes alone: the connection is not read.
  console.put("zzz");
  EXPECT_EQ(serve(10), "KLMNOPQRST");

  // A terminal-mode request keeps what the target layer does not let
  // through; a flush request only asks and reports.
  EXPECT_EQ(printed_by([&] { Target_Console::Service_Ioctl(0, status); }), "");
  EXPECT_EQ(status, 0);
  const int asked = traffic("vw_io_read()");
  EXPECT_EQ(printed_by([&] { Target_Console::Service_Ioctl_Flush(0, status); }),
            "");
  EXPECT_EQ(traffic("vw_io_read()"), asked);
  EXPECT_EQ(printed_by([&] { Target_Console::Service_Ioctl_Flush(5, status); }),
            "=> flushing output and extra bytes left \n");
  EXPECT_EQ(traffic("vw_io_read()"), asked + 1);
  EXPECT_EQ(status, 0);

  // 5 held, then one read of 203 bytes: 95 of them written, 108 held.
  console.put(std::string(200, 'b'));
  EXPECT_EQ(serve(100), "UVWXYzzz" + std::string(92, 'b'));
  EXPECT_EQ(serve(108), std::string(108, 'b'));
  EXPECT_EQ(waiting_on(console.reader()), "");
}

TEST_F(Console_Relay_Test, AConnectionBeyondTheWaitSetsIsARangeError) {
  Target_Socket = 31;
  int32_t status = 0;
  EXPECT_THROW(Target_Console::Service_Write_Request(5, status),
               Constraint_Error);
  Target_Socket = 0;
}

// Requests for output that will not come: each must end once an interrupt
// is pending, and ask the target layer at regular intervals until then.
TEST_F(Console_Relay_Test, AnOutputRequestWithoutDataEndsOnAnInterrupt) {
  struct Case {
    const char *what;
    bool connection_at_end_of_file;
  } cases[] = {
      {"connection at end of file", true},
      {"no connection made", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(in_child([&]() -> std::string {
                Piped_Standard_Input input;
                input.put("typed");
                Console_Connection console;
                console.end();
                if (!c.connection_at_end_of_file)
                  Target_Socket = 0;
                interrupt(true);
                int32_t status = -1;
                Target_Console::Service_Write_Request(5, status);
                if (status != 0)
                  return "status " + std::to_string(status);
                if (Shared_State.Interrupt_Reason != PROCESS_SAVED_EVENT)
                  return "interrupt reason not set";
                if (waiting_on(0) != "typed")
                  return "standard input was read";
                return "";
              }),
              "")
        << c.what;

    EXPECT_EQ(in_child([&]() -> std::string {
                Console_Connection console;
                console.end();
                if (!c.connection_at_end_of_file)
                  Target_Socket = 0;
                interrupt(false);
                std::thread user([] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(400));
                  Shared_State.Interrupt_Pending = true;
                });
                int32_t status = -1;
                Target_Console::Service_Write_Request(5, status);
                user.join();
                const int asked = traffic("vw_io_flush()");
                if (asked < 3 || asked > 20)
                  return "the target layer was asked " + std::to_string(asked) +
                         " times";
                return "";
              }),
              "")
        << c.what;
  }
}

} // namespace
