// Tasks: creation, stops, steps, registers and breakpoints, and when the
// tasks run besides a poll.
#include <chrono>
#include <functional>
#include <thread>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

// Decodes a big-endian word: {0x00, 0xE1, 0x00, 0x40} gives 0x00E10040.
uint32_t word_at(const uint8_t *b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
         (uint32_t{b[2]} << 8) | b[3];
}

class Tasks : public Sim_Test {
protected:
  WTX_CONTEXT context(uint32_t task) { return {WTX_CONTEXT_TASK, task, 0}; }

  // Reads one 4-byte register at a byte offset in the IU set. Each read is itself a call, so
  // running tasks advance before it (see Run_Between_Calls).
  uint32_t reg(uint32_t task, uint32_t offset) {
    WTX_CONTEXT c = context(task);
    uint8_t b[4] = {};
    EXPECT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_IU, offset, 4, b), WTX_OK)
        << wtxErrMsgGet(h);
    return word_at(b);
  }
  // pc is the word at byte 140, that is word 35.
  uint32_t pc(uint32_t task) { return reg(task, 140); }
  void set_pc(uint32_t task, uint32_t value) {
    WTX_CONTEXT c = context(task);
    // Built in the same big-endian order that reg decodes.
    uint8_t b[4] = {
        static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_IU, 140, 4, b), WTX_OK);
  }
  // The task comes back created but not started; a test must resume it.
  uint32_t started_hello() {
    EXPECT_NE(load(example("hello.omf")), nullptr);
    return create("__start");
  }
};

