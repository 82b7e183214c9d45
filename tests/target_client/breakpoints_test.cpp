// Breakpoints: the per-task break lists, the software breakpoints planted
// through the target server, and the one data breakpoint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "simtarget/sim_control.h"
#include "target_client/vw_client_internal.h"

namespace {

using client_test::calls_named;

using client_test::captured_while;

class BreakListTest : public testing::Test {
protected:
  void SetUp() override {
    Vw_Target::reset_module_state_for_tests();
    Vw_Target::main_task = 0x1f00;
  }
  void TearDown() override { Vw_Target::reset_module_state_for_tests(); }

  static std::string dump(int32_t task) {
    client_test::capture_output();
    Vw_Target::dump_break_list(task);
    return client_test::captured_output();
  }
};

TEST_F(BreakListTest, DumpListsMainTasksRecordsNewestFirstOnOneLine) {
  EXPECT_EQ(dump(0x1f00), " Task Breaklist 1f00\n End Breaklist\n")
      << "no node for the main task";
  Vw_Target::register_task(0x1f00);
  EXPECT_EQ(dump(0x1f00), " Task Breaklist 1f00\n End Breaklist\n");
  ASSERT_EQ(Vw_Target::add_break_record(0x1f00, 0x2000, 7), 0);
  ASSERT_EQ(Vw_Target::add_break_record(0x1f00, 0x2004, 8), 0);
  EXPECT_EQ(dump(0x1f00),
            " Task Breaklist 1f00\n 1 2004 8  2 2000 7  End Breaklist\n");
  // The header names the task asked for; the records stay main_task's.
  Vw_Target::register_task(0xabc);
  EXPECT_EQ(dump(0xabc),
            " Task Breaklist abc\n 1 2004 8  2 2000 7  End Breaklist\n");
}

TEST_F(BreakListTest, RecordsAreKeptPerTaskOnceEachByAddress) {
  EXPECT_EQ(Vw_Target::add_break_record(0x1f00, 0x2000, 7), -1)
      << "no node yet";
  Vw_Target::register_task(0x1f00);
  Vw_Target::register_task(0x1f00); // a listed task keeps its one node
  Vw_Target::register_task(0x3000);
  EXPECT_EQ(Vw_Target::add_break_record(0x1f00, 0x2000, 7), 0);
  EXPECT_EQ(Vw_Target::add_break_record(0x1f00, 0x2000, 9), -1)
      << "an address is listed once";
  EXPECT_EQ(Vw_Target::add_break_record(0x3000, 0x2000, 9), 0);
  EXPECT_EQ(Vw_Target::getBreakId(0x1f00, 0x2000), 7);
  EXPECT_EQ(Vw_Target::getBreakId(0x3000, 0x2000), 9);
  EXPECT_EQ(Vw_Target::getBreakId(0x1f00, 0x2004), -1);

  Vw_Target::unlink_break_record(0x1f00, 0x2000);
  Vw_Target::unlink_break_record(0x1f00, 0x2000); // nothing left to unlink
  EXPECT_FALSE(Vw_Target::break_listed(0x1f00, 0x2000));
  EXPECT_TRUE(Vw_Target::break_listed(0x3000, 0x2000));

  client_test::capture_output();
  EXPECT_EQ(Vw_Target::getBreakId(0x4000, 0x2000), -1);
  EXPECT_FALSE(Vw_Target::break_listed(0x4000, 0x2000));
  EXPECT_EQ(client_test::captured_output(),
            "Orvo daemon: getBreakId task is NULL 4000\n");
}

// ------------------------------------------- through the simulated target --

class BreakpointTest : public client_test::Program_Test {
protected:
  void SetUp() override {
    Program_Test::SetUp();
    load_two_lines();
    main_ = symbol("main");
    skip_ = symbol("skip");
  }

  // The word at the address, raw, as the target holds it.
  static uint32_t word_at(uint32_t address) {
    uint32_t word = 0;
    uint32_t length = 4;
    EXPECT_EQ(Vw_Target::vw_read_target_memory(address, &length, &word), 0);
    return word;
  }

  // Starts the program and plants a breakpoint at the address: the new
  // task, and the eventpoint id the breakpoint got.
  static void start_with_breakpoint_at(uint32_t address, int32_t *task,
                                       int32_t *id) {
    *task = start();
    ASSERT_NE(*task, 0);
    uint32_t instruction = 0;
    ASSERT_EQ(Vw_Target::vw_set_breakpoint(address, 0, &instruction), 0);
    *id = Vw_Target::getBreakId(*task, address);
  }

