// The console relay with standard input on a pipe, standard output
// captured, and a pipe standing for the program's console connection; the
// input path delivers to a program on the simulated target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
#include "common/console_output.h"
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

  // The processor time the calling thread has used.
  static long thread_cpu_ms() {
    rusage used{};
    ::getrusage(RUSAGE_THREAD, &used);
    return command_test::processor_ms(used);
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

// Input at its end is found readable at once and gives nothing: it is read
// once, then no more.
TEST_F(Console_Relay_Test, AnEndedInputIsNotReadAgain) {
  start_example("console_echo");
  Piped_Standard_Input input;
  input.put("abc\n");
  input.end();
  int32_t status = 7;
  Target_Console::Service_Read_Request(status);
  Target_Console::Service_Read_Request(status); // finds the end
  const long reads_before = command_test::read_calls_of("self");
  if (reads_before < 0)
    GTEST_SKIP() << "the system does not count read calls";
  for (int request = 0; request < 100; ++request)
    Target_Console::Service_Read_Request(status);
  EXPECT_LT(command_test::read_calls_of("self") - reads_before, 10);
  EXPECT_EQ(calls_named("wtxVioWrite").size(), 1u);

  // With an interrupt pending, as for an input found readable at its end.
  interrupt(true);
  status = 7;
  Target_Console::Service_Read_Request(status);
  EXPECT_EQ(Shared_State.Interrupt_Reason, CONTINUE);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(calls_named("wtxVioWrite").size(), 1u);
}

// On a terminal, an end of file is one Ctrl-D typed; what is typed after it
// is still passed on.
TEST_F(Console_Relay_Test, ATerminalsEndOfFileDoesNotEndItsInput) {
  start_example("console_echo");
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    Piped_Standard_Input input(terminal);
    const auto type = [&](const std::string &keys) {
      command_test::write_all(master, keys);
      pollfd typed{0, POLLIN, 0};
      ASSERT_EQ(::poll(&typed, 1, 5000), 1);
      int32_t status = 7;
      Target_Console::Service_Read_Request(status);
    };
    type("\x04");
    EXPECT_TRUE(calls_named("wtxVioWrite").empty());
    type("abc\n");
    const std::vector<std::string> sent = calls_named("wtxVioWrite");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(sent[0].rfind(' ')), " 4");
  }
  ::close(terminal);
  ::close(master);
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

// Wait mode with an interrupt pending: the reason is CONTINUE when input was
// found, an input at its end included, whether it was just found at its end
// or had ended before.
TEST_F(Console_Relay_Test, WaitModeWithAnInterruptPending) {
  Use_Vio_Input = false;
  int delivered[2];
  ASSERT_EQ(::pipe(delivered), 0);
  Target_Socket = delivered[1];
  Piped_Standard_Input input;
  input.put("x");
  interrupt(true);
  int32_t status = 7;
  Target_Console::Service_Read_Request(status);
  EXPECT_EQ(Shared_State.Interrupt_Reason, CONTINUE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(waiting_on(delivered[0]), "x");

  input.end();
  for (const char *found : {"at its end", "ended before"}) {
    SCOPED_TRACE(found);
    interrupt(true);
    status = 7;
    Target_Console::Service_Read_Request(status);
    EXPECT_EQ(Shared_State.Interrupt_Reason, CONTINUE);
    EXPECT_EQ(status, 7);
  }
  EXPECT_EQ(waiting_on(delivered[0]), "");
  Target_Socket = 0;
  ::close(delivered[0]);
  ::close(delivered[1]);
}

// Wait mode and an input that has ended: nothing more can come, so the
// request waits for the interrupt, without spinning.
TEST_F(Console_Relay_Test, WaitModeWithAnEndedInputWaitsForTheInterrupt) {
  EXPECT_EQ(in_child([&]() -> std::string {
              Use_Vio_Input = false;
              Piped_Standard_Input input;
              input.end();
              interrupt(false);
              int32_t status = 7;
              Target_Console::Service_Read_Request(status); // finds the end
              std::thread user([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                Shared_State.Interrupt_Pending = true;
              });
              const long cpu_before = thread_cpu_ms();
              const auto started = std::chrono::steady_clock::now();
              Target_Console::Service_Read_Request(status);
              const auto waited = std::chrono::steady_clock::now() - started;
              const long cpu_ms = thread_cpu_ms() - cpu_before;
              user.join();
              if (waited < std::chrono::milliseconds(300))
                return "returned before the interrupt";
              if (Shared_State.Interrupt_Reason != CONTINUE)
                return "interrupt reason not CONTINUE";
              if (status != 7)
                return "status " + std::to_string(status);
              if (cpu_ms > 200)
                return "the wait used " + std::to_string(cpu_ms) +
                       " ms of processor time";
              return "";
            }),
            "");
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

// A request for more than a buffer's worth is served over several reads;
// the next request gets the bytes that follow.
TEST_F(Console_Relay_Test, AnOutputRequestOverTheBufferWritesAllItsBytes) {
  Console_Connection console;
  std::string bytes;
  for (int i = 0; i < 3000; ++i)
    bytes += static_cast<char>('a' + i % 26);
  console.put(bytes);
  int32_t status = -1;
  const auto serve = [&](int32_t count) {
    return printed_by(
        [&] { Target_Console::Service_Write_Request(count, status); });
  };
  EXPECT_EQ(serve(2500), bytes.substr(0, 2500));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(serve(500), bytes.substr(2500));
  EXPECT_EQ(waiting_on(console.reader()), "");
}

// Relayed output that standard output does not take: the request is served
// all the same, and the failure is noted for the end of the run.
TEST_F(Console_Relay_Test, OutputThatCannotBeWrittenIsNoted) {
  EXPECT_EQ(in_child([&]() -> std::string {
              const int full = ::open("/dev/full", O_WRONLY);
              if (full < 0 || ::dup2(full, 1) != 1)
                return "no full device as standard output";
              Console_Connection console;
              console.put("ABCDEFGHIJKLMNO");
              int32_t status = -1;
              Target_Console::Service_Write_Request(10, status);
              if (status != 0)
                return "status " + std::to_string(status);
              if (Console_Output::First_Failure() != ENOSPC)
                return "the failure was not noted";
              return "";
            }),
            "");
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
                const int asked_before = traffic("vw_io_flush()");
                const auto began = std::chrono::steady_clock::now();
                Target_Console::Service_Write_Request(5, status);
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - began);
                user.join();
                // Asked at least once, and with a pause of 0.05 s after
                // each ask: never more often than the time allows.
                const int asked = traffic("vw_io_flush()") - asked_before;
                if (asked < 1 || asked > took.count() / 50 + 1)
                  return "the target layer was asked " + std::to_string(asked) +
                         " times in " + std::to_string(took.count()) + " ms";
                return "";
              }),
              "")
        << c.what;
  }
}

} // namespace