// Ten arguments land in r3 to r12; an eleventh is refused.
TEST_F(Tasks, CreationPutsArgumentsInRegistersAndTheTaskWaitsSuspended) {
  ASSERT_NE(load(write_file("entry.omf", "section text\nentry: b entry\n")),
            nullptr);
  std::vector<uint32_t> args = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "argTask";
  desc.entry = symbol("entry");
  desc.numArgs = static_cast<uint32_t>(args.size());
  desc.args = args.data();
  uint32_t task = wtxContextCreate(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  EXPECT_NE(task, 0u);
  EXPECT_LT(task, 0x80000000u);
  for (uint32_t r = 3; r <= 12; ++r)
    EXPECT_EQ(reg(task, 4 * r), args[r - 3]) << r;
  EXPECT_EQ(pc(task), symbol("entry"));
  // r1, at byte 4, is the stack pointer.
  uint32_t stack_top = reg(task, 4);
  EXPECT_GE(stack_top, 0x00200000u);
  // The word at the stack pointer equals lr, at byte 132.
  EXPECT_EQ(read_word(stack_top),
            reg(task, 132)); // the entry's return address is lr
  // Suspended: polls do not move it.
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(pc(task), symbol("entry"));
  EXPECT_EQ(call("taskIdVerify", {task}), 0u);

  args.push_back(21);
  // Eleven arguments are one more than r3 to r12 can hold, so the creation fails with an
  // invalid-argument error.
  desc.numArgs = 11;
  desc.args = args.data();
  EXPECT_EQ(wtxContextCreate(h, &desc), WTX_INVALID_CONTEXT_ID);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

// With a 64-byte stack, the 60 bytes below the stack pointer must all be 0xEE, and the word at the
// pointer must be lr. The two ranges cover 64 bytes.
TEST_F(Tasks, ANewStackHoldsTheFillByteBelowTheReturnAddress) {
  ASSERT_NE(load(write_file("entry.omf", "section text\nentry: b entry\n")),
            nullptr);
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.entry = symbol("entry");
  desc.stackSize = 64;
  const uint32_t task = wtxContextCreate(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  const uint32_t stack_pointer = reg(task, 4);
  uint8_t below[60] = {};
  ASSERT_EQ(
      wtxMemRead(h, 0, stack_pointer - sizeof below, below, sizeof below, 0),
      static_cast<int32_t>(sizeof below));
  for (uint8_t byte : below)
    EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(read_word(stack_pointer), reg(task, 132));
}

// Continue fails for a task that was created but never stopped, and for an unknown id, each with
// its own code. Resume refuses the any-task context outright.
TEST_F(Tasks, ContinueIsOnlyForStoppedTasks) {
  uint32_t task = started_hello();
  WTX_CONTEXT c = context(task);
  EXPECT_EQ(wtxContextCont(h, &c), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CONTEXT_NOT_STOPPED);
  WTX_CONTEXT unknown = context(0x1234);
  EXPECT_EQ(wtxContextCont(h, &unknown), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CONTEXT_UNKNOWN);
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  EXPECT_EQ(wtxContextResume(h, &any), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

TEST_F(Tasks, ABreakpointStopsTheTaskAndIsInvisibleInMemory) {
  uint32_t task = started_hello();
  uint32_t main_address = symbol("main");
  uint32_t original = read_word(main_address);
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  // With the any-task context the breakpoint holds for every task; a positive return is its id.
  int32_t bp = wtxBreakpointAdd(h, &any, main_address);
  ASSERT_GT(bp, 0);
  // Memory reads still show the original word at main after the breakpoint is added.
  EXPECT_EQ(read_word(main_address), original);
  ASSERT_EQ(resume(task), WTX_OK);
  Event stop = next_event();
  // The fields are 3, 0, the task, the stop address and the breakpoint id, all in hex.
  EXPECT_EQ(stop.text, "TEXT_ACCESS 3 0 " + hex(task) + " " +
                           hex(main_address) + " " +
                           hex(static_cast<uint32_t>(bp)));
  EXPECT_EQ(pc(task), main_address);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(pc(task), main_address); // stays stopped

  // A continue executes the instruction under the breakpoint.
  WTX_CONTEXT c = context(task);
  // The task goes on past main without stopping there again and runs to its exit.
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(wait_for("CTX_EXIT").text, "CTX_EXIT 3 " + hex(task) + " 0");
  EXPECT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(bp)), WTX_OK);
  // A second delete of the same id fails, and the error names the eventpoint as unknown.
  EXPECT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(bp)), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_EVENTPOINT_UNKNOWN);
}

// The breakpoint is bound to the second task only. The first passes main and exits, and the second
// stops there.
TEST_F(Tasks, ABreakpointForOneTaskLetsOthersPass) {
  uint32_t first = started_hello();
  uint32_t second = create("__start");
  WTX_CONTEXT only_second = context(second);
  ASSERT_GT(wtxBreakpointAdd(h, &only_second, symbol("main")), 0);
  ASSERT_EQ(resume(first), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(first) + " 0");
  ASSERT_EQ(resume(second), WTX_OK);
  EXPECT_TRUE(next_event().text.starts_with("TEXT_ACCESS 3 0 " + hex(second)));
}

TEST_F(Tasks, AStepExecutesOneInstructionThenStops) {
  uint32_t task = started_hello();
  uint32_t start = pc(task);
  WTX_CONTEXT c = context(task);
  // A step with 0, 0 executes a single instruction and reports the stop as TEXT_ACCESS with
  // breakpoint id 0.
  ASSERT_EQ(wtxContextStep(h, &c, 0, 0), WTX_OK);
  // addi r1, r1, -44 takes an immediate word: the next pc is 8 on.
  EXPECT_EQ(next_event().text,
            "TEXT_ACCESS 3 0 " + hex(task) + " " + hex(start + 8) + " 0");
  EXPECT_EQ(pc(task), start + 8);
  // The second instruction is also 8 bytes long, so the next stop is start + 16.
  ASSERT_EQ(wtxContextStep(h, &c, 0, 0), WTX_OK);
  EXPECT_EQ(next_event().text,
            "TEXT_ACCESS 3 0 " + hex(task) + " " + hex(start + 16) + " 0");
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(wait_for("CTX_EXIT").text, "CTX_EXIT 3 " + hex(task) + " 0");
  // The task has already exited, so the step fails.
  EXPECT_EQ(wtxContextStep(h, &c, 0x100, 0x200), WTX_ERROR);
}

// entry would exit with 1. Moving pc to elsewhere before the resume makes the task exit with 2
// instead.
TEST_F(Tasks, WritingThePcMovesWhereTheTaskGoesOn) {
  ASSERT_NE(load(write_file("paths.omf", "section text\n"
                                         "entry: li r3, 1\n ret\n"
                                         "elsewhere: li r3, 2\n ret\n")),
            nullptr);
  uint32_t task = create("entry");
  set_pc(task, symbol("elsewhere"));
  ASSERT_EQ(resume(task), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 2");
}

// r14 counts in forever.omf. After the suspend, neither a poll nor a register read moves it. After
// the resume it climbs again.
TEST_F(Tasks, SuspendAndResumeHoldAndReleaseARunningTask) {
  ASSERT_NE(load(example("forever.omf")), nullptr);
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  wtxResultFree(h, wtxEventGet(h));
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextSuspend(h, &c), WTX_OK);
  uint32_t counter = reg(task, 56);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(reg(task, 56), counter);
  ASSERT_EQ(wtxContextResume(h, &c), WTX_OK);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_GT(reg(task, 56), counter);
}

// The IU set is 156 bytes, with pc at 140 and msr at 128. The FPU set is 264 bytes. The word at
// 256 keeps what is written to it, and the word at 260 stays nonzero and unchanged.
TEST_F(Tasks, RegisterSetsHaveTheirLayout) {
  uint32_t task = started_hello();
  WTX_CONTEXT c = context(task);
  uint8_t general[156];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_IU, 0, 156, general), WTX_OK);
  EXPECT_EQ(word_at(general + 140), symbol("__start")); // pc is word 35
  EXPECT_NE(word_at(general + 128), 0u);                // msr is word 32

  uint8_t floating[264];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_FPU, 0, 264, floating), WTX_OK);
  EXPECT_NE(word_at(floating + 260), 0u); // the filler
  uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The 8 bytes at 248 are written and then must read back unchanged.
  ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_FPU, 248, 8, value), WTX_OK);
  uint8_t fpscr[4] = {0, 0, 0x10, 0};
  ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_FPU, 256, 4, fpscr), WTX_OK);
  uint8_t back[264];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_FPU, 0, 264, back), WTX_OK);
  EXPECT_EQ(std::vector<uint8_t>(back + 248, back + 256),
            std::vector<uint8_t>(value, value + 8));
  // Written as bytes 00 00 10 00, so the word reads back as 0x1000.
  EXPECT_EQ(word_at(back + 256), 0x1000u);
  EXPECT_EQ(word_at(back + 260), word_at(floating + 260));

  struct Bad {
    uint32_t set, offset, count;
  } bad[] = {{0, 0, 157}, {0, 156, 1}, {1, 0, 265}, {2, 0, 4}};
  for (const Bad &b : bad) {
    EXPECT_EQ(wtxRegsGet(h, &c, b.set, b.offset, b.count, back), WTX_ERROR);
    EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
  }
}