  // What a delete that the target server refused prints.
  static std::string delete_failed_line(int32_t id, int32_t task,
                                        uint32_t address) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "Orvo daemon: Error deleting breakpoint id = %d tid = %x "
                  "break_addr %x\n",
                  id, static_cast<unsigned>(task), address);
    return line;
  }

  // A program started with an eventpoint of one kind planted, a software
  // or the data breakpoint.
  struct Planted {
    const char *name;
    // Starts the program and plants the eventpoint; gives the task and the
    // line of a refused delete.
    std::function<void(int32_t *task, std::string *line)> plant;
  };
  std::vector<Planted> planted() {
    return {
        {"software breakpoint",
         [this](int32_t *task, std::string *line) {
           int32_t id = 0;
           ASSERT_NO_FATAL_FAILURE(start_with_breakpoint_at(main_, task, &id));
           *line = delete_failed_line(id, *task, main_);
         }},
        {"data breakpoint",
         [](int32_t *task, std::string *line) {
           *task = start();
           ASSERT_NE(*task, 0);
           ASSERT_EQ(Vw_Target::vw_set_hw_breakpoint(symbol("count"), 0, 0), 0);
           *line = "Orvo daemon: Error deleting hardware breakpoint id = " +
                   std::to_string(Vw_Target::hw_breakpoint_id) + "\n";
         }},
    };
  }

  // Plants the eventpoint, then stops the program while the target server
  // refuses deletes as the fault says; gives the line of a refused delete.
  static void plant_then_stop(const Planted &planted, const std::string &fault,
                              std::string *line) {
    int32_t task = 0;
    ASSERT_NO_FATAL_FAILURE(planted.plant(&task, line));
    simtarget::apply_description(fault);
    ASSERT_EQ(Vw_Target::vw_stop_program(task), 0);
  }

  uint32_t main_ = 0;
  uint32_t skip_ = 0;
};

TEST_F(BreakpointTest, SettingNeedsAStartedProgram) {
  uint32_t instruction = 0;
  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_set_breakpoint(main_, 0, &instruction), -1);
  EXPECT_EQ(instruction, word_at(main_)) << "read before the refusal";
  EXPECT_TRUE(calls_named("wtxBreakpointAdd").empty());
}

TEST_F(BreakpointTest, AnAddressIsPlantedOnceAndStopsTheProgram) {
  const int32_t task = start();
  ASSERT_NE(task, 0);
  simtarget::clear_call_log();
  for (int time = 0; time < 2; ++time) {
    uint32_t instruction = 0xFFFFFFFF;
    EXPECT_EQ(Vw_Target::vw_set_breakpoint(skip_, 12345, &instruction), 0);
    EXPECT_EQ(instruction, word_at(skip_));
  }
  EXPECT_EQ(calls_named("wtxBreakpointAdd"),
            std::vector<std::string>{"wtxBreakpointAdd {4 0 0} " +
                                     std::to_string(skip_)});
  EXPECT_TRUE(Vw_Target::break_listed(task, skip_));

  Target_Event stop;
  EXPECT_EQ(run_to_stop(task, &stop), "first\n");
  EXPECT_EQ(stop.Kind, EVENT_STEP_DONE);
  EXPECT_EQ(stop.Code, 20);
  EXPECT_EQ(stop.Task_Id, task);
  EXPECT_EQ(pc_of(task), skip_);
}

TEST_F(BreakpointTest, AFailedInstructionReadFailsTheSet) {
  ASSERT_NE(start(), 0);
  simtarget::apply_description("memory-fault read " + std::to_string(skip_) +
                               " 4");
  simtarget::clear_call_log();
  uint32_t instruction = 0x600DF00D;
  EXPECT_EQ(Vw_Target::vw_set_breakpoint(skip_, 0, &instruction), -1);
  EXPECT_EQ(instruction, 0x600DF00Du);
  EXPECT_TRUE(calls_named("wtxBreakpointAdd").empty());
  EXPECT_FALSE(Vw_Target::break_listed(Vw_Target::main_task, skip_));
}

