// Target events: how event texts become event records, the user-interrupt
// stop record, and the events discarded when the program is stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "simtarget/sim_control.h"
#include "target_client/vw_client_internal.h"

namespace {

using client_test::calls_named;

using client_test::captured_while;

// Lower-case hex without a prefix, the form the task numbers take in the event texts.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Set as both main and current task in SetUp; it appears as 1f00 in the texts, and Other_Task as
// 2200.
constexpr int32_t Main_Task = 0x1f00;
constexpr int32_t Other_Task = 0x2200;
// Placed in each record before parsing, to show where the task is left unchanged.
constexpr int32_t Wait_Task = 0x77;

class ParseEventTest : public testing::Test {
protected:
  void SetUp() override {
    // Module state is reset before and after each test so that no test sees another's tasks.
    Vw_Target::reset_module_state_for_tests();
    Vw_Target::main_task = Main_Task;
    Vw_Target::current_task = Main_Task;
  }
  void TearDown() override { Vw_Target::reset_module_state_for_tests(); }
};

struct Parse_Case {
  const char *text;
  int32_t result;
  Target_Event_Kind kind;
  int32_t task_id; // -1: unchanged
  int32_t code;    // -1: unchanged
  int32_t current_task;
  bool reported; // the event-error line is printed
};

// Numbers are read as hex with or without "0x". A stop takes its task from the third number, with
// code 20 for TEXT_ACCESS and 60 for DATA_ACCESS. The main task's exit, with 1f00 as the second
// number, gives EXIT with code 0 and leaves the task unchanged.
const Parse_Case Parse_Cases[] = {
    // Stops: the third number is the task, which becomes the current task.
    {"TEXT_ACCESS 3 0 1a2b3c", 0, EVENT_STEP_DONE, 0x1a2b3c, 20, 0x1a2b3c,
     false},
    {"TEXT_ACCESS 0x3 0x0 0x2200 0x5 0x6", 0, EVENT_STEP_DONE, Other_Task, 20,
     Other_Task, false},
    {"DATA_ACCESS 3 0 2200 10000 4", 0, EVENT_DATA_BREAKPOINT, Other_Task, 60,
     Other_Task, false},
    // The first name found anywhere in the text decides, in a fixed order.
    {"CTX_EXIT 3 1f00 55 TEXT_ACCESS", 0, EVENT_STEP_DONE, 0x55, 20, 0x55,
     false},
    {"USER 3 0 2200 DATA_ACCESS", 0, EVENT_DATA_BREAKPOINT, Other_Task, 60,
     Other_Task, false},
    {"EXCEPTION 3 0 2200 CTX_START", -1, EVENT_NONE, -1, -1, Main_Task, false},
    // The exit of the start-up task ends the program; other exits do not.
    {"CTX_EXIT 3 1f00 0", 0, EVENT_EXIT, -1, 0, Main_Task, false},
    {"CTX_EXIT 3 2200 0", -1, EVENT_NONE, -1, -1, Main_Task, false},
    // Events of no interest: some silent, the rest reported.
    {"CTX_START 3 2200", -1, EVENT_NONE, -1, -1, Main_Task, false},
    {"TOOL_ATTACH orvoRemoteExecution", -1, EVENT_NONE, -1, -1, Main_Task,
     false},
    {"TOOL_DETACH orvoRemoteExecution", -1, EVENT_NONE, -1, -1, Main_Task,
     false},
    {"EXCEPTION 3 2200 700", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"CALL_RETURN 3 2200 0", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"TGT_RESET", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"OBJ_LOADED 1 hello.omf", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"OBJ_UNLOADED 1 hello.omf", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"SYM_ADDED main 2000", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"TOOL_MSG hello", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"USER 1 2", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"SOMETHING_ELSE 1 2 3", -1, EVENT_NONE, -1, -1, Main_Task, true},
    // Fewer numbers than the position read: an unknown event.
    {"TEXT_ACCESS 3 0", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"DATA_ACCESS 3 0 zz", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"CTX_EXIT 3", -1, EVENT_NONE, -1, -1, Main_Task, true},
    {"TEXT_ACCESS", -1, EVENT_NONE, -1, -1, Main_Task, true},
};

TEST_F(ParseEventTest, EventTextsBecomeRecordsByTheFirstNameFound) {
  for (const Parse_Case &c : Parse_Cases) {
    SCOPED_TRACE(c.text);
    // The current task is reset for each case because a stop moves it.
    Vw_Target::current_task = Main_Task;
    Target_Event event;
    // The preset fields show which ones parsing writes; Pc is never written.
    event.Task_Id = Wait_Task;
    event.Code = 99;
    event.Pc = 0x1234;
    // The record holds the text, a byte count and the bytes; only VIO_WRITE below uses the last
    // two.
    const WTX_EVENT_DESC desc{c.text, 0, nullptr};
    client_test::capture_output();
    // Result 0 means an event record was made and -1 means none; 1 marks a request for console
    // input.
    const int32_t result = Vw_Target::parse_target_event(&event, &desc, 5);
    const std::string printed = client_test::captured_output();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(event.Kind, c.kind);
    EXPECT_EQ(event.Task_Id, c.task_id == -1 ? Wait_Task : c.task_id);
    EXPECT_EQ(event.Code, c.code == -1 ? 99 : c.code);
    EXPECT_EQ(event.Pc, 0x1234u);
    EXPECT_EQ(Vw_Target::current_task, c.current_task);
    EXPECT_EQ(printed, c.reported ? std::string("Orvo daemon: event error: ") +
                                        c.text + "\n"
                                  : std::string());
  }
}

// An empty text and a null one both give result 1 and EVENT_IO_READ, leave task, code and pc as
// preset, and print nothing.
TEST_F(ParseEventTest, AnEmptyOrMissingTextAsksForConsoleInput) {
  for (const char *text : {"", static_cast<const char *>(nullptr)}) {
    Target_Event event;
    event.Task_Id = Wait_Task;
    event.Code = 7;
    event.Pc = 0x10;
    const WTX_EVENT_DESC desc{text, 0, nullptr};
    client_test::capture_output();
    EXPECT_EQ(Vw_Target::parse_target_event(&event, &desc, 5), 1);
    EXPECT_EQ(client_test::captured_output(), "");
    EXPECT_EQ(event.Kind, EVENT_IO_READ);
    EXPECT_EQ(event.Task_Id, Wait_Task);
    EXPECT_EQ(event.Code, 7);
    EXPECT_EQ(event.Pc, 0x10u);
  }
}

TEST_F(ParseEventTest, ProgramOutputIsWrittenAsIs) {
  const uint8_t data[] = {'h', 'e', 'l', 'l', 'o', 'X'};
  // Only the 5 bytes the record counts are written, so the trailing 'X' is left out.
  const WTX_EVENT_DESC desc{"VIO_WRITE 3", 5, data};
  Target_Event event;
  client_test::capture_output();
  EXPECT_EQ(Vw_Target::parse_target_event(&event, &desc, 5), -1);
  EXPECT_EQ(client_test::captured_output(), "hello");
}

// ------------------------------------------- through the simulated target --

class EventTest : public client_test::Started_Program_Test {
protected:
  void SetUp() override {
    Started_Program_Test::SetUp();
    // The address of the run-time suspend routine, used to build the expected direct call.
    suspend_routine_ = symbol("_ada_dbg_suspend");
    simtarget::clear_call_log();
  }

