// Task start and control: the start-up task with its arguments, continue
// and step, program stop, attach, suspend and resume, console input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "common/target_conversions.h"
#include "program_fixture.h"
#include "simtarget/sim_control.h"
#include "target_client/vw_client_internal.h"

namespace {

using client_test::calls_named;
using client_test::Two_Lines_Text;

using client_test::captured_while;

// A task's id as the client's lines write it.
std::string hex(int32_t task) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(task));
  return text;
}

// The line of a call that would set a refused start's task going.
std::string refused_task_line(int32_t task) {
  return "Orvo daemon: tid " + hex(task) +
         " was made by a start that was refused: it is not set going.\n";
}

// The task of a call log line "NAME {3 ID 0}".
int32_t task_of_call(const std::string &call) {
  return static_cast<int32_t>(std::stoul(call.substr(call.find("{3 ") + 3)));
}

// A task another tool makes, suspended, at the symbol; gives its id.
uint32_t other_tools_task(uint32_t entry) {
  WTX_CONTEXT_DESC other{};
  other.contextType = WTX_CONTEXT_TASK;
  other.name = "other";
  other.priority = 100;
  other.entry = entry;
  return wtxContextCreate(Vw_Target::wtx_handle, &other);
}

// Resumes the task; checks that the call is refused after its line, asking
// nothing of the target server, or that it is made as for any other task.
void expect_resume(int32_t task, bool refused) {
  simtarget::clear_call_log();
  int32_t result = 0;
  const std::string printed =
      captured_while([&] { result = Vw_Target::vw_resume_task(task); });
  if (refused) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, refused_task_line(task));
    EXPECT_EQ(simtarget::call_log(), std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(calls_named("wtxContextResume"),
            std::vector<std::string>{"wtxContextResume {3 " +
                                     std::to_string(task) + " 0}"});
}

// ------------------------------------------------------ the start-up task --

class StartTest : public client_test::Program_Test {
protected:
  void SetUp() override {
    Program_Test::SetUp();
    ASSERT_EQ(download("echo_args.omf"), 0);
    simtarget::clear_call_log();
  }

  // A start refused for its exit report once its task was made; gives that
  // task's id.
  int32_t refused_start() {
    simtarget::apply_description("fail-call wtxContextExitNotifyAdd 1");
    simtarget::clear_call_log();
    EXPECT_EQ(start({"y"}), 0);
    const std::vector<std::string> exit_reports =
        calls_named("wtxContextExitNotifyAdd");
    EXPECT_EQ(exit_reports.size(), 1u);
    return exit_reports.empty() ? 0 : task_of_call(exit_reports[0]);
  }

  // Runs the started task to its end; gives what it printed.
  std::string run_to_exit(int32_t task) {
    Target_Event stop;
    const std::string printed = run_to_stop(task, &stop);
    EXPECT_EQ(stop.Kind, EVENT_EXIT);
    return printed;
  }
};

TEST_F(StartTest, ArgumentsGoBackToBackIntoOneBlock) {
  const uint32_t entry = symbol("__start");
  simtarget::clear_call_log();
  const int32_t task = start({"a", "bc"});
  ASSERT_NE(task, 0);
  EXPECT_EQ(Vw_Target::main_task, task);
  EXPECT_EQ(Vw_Target::current_task, task);

  EXPECT_EQ(calls_named("wtxMemAlloc"),
            std::vector<std::string>{"wtxMemAlloc 0 5"});
  const std::vector<std::string> writes = calls_named("wtxMemWrite");
  ASSERT_EQ(writes.size(), 2u);
  const std::string prefix = "wtxMemWrite 0 <61 00> ";
  ASSERT_EQ(writes[0].compare(0, prefix.size(), prefix), 0) << writes[0];
  const uint32_t block = std::stoul(writes[0].substr(prefix.size()));
  EXPECT_EQ(writes[0], prefix + std::to_string(block) + " 2 0");
  EXPECT_EQ(writes[1],
            "wtxMemWrite 0 <62 63 00> " + std::to_string(block + 2) + " 3 0");
  EXPECT_EQ(calls_named("wtxContextCreate"),
            std::vector<std::string>{
                "wtxContextCreate {3 0 0 \"OrvoStartupTask\" 200 9 0 0 " +
                std::to_string(entry) + " 0 0 0 2 [" + std::to_string(block) +
                ":\"a\" " + std::to_string(block + 2) + ":\"bc\"] 0 0}"});
  EXPECT_EQ(calls_named("wtxContextExitNotifyAdd"),
            std::vector<std::string>{"wtxContextExitNotifyAdd {3 " +
                                     std::to_string(task) + " 0}"});
  EXPECT_EQ(run_to_exit(task), "a\nbc\n");
}

TEST_F(StartTest, NoArgumentsStillAskForAnEmptyBlock) {
  const int32_t task = start({}, "main", 8192);
  ASSERT_NE(task, 0);
  EXPECT_EQ(calls_named("wtxMemAlloc"),
            std::vector<std::string>{"wtxMemAlloc 0 0"});
  EXPECT_TRUE(calls_named("wtxMemWrite").empty());
  const std::vector<std::string> creates = calls_named("wtxContextCreate");
  ASSERT_EQ(creates.size(), 1u);
  // Stack size in word 7, argument count 0 in word 12.
  EXPECT_TRUE(std::regex_search(
      creates[0], std::regex(" 200 9 0 8192 [0-9]+ 0 0 0 0 \\S+ 0 0\\}$")))
      << creates[0];
  EXPECT_EQ(run_to_exit(task), "");
}