TEST_F(BreakpointTest, RemovingDeletesOnceAndReportsTheRest) {
  int32_t task = 0, id = 0;
  ASSERT_NO_FATAL_FAILURE(start_with_breakpoint_at(skip_, &task, &id));
  char tid[16];
  std::snprintf(tid, sizeof tid, "%x", static_cast<unsigned>(task));
  char address[16];
  std::snprintf(address, sizeof address, "%x", skip_);
  const std::string not_found =
      "Orvo daemon: Cannot find break id " + std::string(tid) + " " + address +
      "\n Task Breaklist " + tid + "\n End Breaklist\n";
  const std::string delete_failed = delete_failed_line(id, task, skip_);
  // A failed delete leaves the breakpoint planted and listed, and says so;
  // a missing one is reported and is no failure.
  struct Step {
    const char *fault;
    const char *printed_kind; // "" / "delete" / "missing"
    bool listed_after;
    int32_t result;
  };
  const Step steps[] = {
      {"fail-call wtxEventpointDelete 1", "delete", true, -1},
      {nullptr, "", false, 0},
      {nullptr, "missing", false, 0},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.printed_kind);
    if (step.fault)
      simtarget::apply_description(step.fault);
    int32_t result = -1;
    const std::string printed = captured_while(
        [&] { result = Vw_Target::vw_remove_breakpoint(skip_, 0, 0); });
    EXPECT_EQ(result, step.result);
    EXPECT_EQ(printed,
              std::string(step.printed_kind) == "delete"    ? delete_failed
              : std::string(step.printed_kind) == "missing" ? not_found
                                                            : std::string());
    EXPECT_EQ(Vw_Target::break_listed(task, skip_), step.listed_after);
  }
  // With the eventpoint gone the program runs through.
  Target_Event stop;
  EXPECT_EQ(run_to_stop(task, &stop), "first\nsecond\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);
}

TEST_F(BreakpointTest, ProgramStopDeletesItsBreakpointsOnTheTarget) {
  const int32_t task = start();
  ASSERT_NE(task, 0);
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(main_, 0, &instruction), 0);
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(skip_, 0, &instruction), 0);
  simtarget::clear_call_log();
  ASSERT_EQ(Vw_Target::vw_stop_program(task), 0);
  EXPECT_EQ(calls_named("wtxEventpointDelete").size(), 2u);
  EXPECT_FALSE(Vw_Target::break_listed(task, main_));
  EXPECT_EQ(Vw_Target::vw_set_breakpoint(main_, 0, &instruction), -1)
      << "no task until the next start";

  // The same program loaded again at the same address is not stopped.
  load_two_lines();
  const int32_t next = start();
  ASSERT_NE(next, 0);
  Target_Event stop;
  EXPECT_EQ(run_to_stop(next, &stop), "first\nsecond\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);
}

// An eventpoint that the target server did not delete at the stop stays
// planted: the next download deletes it before it loads, so that the
// program loaded again runs through. One that still cannot be deleted
// fails that download, with its line, and is tried again at the next.
TEST_F(BreakpointTest, AStopsFailedDeleteIsMadeBeforeTheNextLoad) {
  for (const Planted &c : planted()) {
    SCOPED_TRACE(c.name);
    std::string line;
    ASSERT_NO_FATAL_FAILURE(
        plant_then_stop(c, "fail-call wtxEventpointDelete 2", &line));

    simtarget::clear_call_log();
    EXPECT_EQ(captured_while([&] {
                EXPECT_EQ(load(write_module("two_lines.omf",
                                            client_test::Two_Lines_Text,
                                            client_test::Two_Lines_Module)),
                          -1);
              }),
              line + "Orvo daemon: vw_download failed.\n");
    EXPECT_TRUE(calls_named("wtxObjModuleLoad").empty());

    load_two_lines();
    EXPECT_EQ(calls_named("wtxEventpointDelete").size(), 2u);
    EXPECT_EQ(Vw_Target::hw_breakpoint_id, 0) << "none in use";
    const int32_t next = start();
    ASSERT_NE(next, 0);
    Target_Event stop;
    EXPECT_EQ(run_to_stop(next, &stop), "first\nsecond\n");
    EXPECT_EQ(stop.Kind, EVENT_EXIT);
    ASSERT_EQ(Vw_Target::vw_stop_program(next), 0);
    load_two_lines();
  }
}

// An eventpoint that a stop could not delete, and that the target server
// has lost by the next download, is gone: the download goes on, and nothing
// is left to delete at the one after.
TEST_F(BreakpointTest, ALeftEventpointTheTargetServerLostSinceIsGone) {
  for (const Planted &c : planted()) {
    SCOPED_TRACE(c.name);
    std::string line;
    ASSERT_NO_FATAL_FAILURE(
        plant_then_stop(c, "fail-call wtxEventpointDelete 1", &line));

    simtarget::apply_description("fail-call wtxEventpointDelete 1 " +
                                 std::to_string(WTX_ERR_EVENTPOINT_UNKNOWN));
    EXPECT_EQ(captured_while([&] { load_two_lines(); }), "");
    EXPECT_EQ(Vw_Target::hw_breakpoint_id, 0) << "none in use";
    simtarget::clear_call_log();
    load_two_lines();
    EXPECT_TRUE(calls_named("wtxEventpointDelete").empty());
  }
}