  // The direct call of the run-time routine that holds the program's tasks.
  std::string suspend_call(int32_t task) const {
    // The logged form is the routine address, then 2, then the task and 0 in brackets.
    return "wtxDirectCall " + std::to_string(suspend_routine_) + " 2 [" +
           std::to_string(task) + " 0]";
  }

  uint32_t suspend_routine_ = 0;
};

// Each wait makes one wtxEventGet and, unless no descriptor came, one wtxResultFree. A missing
// descriptor gives result 1 with EXIT. Events of no interest give result 0 with kind NONE and the
// waited task, 0x33, as the task. The main task's exit sets code 0.
TEST_F(EventTest, EachWaitTakesOneEventAndGivesItBack) {
  struct Case {
    std::string directives;
    int32_t result;
    Target_Event_Kind kind;
    int32_t task_id;
    int32_t code;
    std::string printed;
  };
  const Case cases[] = {
      {"", 0, EVENT_IO_READ, 5, 9, ""},
      {"no-event-descriptor 1", 1, EVENT_EXIT, 5, 9,
       "Orvo daemon: eventDesc is NULL\n"},
      {"event \"CTX_START 3 e10080\"", 0, EVENT_NONE, 0x33, 9, ""},
      {"event \"VIO_WRITE 3\" data \"hello\"", 0, EVENT_NONE, 0x33, 9, "hello"},
      {"event \"EXCEPTION 3 e10080 700 170000\"", 0, EVENT_NONE, 0x33, 9,
       "Orvo daemon: event error: EXCEPTION 3 e10080 700 170000\n"},
      {"event \"CTX_EXIT 3 " + hex(task_) + " 3\"", 0, EVENT_EXIT, 5, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directives);
    if (!c.directives.empty())
      simtarget::apply_description(c.directives);
    simtarget::clear_call_log();
    Target_Event event;
    event.Task_Id = 5;
    event.Code = 9;
    // Preset so that a wait that never sets result fails the check.
    int32_t result = -5;
    EXPECT_EQ(captured_while([&] {
                result = Vw_Target::vw_wait_for_event(&event, 0x33, nullptr);
              }),
              c.printed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(event.Kind, c.kind);
    EXPECT_EQ(event.Task_Id, c.task_id);
    EXPECT_EQ(event.Code, c.code);
    EXPECT_EQ(calls_named("wtxEventGet").size(), 1u);
    EXPECT_EQ(calls_named("wtxResultFree").size(), c.result == 1 ? 0u : 1u);
  }
}

// The stop moves current_task to the stopped task but leaves main_task alone, and holds the tasks
// with one direct call of the suspend routine for the stopped task.
TEST_F(EventTest, AStopMovesTheCurrentTaskAndHoldsIt) {
  simtarget::apply_description("event \"TEXT_ACCESS 3 0 1a2b3c 170000 1\"");
  simtarget::clear_call_log();
  Target_Event event;
  EXPECT_EQ(Vw_Target::vw_wait_for_event(&event, task_, nullptr), 0);
  EXPECT_EQ(event.Kind, EVENT_STEP_DONE);
  EXPECT_EQ(event.Task_Id, 0x1a2b3c);
  EXPECT_EQ(event.Code, 20);
  EXPECT_EQ(Vw_Target::current_task, 0x1a2b3c);
  EXPECT_EQ(Vw_Target::main_task, task_);
  EXPECT_EQ(calls_named("wtxDirectCall"),
            std::vector<std::string>{suspend_call(0x1a2b3c)});
}

TEST_F(EventTest, UserInterruptHoldsTheCurrentTaskAndReadsThePc) {
  const int32_t first = task_;
  const int32_t second = start();
  // The last task started becomes main_task, so third is the main task while current_task is set
  // to first.
  const int32_t third = start(); // now the main task
  ASSERT_NE(second, 0);
  ASSERT_NE(third, 0);
  ASSERT_EQ(Vw_Target::main_task, third);
  Vw_Target::current_task = first;
  struct Case {
    int32_t task;
    int32_t stopped; // whose pc is read and reported
  };
  // Given the main task, the interrupt stops the current task, first; given any other task, it
  // stops that task.
  const Case cases[] = {{third, first}, {second, second}, {first, first}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.task);
    simtarget::clear_call_log();
    Target_Event event;
    event.Instruction = 0x11;
    event.Code = 0x22;
    EXPECT_EQ(Vw_Target::vw_control_c_from_user(&event, c.task), 0);
    EXPECT_EQ(event.Kind, EVENT_USER_INTERRUPT);
    EXPECT_EQ(event.Task_Id, c.stopped);
    // Pc is the stopped task's IAR, and it maps back to the host address of __start.
    EXPECT_EQ(event.Pc, Vw_Target::vw_read_register(c.stopped, R_IAR));
    EXPECT_EQ(Target_Conversions::To_Host_Address(event.Pc), symbol("__start"));
    EXPECT_EQ(event.Instruction, 0x11u);
    EXPECT_EQ(event.Code, 0x22);
    // In every case the suspend routine is called with first, the current task, whichever task is
    // stopped.
    EXPECT_EQ(calls_named("wtxDirectCall"),
              std::vector<std::string>{suspend_call(first)});
    const std::vector<std::string> reads = calls_named("wtxRegsGet");
    ASSERT_FALSE(reads.empty());
    // The first register read is of the stopped task.
    EXPECT_EQ(reads[0],
              "wtxRegsGet {3 " + std::to_string(c.stopped) + " 0} 0 0 156");
    // Tasks are held through the routine and not through wtxContextSuspend.
    EXPECT_TRUE(calls_named("wtxContextSuspend").empty());
  }
}

// A start-up task that spawns a task and then activates it.
const char *const Spawner_Module = R"(
main:
        la      r3, other
        li      r4, 0
        spawn
        call    taskActivate
        la      r4, done
        li      r3, 1
        puts
        li      r3, 0
        ret
other:
        ret
section data at 0x00198000
done:   string  "done\n"
extern  taskActivate
)";