// One hardware data breakpoint on greetings, with access 3, stops both the load and the store. A
// second one, at greetings + 4, is refused with NO_HW_BREAKPOINT.
TEST_F(Tasks, TheDataBreakpointStopsALoadOrStoreOnCpu94) {
  uint32_t task = started_hello();
  uint32_t counter = symbol("greetings");
  WTX_CONTEXT any_task{WTX_CONTEXT_TASK, 0, 0};
  int32_t id = wtxHwBreakpointAdd(h, &any_task, counter, 3);
  ASSERT_GT(id, 0) << wtxErrMsgGet(h);
  EXPECT_EQ(wtxHwBreakpointAdd(h, &any_task, counter + 4, 3), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_HW_BREAKPOINT);
  ASSERT_EQ(resume(task), WTX_OK);
  // la takes 8 bytes, so the lwz is at main + 8. The event gives that instruction's address and
  // the data address.
  uint32_t load_pc = symbol("main") + 8; // la r5 (8 bytes), then lwz
  EXPECT_EQ(next_event().text, "DATA_ACCESS 3 0 " + hex(task) + " " +
                                   hex(load_pc) + " " + hex(counter));
  // The task stops with pc already past the 8-byte load.
  EXPECT_EQ(pc(task), load_pc + 8);
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_TRUE(next_event().text.starts_with("DATA_ACCESS 3 0 " +
                                            hex(task))); // the store
  ASSERT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(id)), WTX_OK);
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 0");
  // Once the breakpoint is deleted, the task runs to its exit. The store left greetings at 1.
  EXPECT_EQ(read_word(counter), 1u);
}

TEST_F(Tasks, OtherCpuTypesHaveNoDataBreakpoint) {
  // The description switches the target to cpu type 91, and then no hardware breakpoint can be
  // added.
  simtarget::apply_description("cpu-type 91\n");
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 91);
  WTX_CONTEXT any_task{WTX_CONTEXT_TASK, 0, 0};
  EXPECT_EQ(wtxHwBreakpointAdd(h, &any_task, 0x00108000, 3), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_HW_BREAKPOINT);
}