// A data breakpoint once deleted, by the stop or by a remove after the stop
// could not (also one the target server no longer knows by then), is
// forgotten: one set before the next download (in an attached session, say)
// is the debugger's, and that download leaves it planted.
TEST_F(BreakpointTest, ADataBreakpointSetAfterADeleteOutlivesTheNextLoad) {
  struct Case {
    const char *name;
    const char *stop_fault;
    // The target server loses the data breakpoint the stop left, and
    // answers the remove "unknown eventpoint".
    bool lost_before_the_remove = false;
  };
  const Case cases[] = {
      {"deleted by the stop", ""},
      {"removed after the stop left it", "fail-call wtxEventpointDelete 1"},
      {"removed after the stop left it and the target server lost it",
       "fail-call wtxEventpointDelete 1", true},
  };
  const uint32_t count = symbol("count");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t task = start();
    ASSERT_NE(task, 0);
    ASSERT_EQ(Vw_Target::vw_set_hw_breakpoint(count, 0, 0), 0);
    simtarget::apply_description(c.stop_fault);
    ASSERT_EQ(Vw_Target::vw_stop_program(task), 0);
    const bool left = *c.stop_fault != '\0';
    ASSERT_EQ(Vw_Target::hw_breakpoint_id != 0, left);
    if (left) {
      if (c.lost_before_the_remove) {
        ASSERT_EQ(wtxEventpointDelete(
                      Vw_Target::wtx_handle,
                      static_cast<uint32_t>(Vw_Target::hw_breakpoint_id)),
                  WTX_OK);
      }
      ASSERT_EQ(Vw_Target::vw_remove_hw_breakpoint(), 0);
    }

    ASSERT_EQ(Vw_Target::vw_set_hw_breakpoint(count, 0, 0), 0);
    const int32_t id = Vw_Target::hw_breakpoint_id;
    simtarget::clear_call_log();
    load_two_lines();
    EXPECT_TRUE(calls_named("wtxEventpointDelete").empty());
    EXPECT_EQ(Vw_Target::hw_breakpoint_id, id);
    ASSERT_EQ(Vw_Target::vw_remove_hw_breakpoint(), 0);
  }
}

// The breakpoints are the program's, not its start-up task's: started again
// without a new load, it finds them set, removes them by their address, and
// its stop deletes them.
TEST_F(BreakpointTest, AProgramStartedAgainKeepsItsBreakpoints) {
  int32_t first = 0, at_main = 0;
  ASSERT_NO_FATAL_FAILURE(start_with_breakpoint_at(main_, &first, &at_main));
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(skip_, 0, &instruction), 0);
  const int32_t at_skip = Vw_Target::getBreakId(first, skip_);

  const int32_t second = start();
  ASSERT_NE(second, first);
  char listed[128];
  std::snprintf(listed, sizeof listed,
                " Task Breaklist %x\n 1 %x %d  2 %x %d  End Breaklist\n",
                static_cast<unsigned>(second), skip_, at_skip, main_, at_main);
  EXPECT_EQ(captured_while([&] { Vw_Target::dump_break_list(second); }), listed)
      << "the new task's, newest first";

  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_set_breakpoint(main_, 0, &instruction), 0);
  EXPECT_TRUE(calls_named("wtxBreakpointAdd").empty()) << "planted once";
  EXPECT_EQ(captured_while([&] {
              EXPECT_EQ(Vw_Target::vw_remove_breakpoint(main_, 0, 0), 0);
            }),
            "");
  EXPECT_EQ(calls_named("wtxEventpointDelete"),
            std::vector<std::string>{"wtxEventpointDelete " +
                                     std::to_string(at_main)});

  const int32_t third = start();
  simtarget::clear_call_log();
  ASSERT_EQ(Vw_Target::vw_stop_program(third), 0);
  EXPECT_EQ(calls_named("wtxEventpointDelete"),
            std::vector<std::string>{"wtxEventpointDelete " +
                                     std::to_string(at_skip)});
  EXPECT_TRUE(Vw_Target::module_state.undeleted_breakpoints.empty());
}