TEST_F(StartTest, EntryIsStartRoutineWhenPresentElseTheNamedSymbol) {
  const uint32_t start_routine = symbol("__start");
  const uint32_t main_routine = symbol("main");
  struct Case {
    const char *entry;
    bool hide_start_routine;
    uint32_t expected_pc; // 0: no task
    const char *printed;
  };
  // Hiding "__start" lasts for the rest of the test: that case comes last.
  const Case cases[] = {
      {"main", false, start_routine, ""},
      {"_ada_dbg_resume", false, start_routine, ""},
      {"no_such_entry", false, 0,
       "Orvo daemon: Cannot find entry point no_such_entry\n"},
      {"main", true, main_routine, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    if (c.hide_start_routine)
      simtarget::apply_description("missing-routine __start");
    simtarget::clear_call_log();
    const int32_t before = Vw_Target::main_task;
    int32_t task = 0;
    const std::string printed =
        captured_while([&] { task = start({}, c.entry); });
    EXPECT_EQ(printed, c.printed);
    if (c.expected_pc == 0) {
      EXPECT_EQ(task, 0);
      EXPECT_EQ(Vw_Target::main_task, before);
      EXPECT_TRUE(calls_named("wtxMemAlloc").empty());
      EXPECT_TRUE(calls_named("wtxContextCreate").empty());
    } else {
      ASSERT_NE(task, 0);
      EXPECT_EQ(pc_of(task), c.expected_pc);
    }
  }
}

TEST_F(StartTest, FailedBlockOrTaskCreationFailsTheStart) {
  const int32_t earlier = start();
  ASSERT_NE(earlier, 0);
  struct Case {
    const char *fault;
    size_t writes;
  };
  const Case cases[] = {
      {"fail-call wtxMemAlloc 1", 0},
      {"fail-call wtxContextCreate 1", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    simtarget::apply_description(c.fault);
    simtarget::clear_call_log();
    const char *argv[] = {"main", "", "a", "bc"};
    int32_t task = 1234;
    EXPECT_EQ(Vw_Target::vw_process_start(4, argv, &task, 0), -1);
    EXPECT_EQ(task, 1234);
    EXPECT_EQ(calls_named("wtxMemWrite").size(), c.writes);
    EXPECT_TRUE(calls_named("wtxContextExitNotifyAdd").empty());
    EXPECT_EQ(Vw_Target::main_task, earlier);
    EXPECT_EQ(Vw_Target::current_task, earlier);
  }
  // The earlier task keeps its breakpoint list.
  uint32_t instruction = 0;
  EXPECT_EQ(Vw_Target::vw_set_breakpoint(symbol("main"), 0, &instruction), 0);
}

// Without the exit report the program's end would never be seen: the start
// fails, and the task it created is never started.
TEST_F(StartTest, AFailedExitReportFailsTheStart) {
  const int32_t earlier = start();
  ASSERT_NE(earlier, 0);
  simtarget::apply_description("fail-call wtxContextExitNotifyAdd 1");
  simtarget::clear_call_log();
  const char *argv[] = {"main", ""};
  int32_t task = 1234;
  int32_t started = 0;
  const std::string printed = captured_while(
      [&] { started = Vw_Target::vw_process_start(2, argv, &task, 0); });
  EXPECT_EQ(started, -1);
  EXPECT_EQ(printed, "Orvo daemon: call to wtxContextExitNotifyAdd failed.  "
                     "Error message: " +
                         std::string(wtxErrMsgGet(Vw_Target::wtx_handle)) +
                         "\n");
  EXPECT_EQ(task, 1234);
  EXPECT_EQ(Vw_Target::main_task, earlier);
  EXPECT_EQ(Vw_Target::current_task, earlier);
  EXPECT_EQ(calls_named("wtxContextCreate").size(), 1u);
  EXPECT_TRUE(calls_named("wtxContextResume").empty());
  EXPECT_TRUE(calls_named("wtxContextCont").empty());
}

// An ended task's id goes to the next task created. When the earlier task's
// exit was not seen, the target server may still hold it: the start takes
// what is pending (console output written, the rest dropped) until that exit
// has come or nothing is pending, so that it is never taken for the new
// task's end. An exit already seen asks nothing of the target server.
TEST_F(StartTest, AnEarlierTasksExitUnderTheNewIdIsNotTheNewTasks) {
  // The exit fetched over the client's connection behind the client's back,
  // as by a target server that keeps nothing from an earlier connection.
  const auto lose_the_exit = [] {
    WTX_EVENT_DESC *exit = wtxEventGet(Vw_Target::wtx_handle);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(std::string(exit->event).rfind("CTX_EXIT", 0), 0u);
    wtxResultFree(Vw_Target::wtx_handle, exit);
  };
  struct Case {
    const char *name;
    // What becomes of the earlier task, whose end the client asked to see.
    std::function<void(int32_t earlier)> end_earlier;
    std::size_t polls_at_the_start;
    const char *printed_at_the_start;
  };
  const Case cases[] = {
      {"its exit came to the wait",
       [this](int32_t earlier) { EXPECT_EQ(run_to_exit(earlier), "x\n"); }, 0,
       ""},
      {"its exit came to the stop's drain",
       [](int32_t earlier) { Vw_Target::vw_stop_program(earlier); }, 0, ""},
      {"its exit is still pending", [](int32_t) { Vw_Target::target_a_stop(); },
       1, ""},
      {"output, then its exit, are still pending",
       [](int32_t) {
         simtarget::apply_description(
             "event \"VIO_WRITE 3\" data \"left over\\n\"");
         Vw_Target::target_a_stop();
       },
       2, "left over\n"},
      {"its exit is lost: the target server has nothing",
       [&](int32_t) {
         Vw_Target::target_a_stop();
         lose_the_exit();
       },
       1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t earlier = start({"x"});
    ASSERT_NE(earlier, 0);
    c.end_earlier(earlier);
    simtarget::clear_call_log();
    int32_t task = 0;
    EXPECT_EQ(captured_while([&] { task = start({"y"}); }),
              c.printed_at_the_start);
    ASSERT_EQ(task, earlier) << "the id comes again";
    EXPECT_EQ(calls_named("wtxEventGet").size(), c.polls_at_the_start);
    EXPECT_EQ(run_to_exit(task), "y\n") << "the new task runs to its own end";
  }
}

// A start that cannot take the earlier exit, the target server failing to
// answer, does not set the new task going.
TEST_F(StartTest, AFailedSearchForTheEarlierExitFailsTheStart) {
  const int32_t earlier = start();
  ASSERT_NE(earlier, 0);
  Vw_Target::target_a_stop();
  simtarget::apply_description("fail-call wtxEventGet 1");
  simtarget::clear_call_log();
  const char *argv[] = {"main", ""};
  int32_t task = 1234;
  int32_t started = 0;
  EXPECT_EQ(captured_while([&] {
              started = Vw_Target::vw_process_start(2, argv, &task, 0);
            }),
            "Orvo daemon: eventDesc is NULL\n");
  EXPECT_EQ(started, -1);
  EXPECT_EQ(task, 1234);
  EXPECT_EQ(Vw_Target::main_task, earlier);
  EXPECT_EQ(calls_named("wtxContextCreate").size(), 1u);
  EXPECT_TRUE(calls_named("wtxContextExitNotifyAdd").empty());
  // The task left suspended holds that id: the next start gets another,
  // and the earlier exit, still pending, does not end it.
  const int32_t next = start({"z"});
  ASSERT_NE(next, 0);
  EXPECT_NE(next, earlier);
  EXPECT_EQ(run_to_exit(next), "z\n");
}

// The earlier exit is looked for through any number of events ahead of it.
// Only a search that finds no end, the target server sending on and on,
// stops at the limit: the start then fails, and does not set the new task
// going.
TEST_F(StartTest, TheSearchForAnEarlierExitFailsTheStartPastItsLimit) {
  constexpr int Limit = Vw_Target::Earlier_Exit_Search_Limit;
  // Outputs queued now, ahead of anything that comes later.
  const auto queue_outputs = [](int count) {
    std::string lines;
    for (int output = 0; output < count; ++output)
      lines += "event \"VIO_WRITE 3\" data \"o\\n\"\n";
    simtarget::apply_description(lines);
  };
  // Another tool's task that writes for ever, and the earlier task's exit
  // fetched behind the client's back.
  const auto chatter_after_a_lost_exit = [this](int32_t earlier) {
    ASSERT_EQ(load(write_module("chatter.omf", 0x00180000, R"(
main:
chatter:
        li      r3, 1
        la      r4, line
        puts
        b       chatter
section data at 0x00188000
line:   string  "o\n"
)")),
              0);
    WTX_CONTEXT_DESC chatter{};
    chatter.contextType = WTX_CONTEXT_TASK;
    chatter.name = "chatter";
    chatter.priority = 100;
    chatter.entry = symbol("chatter");
    ASSERT_NE(wtxFuncCall(Vw_Target::wtx_handle, &chatter),
              WTX_INVALID_CONTEXT_ID);
    ASSERT_EQ(Vw_Target::vw_continue(0, earlier), 0);
    const std::string exit = "CTX_EXIT 3 " + hex(earlier) + " ";
    for (bool seen = false; !seen;) {
      WTX_EVENT_DESC *event = wtxEventGet(Vw_Target::wtx_handle);
      ASSERT_NE(event, nullptr);
      seen = std::string(event->event).starts_with(exit);
      wtxResultFree(Vw_Target::wtx_handle, event);
    }
  };
  struct Case {
    const char *name;
    std::function<void(int32_t earlier)> end_earlier;
    bool started;
  };
  const Case cases[] = {
      {"its exit behind one output less than the limit",
       [&](int32_t) {
         queue_outputs(Limit - 1);
         Vw_Target::target_a_stop();
       },
       true},
      {"its exit behind as many outputs as the limit",
       [&](int32_t) {
         queue_outputs(Limit);
         Vw_Target::target_a_stop();
       },
       false},
      {"its exit lost while another tool's task writes for ever",
       chatter_after_a_lost_exit, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t earlier = start({"x"});
    ASSERT_NE(earlier, 0);
    ASSERT_NO_FATAL_FAILURE(c.end_earlier(earlier));
    simtarget::clear_call_log();
    int32_t task = 0;
    // Each output taken is printed: the outputs tell how many events the
    // search took.
    const std::string printed = captured_while([&] { task = start({"y"}); });
    std::string outputs;
    for (int output = 0; output < Limit; ++output)
      outputs += "o\n";
    if (c.started) {
      ASSERT_EQ(task, earlier) << "the id comes again";
      EXPECT_TRUE(printed == outputs.substr(2)) << "every output, once";
      EXPECT_EQ(run_to_exit(task), "y\n") << "the new task runs to its end";
      continue;
    }
    EXPECT_EQ(task, 0);
    EXPECT_TRUE(printed ==
                outputs + "Orvo daemon: tid " + hex(earlier) +
                    " is not started: the exit of an earlier task of that id "
                    "is not among the first 100000 events\n")
        << printed.substr(printed.size() -
                          std::min<size_t>(printed.size(), 200));
    EXPECT_EQ(Vw_Target::main_task, earlier);
    EXPECT_TRUE(calls_named("wtxContextExitNotifyAdd").empty());
    // Nothing is left for the next case: every task ends.
    Vw_Target::target_a_stop();
    Vw_Target::drain_target_events();
  }
}

// A start refused once its task was made leaves the task suspended, as made:
// here under the id of the ended task that main_task still names. No
// continue, step or resume sets it going. Once a stop has ended it, its id
// goes to the next start's task, which is set going as any other.
TEST_F(StartTest, ATaskARefusedStartMadeIsNeverSetGoing) {
  const int32_t earlier = start({"x"});
  ASSERT_EQ(run_to_exit(earlier), "x\n");
  simtarget::apply_description("fail-call wtxContextExitNotifyAdd 1");
  simtarget::clear_call_log();
  ASSERT_EQ(start({"y"}), 0);
  ASSERT_EQ(calls_named("wtxContextExitNotifyAdd"),
            std::vector<std::string>{"wtxContextExitNotifyAdd {3 " +
                                     std::to_string(earlier) + " 0}"})
      << "the id comes again";
  ASSERT_EQ(Vw_Target::main_task, earlier);

  struct Case {
    const char *name;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"continue",
       [] { return Vw_Target::vw_continue(0, Vw_Target::main_task); }},
      {"step", [] { return Vw_Target::vw_step(0, Vw_Target::main_task); }},
      {"resume", [&] { return Vw_Target::vw_resume_task(earlier); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    simtarget::clear_call_log();
    int32_t result = 0;
    EXPECT_EQ(captured_while([&] { result = c.call(); }),
              refused_task_line(earlier));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(simtarget::call_log(), std::vector<std::string>{})
        << "nothing asked of the target server";
  }
  // Polls bring nothing of it: it never ran.
  EXPECT_EQ(
      captured_while([&] {
        for (int poll = 0; poll < 20; ++poll) {
          Target_Event event{};
          Vw_Target::vw_wait_for_event(&event, earlier, nullptr);
          EXPECT_TRUE(event.Kind == EVENT_NONE || event.Kind == EVENT_IO_READ)
              << event.Kind;
        }
      }),
      "");

  Vw_Target::target_a_stop();
  const int32_t next = start({"z"});
  ASSERT_EQ(next, earlier) << "the id comes again";
  EXPECT_EQ(run_to_exit(next), "z\n");
}

// A task that stopped under the id of a refused start's task, which the run
// time's stop has ended since, is another task: it is set going as any
// other, also when nothing before could tell that the refused one was gone.
TEST_F(StartTest, ATaskStoppedUnderTheIdOfARefusedOneIsSetGoing) {
  // The first task stays; the second ends, and the refused start's task
  // takes its id.
  ASSERT_NE(start(), 0);
  const int32_t second = start({"x"});
  ASSERT_EQ(run_to_exit(second), "x\n");
  simtarget::apply_description("fail-call wtxContextExitNotifyAdd 1");
  ASSERT_EQ(start(), 0);
  Vw_Target::target_a_stop();

  // A start-up task on the first id spawns a task, which gets the second
  // and stops at a breakpoint.
  ASSERT_EQ(load(write_module("spawner.omf", 0x00190000, R"(
main:
        la      r3, other
        li      r4, 0
        spawn
        li      r3, 0
        ret
other:
        nop
        ret
)")),
            0);
  // The start cannot tell that the refused task has gone: only the stop
  // under its id shows it.
  simtarget::apply_description("fail-call wtxRegsGet 1");
  const int32_t spawner = start();
  ASSERT_NE(spawner, 0);
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(symbol("other"), 0, &instruction), 0);
  Target_Event event;
  EXPECT_EQ(run_to_stop(spawner, &event), "");
  ASSERT_EQ(event.Kind, EVENT_EXIT);
  event = wait_for_stop(spawner);
  ASSERT_EQ(event.Kind, EVENT_STEP_DONE);
  ASSERT_EQ(event.Task_Id, second) << "the spawned task has the refused id";

  simtarget::clear_call_log();
  EXPECT_EQ(captured_while([] {
              EXPECT_EQ(Vw_Target::vw_continue(0, Vw_Target::main_task), 0);
            }),
            "");
  EXPECT_EQ(calls_named("wtxContextCont"),
            std::vector<std::string>{"wtxContextCont {3 " +
                                     std::to_string(second) + " 0}"});
}

// A program's stop forgets a refused start's task once the target server
// knows no task of its id: a task given the id later (here another tool's,
// made suspended) is resumed as any other. While the refused task may still
// be there it stays refused: when the run time's stop could not be called
// (it is), and when the target server could not say (here it is gone, and
// the task given its id is refused with it, until a later stop shows it
// gone).
TEST_F(StartTest, AStopForgetsARefusedStartsTaskOnlyOnceItIsGone) {
  struct Case {
    const char *name;
    const char *fault_at_the_stop;
    bool ended;
    bool forgotten;
  };
  const Case cases[] = {
      {"the stop ended it", "", true, true},
      {"the run time's stop could not be called", "fail-call wtxDirectCall 1",
       false, false},
      {"the target server could not say", "fail-call wtxRegsGet 1", true,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t refused = refused_start();

    simtarget::apply_description(c.fault_at_the_stop);
    captured_while([] { EXPECT_EQ(Vw_Target::vw_stop_program(0), 0); });
    ASSERT_EQ(other_tools_task(symbol("main")) ==
                  static_cast<uint32_t>(refused),
              c.ended)
        << "the refused task holds its id while it is there";
    expect_resume(refused, !c.forgotten);
    // A later stop ends every task, and the refused one is forgotten: a task
    // given its id is set going.
    captured_while([] { Vw_Target::vw_stop_program(0); });
    ASSERT_EQ(other_tools_task(symbol("main")), static_cast<uint32_t>(refused));
    expect_resume(refused, false);
    // Nothing is left for the next case.
    captured_while([] { Vw_Target::vw_stop_program(0); });
  }
}

// A refused start's task may end without the client's stop: the run time's
// stop, which a program may call itself, ends every task of the program. The
// next start forgets it once the target server knows no task of its id, so
// that a task given the id later is set going as any other; while it is
// still there, a start leaves it refused.
TEST_F(StartTest, AStartForgetsARefusedStartsTaskThatEndedWithoutAStop) {
  struct Case {
    const char *name;
    bool ended;
  };
  const Case cases[] = {
      {"the run time's stop ended it", true},
      {"it is still there", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A first task holds the lowest id: the refused one has another, which
    // the next start does not take.
    ASSERT_NE(start(), 0);
    const int32_t refused = refused_start();
    if (c.ended)
      Vw_Target::target_a_stop();

    ASSERT_NE(start({"z"}), refused);
    ASSERT_EQ(other_tools_task(symbol("main")) ==
                  static_cast<uint32_t>(refused),
              c.ended)
        << "the refused task holds its id while it is there";
    expect_resume(refused, !c.ended);
    captured_while([] { Vw_Target::vw_stop_program(0); });
  }
}

// When the target server could not say whether a refused start's task was
// gone, neither at the stop that ended it nor at the next start, its id is
// still recorded when that start's create gives it out again. The task made
// under it is the start's own, and is set going as any other.
TEST_F(StartTest, AStartsTaskGivenAnIdStillRecordedAsRefusedIsSetGoing) {
  const int32_t earlier = start({"x"});
  ASSERT_EQ(run_to_exit(earlier), "x\n");
  const int32_t refused = refused_start();
  ASSERT_EQ(refused, earlier) << "the id comes again";

  simtarget::apply_description("fail-call wtxRegsGet 1");
  captured_while([] { EXPECT_EQ(Vw_Target::vw_stop_program(0), 0); });
  expect_resume(refused, true);

  simtarget::apply_description("fail-call wtxRegsGet 1");
  simtarget::clear_call_log();
  const int32_t next = start({"z"});
  ASSERT_EQ(calls_named("wtxRegsGet").size(), 1u)
      << "the start's one read of the recorded id, which failed";
  ASSERT_EQ(next, refused) << "the create gives the recorded id";
  EXPECT_EQ(run_to_exit(next), "z\n");
}

// ------------------------------------------------------------ run control --

using RunControlTest = client_test::Started_Program_Test;

std::string context_of(int32_t task) {
  return "{3 " + std::to_string(task) + " 0}";
}

TEST_F(RunControlTest, ContinueOfATaskNoBreakpointStoppedResumesIt) {
  EXPECT_EQ(
      captured_while([&] { EXPECT_EQ(Vw_Target::vw_continue(0, task_), 0); }),
      "");
  std::vector<std::string> control;
  for (const std::string &line : simtarget::call_log())
    if (line.rfind("wtxContext", 0) == 0 || line == "wtxErrGet")
      control.push_back(line);
  EXPECT_EQ(control, (std::vector<std::string>{
                         "wtxContextCont " + context_of(task_), "wtxErrGet",
                         "wtxContextResume " + context_of(task_)}));
  // Resumed, it runs to its exit (between the calls and in the polls).
  Target_Event stop;
  EXPECT_EQ(captured_while([&] { stop = wait_for_stop(task_); }),
            "first\nsecond\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);
}

TEST_F(RunControlTest, ContinueFailuresAreReported) {
  struct Case {
    const char *fault;
    int32_t result;
    bool resumed;
  };
  const Case cases[] = {
      // Another error than "not stopped": reported, and no resume is tried.
      {"fail-call wtxContextCont 1 0x10008", -1, false},
      // The fall-back resume fails too.
      {"fail-call wtxContextResume 1", -1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    simtarget::apply_description(c.fault);
    simtarget::clear_call_log();
    int32_t result = 0;
    const std::string printed =
        captured_while([&] { result = Vw_Target::vw_continue(0, task_); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls_named("wtxContextResume").size(), c.resumed ? 1u : 0u);
    char expected[300];
    std::snprintf(expected, sizeof expected,
                  "Orvo daemon: Context continue and resume of tid %x "
                  "(wtxContextCont) failed.  Error message : %s\n",
                  static_cast<unsigned>(task_),
                  wtxErrMsgGet(Vw_Target::wtx_handle));
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(RunControlTest, StepRunsOneInstructionAndReportsNothing) {
  const uint32_t main_address = symbol("main");
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(main_address, 0, &instruction), 0);
  Target_Event stop;
  EXPECT_EQ(run_to_stop(task_, &stop), "");
  ASSERT_EQ(stop.Kind, EVENT_STEP_DONE);
  EXPECT_EQ(pc_of(task_), main_address);

  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_step(0, task_), 0);
  EXPECT_EQ(
      calls_named("wtxContextStep"),
      std::vector<std::string>{"wtxContextStep " + context_of(task_) + " 0 0"});
  stop = wait_for_stop(task_);
  EXPECT_EQ(stop.Kind, EVENT_STEP_DONE);
  EXPECT_EQ(stop.Task_Id, task_);
  EXPECT_EQ(pc_of(task_), main_address + 8);

  // A step that the target server refuses fails, without a line.
  simtarget::apply_description("fail-call wtxContextStep 1");
  EXPECT_EQ(
      captured_while([&] { EXPECT_EQ(Vw_Target::vw_step(0, task_), -1); }), "");
}

TEST_F(RunControlTest, ContinueAndStepOfTheStartUpTaskActOnTheCurrentTask) {
  const int32_t stopped = task_;
  const int32_t main = start(); // now main_task and current_task
  ASSERT_NE(main, 0);
  // The continue lets the task go; it stops at main, still there to step.
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(symbol("main"), 0, &instruction), 0);
  Vw_Target::current_task = stopped;
  const std::string resume_call = "wtxDirectCall " +
                                  std::to_string(symbol("_ada_dbg_resume")) +
                                  " 2 [" + std::to_string(stopped) + " 0]";
  struct Case {
    const char *function;
    std::function<int32_t()> call;
    const char *range;
  };
  const Case cases[] = {
      {"wtxContextCont", [&] { return Vw_Target::vw_continue(0, main); }, ""},
      {"wtxContextStep", [&] { return Vw_Target::vw_step(0, main); }, " 0 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    simtarget::clear_call_log();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(calls_named("wtxDirectCall"),
              std::vector<std::string>{resume_call});
    EXPECT_EQ(calls_named(c.function),
              std::vector<std::string>{std::string(c.function) + " " +
                                       context_of(stopped) + c.range});
  }
  EXPECT_EQ(Vw_Target::main_task, main);
  EXPECT_EQ(Vw_Target::current_task, stopped);
}

TEST_F(RunControlTest, SuspendAndResumeNameTheirTaskAsGiven) {
  const int32_t other = 0x00E1FFC0; // no such task
  Vw_Target::current_task = other;
  struct Case {
    std::function<int32_t(int32_t)> call;
    const char *function;
    int32_t task;
    int32_t result;
  };
  const Case cases[] = {
      {Vw_Target::vw_suspend_task, "wtxContextSuspend", task_, 0},
      {Vw_Target::vw_resume_task, "wtxContextResume", task_, 0},
      {Vw_Target::vw_suspend_task, "wtxContextSuspend", other, -1},
      {Vw_Target::vw_resume_task, "wtxContextResume", other, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function + std::string(" ") + std::to_string(c.task));
    simtarget::clear_call_log();
    int32_t result = 0;
    const std::string printed =
        captured_while([&] { result = c.call(c.task); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls_named(c.function),
              std::vector<std::string>{std::string(c.function) + " " +
                                       context_of(c.task)});
    EXPECT_TRUE(calls_named("wtxDirectCall").empty())
        << "no run-time routine is called";
    EXPECT_EQ(printed, c.result == 0
                           ? std::string()
                           : "Orvo daemon: call to " + std::string(c.function) +
                                 " failed.  Error message: " +
                                 wtxErrMsgGet(Vw_Target::wtx_handle) + "\n");
  }
}

TEST_F(RunControlTest, ConsoleInputGoesToTheVirtualChannel) {
  const std::string channel = std::to_string(Vw_Target::vio_channel);
  struct Case {
    const char *text;
    const char *short_write;
    std::vector<std::string> writes;
    const char *printed;
  };
  const Case cases[] = {
      {nullptr, "off", {}, ""},
      {"", "off", {"wtxVioWrite " + channel + " \"\" 0"}, ""},
      {"abc\n", "off", {"wtxVioWrite " + channel + " \"abc\\n\" 4"}, ""},
      {"abcdef",
       "2",
       {"wtxVioWrite " + channel + " \"abcdef\" 6"},
       "Orvo daemon: Error in call to wtxVioWrite---short write."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    simtarget::apply_description(std::string("vio-short-write ") +
                                 c.short_write);
    simtarget::clear_call_log();
    int32_t result = -1;
    EXPECT_EQ(
        captured_while([&] { result = Vw_Target::vw_send_input(c.text); }),
        c.printed);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls_named("wtxVioWrite"), c.writes);
  }
}

// The stop takes everything the target server holds, however much, so that
// nothing of the program reaches the next one's turn: its console output is
// written in order, the rest dropped, until nothing is pending.
TEST_F(RunControlTest, StopProgramTakesEveryPendingEventAndKeepsProgramOutput) {
  std::string directives;
  for (int i = 1; i <= 30; ++i)
    directives += i % 10 == 5 ? "event \"VIO_WRITE 3\" data \"bye " +
                                    std::to_string(i) + "\\n\"\n"
                              : "event \"USER " + std::to_string(i) + "\"\n";
  simtarget::apply_description(directives);
  simtarget::clear_call_log();
  int32_t result = -1;
  EXPECT_EQ(captured_while([&] { result = Vw_Target::vw_stop_program(task_); }),
            "bye 5\nbye 15\nbye 25\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls_named("wtxEventGet").size(), 32u)
      << "the thirty events and the exit its run time's stop brought, then "
         "the answer that nothing is pending";
  EXPECT_EQ(Vw_Target::main_task, task_);
  Target_Event event;
  EXPECT_EQ(Vw_Target::vw_wait_for_event(&event, 5, nullptr), 0);
  EXPECT_EQ(event.Kind, EVENT_IO_READ) << "nothing is left";
}

// A program that its stop cannot end (no _a_stop, no hold) writes on for
// ever: the stop goes on taking its output for a while, says so, and ends.
TEST_F(RunControlTest, StopOfAProgramThatSendsForEverEndsAfterAWhile) {
  ASSERT_EQ(load(write_module("chatter.omf", 0x00190000, R"(
main:
        li      r3, 1
        la      r4, line
        li      r5, 8
        write
        b       main
section data at 0x00198000
line:   ascii   "chatter\n"
)")),
            0);
  simtarget::apply_description("missing-routine _a_stop");
  const int32_t task = start();
  ASSERT_NE(task, 0);
  ASSERT_EQ(Vw_Target::vw_continue(0, task), 0);
  const std::string limit_line =
      "Orvo daemon: the program still sends events " +
      std::to_string(Vw_Target::Drain_Time_Limit.count()) +
      " seconds after its stop; the stop does not wait for the rest\n";
  const auto began = std::chrono::steady_clock::now();
  const std::string printed =
      captured_while([&] { EXPECT_EQ(Vw_Target::vw_stop_program(task), 0); });
  // The limit runs from the stop: the chatter that goes on after it does
  // not put the end off.
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, Vw_Target::Drain_Time_Limit);
  EXPECT_LT(took, Vw_Target::Drain_Time_Limit + std::chrono::seconds(3));
  ASSERT_GE(printed.size(), limit_line.size());
  EXPECT_EQ(printed.substr(printed.size() - limit_line.size()), limit_line);
  EXPECT_NE(printed.find("chatter\nchatter\n"), std::string::npos);
}

TEST_F(RunControlTest, StopProgramEndsTheProgramThroughItsRunTime) {
  EXPECT_EQ(
      captured_while([&] { EXPECT_EQ(Vw_Target::vw_stop_program(task_), 0); }),
      "");
  EXPECT_EQ(calls_named("wtxDirectCall").size(), 1u) << "_a_stop";
  EXPECT_TRUE(calls_named("wtxEventpointDelete").empty())
      << "no hardware breakpoint was set";
  EXPECT_EQ(Vw_Target::target_task_verify(task_), -1) << "the task is gone";
}

TEST_F(RunControlTest, OtherTasksOfTheProgramAreSuspendedAndResumedTogether) {
  const int32_t second = start();
  const int32_t third = start();
  ASSERT_NE(second, 0);
  ASSERT_NE(third, 0);
  struct Case {
    std::function<void(int32_t)> call;
    const char *function;
  };
  const Case cases[] = {{Vw_Target::suspend_other_tasks, "wtxContextSuspend"},
                        {Vw_Target::resume_other_tasks, "wtxContextResume"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    simtarget::clear_call_log();
    EXPECT_EQ(captured_while([&] { c.call(second); }), "");
    std::vector<std::string> calls = calls_named(c.function);
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> expected{
        std::string(c.function) + " " + context_of(task_),
        std::string(c.function) + " " + context_of(third)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(RunControlTest, TaskActivationRegistersTheNewTaskAndGoesOn) {
  WTX_CONTEXT context{};
  Vw_Target::make_task_context(&context, task_);
  EXPECT_EQ(context.contextType, 3u);
  EXPECT_EQ(context.contextId, static_cast<uint32_t>(task_));
  EXPECT_EQ(context.contextSubId, 0u);

  struct Case {
    uint32_t register_3;
    bool registered;
  };
  const Case cases[] = {{0x00E1ABC0, true}, {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.register_3);
    ASSERT_EQ(
        Vw_Target::vw_write_target_register(
            3, Target_Conversions::To_Target_Address(c.register_3), task_),
        0);
    simtarget::clear_call_log();
    Vw_Target::on_task_activate(task_);
    EXPECT_EQ(calls_named("wtxContextCont"),
              std::vector<std::string>{"wtxContextCont " + context_of(task_)});
    // Only a registered task takes break records.
    EXPECT_EQ(Vw_Target::add_break_record(static_cast<int32_t>(c.register_3),
                                          0x2000, 1),
              c.registered ? 0 : -1);
  }
}

// ------------------------------------------------------------------ attach --

TEST_F(RunControlTest, AttachReportsSegmentsAndSuspendsTheTask) {
  ASSERT_EQ(load(write_module("two_texts.omf", 0x00180000,
                              "main: ret\n"
                              "section more kind 1 at 0x00184000 segment 2\n"
                              "other: ret\n")),
            0);
  // A task that cannot be suspended (there is none of that id) is not
  // attached to.
  constexpr int32_t No_Such_Task = 0x777000;
  struct Case {
    const char *file;
    int32_t task;
    int32_t result;
    uint32_t text, data;
    std::string printed;
    std::size_t suspends;
  };
  const Case cases[] = {
      {"two_lines.omf", task_, 0, Two_Lines_Text, 0x00178000, "", 1},
      {"/elsewhere/two_lines.omf", task_, 0, Two_Lines_Text, 0x00178000, "", 1},
      {"not_loaded.omf", task_, -1, 0, 0, "", 0},
      {"two_texts.omf", task_, -1, 0x00180000, 0,
       "Orvo daemon: encountered more than one text segment.\n", 0},
      {"two_lines.omf", No_Such_Task, -1, Two_Lines_Text, 0x00178000,
       "Orvo daemon: call to wtxContextSuspend failed.  Error message: ", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    simtarget::clear_call_log();
    int32_t attached = 77;
    uint32_t reserved = 5, text = 9, data = 9, bss = 9;
    int32_t result = 0;
    const std::string printed = captured_while([&] {
      result = Vw_Target::vw_attach(c.task, c.file, &attached, &reserved, &text,
                                    &data, &bss);
    });
    // A line that ends in ": " is followed by the target server's text.
    if (c.printed.ends_with(": "))
      EXPECT_EQ(printed.substr(0, c.printed.size()), c.printed);
    else
      EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(bss, 0u);
    EXPECT_EQ(reserved, 5u);
    EXPECT_EQ(attached, c.result == 0 ? task_ : 77);
    EXPECT_EQ(calls_named("wtxContextSuspend").size(), c.suspends);
  }
  EXPECT_EQ(Vw_Target::main_task, task_);
}

// ------------------------------------------------- no connection open --

struct Offline_Call {
  const char *name;
  std::function<int32_t()> call;
  int32_t result;
};

TEST(ClientWithoutConnection, CallsNothingAndFails) {
  simtarget::reset();
  Vw_Target::reset_module_state_for_tests();
  Vw_Target::main_task = 0x1f00;
  Vw_Target::current_task = 0x2200;
  Vw_Target::register_task(0x1f00);
  Vw_Target::add_break_record(0x1f00, 0x2000, 7);
  Vw_Target::hw_breakpoint_id = 3;

  int32_t task_out = 55;
  uint32_t word = 0xAAAAAAAA;
  uint32_t text = 1, data = 2, bss = 3;
  std::array<uint32_t, 41> block;
  block.fill(0xBBBBBBBB);
  std::array<uint8_t, 264> form;
  form.fill(0xCC);
  const uint8_t value[8] = {};
  Target_Event event;
  event.Kind = EVENT_IO_READ;
  const char *argv[] = {"main", "", "a"};

  const Offline_Call calls[] = {
      {"vw_process_start",
       [&] { return Vw_Target::vw_process_start(3, argv, &task_out, 0); }, -1},
      {"vw_continue", [] { return Vw_Target::vw_continue(0, 0x1f00); }, -1},
      {"vw_step", [] { return Vw_Target::vw_step(0, 0x1f00); }, -1},
      {"vw_stop_program", [] { return Vw_Target::vw_stop_program(0); }, -1},
      {"vw_attach",
       [&] {
         return Vw_Target::vw_attach(0x1f00, "hello.omf", &task_out, nullptr,
                                     &text, &data, &bss);
       },
       -1},
      {"vw_suspend_task", [] { return Vw_Target::vw_suspend_task(1); }, -1},
      {"vw_resume_task", [] { return Vw_Target::vw_resume_task(1); }, -1},
      {"vw_send_input", [] { return Vw_Target::vw_send_input("x"); }, -1},
      {"vw_wait_for_event",
       [&] { return Vw_Target::vw_wait_for_event(&event, 1, nullptr); }, -1},
      {"vw_control_c_from_user",
       [&] {
         Target_Event stop;
         const int32_t result = Vw_Target::vw_control_c_from_user(&stop, 1);
         return stop.Kind == EVENT_NONE ? result : 99;
       },
       -1},
      {"vw_set_breakpoint",
       [&] { return Vw_Target::vw_set_breakpoint(0x2004, 0, &word); }, -1},
      {"vw_remove_breakpoint",
       [] { return Vw_Target::vw_remove_breakpoint(0x2000, 0, 0); }, -1},
      {"vw_set_hw_breakpoint",
       [] { return Vw_Target::vw_set_hw_breakpoint(0x3000, 0, 0); }, -1},
      {"vw_remove_hw_breakpoint",
       [] { return Vw_Target::vw_remove_hw_breakpoint(); }, -1},
      {"copy_task_breakpoints",
       [] { return Vw_Target::copy_task_breakpoints(0x1f00); }, -1},
      {"vw_read_target_registers",
       [&] { return Vw_Target::vw_read_target_registers(1, block.data()); },
       -1},
      {"vw_write_target_register",
       [] { return Vw_Target::vw_write_target_register(3, 1, 1); }, -1},
      {"vw_read_fregs",
       [&] { return Vw_Target::vw_read_fregs(form.data(), 1); }, -1},
      {"vw_write_funit_reg",
       [&] { return Vw_Target::vw_write_funit_reg(41, 0, value, 1); }, -1},
      // A register value, not a status: 0.
      {"vw_read_register",
       [] { return static_cast<int32_t>(Vw_Target::vw_read_register(1, 32)); },
       0},
      {"read_fpscr",
       [] { return static_cast<int32_t>(Vw_Target::read_fpscr(1)); }, 0},
  };
  client_test::capture_output();
  for (const Offline_Call &c : calls)
    EXPECT_EQ(c.call(), c.result) << c.name;
  Vw_Target::suspend_other_tasks(1);
  Vw_Target::resume_other_tasks(1);
  Vw_Target::on_task_activate(1);
  Vw_Target::drain_target_events();
  EXPECT_EQ(client_test::captured_output(), "");
  EXPECT_TRUE(simtarget::call_log().empty());

  // Nothing handed back and no state changed.
  EXPECT_EQ(task_out, 55);
  EXPECT_EQ(word, 0xAAAAAAAAu);
  EXPECT_EQ(block[0], 0xBBBBBBBBu);
  EXPECT_EQ(form[0], 0xCC);
  EXPECT_EQ(event.Kind, EVENT_EXIT) << "the caller's wait must end";
  EXPECT_EQ(Vw_Target::main_task, 0x1f00);
  EXPECT_EQ(Vw_Target::current_task, 0x2200);
  EXPECT_EQ(Vw_Target::hw_breakpoint_id, 3);
  EXPECT_TRUE(Vw_Target::break_listed(0x1f00, 0x2000));
  Vw_Target::reset_module_state_for_tests();
}

// ------------------------------------------------- nothing to do in here --

TEST(OperationsWithNothingToDo, GiveZeroAndWriteNothing) {
  Vw_Target::reset_module_state_for_tests();
  int32_t a = 11, b = 12, c = 13;
  uint32_t address = 0x4000;
  EXPECT_EQ(Vw_Target::vw_detach(1), 0);
  EXPECT_EQ(Vw_Target::vw_connect_to_socket(5, &a), 0);
  EXPECT_EQ(Vw_Target::vw_get_port_no(1, &a), 0);
  EXPECT_EQ(Vw_Target::vw_set_io_mode(-1, 0, 1, 1), 0);
  EXPECT_EQ(Vw_Target::vw_io_read(&a, &b, &c, 1), 0);
  EXPECT_EQ(Vw_Target::vw_io_write(1), 0);
  EXPECT_EQ(Vw_Target::vw_io_flush(&a, 1), 0);
  EXPECT_EQ(Vw_Target::vw_free_memory(0x4000), 0);
  EXPECT_EQ(Vw_Target::vw_verify_task(1), 0);
  EXPECT_EQ(Vw_Target::vw_verify_user(1, 2, 3, 4), 0);
  EXPECT_EQ(Vw_Target::vw_get_start_address(&address), 0);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(c, 13);
  EXPECT_EQ(address, 0x4000u);

  Vw_Target::current_task = 0x2200;
  EXPECT_EQ(Vw_Target::vw_get_current_task(0x99, &a), 0);
  EXPECT_EQ(a, 0x2200);
  Vw_Target::reset_module_state_for_tests();
}

} // namespace