// wtxFuncCall creates and starts the task in one call. Exit notification for any task is
// registered first, because the id is not known before the call. The exit reports r3, which is 9.
TEST_F(Tasks, AFunctionCallRunsAtOnceInANewTask) {
  ASSERT_NE(
      load(write_file("f.omf", "section text\nroutine: li r3, 9\n ret\n")),
      nullptr);
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "junk";
  desc.priority = 250;
  desc.stackSize = 0x4000;
  desc.entry = symbol("routine");
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  ASSERT_EQ(wtxContextExitNotifyAdd(h, &any), WTX_OK);
  uint32_t task = wtxFuncCall(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 9");
}

// The exit code is r3 printed in lower-case hex without leading zeros: 10 gives a, and -1 gives
// ffffffff.
TEST_F(Tasks, ExitCodesAreReportedInLowerCaseHexadecimal) {
  struct Case {
    const char *entry;
    const char *value;
    const char *reported;
  } const cases[] = {
      {"zero", "0", "0"},
      {"ten", "10", "a"},
      {"inner_zeros", "0x0F00F0", "f00f0"},
      {"high_bit", "0x80000000", "80000000"},
      {"all_ones", "-1", "ffffffff"},
  };
  // Every case gets its own li/ret pair in one module, so a single load serves them all.
  std::string text = "section text\n";
  for (const Case &c : cases)
    text += std::string(c.entry) + ": li r3, " + c.value + "\n ret\n";
  ASSERT_NE(load(write_file("codes.omf", text)), nullptr) << wtxErrMsgGet(h);
  for (const Case &c : cases) {
    const uint32_t task = create(c.entry);
    ASSERT_EQ(resume(task), WTX_OK);
    EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " " + c.reported);
  }
}

// As on a real target, an ended task's id goes to the next task created:
// the lowest id of the series that no task holds. A direct call's scratch
// task holds one while the call runs.
TEST_F(Tasks, AnEndedTasksIdGoesToTheNextTask) {
  ASSERT_NE(load(write_file("ids.omf", "section text\n"
                                       "loop:  b loop\n"
                                       "done:  li r3, 0\n"
                                       "       ret\n"
                                       "spawner:\n"
                                       "       la r3, loop\n"
                                       "       li r4, 0\n"
                                       "       spawn\n"
                                       "       ret\n")),
            nullptr);
  // Ids start at First and go up by Step (0x40) for each task that holds one.
  constexpr uint32_t First = 0x00E10040, Step = 0x40;
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  ASSERT_EQ(wtxContextExitNotifyAdd(h, &any), WTX_OK);
  // loop never ends, so its task keeps First.
  EXPECT_EQ(create("loop"), First);
  const uint32_t ending = create("done");
  EXPECT_EQ(ending, First + Step);
  ASSERT_EQ(resume(ending), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(ending) + " 0");
  // The ended task freed First + Step, which is now the lowest free id, so it is given again.
  EXPECT_EQ(create("loop"), ending) << "the ended task's id comes again";
  EXPECT_EQ(create("loop"), First + 2 * Step) << "the others are held";
  // The call's scratch task takes the next id while it runs, and the task
  // it spawns the one after; once the call is over, its id is free.
  EXPECT_EQ(call("spawner"), First + 4 * Step);
  // Before the call, First to First + 2*Step are held. The call's scratch task took First +
  // 3*Step, and the spawned loop took First + 4*Step and keeps it. First + 3*Step is free again
  // after the call.
  EXPECT_EQ(create("loop"), First + 3 * Step);
}

// A task that counts in r14 for ever: two instructions a count.
constexpr const char *Counting_Program = "section text\n"
                                         "count: addi r14, r14, 1\n"
                                         "       b count\n";

class Run_Between_Calls : public Tasks {
protected:
  // Loads the counting program and starts its task, so every later call lets it count.
  uint32_t counting_task() {
    EXPECT_NE(load(write_file("count.omf", Counting_Program)), nullptr);
    const uint32_t task = create("count");
    EXPECT_EQ(resume(task), WTX_OK);
    return task;
  }
  // Reading it is a call too: the count after that call's own run.
  uint32_t count(uint32_t task) { return reg(task, 56); }
};