TEST_F(BreakpointTest, CopyingPlantsTheMainTasksBreakpointsForAnotherTask) {
  const int32_t task = start();
  ASSERT_NE(task, 0);
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(main_, 0, &instruction), 0);
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(skip_, 0, &instruction), 0);
  const int32_t other = 0x00E1ABC0;

  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::copy_task_breakpoints(other), -1) << "no node yet";
  EXPECT_TRUE(calls_named("wtxBreakpointAdd").empty());

  Vw_Target::register_task(other);
  ASSERT_EQ(Vw_Target::add_break_record(other, skip_, 77), 0);
  EXPECT_EQ(Vw_Target::copy_task_breakpoints(other), 0);
  EXPECT_EQ(calls_named("wtxBreakpointAdd"),
            std::vector<std::string>{"wtxBreakpointAdd {4 0 0} " +
                                     std::to_string(main_)});
  EXPECT_TRUE(Vw_Target::break_listed(other, main_));
  EXPECT_EQ(Vw_Target::getBreakId(other, skip_), 77) << "already listed";
  EXPECT_NE(Vw_Target::getBreakId(other, main_),
            Vw_Target::getBreakId(task, main_))
      << "a fresh eventpoint";
}

TEST_F(BreakpointTest, DataBreakpointOnlyOnCpu94OneAtATime) {
  struct Case {
    int cpu;
    bool one_in_use;
    int32_t result;
    const char *printed;
  };
  const Case cases[] = {
      {94, false, 0, ""},
      {94, true, -1, "Daemon: hardware bpt already in use\n"},
      {44, false, -1, ""},
      {44, true, -1, "Daemon: hardware bpt already in use\n"},
  };
  const uint32_t count = symbol("count");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpu);
    simtarget::apply_description("cpu-type " + std::to_string(c.cpu));
    Vw_Target::hw_breakpoint_id = c.one_in_use ? 99 : 0;
    simtarget::clear_call_log();
    int32_t result = 0;
    EXPECT_EQ(captured_while([&] {
                result = Vw_Target::vw_set_hw_breakpoint(count, 0, 0);
              }),
              c.printed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls_named("wtxTargetCpuTypeGet").size(), 1u);
    EXPECT_EQ(calls_named("wtxHwBreakpointAdd").size(),
              c.result == 0 ? 1u : 0u);
    if (c.result == 0) {
      EXPECT_NE(Vw_Target::hw_breakpoint_id, 0);
      EXPECT_EQ(Vw_Target::vw_remove_hw_breakpoint(), 0);
    }
  }
}

TEST_F(BreakpointTest, DataBreakpointStopsTheProgramAtTheAccess) {
  const int32_t task = start();
  ASSERT_NE(task, 0);
  simtarget::clear_call_log();
  ASSERT_EQ(Vw_Target::vw_set_hw_breakpoint(symbol("count"), 0, 0), 0);
  EXPECT_EQ(calls_named("wtxHwBreakpointAdd"),
            std::vector<std::string>{"wtxHwBreakpointAdd {3 0 0} " +
                                     std::to_string(symbol("count")) + " 3"});
  Target_Event stop;
  run_to_stop(task, &stop);
  EXPECT_EQ(stop.Kind, EVENT_DATA_BREAKPOINT);
  EXPECT_EQ(stop.Code, 60);
  EXPECT_EQ(stop.Task_Id, task);
  EXPECT_EQ(Vw_Target::current_task, task);

  // The program stop takes it away.
  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_stop_program(task), 0);
  EXPECT_EQ(Vw_Target::hw_breakpoint_id, 0);
  EXPECT_EQ(calls_named("wtxEventpointDelete").size(), 1u);
}

TEST_F(BreakpointTest, RemovingTheDataBreakpoint) {
  const std::string none =
      "Daemon: hardware bpt can not be deleted; it does not exist\n";
  int32_t result = 0;
  EXPECT_EQ(
      captured_while([&] { result = Vw_Target::vw_remove_hw_breakpoint(); }),
      none);
  EXPECT_EQ(result, -1);

  const uint32_t count = symbol("count");
  ASSERT_EQ(Vw_Target::vw_set_hw_breakpoint(count, 0, 0), 0);
  const int32_t id = Vw_Target::hw_breakpoint_id;
  simtarget::apply_description("fail-call wtxEventpointDelete 1");
  EXPECT_EQ(Vw_Target::vw_remove_hw_breakpoint(), -1);
  EXPECT_EQ(Vw_Target::hw_breakpoint_id, id) << "kept after a failed delete";
  EXPECT_EQ(Vw_Target::vw_remove_hw_breakpoint(), 0);
  EXPECT_EQ(Vw_Target::hw_breakpoint_id, 0);
  EXPECT_EQ(Vw_Target::vw_set_hw_breakpoint(count, 0, 0), 0);
}

} // namespace