using TaskActivationTest = client_test::Program_Test;

// Once a stop is set at task activation, the program still runs to its exit and prints "done": the
// stop there is passed with a second continue.
TEST_F(TaskActivationTest, AStopThereRegistersTheNewTaskAndGoesOn) {
  ASSERT_EQ(load(write_module("spawner.omf", 0x00190000, Spawner_Module)), 0);
  const int32_t task = start();
  ASSERT_NE(task, 0);
  ASSERT_EQ(Vw_Target::break_on_task_activate(0), 0);
  simtarget::clear_call_log();
  Target_Event stop;
  EXPECT_EQ(run_to_stop(task, &stop), "done\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);
  EXPECT_EQ(Vw_Target::current_task, task);
  EXPECT_EQ(calls_named("wtxContextCont").size(), 2u)
      << "the start, then the stop at the task activation";

  // The activated task joined the program's tasks.
  simtarget::clear_call_log();
  // Suspending every task but the start-up one now suspends exactly one context, the task
  // activated during the run.
  Vw_Target::suspend_other_tasks(task);
  EXPECT_EQ(calls_named("wtxContextSuspend").size(), 1u);
}

// One wtxEventGet and nothing printed: the drain ends at the get that brings no descriptor instead
// of asking again.
TEST_F(EventTest, DrainStopsWhenNoDescriptorComes) {
  simtarget::apply_description("event \"USER 1\"\nno-event-descriptor 1");
  simtarget::clear_call_log();
  EXPECT_EQ(captured_while([] { Vw_Target::drain_target_events(); }), "");
  EXPECT_EQ(calls_named("wtxEventGet").size(), 1u);
}

// Descriptor 1 on a file of its own while the object lives. What reached
// the file is read without flushing anything first.
class Descriptor_One_On_A_File {
public:
  Descriptor_One_On_A_File() {
    // Flushing first keeps output already buffered out of the file.
    std::fflush(stdout);
    char name[] = "/tmp/client_stdout_XXXXXX";
    // The name is unlinked at once, so the file goes away when its last descriptor closes.
    file_ = ::mkstemp(name);
    ::unlink(name);
    // Descriptor 1 is kept so that the destructor can put it back.
    saved_ = ::dup(1);
    ::dup2(file_, 1);
  }
  ~Descriptor_One_On_A_File() {
    // Flushing before the restore sends anything still buffered to the file and not to the old
    // descriptor.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    ::close(file_);
  }
  Descriptor_One_On_A_File(const Descriptor_One_On_A_File &) = delete;
  Descriptor_One_On_A_File &
  operator=(const Descriptor_One_On_A_File &) = delete;

  std::string written() const {
    // Up to 256 bytes are read from offset 0 with pread, which leaves the file offset alone; a
    // failed or empty read gives "".
    std::string text(256, '\0');
    const ssize_t n = ::pread(file_, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  }

private:
  int file_ = -1;
  int saved_ = -1;
};

// The program's output is on descriptor 1 as soon as its event is read (a
// prompt without a line feed, output piped to a file, a runner killed just
// after), whether a wait or the drain at the program's stop reads it.
TEST_F(EventTest, ProgramOutputReachesDescriptorOneAtOnce) {
  // One reader waits for the event and the other drains. In both cases the prompt must already be
  // in the file, because written() reads it without flushing stdout.
  const std::function<void(int32_t)> readers[] = {
      [](int32_t task) {
        Target_Event event;
        EXPECT_EQ(Vw_Target::vw_wait_for_event(&event, task, nullptr), 0);
      },
      [](int32_t) { Vw_Target::drain_target_events(); },
  };
  for (const auto &read_event : readers) {
    simtarget::apply_description("event \"VIO_WRITE 3\" data \"prompt> \"");
    const Descriptor_One_On_A_File out;
    read_event(task_);
    EXPECT_EQ(out.written(), "prompt> ");
  }
}

} // namespace