// Each call but the poll lets the tasks run exactly as far as the count
// allows when nothing stops them; 100 when no directive says otherwise.
TEST_F(Run_Between_Calls, TasksRunUpToTheCountBeforeEachCall) {
  // The count read right after the directive covers only that read's own run. For the default of
  // 100 instructions, that is 50 counts, which is c.instructions/2. The next gap holds
  // wtxTargetCpuTypeGet plus the read: 200 instructions, or 100 counts. The 250 case gives 125,
  // then 250.
  const uint32_t task = counting_task();
  struct Case {
    const char *directive;
    uint32_t instructions;
  } const cases[] = {
      {"", 100}, // the default; first, before any directive
      {"run-between-calls 0", 0},
      {"run-between-calls 2", 2},     // less than a turn
      {"run-between-calls 250", 250}, // several turns
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    // The empty directive changes nothing, so the first case sees the default.
    simtarget::apply_description(c.directive);
    const uint32_t before = count(task);
    const uint32_t after_one_call = count(task);
    EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
    const uint32_t after_two_calls = count(task);
    EXPECT_EQ(after_one_call - before, c.instructions / 2);
    EXPECT_EQ(after_two_calls - after_one_call, c.instructions);
  }
}

// Any call that reaches the target runs its tasks first, one refused by an
// injected fault too; the poll, the error queries and a call that reaches
// no target do not.
TEST_F(Run_Between_Calls, WhichCallsLetTheTasksRun) {
  const uint32_t task = counting_task();
  // Each counting read is a call that runs 100 instructions, so the count rises by 50 for the read
  // plus 50 for each call in the case.
  constexpr uint32_t Counts_Per_Run = 50; // the default 100 instructions
  struct Case {
    const char *what;
    std::function<void()> calls;
    uint32_t runs;
  } const cases[] = {
      {"a call", [&] { EXPECT_EQ(wtxTargetCpuTypeGet(h), 94); }, 1},
      {"a call refused by an injected fault",
       [&] {
         // Injects a fault so that wtxTargetCpuTypeGet fails. It still counts as one run.
         simtarget::apply_description("fail-call wtxTargetCpuTypeGet 1\n");
         EXPECT_EQ(wtxTargetCpuTypeGet(h), WTX_ERROR);
       },
       1},
      {"the error queries",
       [&] {
         EXPECT_EQ(wtxErrGet(h), WTX_ERR_NONE);
         EXPECT_STREQ(wtxErrMsgGet(h), "");
         EXPECT_EQ(wtxErrClear(h), WTX_OK);
       },
       0},
      {"a poll that finds an event pending",
       [&] {
         simtarget::apply_description("event \"USER x\"\n");
         WTX_EVENT_DESC *e = wtxEventGet(h); // kept until the reset
         ASSERT_NE(e, nullptr);
         EXPECT_STREQ(e->event, "USER x");
       },
       0},
      {"a poll refused by an injected fault",
       [&] {
         simtarget::apply_description("fail-call wtxEventGet 1\n");
         EXPECT_EQ(wtxEventGet(h), nullptr);
       },
       0},
      {"a call on a handle attached to no target",
       [&] {
         // A fresh handle that is never attached, so its call reaches no target.
         HWTX other = nullptr;
         ASSERT_EQ(wtxInitialize(&other), WTX_OK);
         EXPECT_EQ(wtxTargetCpuTypeGet(other), WTX_ERROR);
       },
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first, so the error-query case sees WTX_ERR_NONE and an empty message.
    wtxErrClear(h);
    const uint32_t before = count(task);
    c.calls();
    // The reading call's own run, and those of the calls.
    EXPECT_EQ(count(task) - before, Counts_Per_Run * (1 + c.runs));
  }
}

// A run between calls ends at the first event; the event waits for the
// poll. Looked at with run-between-calls 0, so that looking moves nothing;
// each gap is one call with 100 instructions, enough for the whole program.
TEST_F(Run_Between_Calls, AnEventEndsTheRunAndWaitsForThePoll) {
  // The program writes "a", then "b", each through its own write, then returns 7.
  ASSERT_NE(load(write_file("two_writes.omf", "section text\n"
                                              "entry: li r3, 1\n"
                                              "       la r4, first\n"
                                              "       li r5, 1\n"
                                              "       write\n"
                                              "after_first:\n"
                                              "       li r3, 1\n"
                                              "       la r4, second\n"
                                              "       li r5, 1\n"
                                              "       write\n"
                                              "after_second:\n"
                                              "       li r3, 7\n"
                                              "       ret\n"
                                              "section data\n"
                                              "first:  ascii \"a\"\n"
                                              "second: ascii \"b\"\n")),
            nullptr);
  const int32_t channel = setup_console();
  const uint32_t task = create("entry");
  const uint32_t entry = symbol("entry");
  const uint32_t after_first = symbol("after_first");
  const uint32_t after_second = symbol("after_second");
  // Set before the resume, so the resume and the reads that follow run nothing.
  simtarget::apply_description("run-between-calls 0\n");
  ASSERT_EQ(resume(task), WTX_OK);
  // Each gap allows exactly one call with 100 instructions. The run stops at the first event, so
  // the first gap stops just after the first write, even though 100 instructions would finish the
  // program.
  const auto gap = [&] {
    simtarget::apply_description("run-between-calls 100\n");
    EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
    simtarget::apply_description("run-between-calls 0\n");
  };
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
  EXPECT_EQ(pc(task), entry) << "run-between-calls 0 runs nothing";
  gap();
  EXPECT_EQ(pc(task), after_first);
  gap();
  EXPECT_EQ(pc(task), after_second);
  gap();
  // taskIdVerify is a call, but with 0 instructions it runs nothing; the third gap already ran the
  // task to its exit.
  EXPECT_EQ(call("taskIdVerify", {task}), 0xFFFFFFFFu) << "it has ended";
  // Nothing is left to run: each poll takes what a gap left, oldest first.
  const std::string output = "VIO_WRITE " + hex(static_cast<uint32_t>(channel));
  // next_event(1) polls only once. The queued events come out oldest first.
  Event e = next_event(1);
  EXPECT_EQ(e.text, output);
  EXPECT_EQ(e.data, "a");
  e = next_event(1);
  EXPECT_EQ(e.text, output);
  EXPECT_EQ(e.data, "b");
  EXPECT_EQ(next_event(1).text, "CTX_EXIT 3 " + hex(task) + " 7");
}

// With run-in-background a target's tasks go on while the host makes no
// call at all; another target's do not. Both run the same program at the
// same time; the one in the background reaching its end gives the other
// all the time it would need.
TEST_F(Run_Between_Calls, InTheBackgroundTasksRunWithNoCallMade) {
  // Counts r14 up to 1000, then puts "done" and returns 0.
  const std::string program =
      write_file("count_to.omf", "section text\n"
                                 "entry:\n"
                                 " addi r14, r14, 1\n"
                                 " cmpi r14, 1000\n"
                                 " blt entry\n"
                                 " li r3, 1\n"
                                 " la r4, done\n"
                                 " puts\n"
                                 " li r3, 0\n"
                                 " ret\n"
                                 "section data\n"
                                 "done:\n"
                                 " string \"done\\n\"\n");
  // On "sim", no call lets its task run either.
  simtarget::apply_description("run-between-calls 0\n");
  // Loaded on "sim", where every call runs nothing, so this task stays at entry.
  ASSERT_NE(load(program), nullptr);
  const uint32_t still = create("entry");
  ASSERT_EQ(resume(still), WTX_OK);

  // board2 runs in the background. h points at a handle attached to board2 only long enough to
  // load and start the task there, then goes back to sim.
  simtarget::apply_description("run-in-background\n", "board2");
  const HWTX sim = h;
  ASSERT_EQ(wtxInitialize(&h), WTX_OK);
  ASSERT_EQ(wtxToolAttach(h, "board2", "tool"), WTX_OK);
  ASSERT_NE(load(program), nullptr);
  ASSERT_EQ(resume(create("entry")), WTX_OK);
  h = sim;

  // No call from here until board2's task has printed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Only the console text of board2 is checked in this loop, and no wtx call is made. It gives up
  // after 30 seconds.
  while (simtarget::target_console_output("board2").empty() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(simtarget::target_console_output("board2"), "done\n");
  EXPECT_EQ(simtarget::target_console_output("sim"), "");
  // These register reads are calls on sim, but with run-between-calls 0 the task is still at entry
  // with r14 at 0.
  EXPECT_EQ(pc(still), symbol("entry"));
  EXPECT_EQ(reg(still, 56), 0u);
}

} // namespace
} // namespace simtarget_test
